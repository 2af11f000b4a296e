// The process's list of open databases: each entry a schema model bound to its own
// connection. It opens and closes databases, finds them by alias or file, holds the
// object tree's selection and restores it after every schema refresh, keeps two layout
// texts per database and gathers the connections' execution and change events. Main
// thread only.
#pragma once

#include "Dorvane.LayoutCache.Intf.h"

#include "Kiv.SQLite3.DatabaseExt.h"
#include "Kiv.SQLite3.Metadata.h"

#include "Kiv.System.Collections.h"

#include <QHash>
#include <QStringList>

class TDLSQLDataSet;

class TMetadataList : public TKivObjectList<TDLSQLiteMetadata>, public ILayoutCache
{
    Q_OBJECT
    Q_PROPERTY(QObject* CurrentItem READ GetCurrentItemObject WRITE SetCurrentItemObject)
    Q_PROPERTY(QObject* CurrentObject READ GetCurrentObjectObject WRITE SetCurrentObjectObject)
    Q_PROPERTY(TDLSQLiteMetadata* CurrentMetadata READ GetCurrentMetadata WRITE SetCurrentMetadata)
    Q_PROPERTY(TSQLEvent AfterExecute MEMBER AfterExecute)
    Q_PROPERTY(TNotifyEvent AfterRefresh MEMBER AfterRefresh)
    Q_PROPERTY(TNotifyEvent OnChange MEMBER OnChange)
    Q_PROPERTY(TNotifyEvent OnBeginUIUpdate MEMBER OnBeginUIUpdate)
    Q_PROPERTY(TNotifyEvent OnEndUIUpdate MEMBER OnEndUIUpdate)

public:
    // Becomes the process's list.
    TMetadataList();
    ~TMetadataList() override;

    // The process's list, or null.
    [[nodiscard]] static TMetadataList* Instance() noexcept;

    // Opens the file, or selects its entry when it is open already (then the other
    // arguments are not used). Failures collects one line per remembered extension that
    // did not load. Raises what opening raises; a database that did not connect leaves
    // no entry behind.
    TDLSQLiteMetadata* OpenDatabase(const QString& FileName, const QString& Alias, bool OpenReadOnly,
                                    const QByteArray& EncryptionKey, QStringList* Failures);
    void CloseCurrentDatabase();
    void CloseAllDatabases();

    // File names compare as the file system does: the canonical path of an existing
    // file, the clean absolute path of one not made yet, ":memory:" by its text.
    [[nodiscard]] TDLSQLiteMetadata* GetMetadata(const QString& FileName) const;
    [[nodiscard]] TDLSQLiteMetadata* FindAliasByFileName(const QString& FileName) const;
    // Aliases compare with ASCII letters folded.
    [[nodiscard]] TDLSQLiteMetadata* FindAlias(const QString& Alias) const;
    // The entry whose connection that is, or null.
    [[nodiscard]] TDLSQLiteMetadata* MetadataOfDatabase(const TDLSQLiteDatabase* Database) const;
    [[nodiscard]] TDLSQLiteDatabaseExt* DatabaseAt(int Index) const;

    // Selects the table, view or virtual table of that name in that database; nothing
    // when either is not found.
    void SelectItem(const QString& AliasName, const QString& ItemName);
    // The current database's alias and the current schema object's name, or two empty
    // texts when the selection is no schema object.
    void GetCurrentItemName(QString& AliasName, QString& ItemName) const;
    // With the SortDatabases setting on, orders the entries by alias (ASCII letters
    // folded) and announces the list modified.
    void AlphaSort();

    // What an item of the tree stands for: a table, view or virtual table itself; the
    // owner's object for a column, index, trigger or constraint; for a list of a model
    // or of an object, that model or object; null for a model, an attached database and
    // anything unknown.
    [[nodiscard]] TObject* ObjectOfItem(TObject* Item) const;
    // The database an object or item belongs to, or null.
    [[nodiscard]] TDLSQLiteMetadata* MetadataOfObject(TObject* Obj) const;

