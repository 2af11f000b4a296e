// The DROP, ATTACH, PRAGMA, transaction and maintenance statements of the statement model;
// included by, and read through, Kiv.SQLite3.SQLClasses.h.
#pragma once

#include "Kiv.SQLite3.SQLClasses.h"

// ---------------------------------------------------------------------------------------
// DROP, ATTACH, PRAGMA, transaction and maintenance statements (one line each)
// ---------------------------------------------------------------------------------------

// DROP INDEX / TABLE / TRIGGER / VIEW: the object name is held under its own field name.
class TDropStmt : public TSQLStmt
{
public:
    QString Text() override;

    TCompactText DatabaseName;
    bool IfExists = false;

protected:
    TDropStmt(TSQLCommand kind, const char* object, TCompactText& name)
        : TSQLStmt(kind), FObject(object), FName(name)
    {}

private:
    const char* FObject;
    TCompactText& FName;
};

class TDropIndexStmt : public TDropStmt
{
public:
    TDropIndexStmt() : TDropStmt(scDropIndex, "INDEX", IndexName) {}
    TCompactText IndexName;
};

class TDropTableStmt : public TDropStmt
{
public:
    TDropTableStmt() : TDropStmt(scDropTable, "TABLE", TableName) {}
    TCompactText TableName;
};

class TDropTriggerStmt : public TDropStmt
{
public:
    TDropTriggerStmt() : TDropStmt(scDropTrigger, "TRIGGER", TriggerName) {}
    TCompactText TriggerName;
};

class TDropViewStmt : public TDropStmt
{
public:
    TDropViewStmt() : TDropStmt(scDropView, "VIEW", ViewName) {}
    TCompactText ViewName;
};

// ATTACH [DATABASE] file AS schema [KEY literal].
class TAttachStmt : public TSQLStmt
{
public:
    TAttachStmt() : TSQLStmt(scAttach) {}
    QString Text() override;

    // Stores the bytes of a key literal: an x'..' literal gives its bytes, a text in single
    // quotes the UTF-8 bytes between them (doubled quotes undone, as the engine reads
    // them), any other text its UTF-8. Raises EConvertError "Conversion error hex to
    // string" for a bad x'..' literal and keeps the old key.
    void SetEncryptionKey(const QString& literal);
    // Keeps a key the engine computes (KEY 1 + 1, KEY name): written back as given, with no
    // bytes known here (EncryptionKey empty).
    void SetEncryptionKeyExpression(const QString& expression);

    TCompactText DatabaseName;
    // DatabaseName holds an expression's text rather than a name (the engine evaluates it).
    bool DatabaseNameIsExpr = false;
    TCompactText FileName; // the file expression as written
    bool FullForm = false;
    QByteArray EncryptionKey; // a secret: log or show Text() only through RedactEncryptionKeys
    // The key literal as written: a text key and a blob key are different keys, so Text()
    // writes this one back when it is set. A secret like EncryptionKey.
    TCompactText EncryptionKeyLiteral;
    // EncryptionKeyLiteral is an expression the engine evaluates, not a literal.
    bool EncryptionKeyIsExpression = false;
};

class TDetachStmt : public TSQLStmt
{
public:
    TDetachStmt() : TSQLStmt(scDetach) {}
    QString Text() override;

    TCompactText DatabaseName;
    bool DatabaseNameIsExpr = false; // as in TAttachStmt
    bool FullForm = false;
};

class TPragmaStmt : public TSQLStmt
{
public:
    TPragmaStmt() : TSQLStmt(scPragma) {}
    // The value as written when it is quoted, a blob, an integer or a name; otherwise
    // as a string literal.
    QString Text() override;

    TCompactText DatabaseName;
    TCompactText PragmaName;
    TCompactText Value;
    bool UseParen = false;
};

class TBeginStmt : public TSQLStmt
{
public:
    TBeginStmt() : TSQLStmt(scBegin) {}
    QString Text() override;

    TCompactText TransactionKind;
    bool FullForm = false;
    TCompactText TransactionName; // "BEGIN TRANSACTION name": the engine reads and ignores it
};

class TCommitStmt : public TSQLStmt
{
public:
    TCommitStmt() : TSQLStmt(scCommit) {}
    QString Text() override;

    bool FullForm = false;
    TCompactText TransactionName;
};

class TRollbackStmt : public TSQLStmt
{
public:
    TRollbackStmt() : TSQLStmt(scRollback) {}
    QString Text() override;

    TCompactText SavepointName;
    bool FullSavepoint = false;
    bool FullForm = false;
    TCompactText TransactionName;
};

class TSavepointStmt : public TSQLStmt
{
public:
    TSavepointStmt() : TSQLStmt(scSavepoint) {}
    QString Text() override;

    TCompactText SavepointName;
};

class TReleaseStmt : public TSQLStmt
{
public:
    TReleaseStmt() : TSQLStmt(scRelease) {}
    QString Text() override;

    TCompactText SavepointName;
    bool FullForm = false;
};

class TAnalyzeStmt : public TSQLStmt
{
public:
    TAnalyzeStmt() : TSQLStmt(scAnalyze) {}
    QString Text() override;

    TCompactText DatabaseName;
    TCompactText TableName;
};

class TReindexStmt : public TSQLStmt
{
public:
    TReindexStmt() : TSQLStmt(scReindex) {}
    QString Text() override;

    TCompactText DatabaseName;
    TCompactText ObjectName;
    bool Expressions = false;
};

class TVacuumStmt : public TSQLStmt
{
public:
    TVacuumStmt() : TSQLStmt(scVacuum) {}
    QString Text() override;

    TCompactText SchemaName;
    TCompactText FileName;
};

class TExplainStmt : public TSQLStmt
{
public:
    TExplainStmt() : TSQLStmt(scExplain) {}
    QString Text() override;

    [[nodiscard]] TSQLStmt* Statement() const noexcept { return FStatement.get(); }
    void SetStatement(TOwned<TSQLStmt> stmt) { FStatement = std::move(stmt); }
    [[nodiscard]] bool QueryPlan() const noexcept { return FQueryPlan; }
    void SetQueryPlan(bool value) noexcept { FQueryPlan = value; }

private:
    TOwned<TSQLStmt> FStatement;
    bool FQueryPlan = false;
};
