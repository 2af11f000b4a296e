#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.Rtti.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QThread>

#include <memory>

namespace {

TOwned<TDLTypeMappings> GDefaultTypeMappings;

const QString MemoryName = QStringLiteral(":memory:");

QString TextFromUtf16(const void* text, int bytes)
{
    return QString::fromUtf16(static_cast<const char16_t*>(text), bytes / 2);
}

// The collation compares run inside engine calls on any thread; each thread keeps its own
// collators, since a QCollator is not shared safely.
QCollator& Collator(bool caseSensitive)
{
    thread_local QCollator sensitive = [] {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseSensitive);
        return collator;
    }();
    thread_local QCollator insensitive = [] {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        return collator;
    }();
    return caseSensitive ? sensitive : insensitive;
}

int Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int CompareTextNoCase(void*, int length1, const void* text1, int length2, const void* text2) noexcept
{
    try {
        return Sign(Collator(false).compare(TextFromUtf16(text1, length1), TextFromUtf16(text2, length2)));
    } catch (...) {
        return 0;
    }
}

int CompareTextCase(void*, int length1, const void* text1, int length2, const void* text2) noexcept
{
    try {
        return Sign(Collator(true).compare(TextFromUtf16(text1, length1), TextFromUtf16(text2, length2)));
    } catch (...) {
        return 0;
    }
}

// Numbers in the user's format compare as numbers; anything else as text without case.
int CompareNumericString(void* data, int length1, const void* text1, int length2, const void* text2) noexcept
{
    try {
        const QLocale locale;
        bool ok1 = false;
        bool ok2 = false;
        const double a = locale.toDouble(TextFromUtf16(text1, length1).trimmed(), &ok1);
        const double b = locale.toDouble(TextFromUtf16(text2, length2).trimmed(), &ok2);
        if (ok1 && ok2)
            return a < b ? -1 : (a == b ? 0 : 1);
    } catch (...) {
        return 0;
    }
    return CompareTextNoCase(data, length1, text1, length2, text2);
}

} // namespace

TDLTypeMappings* DefaultSQLiteTypeMappings()
{
    return GDefaultTypeMappings.get();
}

void AddSQLiteTypeMappings(TDLTypeMappings& mappings)
{
    mappings.Clear();
    AddDefaultTypeMappings(mappings);
}

TDLSQLiteDatabase::TDLSQLiteDatabase()
    : FDatabaseParams(std::make_unique<TSQLiteDatabaseParams>(this)), FTypeMappings(new TDLTypeMappings),
      FPragmas(std::make_unique<TSQLitePragmaOptions>(this)), FOwnerThread(QThread::currentThread())
{
    if (GDefaultTypeMappings)
        FTypeMappings->Assign(*GDefaultTypeMappings);
    else
        AddSQLiteTypeMappings(*FTypeMappings);
    // The idle reset touches the connection, so it may only run where the connection
    // lives: a connection made by a worker thread gets none.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && FOwnerThread == app->thread()) {
        FAsync = CreateAsync();
        FAsync->DoEvery(TThreadBoolMethod(this, &TDLSQLiteDatabase::ResetIdleHandles), 100);
    }
}

TDLSQLiteDatabase::~TDLSQLiteDatabase()
{
    FDestroying = true;
    if (FAsync)
        FAsync->StopAllTasks();
    FAsync.reset();
    FKeptStatements.clear();
    CloseEngineConnection();
    for (TSQLiteSQLHandle* handle : FSQLHandles)
        handle->Detach();
    FSQLHandles.clear();
    FCursorHolders.clear();
}

void TDLSQLiteDatabase::BeforeDestruction()
{
    FDestroying = true;
    try {
        SetConnected(false);
    } catch (const std::exception& e) {
        TLogging::Log(QStringLiteral("disconnect failed: ") + QString::fromUtf8(e.what()));
    }
    TBaseDatabase::BeforeDestruction();
}

TSQLite3Driver& TDLSQLiteDatabase::Driver() const
{
    Q_ASSERT(FSQLite3Driver);
    return *FSQLite3Driver;
}

QString TDLSQLiteDatabase::LibraryNotLoadedMessage(const TSQLite3Driver* driver)
{
    // The loader's own reason tells the user what to mend.
    const QString reason = driver ? driver->LoadError() : QString();
    return reason.isEmpty() ? QStringLiteral("SQLite Library not loaded")
                            : QStringLiteral("SQLite Library not loaded: ") + reason;
}

bool TDLSQLiteDatabase::DriverPresent() const
{
    return FSQLite3Driver && FSQLite3Driver->sqlite3drv_driver_present();
}

bool TDLSQLiteDatabase::OnOwnerThread() const
{
    return QThread::currentThread() == FOwnerThread;
}

