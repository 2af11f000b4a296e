/*
 * Remembers which extensions belong to which database file and loads them into a connection.
 * Remember and Forget keep the list free of duplicate entries and empty profiles, and notify
 * observers only after a real change. Both find their place through Find and FindExtension, as
 * Contains does, so all three share one idea of equality. Apply only reads the list.
 */
#include "Dorvane.ExtensionProfiles.h"

#include "Dorvane.DbCache.h"

#include "Kiv.SQLite3.DatabaseExt.h"
#include "Kiv.System.Rtti.h"

bool IsFileDatabase(const QString& fileName)
{
    return !fileName.isEmpty() && fileName.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) != 0;
}

TExtensionProfile::TExtensionProfile() : FExtensions(MakeOwned<TExtensionListExt>()) {}

TExtensionProfile::~TExtensionProfile() = default;

void TExtensionProfile::SetExtensions(TKivObjectListBase* value)
{
    CopyOwnedList(*FExtensions, value);
}

TSQLiteExtension* TExtensionProfile::FindExtension(const QString& fileName, const QString& entryPoint) const
{
    for (int i = 0; i < FExtensions->Count(); ++i) {
        TSQLiteExtension* entry = FExtensions->Items(i);
        // Null rows are skipped. Entry points "Init" and "INIT" count as one entry, while the
        // files "/a/X.so" and "/a/x.so" stay two.
        if (entry && entry->FileName() == fileName &&
            entry->EntryPoint().compare(entryPoint, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return nullptr;
}

int TExtensionProfileList::IndexOfDatabase(const QString& databaseFileName) const
{
    for (int i = 0; i < Count(); ++i) {
        if (Items(i) && Items(i)->DatabaseFileName() == databaseFileName)
            return i;
    }
    return -1;
}

TExtensionProfile* TExtensionProfileList::Find(const QString& databaseFileName) const
{
    const int index = IndexOfDatabase(databaseFileName);
    // IndexOfDatabase gives -1 for an unknown file, which must not reach Items.
    return index < 0 ? nullptr : Items(index);
}

bool TExtensionProfileList::Contains(const QString& databaseFileName, const QString& fileName,
                                     const QString& entryPoint) const
{
    const TExtensionProfile* profile = Find(databaseFileName);
    return profile && profile->FindExtension(fileName, entryPoint);
}

void TExtensionProfileList::Remember(const QString& databaseFileName, const QString& fileName,
                                     const QString& entryPoint)
{
    if (!IsFileDatabase(databaseFileName) || fileName.isEmpty())
        return;
    TExtensionProfile* profile = Find(databaseFileName);
    if (!profile) {
        auto created = MakeOwned<TExtensionProfile>();
        created->SetDatabaseFileName(databaseFileName);
        // The raw pointer is taken before the move, because created is empty afterwards while the
        // profile lives on in the list.
        profile = created.get();
        Add(std::move(created));
    }
    // A known extension returns here without a notification. A profile created just above has no
    // entries yet, so it always goes on to receive its first one.
    if (profile->FindExtension(fileName, entryPoint))
        return;
    profile->Extensions()->Add(MakeOwned<TSQLiteExtension>(fileName, entryPoint, false));
    NotifyObservers(nullptr, vnListModified);
}

void TExtensionProfileList::Forget(const QString& databaseFileName, const QString& fileName,
                                   const QString& entryPoint)
{
    TExtensionProfile* profile = Find(databaseFileName);
    TSQLiteExtension* entry = profile ? profile->FindExtension(fileName, entryPoint) : nullptr;
    if (!entry)
        return;
    profile->Extensions()->Remove(entry);
    // Removing the last entry takes the profile with it, so profile must not be used after this
    // point.
    if (profile->Extensions()->Count() == 0)
        Remove(profile);
    NotifyObservers(nullptr, vnListModified);
}

void TExtensionProfileList::Apply(TDLSQLiteDatabaseExt* database, QStringList* failures) const
{
    if (!database || !IsFileDatabase(database->FileName()))
        return;
    const TExtensionProfile* profile = Find(database->FileName());
    if (!profile)
        return;
    for (int i = 0; i < profile->Extensions()->Count(); ++i) {
        const TSQLiteExtension* entry = profile->Extensions()->Items(i);
        // The try block sits inside the loop: if the first of two entries raises an Exception,
        // failures gains one line and the second is still loaded. With null failures the message
        // is dropped.
        try {
            database->LoadExtension(entry->FileName(), entry->EntryPoint());
        } catch (const Exception& e) {
            if (failures)
                failures->append(QStringLiteral("%1 could not be loaded for this database: %2")
                                     .arg(entry->FileName(), e.Message()));
        }
    }
}

void InitializeExtensionProfiles()
{
    RegisterClass(&TExtensionProfile::staticMetaObject);
    RegisterClass(&TExtensionProfileList::staticMetaObject);
}

void FinalizeExtensionProfiles()
{
    // Unregisters in the reverse order of registration.
    UnregisterClass(&TExtensionProfileList::staticMetaObject);
    UnregisterClass(&TExtensionProfile::staticMetaObject);
}