    [[nodiscard]] TObject* GetCurrentItem() const noexcept { return FCurrentItem; }
    void SetCurrentItem(TObject* value);
    [[nodiscard]] TObject* GetCurrentObject() const noexcept { return FCurrentObject; }
    void SetCurrentObject(TObject* value);
    [[nodiscard]] TDLSQLiteMetadata* GetCurrentMetadata() const noexcept { return FCurrentMetadata; }
    void SetCurrentMetadata(TDLSQLiteMetadata* value);
    [[nodiscard]] bool ApplyingChanges() const noexcept { return FApplyingChanges; }

    QString GetLayout(const QString& Alias) const override;
    void SetLayout(const QString& Alias, const QString& Value) override;

    // Bound by name to every model's events.
    Q_INVOKABLE void MetadataBeforeRefresh(TObject* Sender);
    Q_INVOKABLE void MetadataAfterRefresh(TObject* Sender);
    Q_INVOKABLE void MetadataRenameAlias(TObject* Sender);
    // For the designers: bracket applying a change, so that the object is selected again
    // under the name it has afterwards.
    Q_INVOKABLE void EditorBeforeApplyChanges(TObject* Sender);
    Q_INVOKABLE void EditorAfterApplyChanges(TObject* Sender, TObject* Source, TObject* Target);

    void NotifyObservers(TObject* item, TKivCollectionNotification action) override;

    // Single handlers, as the main view binding assigns them.
    TSQLEvent AfterExecute;
    TNotifyEvent AfterRefresh;
    TNotifyEvent OnChange;
    TNotifyEvent OnBeginUIUpdate;
    TNotifyEvent OnEndUIUpdate;

signals:
    // The same events for any number of listeners (the record counter among them).
    void ExecuteHeard(TObject* Sender, const QString& SQL);
    void RefreshHeard(TObject* Sender);
    void ChangeHeard(TObject* Sender);

private:
    void DatabaseAfterExecute(TObject* Sender, const QString& SQL);
    void DatabaseChange(TObject* Sender);
    void ItemDestroyed(TObject* Obj);
    void Announce(const QString& propertyName);
    void BindModel(TDLSQLiteMetadata* model, bool bind);
    void RemoveConnection(TDLSQLiteDatabaseExt* database);

    [[nodiscard]] QObject* GetCurrentItemObject() const;
    void SetCurrentItemObject(QObject* value);
    [[nodiscard]] QObject* GetCurrentObjectObject() const;
    void SetCurrentObjectObject(QObject* value);

    TOwned<TKivObjectList<TDLSQLiteDatabaseExt>> FDatabases;
    TDLSQLiteMetadata* FCurrentMetadata = nullptr; // observed
    TObject* FCurrentItem = nullptr;               // observed; cleared when destroyed
    TObject* FCurrentObject = nullptr;             // observed
    QString FSavedItemName;
    QString FCurrentItemJson;
    bool FDestroying = false;
    // Bound: two entries per open database, dropped with it.
    QHash<QString, QString> FLayouts;
    bool FApplyingChanges = false;
};

// The name two names of one database file share: the canonical path of an existing file,
// the clean absolute path of one not made yet, ":memory:" as it stands.
[[nodiscard]] QString DatabaseFileKey(const QString& FileName);

// Closes the data set and opens it again with the chosen columns in their order: all
// columns when columns is null or empty, or when it names one the statement no longer
// has (the record-number column aside). The record-number column ("RecNo") comes first
// when addRecordNumber is set and no columns are given; the ";"-separated key fields are
// added hidden when the list lacks them. When opening with that choice fails the data
// set opens with its default fields instead; a failure of that open propagates. The
// cursor ends on the first record. Main thread.
void OpenDataSetWithColumns(TDLSQLDataSet& dataSet, const QStringList* columns, const QString& keyFields,
                            bool addRecordNumber);

// Module step: register the layout service's factory (it answers for the process's list
// while one exists). Main thread.
void InitializeMetadataList();