bool TDLSQLiteDatabase::IsMemoryName() const
{
    return FFileName.compare(MemoryName, Qt::CaseInsensitive) == 0;
}

QString TDLSQLiteDatabase::ExistingFileName() const
{
    return QFileInfo(FFileName).absoluteFilePath();
}

void TDLSQLiteDatabase::SetConnected(bool value)
{
    if (value == Connected())
        return;
    if (value) {
        if (BeforeConnect.Assigned())
            BeforeConnect(this);
        DoConnect();
        if (AfterConnect.Assigned())
            AfterConnect(this);
    } else {
        if (BeforeDisconnect.Assigned())
            BeforeDisconnect(this);
        DoDisconnect();
        if (AfterDisconnect.Assigned())
            AfterDisconnect(this);
    }
}

void TDLSQLiteDatabase::DoConnect()
{
    if (Connected())
        return;
    QString line = QStringLiteral("connect ") + QFileInfo(FFileName).fileName();
    if (FOpenReadOnly)
        line += QStringLiteral(" (read-only)");
    TLogging::Log(line);
    FCorruptedFile = false;
    try {
        FSavepoints.Clear();
        if (!DriverPresent())
            throw CreateSQLiteError(LibraryNotLoadedMessage(FSQLite3Driver), true);
        if (!IsMemoryName() && !QFileInfo(FFileName).isFile())
            throw CreateSQLiteError(Format(QStringLiteral("File %s does not exist"), {ExistingFileName()}),
                                    true);
        OpenDatabaseHandle(false);
        Driver().sqlite3_collation_needed(FDB, this, &TDLSQLiteDatabase::CollationNeededHandler);
    } catch (const std::exception& e) {
        FCorruptedFile = true;
        const auto* error = dynamic_cast<const Exception*>(&e);
        TLogging::Log(QStringLiteral("connect failed: ") +
                      (error ? error->Message() : QString::fromUtf8(e.what())));
        if (FDB)
            DoDisconnect();
        throw;
    }
    if (Connected()) {
        RefreshDatabaseList();
        CheckForChanges();
        FCommittedChanges = GetTotalChanges();
        // The check has just read the fingerprint, unless changes are held back.
        FCommittedSchemaVersion = FChangeLockCount == 0 ? FSchemaVersion : GetSchemaVersionFingerprint();
    }
}

