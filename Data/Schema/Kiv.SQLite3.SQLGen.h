// The DDL generator: every CREATE, DROP and ALTER statement, and the few DML and control
// statements, that the schema model and its editors write. Statements are filled into the
// statement model and rendered through it, so keyword case and quoting follow the
// settings; a few ALTER forms are built as text. No statement ends with ";". Stateless;
// the rendering settings it reads are process-wide, so callers stay on the main thread.
#pragma once

#include "Kiv.SQLite3.Metadata.h"

#include "Kiv.SQLite3.SQLClasses.h"

#include <QObject>

// One source-to-destination column pair of a table rebuild.
class TColumnMapping : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(bool IsRowID READ GetIsRowID WRITE SetIsRowID)
    Q_PROPERTY(QString SourceField READ GetSourceField WRITE SetSourceField)
    Q_PROPERTY(QString DestField READ GetDestField WRITE SetDestField)

public:
    Q_INVOKABLE TColumnMapping() = default;

    // The pair maps rowid to rowid rather than two declared columns.
    [[nodiscard]] bool GetIsRowID() const noexcept { return FIsRowID; }
    void SetIsRowID(bool value) noexcept { FIsRowID = value; }
    [[nodiscard]] QString GetSourceField() const { return FSourceField; }
    void SetSourceField(const QString& value) { FSourceField = value; }
    [[nodiscard]] QString GetDestField() const { return FDestField; }
    void SetDestField(const QString& value) { FDestField = value; }

private:
    bool FIsRowID = false;
    QString FSourceField;
    QString FDestField;
};

using TColumnMappings = TKivObjectList<TColumnMapping>;

// The first index with ixPrimary and at least one column, else null.
[[nodiscard]] TBaseIndexInfo* FindPrimaryKeyIndex(const TBaseTableInfo* table);

// CREATE [TEMPORARY] TABLE without schema, named tableName or the table's own name; per
// column its name, type and (unless omitConstraints) NOT NULL; the key from
// FindPrimaryKeyIndex unless omitConstraints.
[[nodiscard]] QString GenerateBaseCreateTable(const TBaseTableInfo* table, bool omitConstraints,
                                              const QString& tableName = {});
// A new column definition of the column with its constraints (the type alone with
// omitConstraints); the caller owns it.
[[nodiscard]] TOwned<TColumnDef> BuildColumnDef(const TSQLiteTableInfo* table, const TSQLiteFieldInfo* field,
                                                bool omitConstraints);
[[nodiscard]] QString GenerateCreateTable(const TSQLiteTableInfo* table, bool omitConstraints = false);
[[nodiscard]] QString GenerateBaseCreateIndex(const TBaseTableInfo* table, const TBaseIndexInfo* index,
                                              const QString& tableName = {});
[[nodiscard]] QString GenerateCreateIndex(const TSQLiteTableInfo* table, const TSQLiteIndexInfo* index);
// CREATE [TEMPORARY] TRIGGER on the bare name of target; the schema is target's, "main"
// when it has none.
[[nodiscard]] QString GenerateCreateTrigger(const QString& targetName, const TSQLiteTriggerInfo* trigger);
[[nodiscard]] QString GenerateCreateTrigger(const TBaseTableInfo* table, const TSQLiteTriggerInfo* trigger);
[[nodiscard]] QString GenerateCreateTrigger(const TBaseViewInfo* view, const TSQLiteTriggerInfo* trigger);
// CREATE TABLE ";", then CRLF CRLF and each CREATE INDEX ";", then the same for triggers.
[[nodiscard]] QString GenerateTableScript(const TSQLiteTableInfo* table);
// The AS text is rendered from its parse when it is one SELECT, else kept as written.
[[nodiscard]] QString GenerateCreateView(const TSQLiteViewInfo* view);
[[nodiscard]] QString GenerateViewScript(const TSQLiteViewInfo* view);
[[nodiscard]] QString GenerateCreateVirtualTable(const TSQLiteVirtualTableInfo* table);

// DELETE FROM schema.name; the schema is the one given, else the name's, else "main".
[[nodiscard]] QString GenerateDeleteAll(const QString& schema, const QString& tableName);
[[nodiscard]] QString GenerateDeleteAll(const QString& schema, const TBaseTableInfo* table);
[[nodiscard]] QString GenerateDeleteAll(const QString& schema, const TSQLiteVirtualTableInfo* table);
// DROP TABLE IF EXISTS schema.name, the schema chosen as for GenerateDeleteAll.
[[nodiscard]] QString GenerateDropTable(const QString& schema, const QString& tableName);
[[nodiscard]] QString GenerateDropTable(const QString& schema, const TBaseTableInfo* table);
[[nodiscard]] QString GenerateDropTable(const QString& schema, const TSQLiteVirtualTableInfo* table);
// DROP INDEX schema.index, the schema from the table's name.
[[nodiscard]] QString GenerateDropIndex(const TBaseTableInfo* table, const TBaseIndexInfo* index);
[[nodiscard]] QString GenerateDropTrigger(const QString& schema, const TBaseTriggerInfo* trigger);
[[nodiscard]] QString GenerateDropTrigger(const TBaseTableInfo* table, const TBaseTriggerInfo* trigger);
[[nodiscard]] QString GenerateDropView(const TBaseViewInfo* view);
// ALTER TABLE schema.old RENAME TO new: the schema from the old name, only the bare part
// of the new one.
[[nodiscard]] QString GenerateRenameTable(const QString& oldName, const QString& newName);
[[nodiscard]] QString GenerateRenameTable(const TBaseTableInfo* table, const QString& newName);
[[nodiscard]] QString GenerateRenameTable(const TSQLiteVirtualTableInfo* table, const QString& newName);
[[nodiscard]] QString GenerateAddColumn(const TSQLiteTableInfo* table, const TSQLiteFieldInfo* field);
[[nodiscard]] QString GenerateColumnDefinition(const TSQLiteTableInfo* table, const TSQLiteFieldInfo* field);
// The text-built ALTER forms, with fixed upper-case words whatever the keyword case.
[[nodiscard]] QString GenerateDropColumn(const TBaseTableInfo* table, const QString& columnName);
[[nodiscard]] QString GenerateRenameColumn(const TBaseTableInfo* table, const QString& oldName,
                                           const QString& newName);
