// Delimited text import: detects one typed field per column (names from a header row or
// generated, types narrowed value by value), appends every row to a dataset or hands it
// on as a parameterized INSERT, and fills a memory dataset from pasted text.
#pragma once

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Params.h"
#include "Kiv.Data.Tools.h"
#include "Kiv.MemDataSet.h"
#include "Kiv.System.TextEncoding.h"
#include "Kiv.System.Variants.h"

#include <QIODevice>
#include <QStringList>

#include <functional>
#include <vector>

// One row of delimited text: texts, or Null for an unquoted empty CSV value.
using TVariantArray = std::vector<TVariant>;

// A column as detection sees it: its name, the types still possible, the longest text.
struct TFieldInfo
{
    QString FieldName;
    TFieldTypes FieldTypes;
    int MaxLength = 0;
};
using TFieldInfoArray = std::vector<TFieldInfo>;

// Progress: setting canceled stops the importer for good.
using TImportProgressEvent = std::function<void(TObject* sender, const QString& msg, bool& canceled)>;
using TSQLCallbackEvent = std::function<void(const QString& sql, const TParams& params)>;

// Where imported rows go.
class TTextImportTarget : public TObject
{
public:
    virtual void AddRow(const QStringList& names, const TVariantArray& values) = 0;
};

// Appends each row to a dataset and posts it. A row whose values cannot be stored is
// cancelled, never left half-written in the dataset.
class TTextImportTargetDataSet : public TTextImportTarget
{
public:
    explicit TTextImportTargetDataSet(TDataSet& dataSet) : FDataSet(dataSet) {}
    void AddRow(const QStringList& names, const TVariantArray& values) override;

private:
    TDataSet& FDataSet; // not owned
};

// Hands each row to a callback as "insert into <table>(<columns>) values(?, …)" with
// one parameter per column: values are bound, never written into the SQL text.
class TTextImportDestSQL : public TTextImportTarget
{
public:
    TTextImportDestSQL(const QString& tableName, TSQLCallbackEvent onCallback)
        : FTableName(tableName), FOnCallback(std::move(onCallback))
    {}
    void AddRow(const QStringList& names, const TVariantArray& values) override;

private:
    QString FTableName;
    TSQLCallbackEvent FOnCallback;
};

// Main thread (it drives datasets). An importer may run several operations in a row;
// Errors collects over all of them, and once canceled it stays canceled.
class TTextImporter : public TObject
{
public:
    TTextImporter();
    ~TTextImporter() override;

    TImportProgressEvent OnProgress;
    TSQLCallbackEvent OnSQLCallback;
    bool IgnoreErrors = false;
    // The messages of skipped lines, "Line <n>: <reason>".
    [[nodiscard]] const QStringList& Errors() const { return FErrors; }
    [[nodiscard]] bool Canceled() const { return FCanceled; }

    // Reads the whole text once and replaces dataSet's fields by one per column.
    // Throws "Error: duplicate field name: '<name>'".
    void DetectFields(TDataSet& dataSet, QIODevice& stream, bool autoDetect, QChar delimiter,
                      QChar decimalSeparator, const TEncoding& encoding, bool hasFieldNames);
    // Appends every row to dataSet (opened first). A line that cannot be imported raises
    // "Line <n>: <reason>" unless IgnoreErrors is set, when it is collected in Errors;
    // the rows posted before it stay.
    void LoadDataSet(TDataSet& dataSet, QIODevice& stream, QChar delimiter, QChar decimalSeparator,
                     const TEncoding& encoding, bool skipFirstRow);
    // Hands every row to OnSQLCallback (EAssertionFailed when it is not set); dataSet
    // gives the column names.
    void SQLImport(TDataSet& dataSet, QIODevice& stream, const QString& tableName, QChar delimiter,
                   QChar decimalSeparator, const TEncoding& encoding, bool skipFirstRow);

private:
    void ImportRows(TDataSet& dataSet, QIODevice& stream, QChar delimiter, QChar decimalSeparator,
                    const TEncoding& encoding, bool skipFirstRow, TTextImportTarget& target);
    // Calls OnProgress; answers whether the importer is now canceled.
    bool Progress(const QString& msg);

    QStringList FErrors;
    bool FCanceled = false;
};

// Replaces dataSet's fields (closed first) by one field per info. Throws "Error:
// duplicate field name: '<name>'".
void CreateFieldsFromInfo(TDataSet& dataSet, const TFieldInfoArray& infos);

// Detects the columns of text with a header row and loads the rows into memDataSet; on
// an error its pending insert is cancelled and the error raised.
void TextToMemDataSet(TDLMemDataSet& memDataSet, QIODevice& stream, const TEncoding& encoding,
                      QChar delimiter, QChar decimalSeparator);
