// Extension profiles: for one database file, the extension libraries to load whenever that
// file is opened. The settings own the list and save it with the other settings.
#pragma once

#include "Kiv.SQLite3.ExtensionsExt.h"
#include "Kiv.System.Collections.h"

#include <QObject>
#include <QString>
#include <QStringList>

class TDLSQLiteDatabaseExt;

// False for an empty name and for ":memory:" in any letter case.
[[nodiscard]] bool IsFileDatabase(const QString& fileName);

// One database file's extensions (Auto false). Free it through Free().
class TExtensionProfile : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(QString DatabaseFileName READ DatabaseFileName WRITE SetDatabaseFileName)
    Q_PROPERTY(TKivObjectListBase* Extensions READ GetExtensionsBase WRITE SetExtensions)

public:
    Q_INVOKABLE TExtensionProfile();
    ~TExtensionProfile() override;

    // As the connection names the file.
    [[nodiscard]] QString DatabaseFileName() const { return FDatabaseFileName; }
    void SetDatabaseFileName(const QString& value) { FDatabaseFileName = value; }
    // Owned; the setter copies the given entries.
    [[nodiscard]] TExtensionListExt* Extensions() const noexcept { return FExtensions.get(); }
    [[nodiscard]] TKivObjectListBase* GetExtensionsBase() const noexcept { return FExtensions.get(); }
    void SetExtensions(TKivObjectListBase* value);
    // The entry for that file (exact name) and entry point (letter case ignored), or null.
    [[nodiscard]] TSQLiteExtension* FindExtension(const QString& fileName, const QString& entryPoint) const;

private:
    QString FDatabaseFileName;
    TOwned<TExtensionListExt> FExtensions;
};

// Owns its profiles, at most one per database file; a profile goes with its last entry.
// Database file names compare exactly, as Linux does ("A.db" and "a.db" are two files).
// Main thread.
class TExtensionProfileList : public TKivObjectList<TExtensionProfile>
{
    Q_OBJECT

public:
    Q_INVOKABLE TExtensionProfileList() = default;

    [[nodiscard]] int IndexOfDatabase(const QString& databaseFileName) const;
    [[nodiscard]] TExtensionProfile* Find(const QString& databaseFileName) const;
    [[nodiscard]] bool Contains(const QString& databaseFileName, const QString& fileName,
                                const QString& entryPoint) const;
    // Ignored for an in-memory or unnamed database and for no file; announces the list
    // modified once when an entry was added.
    void Remember(const QString& databaseFileName, const QString& fileName, const QString& entryPoint);
    // Announces the list modified when an entry was removed.
    void Forget(const QString& databaseFileName, const QString& fileName, const QString& entryPoint);
    // Loads the extensions remembered for the connection's file, in order. A load raising
    // an Exception adds "<file> could not be loaded for this database: <error>" to
    // failures (when given) and the next one is tried; other exceptions propagate.
    void Apply(TDLSQLiteDatabaseExt* database, QStringList* failures) const;
};

// Module steps: register the profile and list classes by name (reflection must be started).
void InitializeExtensionProfiles();
void FinalizeExtensionProfiles();