[[nodiscard]] QString GenerateAlterColumnNotNull(const TBaseTableInfo* table, const QString& columnName,
                                                 bool notNull, const QString& conflictClause);
[[nodiscard]] QString GenerateAddCheckConstraint(const TBaseTableInfo* table,
                                                 const TSQLiteCheckConstraintInfo* check);
[[nodiscard]] QString GenerateDropConstraint(const TBaseTableInfo* table, const QString& constraintName);
[[nodiscard]] QString GenerateBegin();
[[nodiscard]] QString GenerateCommit();
[[nodiscard]] QString GenerateSavepoint(const QString& name);
[[nodiscard]] QString GenerateRollbackTo(const QString& name);
[[nodiscard]] QString GenerateRelease(const QString& name);
// PRAGMA [schema.]name = value; an empty schema is left out, not defaulted.
[[nodiscard]] QString GeneratePragma(const QString& schema, const QString& pragmaName, const QString& value);
[[nodiscard]] QString GeneratePragma(const QString& schema, const QString& pragmaName, qint64 value);
// INSERT INTO dest(columns) CRLF SELECT columns CRLF FROM source, the entries in order.
// With abortOnConflict the INSERT is OR ABORT, which overrides an ON CONFLICT IGNORE or
// REPLACE of the destination: a rebuild's copy then fails rather than drop rows.
[[nodiscard]] QString GenerateCopyData(const QString& sourceName, const QString& destName,
                                       const TColumnMappings& mapping, bool abortOnConflict = false);
// UPDATE of the schema table's sql for one row; every value a string literal with its
// single quotes doubled.
[[nodiscard]] QString GenerateSchemaSqlUpdate(const QString& schema, const QString& type, const QString& name,
                                              const QString& sql);
// The same, changing the row only while its sql is still expectedSql: written against a
// schema that changed meanwhile, it changes nothing.
[[nodiscard]] QString GenerateSchemaSqlUpdate(const QString& schema, const QString& type, const QString& name,
                                              const QString& sql, const QString& expectedSql);

// --- Rewriting stored CREATE texts (Kiv.SQLite3.SQLGen.Rewrite.cpp) ---------------------
// None of these raises: what they cannot handle gives false (or empty) and no text.

class TToken;
template <class TTokenT>
class TBasicTokenizer;

// "$", digits, ASCII letters, "_" and every UTF-16 unit above 127.
[[nodiscard]] bool IsIdentChar(QChar c);
// The index of the created table's, index's table's or trigger's table's bare name token
// in a CREATE statement, or -1; isTable tells a CREATE TABLE.
[[nodiscard]] int FindObjectNameToken(TBasicTokenizer<TToken>& tokenizer, bool& isTable);
// The text parses as exactly one statement.
[[nodiscard]] bool ParsesAsStatement(const QString& text);
// The length of name (quoted in "", [] or ``, or bare between non-identifier characters)
// at the 1-based pos of text, ASCII letters compared without case; 0 when it is not there.
[[nodiscard]] int MatchNameAt(const QString& text, qsizetype pos, const QString& name);
[[nodiscard]] QString DoubleQuote(const QString& name);
// The CREATE TABLE with columnDef on a line of its own after the last column, indented
// like it; false when the last column does not begin its own line or the result does
// not parse.
bool InsertColumnDefinition(const QString& createSQL, const QString& columnDef, QString& newSQL);
// The text the engine stores after ALTER TABLE ADD COLUMN columnDef: ", " and the
// definition before the comma that opens the table constraints, or before the closing
// parenthesis. Empty when the text has no column list.
[[nodiscard]] QString AddedColumnText(const QString& createSQL, const QString& columnDef);
// Puts the configured quoting of newName back where the engine wrote it double-quoted
// in newText in place of oldName in oldText. True only when every difference between
// the texts is such a substitution, newText and the result parse, and the result's
// tokens equal newText's but for those names.
bool RestoreIdentifierQuoting(const QString& oldText, const QString& newText, const QString& oldName,
                              const QString& newName, QString& restored);
