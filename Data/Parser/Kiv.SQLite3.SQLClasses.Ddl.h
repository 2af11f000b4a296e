// The CREATE and ALTER statements of the statement model; included by, and read through,
// Kiv.SQLite3.SQLClasses.h.
#pragma once

#include "Kiv.SQLite3.SQLClasses.h"

// ---------------------------------------------------------------------------------------
// CREATE and ALTER
// ---------------------------------------------------------------------------------------

class TCreateTableStmt : public TSQLStmt
{
public:
    TCreateTableStmt() : TSQLStmt(scCreateTable) {}
    QString Text() override;

    [[nodiscard]] TSQLStmt* AsSelectStmt() const noexcept { return FAsSelect.get(); }
    void SetAsSelectStmt(TOwned<TSQLStmt> stmt) { FAsSelect = std::move(stmt); }

    bool Temp = false;
    bool Temporary = false;
    bool IfNotExists = false;
    bool PrimaryKeyAutoincrement = false;
    bool WithoutRowid = false;
    bool Strict = false;
    TCompactText TableName;
    TCompactText DatabaseName;
    TSQLObjectList<TColumnDef> ColumnDefs;
    TSQLObjectList<TCheckConstraint> CheckConstraints;
    TSQLObjectList<TUniqueTableConstraint> UniqueConstraints;
    TSQLObjectList<TForeignKeyTableConstraint> ForeignKeys;
    TCompactText PrimaryKeyConflictClause;
    TCompactText PrimaryKeyConstraintName;
    TSQLObjectList<TIndexColumn> PrimaryKeyColumns;
    // The kinds of table constraint in the order written, one letter each: P primary key,
    // U unique, C check, F foreign key.
    TCompactText ConstraintOrder;

private:
    TOwned<TSQLStmt> FAsSelect;
};

class TCreateIndexStmt : public TSQLStmt
{
public:
    TCreateIndexStmt() : TSQLStmt(scCreateIndex) {}
    QString Text() override;

    [[nodiscard]] TExpr* Where() const noexcept { return FWhere.get(); }
    void SetWhere(TOwned<TExpr> expr) { FWhere = std::move(expr); }

    TSQLObjectList<TIndexColumn> Columns;
    TCompactText TableName;
    TCompactText IndexName;
    TCompactText DatabaseName;
    bool IfNotExists = false;
    bool Unique = false;

private:
    [[nodiscard]] QString Render(bool singleLine);

    TOwned<TExpr> FWhere = MakeSQL<TExpr>();
};

class TCreateViewStmt : public TSQLStmt
{
public:
    TCreateViewStmt();
    QString Text() override;

    // The query is held as a statement or as text, never both.
    [[nodiscard]] TSQLStmt* SelectStmt() const noexcept { return FSelectStmt.get(); }
    void SetSelectStmt(TOwned<TSQLStmt> stmt);
    [[nodiscard]] QString SelectSQL() const { return FSelectSQL; }
    void SetSelectSQL(const QString& sql);

    bool Temporary = false;
    bool Temp = false;
    bool IfNotExists = false;
    TCompactText ViewName;
    TCompactText DatabaseName;
    TCompactTextList Columns;

private:
    TOwned<TSQLStmt> FSelectStmt;
    TCompactText FSelectSQL;
};

class TCreateTriggerStmt : public TSQLStmt
{
public:
    TCreateTriggerStmt();
    QString Text() override;

    [[nodiscard]] TExpr* WhenExpression() const noexcept { return FWhenExpression.get(); }
    void SetWhenExpression(TOwned<TExpr> expr) { FWhenExpression = std::move(expr); }
    [[nodiscard]] TSQLStmtList& Statements() noexcept { return FStatements; }

    // The parsed statements each with ";" and CRLF, or the raw body and CRLF.
    [[nodiscard]] QString TriggerBody();
    // Parses the body; when that fails (or no parser is registered) keeps it raw.
    void SetTriggerBody(const QString& body);
    [[nodiscard]] bool HasValidBody() const noexcept { return !FStatements.IsEmpty(); }

    bool Temporary = false;
    bool Temp = false;
    bool IfNotExists = false;
    TCompactText TableName;
    // The schema written in front of the table after ON, when one was, for a trigger that is
    // not temporary; a temporary trigger's table is qualified by DatabaseName.
    TCompactText TableSchema;
    TCompactText DatabaseName;
    TCompactText WhenClause;
    TCompactText DatabaseEvent;
    TCompactText TriggerName;
    TCompactTextList Columns;
    TCompactText TriggerAction;

private:
    TOwned<TExpr> FWhenExpression = MakeSQL<TExpr>();
    TSQLStmtList FStatements;
    TCompactText FRawBody;
};

class TCreateVirtualTableStmt : public TSQLStmt
{
public:
    TCreateVirtualTableStmt() : TSQLStmt(scCreateVirtualTable) {}
    QString Text() override;

    TCompactTextList Arguments; // never split at blanks
    TCompactText TableName;
    TCompactText ModuleName;
    TCompactText DatabaseName;
    bool IfNotExists = false;
};

class TAlterTableStmt : public TSQLStmt
{
public:
    TAlterTableStmt() : TSQLStmt(scAlterTable) {}
    QString Text() override;

    [[nodiscard]] TColumnDef* ColumnDef() const noexcept { return FColumnDef.get(); }
    void SetColumnDef(TOwned<TColumnDef> def) { FColumnDef = std::move(def); }
    [[nodiscard]] TCheckConstraint* AddCheckConstraint() const noexcept { return FAddCheck.get(); }
    void SetAddCheckConstraint(TOwned<TCheckConstraint> check) { FAddCheck = std::move(check); }

    TCompactText TableName;
    TCompactText DatabaseName;
    TCompactText NewTableName;
    TCompactText OldColumnName;
    TCompactText NewColumnName;
    bool UseColumn = false;
    // NewColumnName is as written (a parsed one keeps its quotes): a bare value word stays.
    bool NewColumnNameAsWritten = false;
    bool IsRename = false;
    bool IsDropColumn = false;
    bool IsAddColumn = false;
    bool IsAddConstraint = false;
    TCompactText ColumnName;
    bool IsDropConstraint = false;
    TCompactText ConstraintName;
    bool IsSetNotNull = false;
    bool IsDropNotNull = false;
    TCompactText NotNullConflictClause;

private:
    TOwned<TColumnDef> FColumnDef;
    TOwned<TCheckConstraint> FAddCheck;
};
