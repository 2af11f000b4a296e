// The table editor: compares the edited copy of a table with the table as stored and
// writes the script that applies the edit: a rename, an index and trigger script, a
// short series of ALTER TABLE statements, or the full rebuild; and after a rename the
// second script that puts the configured identifier quoting back. Main thread only.
#pragma once

#include "Kiv.SQLite3.Editor.Base.h"
#include "Kiv.SQLite3.SQLGen.h"

#include <QPointer>

#include <memory>

class TDLSQLiteDatabase;
class TSQLiteDependencyMap;

// Process-wide switches set by the application from its settings: always rebuild instead
// of trying ALTER TABLE; capture the schema before a rename and offer the quoting restore.
extern bool AlwaysRebuildTables;
extern bool RestoreQuotingStyle;

// The kinds of difference one comparison finds, one bit each.
enum TTableChange : unsigned
{
    tcNew = 1,
    tcName = 2,
    tcIndexes = 4,
    tcTriggers = 8,
    tcStructure = 16,
};
using TTableChanges = unsigned;

// The comment block that ends a change script after which a quoting restore will run.
[[nodiscard]] QString RestoreQuotingHeader();

// The rebuild renames the stored table away, creates the new one, copies the rows
// (INSERT OR ABORT, so the new table's ON CONFLICT clauses cannot drop any), carries the
// AUTOINCREMENT sequence over and drops the old one, with foreign keys off. Inside an
// open transaction "PRAGMA foreign_keys = off" does nothing: the rename would then point
// every referencing table at the temporary name and a cascading child would lose its
// rows. Whoever runs a rebuild must refuse it while a transaction is open, foreign keys
// are on and other tables reference the table (TDLSQLiteMetadata::GetReferenceCount), and
// must set legacy_alter_table off again in its closing steps, also after a failure.
class TSQLiteTableEditor : public TSQLiteBaseEditor
{
    Q_OBJECT
    Q_PROPERTY(TSQLiteTableInfo* DestTableInfo READ GetDestTableInfo WRITE SetDestTableInfo)
    Q_PROPERTY(TSQLiteTableInfo* SourceTableInfo READ GetSourceTableInfo WRITE SetSourceTableInfo)

public:
    TSQLiteTableEditor();
    ~TSQLiteTableEditor() override;

    [[nodiscard]] TSQLiteTableInfo* GetDestTableInfo() const noexcept { return FDestTableInfo; }
    void SetDestTableInfo(TSQLiteTableInfo* value);
    [[nodiscard]] TSQLiteTableInfo* GetSourceTableInfo() const noexcept { return FSourceTableInfo; }
    void SetSourceTableInfo(TSQLiteTableInfo* value);

    // Throws "Cannot write a change script for %s: the table does not belong to an open
    // database." for a source outside any schema model, and the generator's and the
    // connection's errors.
    void GetSQL(QStringList& strings) override;
    void Refresh() override;
    // The quoting-restore script for the script written last, or nothing.
    void GetPostApplySQL(QStringList& strings);
    // Appends the ALTER TABLE script and answers true, or appends nothing when only a
    // rebuild can apply the edit.
    bool TryAlterTableScript(QStringList& strings);
    // One line per view or trigger that uses a column the edit drops, or renames while the
    // table is rebuilt; empty when there is nothing to say or nothing can be said.
    [[nodiscard]] QString DependencyWarnings();
    [[nodiscard]] TTableChanges GetChangeKinds() const;
    [[nodiscard]] bool GetScriptRebuildsTable() const noexcept { return FScriptRebuildsTable; }
    // Which source column feeds which destination column.
    [[nodiscard]] const TColumnMappings& ColumnMapping() const noexcept { return *FColumnMapping; }

    // The first of rowid, _rowid_ and oid that no column bears; empty for a WITHOUT
    // ROWID table or when all three are taken.
    [[nodiscard]] static QString RowIdAlias(const TSQLiteTableInfo* table);

    // The destination's ChangeScript and ChangeWarnings, and Modified.
    void Reevaluate() override;

private:
    void ResetColumnMapping();
    void DestFieldRenamed(TObject* sender, const QString& oldName, const QString& newName);
    void DestFieldDeleted(TObject* sender, const QString& name);
    void DestPropertyChanged(TObject* sender, const QString& propertyName);
    void ObjectDestroyed(TObject* sender) override;
    void DetachDest();
    [[nodiscard]] bool MappingChangesColumns() const;
    [[nodiscard]] bool KeyFormChanged() const;
    [[nodiscard]] TDLSQLiteDatabase* Connection() const;
    [[nodiscard]] QString SchemaName() const;
    [[nodiscard]] QString DestBareName() const;
    void WriteRenameOnly(QStringList& strings);
    void WriteIndexTriggerScript(QStringList& strings, TTableChanges changes);
    void WriteRebuild(QStringList& strings);
    void RecordRename(const QString& from, const QString& to, bool isTable);
    void CapturePreImage();
    bool BuildColumnAlters(QStringList& statements, TSQLiteTableInfo* work, QStringList& droppedIndexes);
    bool BuildCheckConstraintAlters(QStringList& statements, TSQLiteTableInfo* work);
    [[nodiscard]] bool CanDropColumn(const QString& name) const;
    void FixAddedColumnText(QStringList& strings);

    TOwned<TColumnMappings> FColumnMapping;
    TSQLiteTableInfo* FDestTableInfo = nullptr;   // not owned; forgotten when destroyed
    TSQLiteTableInfo* FSourceTableInfo = nullptr; // not owned; forgotten when destroyed
    // The source's connection as of when it was set: applying a rename replaces the model's
    // item, so the statements read after the script must not reach it through the source.
    QPointer<TDLSQLiteDatabase> FConnection;
    QString FAddedColumnDef;
    QString FRenamedFrom;
    QString FRenamedTo;
    bool FRenamedIsTable = false;
    QStringList FPreImageKeys;
    QStringList FPreImageTexts;
    bool FScriptRebuildsTable = false;
    std::unique_ptr<TSQLiteDependencyMap> FDependencyMap; // built on first need
};

// Every CREATE text with SQL of the schema and of temp: keys "schema", U+0001, type,
// U+0001, name (the schema ASCII-lowered), and the texts in step.
void ReadSchemaTexts(TDLSQLiteDatabase* connection, const QString& schema, QStringList& keys,
                     QStringList& texts);
// The whole word in text, ASCII letters without case, quotes and literals not regarded.
[[nodiscard]] bool ContainsIdentifier(const QString& text, const QString& word);
