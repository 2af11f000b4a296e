// The databases remembered between runs: each one that was open with its alias, its
// remembered keys, attached databases, extensions and layouts. They live in the settings
// and are written to the settings file with them.
#pragma once

#include "Kiv.SQLite3.ExtensionsExt.h"
#include "Kiv.System.Collections.h"

#include <QObject>
#include <QString>

// One database file under an alias (a main database) or a schema name (an attached one).
// EncryptionKey is the key as an SQL literal (x'..' or ''), empty when not remembered;
// the settings write it only as a keyring reference. Free it through Free().
class TDbItem : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString AliasName READ AliasName WRITE SetAliasName)
    Q_PROPERTY(QString EncryptionKey READ EncryptionKey WRITE SetEncryptionKey)

public:
    Q_INVOKABLE TDbItem() = default;

    [[nodiscard]] QString FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    [[nodiscard]] QString AliasName() const { return FAliasName; }
    void SetAliasName(const QString& value) { FAliasName = value; }
    [[nodiscard]] QString EncryptionKey() const { return FEncryptionKey; }
    void SetEncryptionKey(const QString& value);
    // A key reference read from a file whose keyring entry is gone: written back as it
    // was until the key changes. Not published: clones start without one.
    [[nodiscard]] QString UnresolvedKeyReference() const { return FUnresolvedKey; }
    void SetUnresolvedKeyReference(const QString& value) { FUnresolvedKey = value; }

private:
    QString FFileName;
    QString FAliasName;
    QString FEncryptionKey;
    QString FUnresolvedKey;
};

// The attached databases of a remembered one, in the connection's schema order.
class TDbItemList : public TKivObjectList<TDbItem>
{
    Q_OBJECT

public:
    Q_INVOKABLE TDbItemList() = default;
};

// One database that was open.
class TDbCacheItem : public TDbItem
{
    Q_OBJECT
    Q_PROPERTY(bool OpenReadOnly READ OpenReadOnly WRITE SetOpenReadOnly)
    Q_PROPERTY(TKivObjectListBase* DbItems READ GetDbItemsBase WRITE SetDbItems)
    Q_PROPERTY(TKivObjectListBase* Extensions READ GetExtensionsBase WRITE SetExtensions)
    Q_PROPERTY(QString Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(QString DiagramLayout READ DiagramLayout WRITE SetDiagramLayout)

public:
    Q_INVOKABLE TDbCacheItem();
    ~TDbCacheItem() override;

    [[nodiscard]] bool OpenReadOnly() const noexcept { return FOpenReadOnly; }
    void SetOpenReadOnly(bool value) noexcept { FOpenReadOnly = value; }
    // Owned; the setters copy the given list's items (clones) and empty it for none.
    [[nodiscard]] TDbItemList* DbItems() const noexcept { return FDbItems.get(); }
    [[nodiscard]] TKivObjectListBase* GetDbItemsBase() const noexcept { return FDbItems.get(); }
    void SetDbItems(TKivObjectListBase* value);
    [[nodiscard]] TExtensionListExt* Extensions() const noexcept { return FExtensions.get(); }
    [[nodiscard]] TKivObjectListBase* GetExtensionsBase() const noexcept { return FExtensions.get(); }
    void SetExtensions(TKivObjectListBase* value);
    [[nodiscard]] QString Layout() const { return FLayout; }
    void SetLayout(const QString& value) { FLayout = value; }
    [[nodiscard]] QString DiagramLayout() const { return FDiagramLayout; }
    void SetDiagramLayout(const QString& value) { FDiagramLayout = value; }

private:
    bool FOpenReadOnly = false;
    TOwned<TDbItemList> FDbItems;
    TOwned<TExtensionListExt> FExtensions;
    QString FLayout;
    QString FDiagramLayout;
};

// The remembered databases, owned.
class TDbCache : public TKivObjectList<TDbCacheItem>
{
    Q_OBJECT

public:
    Q_INVOKABLE TDbCache() = default;
};

// Makes target a copy of source's items (clones); empties it for no source. Main thread.
void CopyOwnedList(TKivObjectListBase& target, const TKivObjectListBase* source);

// Module steps: register the item and list classes by name, so the settings reader can
// recreate them (reflection must be started). Main thread.
void InitializeDbCache();
void FinalizeDbCache();