void TDLSQLiteDatabase::OpenDatabaseHandle(bool Create)
{
    FOpening = true;
    auto openingDone = qScopeGuard([this] { FOpening = false; });
    int flags = Create ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
                       : (FOpenReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    flags |= SQLITE_OPEN_FULLMUTEX;
    // A file is always handed over by its absolute path, so a name that begins with
    // "file:" stays a file name on engines built to read such names as URIs.
    const QString path = IsMemoryName() ? MemoryName : ExistingFileName();
    TSQLite3Driver& driver = Driver();
    sqlite3* db = nullptr;
    const int rc = driver.sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    FDB = db;
    CheckResult(rc);
    driver.sqlite3_db_config(FDB, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    FDefensiveSuspended = false;
    FSupportsTableList = -1;

    const QByteArray mainKey = FEncryptionKeys.value(QStringLiteral("main"));
    if (!mainKey.isEmpty()) {
        if (driver.sqlite3_key)
            CheckResult(driver.sqlite3_key(FDB, mainKey.constData(), int(mainKey.size())));
        else if (driver.sqlite3_key_v2)
            CheckResult(driver.sqlite3_key_v2(FDB, "main", mainKey.constData(), int(mainKey.size())));
        else
            throw CreateSQLiteError(QStringLiteral("SQLite library does not support encryption."), true);
    }

    try {
        Execute(QStringLiteral("select name from sqlite_master limit 0, 0"));
    } catch (ESQLiteException& e) {
        if (e.GetParam(QStringLiteral("ErrorCode")) == QLatin1String("26")) {
            e.SetIsFatal(true);
            if (!mainKey.isEmpty())
                e.SetMessage(QStringLiteral(
                    "File is encrypted or not a SQLite3 database or encryption key does not match"));
            else if (ReadFileHeaderVersion(path) == 2)
                e.SetMessage(QStringLiteral("Database version is not supported"));
        }
        throw;
    }

    driver.sqlite3_progress_handler(FDB, 100, &TDLSQLiteDatabase::ProgressCallback, this);
    if (driver.sqlite3_profile)
        driver.sqlite3_profile(FDB, &TDLSQLiteDatabase::ProfileCallback, this);
    driver.sqlite3_busy_timeout(FDB, 3000);
    // Set through the engine's own switch, which parses nothing; an engine without that
    // switch takes the pragma. Column names need nothing: a new connection names result
    // columns without their table already.
    int foreignKeys = 0;
    if (driver.sqlite3_db_config(FDB, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &foreignKeys) != SQLITE_OK ||
        foreignKeys != 1)
        Execute(QStringLiteral("pragma foreign_keys = ON"));
    FLoadExtensionEnabled = false;
    SetLoadExtensionEnabled(true);
    if (FDB)
        CheckSavepointSupport();
    FDDLCache.clear();
    FKeyedTargets.clear();
}

void TDLSQLiteDatabase::CheckSavepointSupport()
{
    // Savepoints came with 3.6.8; the engine's version says so without running one.
    const QStringList parts = Driver().sqlite3drv_libversion().split(u'.');
    int version = 0;
    for (qsizetype i = 0; i < 3; ++i)
        version = version * 1000 + (i < parts.size() ? parts[i].toInt() : 0);
    if (version < 3'006'008)
        throw CreateSQLiteError(QStringLiteral("SQLite versions prior to 3.6.8 are not supported"), true);
}

void TDLSQLiteDatabase::CloseEngineConnection() noexcept
{
    if (!FDB)
        return;
    TSQLite3Driver& driver = *FSQLite3Driver;
    if (driver.sqlite3_profile)
        driver.sqlite3_profile(FDB, nullptr, nullptr);
    driver.sqlite3_progress_handler(FDB, 100, nullptr, nullptr);
    for (TSQLiteSQLHandle* handle : FSQLHandles)
        handle->Finalize();
    if (driver.sqlite3_close_v2)
        driver.sqlite3_close_v2(FDB);
    else
        driver.sqlite3_close(FDB);
    FDB = nullptr;
}

void TDLSQLiteDatabase::DoDisconnect()
{
    TLogging::Log(QStringLiteral("disconnect ") + QFileInfo(FFileName).fileName());
    auto refresh = qScopeGuard([this] {
        FSavepoints.Clear();
        FEncoding.clear();
        RefreshDatabaseList();
    });
    try {
        if (InTransaction())
            Rollback();
    } catch (...) {
        CloseEngineConnection();
        throw;
    }
    CloseEngineConnection();
}

void TDLSQLiteDatabase::CreateDatabase(int AutoVacuum, int PageSize, const QString& Encoding,
                                       const QByteArray& EncryptionKey)
{
    if (Connected())
        throw CreateSQLiteError(QStringLiteral("Already connected"), true);
    SetEncryptionKeys(QStringLiteral("main"), EncryptionKey);
    try {
        if (!DriverPresent())
            throw CreateSQLiteError(LibraryNotLoadedMessage(FSQLite3Driver), true);
        if (!IsMemoryName() && QFileInfo::exists(FFileName))
            throw CreateSQLiteError(Format(QStringLiteral("File %s already exists"), {ExistingFileName()}),
                                    true);
        OpenDatabaseHandle(true);
        // The page size first: once auto_vacuum has been set the engine keeps its
        // default page size and silently ignores the one asked for.
        // A cipher engine encrypts in its own page size, which a later open with the key
        // alone expects; a different plain page size makes the file unreadable once it
        // spans a few pages. So a keyed file keeps the cipher's size.
        const bool cipherFixesPageSize =
            !EncryptionKey.isEmpty() && !GetStringValue(QStringLiteral("pragma cipher_page_size")).isEmpty();
        if (!cipherFixesPageSize)
            FDatabaseParams->SetPageSize(PageSize);
        FDatabaseParams->SetAutoVacuum(AutoVacuum);
        FDatabaseParams->SetEncoding(Encoding);
    } catch (...) {
        if (FDB)
            DoDisconnect();
        throw;
    }
}

void TDLSQLiteDatabase::SetEncryptionKeys(const QString& DatabaseName, const QByteArray& Key)
{
    FEncryptionKeys.insert(DatabaseName, Key);
    if (!Connected())
        return;
    TSQLite3Driver& driver = Driver();
    const void* key = Key.isEmpty() ? nullptr : Key.constData();
    if (driver.sqlite3_rekey_v2) {
        CheckResult(driver.sqlite3_rekey_v2(FDB, DatabaseName.toUtf8().constData(), key, int(Key.size())));
        return;
    }
    if (!driver.sqlite3_rekey)
        throw CreateSQLiteError(QStringLiteral("Encryption is not supported by the SQLite library."), true);
    if (!DatabaseName.isEmpty() && !SameIdentifier(DatabaseName, QStringLiteral("main")))
        throw CreateSQLiteError(QStringLiteral("Encryption v2 is not supported by the SQLite library."),
                                true);
    CheckResult(driver.sqlite3_rekey(FDB, key, int(Key.size())));
}

QByteArray TDLSQLiteDatabase::GetEncryptionKeys(const QString& DatabaseName) const
{
    return FEncryptionKeys.value(DatabaseName);
}

void TDLSQLiteDatabase::CheckConnected() const
{
    if (!FDB)
        throw CreateSQLiteError(QStringLiteral("Database not connected."), false);
}

TDatabaseStatus TDLSQLiteDatabase::GetStatus() const
{
    if (Connected())
        return dsConnected;
    if (IsMemoryName() || !QFileInfo(FFileName).isFile())
        return dsUnavailable;
    return FCorruptedFile ? dsAccessError : dsDisconnected;
}

bool TDLSQLiteDatabase::Exists() const
{
    return IsMemoryName() || QFileInfo(FFileName).isFile();
}

bool TDLSQLiteDatabase::SupportsDataType(TFieldType dataType) const
{
    return FTypeMappings->SupportsDataType(dataType);
}

int TDLSQLiteDatabase::ReadFileHeaderVersion(const QString& FileName)
{
    QFile file(FileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(50);
    if (head.startsWith("SQLite format 3"))
        return 3;
    if (head.contains("SQLite 2"))
        return 2;
    return 0;
}

void TDLSQLiteDatabase::SetFileName(const QString& value)
{
    if (Connected())
        throw CreateSQLiteError(QStringLiteral("Cannot change FileName while connected"), false);
    FFileName = value;
}

void TDLSQLiteDatabase::SetOpenReadOnly(bool value)
{
    if (Connected())
        throw Exception(QStringLiteral("Cannot set ReadOnly while connected"));
    FOpenReadOnly = value;
}

void TDLSQLiteDatabase::SetSQLite3Driver(TSQLite3Driver* value)
{
    if (value == FSQLite3Driver)
        return;
    Assert(!Connected(), QStringLiteral("Cannot change the driver of an open connection"),
           "Kiv.SQLite3.Database");
    FSQLite3Driver = value;
}

void TDLSQLiteDatabase::SetLoadExtensionEnabled(bool value)
{
    if (!Connected() || value == FLoadExtensionEnabled)
        return;
    FLoadExtensionEnabled = value;
    if (Driver().sqlite3_enable_load_extension)
        CheckResult(Driver().sqlite3_enable_load_extension(FDB, value ? 1 : 0));
    else
        FLoadExtensionEnabled = false;
}

QString TDLSQLiteDatabase::Encoding()
{
    if (FEncoding.isEmpty() && Connected())
        FEncoding = FDatabaseParams->Encoding();
    return FEncoding;
}

int TDLSQLiteDatabase::ProgressCallback(void* userData) noexcept
{
    auto* database = static_cast<TDLSQLiteDatabase*>(userData);
    if (!database)
        return 0;
    bool goOn = true;
    try {
        database->DoOnProgress(goOn);
    } catch (...) {
        return 0;
    }
    return goOn ? 0 : 1;
}

void TDLSQLiteDatabase::ProfileCallback(void* userData, const char* sql, sqlite3_uint64 time) noexcept
{
    const QCoreApplication* app = QCoreApplication::instance();
    auto* database = static_cast<TDLSQLiteDatabase*>(userData);
    if (!database || !app || QThread::currentThread() != app->thread())
        return;
    try {
        database->DoProfile(QString::fromUtf8(sql), time);
    } catch (...) {
    }
}

void TDLSQLiteDatabase::CollationNeededHandler(void* userData, sqlite3* db, int, const char* name) noexcept
{
    auto* database = static_cast<TDLSQLiteDatabase*>(userData);
    if (!database || !database->FAutoInstallGenericCollations || !name)
        return;
    const QString collation = QString::fromUtf8(name);
    int (*compare)(void*, int, const void*, int, const void*) = &CompareTextNoCase;
    if (collation.compare(QLatin1String("NUMERICSTRING"), Qt::CaseInsensitive) == 0)
        compare = &CompareNumericString;
    else if (collation == QLatin1String("IUNICODE"))
        compare = &CompareTextCase;
    database->Driver().sqlite3_create_collation(db, name, SQLITE_UTF16_ALIGNED, database, compare);
}

void InitializeSQLite3Database()
{
    GDefaultTypeMappings.reset(new TDLTypeMappings);
    AddSQLiteTypeMappings(*GDefaultTypeMappings);
    RegisterClass(&TDLSQLiteDatabase::staticMetaObject);
}

void FinalizeSQLite3Database()
{
    UnregisterClass(&TDLSQLiteDatabase::staticMetaObject);
    GDefaultTypeMappings.reset();
}
