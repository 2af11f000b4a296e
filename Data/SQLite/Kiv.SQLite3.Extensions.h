// Extension libraries as the program keeps them: the record of one library and its entry
// point, and the owning list that refuses a second copy of an entry it already holds
// (automatic extensions, a connection's loaded extensions, load_extension calls found in SQL).
#pragma once

#include "Kiv.System.ObjectList.h"
#include "Kiv.System.SysUtils.h"

#include <QObject>
#include <QString>

#include <vector>

class ISQLiteParser;

// One extension library. FileName, EntryPoint and Auto are what is stored and compared;
// the handle and address are set only for libraries the driver loaded itself. Free it
// through Free().
class TSQLiteExtension : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString EntryPoint READ EntryPoint WRITE SetEntryPoint)
    Q_PROPERTY(bool Auto READ Auto WRITE SetAuto)

public:
    Q_INVOKABLE TSQLiteExtension() = default;
    TSQLiteExtension(const QString& fileName, const QString& entryPoint, bool autoLoad);

    [[nodiscard]] QString FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    // Empty means the engine's default entry point.
    [[nodiscard]] QString EntryPoint() const { return FEntryPoint; }
    void SetEntryPoint(const QString& value) { FEntryPoint = value; }
    // Registered for every connection rather than loaded into one.
    [[nodiscard]] bool Auto() const noexcept { return FAuto; }
    void SetAuto(bool value) noexcept { FAuto = value; }

    // Not owned here: whoever loaded the library closes it.
    void* ExtensionHandle = nullptr;
    void* EntryPointAddr = nullptr;

    // The three stored members of source; handle and address are left as they are.
    void Assign(const TSQLiteExtension& source);
    // The duplicate rule of TExtensionList::Add: the same file (names compared exactly, as
    // the file system does), the same entry point ignoring letter case, the same Auto.
    [[nodiscard]] bool SameAs(const TSQLiteExtension& other) const;

private:
    QString FFileName;
    QString FEntryPoint;
    bool FAuto = false;
};

// An owning list of extensions without duplicates. Removing, deleting or clearing frees
// the entries. Not reference counted through IObjectList: its creator owns it. No lock:
// one thread at a time.
class TExtensionList : public TObject, public IObjectList
{
public:
    TExtensionList() = default;
    ~TExtensionList() override;
    TExtensionList(const TExtensionList&) = delete;
    TExtensionList& operator=(const TExtensionList&) = delete;

    // Appends item and answers its index; when an equal entry is already listed the item
    // is freed instead and -1 answered. Throws EAssertionFailed for no item.
    int Add(TOwned<TSQLiteExtension> item);
    // Replaces the entries with copies of source's (FileName, EntryPoint, Auto), added
    // through Add so that equal entries collapse. Assigning a list to itself keeps it.
    void Assign(const TExtensionList& source);
    // The first entry for that file (exact name) and entry point (letter case ignored).
    [[nodiscard]] TSQLiteExtension* Find(const QString& fileName, const QString& entryPoint) const;
    [[nodiscard]] TSQLiteExtension* FindByEntryPointAddr(const void* address) const;

    [[nodiscard]] int Count() const noexcept { return int(FItems.size()); }
    // Throws EListError "List index out of bounds (n)" outside 0..Count()-1.
    [[nodiscard]] TSQLiteExtension* Items(int index) const;
    // Hands the entry to the caller, or answers null when it is not in the list.
    [[nodiscard]] TOwned<TSQLiteExtension> Extract(TSQLiteExtension* item);
    void Exchange(int index1, int index2);

    // IObjectList, for generic list editors. Items must be TSQLiteExtension objects:
    // another class throws EInvalidCast "Invalid class typecast" and stays the caller's.
    void SetItem(int index, TObject* item) override;
    [[nodiscard]] TObject* GetItem(int index) const override { return Items(index); }
    [[nodiscard]] int GetCount() const override { return Count(); }
    // Takes ownership as Add(TOwned) does, duplicates freed.
    int Add(TObject* item) override;
    void Delete(int index) override;
    void Clear() override;

private:
    void CheckIndex(int index) const;
    [[nodiscard]] static TSQLiteExtension* CheckedExtension(TObject* item);

    std::vector<TOwned<TSQLiteExtension>> FItems;
};

// Adds to list one entry (not Auto) per load_extension call with literal arguments that
// the parser recorded, in text order; the list's duplicate rule applies. Any thread, with
// a parser and list used by nobody else meanwhile.
void GetExtensionInfo(ISQLiteParser& parser, TExtensionList& list);

// Module steps: register and unregister TSQLiteExtension by name (reflection must be
// started). Main thread.
void InitializeSQLite3Extensions();
void FinalizeSQLite3Extensions();
