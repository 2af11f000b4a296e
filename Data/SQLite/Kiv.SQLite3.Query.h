// The query dataset: free SQL text with parameters, opened to read the rows of its SELECT
// or run statement by statement with ExecSQL. Parameters are found in the text; those
// without a value are taken from the current record of a master dataset when DataSource
// is set, and the query then reopens whenever the master moves. A filter is handed to the
// engine as a WHERE condition when the text allows one. Main thread only.
#pragma once

#include "Kiv.SQLite3.DataLink.h"
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.Data.Params.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class TDLQuery : public TDLSQLDataSet
{
public:
    TDLQuery();
    ~TDLQuery() override;

    // The SQL text as lines. Setting it closes the query and, for a SELECT on a connected
    // database, makes its parameters anew.
    [[nodiscard]] const QStringList& SQL() const { return FSQL; }
    void SetSQL(const QStringList& Lines);
    void SetSQL(const QString& Text) { SetSQL(QStringList{Text}); }
    // The parameters, made from the text when there are none yet. Setting copies the
    // values of same-named parameters.
    [[nodiscard]] TParams& Params();
    void SetParams(const TParams& Value) { Params().AssignValues(Value); }
    // Raises ERangeError above 65535 parameters.
    [[nodiscard]] std::uint16_t ParamCount();
    // Raises EDatabaseError "Parameter '<name>' not found".
    [[nodiscard]] TParam& ParamByName(const QString& Name);
    // Runs every statement of the text, each with its parameters bound.
    void ExecSQL() { ExecuteStatements(); }

    [[nodiscard]] TDataSource* DataSource() const { return FDataLink.DataSource(); }
    // Raises Exception "Circular reference" when Value shows this query or a master of it.
    void SetDataSource(TDataSource* Value);
    [[nodiscard]] TDataSource* GetDataSource() const override { return DataSource(); }

    void SetSQLStr(const QString& Value) override;
    [[nodiscard]] const TParams* GetBindParams() const override;
    // Adds the statement's parameters that Params lacks, then checks and binds them.
    void BindStatementParams(TSQLiteSQLHandle& Handle) override;
    // Whether the filter goes to the engine: the text takes a WHERE clause and the filter
    // is empty or rewrites to exactly one condition. Otherwise the data layer filters.
    [[nodiscard]] bool GetServerFilter() const override;
    // Before a statement of Text runs: parameters without a value take the master's field
    // of their name (without a leading ":"), and stay unbound so they follow the master;
    // without a master the first raises "Required param not set: <name>". Nothing for
    // an EXPLAIN.
    void CheckParams(const QString& Text);

protected:
    void DoBeforeOpen() override;

private:
    // The lines as one text.
    [[nodiscard]] QString SQLText() const { return FSQL.join(u'\n'); }
    void SQLChanged();
    // Appends a parameter for every name of the text's statements that Params lacks.
    void AddMissingParams(const QString& Text);
    // The filter rewritten for a WHERE clause, empty when it must be applied locally.
    [[nodiscard]] QString ServerFilterCondition() const;

    QStringList FSQL;
    TParams FParams;
    TDLDataLink FDataLink{this};
    mutable std::optional<bool> FCanAddWhereClause; // per text and data source
    mutable QString FFilterRewritten;               // the filter FFilterCondition was made of
    mutable std::optional<QString> FFilterCondition;
};
