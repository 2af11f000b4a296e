#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.SQLite3.InfoRecs.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.System.ScopeExit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TOwned<TDLTypeMappings> GDefaultTypeMappings;

const QString MemoryName = QStringLiteral(":memory:");

// The collations below are stored in the order of users' index pages, so each must give
// the same answer on every run and machine: no locale, no collator, only the characters.
// Each is a total order (or, for the case-blind one, a total order of case-folded texts).
QStringView ViewOfUtf16(const void* text, int bytes) noexcept
{
    return QStringView(static_cast<const char16_t*>(text), qsizetype(bytes / 2));
}

int Sign(int value) noexcept
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int CompareFoldedText(QStringView a, QStringView b) noexcept
{
    return Sign(a.compare(b, Qt::CaseInsensitive));
}

// Case-blind first, so that "a" and "B" keep their alphabetical order; then by code unit,
// so that only identical texts tie.
int CompareTextStrict(QStringView a, QStringView b) noexcept
{
    const int folded = CompareFoldedText(a, b);
    return folded != 0 ? folded : Sign(a.compare(b, Qt::CaseSensitive));
}

int CompareTextNoCase(void*, int length1, const void* text1, int length2, const void* text2) noexcept
{
    return CompareFoldedText(ViewOfUtf16(text1, length1), ViewOfUtf16(text2, length2));
}

int CompareTextCase(void*, int length1, const void* text1, int length2, const void* text2) noexcept
{
    return CompareTextStrict(ViewOfUtf16(text1, length1), ViewOfUtf16(text2, length2));
}

bool IsAsciiBlank(QChar ch) noexcept
{
    const char16_t c = ch.unicode();
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool IsAsciiDigit(QChar ch) noexcept
{
    const char16_t c = ch.unicode();
    return c >= u'0' && c <= u'9';
}

// A decimal number as C writes one, blanks around it allowed: [+-] digits [. digits]
// [e [+-] digits], with digits on at least one side of the point. No locale, no hex, no
// infinities or NaN (which would break the order). Values beyond a double's range become
// infinite or zero, keeping their sign.
bool ParseDecimal(QStringView text, double& value)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsAsciiBlank(text[begin]))
        ++begin;
    while (end > begin && IsAsciiBlank(text[end - 1]))
        --end;
    qsizetype i = begin;
    const bool negative = i < end && text[i] == u'-';
    if (i < end && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype mantissa = i;
    qsizetype digits = 0;
    qsizetype leadingDigits = 0; // before the point, leading zeros left out
    bool nonZero = false;
    for (; i < end && IsAsciiDigit(text[i]); ++i, ++digits) {
        nonZero = nonZero || text[i] != u'0';
        if (nonZero)
            ++leadingDigits;
    }
    qsizetype zerosAfterPoint = 0; // before the first other digit after the point
    if (i < end && text[i] == u'.') {
        for (++i; i < end && IsAsciiDigit(text[i]); ++i, ++digits) {
            if (!nonZero && text[i] == u'0')
                ++zerosAfterPoint;
            nonZero = nonZero || text[i] != u'0';
        }
    }
    if (digits == 0)
        return false;
    long long exponent = 0;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        const bool negativeExponent = i < end && text[i] == u'-';
        if (i < end && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (i == end || !IsAsciiDigit(text[i]))
            return false;
        for (; i < end && IsAsciiDigit(text[i]); ++i)
            exponent = std::min<long long>(exponent * 10 + (text[i].unicode() - u'0'), 1000000);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != end)
        return false;
    std::string ascii;
    ascii.reserve(std::size_t(end - mantissa));
    for (qsizetype k = mantissa; k < end; ++k)
        ascii.push_back(char(text[k].unicode()));
    const auto [ptr, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large when the first significant digit stands at or above the point.
        const long long magnitude = leadingDigits > 0 ? leadingDigits + exponent : exponent - zerosAfterPoint;
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || ptr != ascii.data() + ascii.size()) {
        return false;
    }
    if (negative)
        value = -value;
    return true;
}

// Numbers before all other texts, numbers by value, other texts without case; equal numbers
// written differently ("1", "1.0") fall back to the same case-blind text order, so that two
// values tie exactly when their texts are equal without case.
int CompareNumericString(void*, int length1, const void* text1, int length2, const void* text2) noexcept
{
    const QStringView a = ViewOfUtf16(text1, length1);
    const QStringView b = ViewOfUtf16(text2, length2);
    try {
        double x = 0;
        double y = 0;
        const bool numberA = ParseDecimal(a, x);
        const bool numberB = ParseDecimal(b, y);
        if (numberA != numberB)
            return numberA ? -1 : 1;
        if (numberA && x != y)
            return x < y ? -1 : 1;
    } catch (...) {
        // Only the buffer of an enormous text can fail; the text order still answers.
        TLogging::LogDropped(QStringLiteral("the numeric text collation"));
    }
    return CompareFoldedText(a, b);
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
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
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
    // The open's own checks read the file one after another: under one lock of it.
    const TReadGroup reads(*this);
    try {
        FSavepoints.Clear();
        if (!DriverPresent())
            throw CreateSQLiteError(LibraryNotLoadedMessage(FSQLite3Driver), true);
        if (!IsMemoryName())
            CheckFileToOpen();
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
    if (Connected() && FOpenForRescue) {
        // A damaged file may not even give its database list; nobody watches a rescue
        // connection for changes.
        try {
            RefreshDatabaseList();
        } catch (const std::exception& e) {
            TLogging::Log(QStringLiteral("database list unreadable: ") + QString::fromUtf8(e.what()));
        }
    } else if (Connected()) {
        ReadOpenedDatabaseList();
        // Nothing has run since the holder read main's schema version that could change it.
        const QScopedValueRollback holderVersion(FHolderVersionCurrent, FReadGroupHeld);
        CheckForChanges();
        FCommittedChanges = GetTotalChanges();
        // The check has just read the fingerprint, unless changes are held back.
        FCommittedSchemaVersion = FChangeLockCount == 0 ? FSchemaVersion : GetSchemaVersionFingerprint();
        // Under one read with the check, the open's first statement read the schema the
        // fingerprint names: the first open after it need not make the engine read it again.
        const bool mainOnly = std::all_of(FDatabases.cbegin(), FDatabases.cend(), [](const QString& entry) {
            return entry.startsWith(QLatin1StringView("main=")) ||
                   entry.startsWith(QLatin1StringView("temp="));
        });
        if (FReadGroupHeld && mainOnly) {
            FSchemaFacts.Fingerprint = FCommittedSchemaVersion;
            FSchemaFacts.Databases = FDatabases;
        }
    }
}

void TDLSQLiteDatabase::OpenDatabaseHandle(bool Create)
{
    const QScopedValueRollback opening(FOpening, true);
    const bool rescue = FOpenForRescue && !Create;
    int flags = Create ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
                       : (FOpenReadOnly || rescue ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    flags |= SQLITE_OPEN_FULLMUTEX;
    // A file is always handed over by its absolute path, so a name that begins with
    // "file:" stays a file name on engines built to read such names as URIs.
    const QString path = IsMemoryName() ? MemoryName : ExistingFileName();
    TSQLite3Driver& driver = Driver();
    sqlite3* db = nullptr;
    const int rc = driver.sqlite3_open_v2(FileNameBytes(path).constData(), &db, flags, nullptr);
    FDB = db;
    CheckResult(rc);
    // Before the first statement, so that a lock another process holds for a moment is
    // waited for instead of failing the open.
    driver.sqlite3_busy_timeout(FDB, 3000);
    driver.sqlite3_db_config(FDB, SQLITE_DBCONFIG_DEFENSIVE, rescue ? 0 : 1, nullptr);
    FDefensiveSuspended = rescue;
    // Set through the engine's own switch, which parses nothing, before the first statement:
    // a changed switch makes every statement already compiled compile again at its next
    // step. An engine without that switch takes the pragma below.
    int foreignKeys = 0;
    const bool foreignKeysSwitched =
        driver.sqlite3_db_config(FDB, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &foreignKeys) == SQLITE_OK &&
        foreignKeys == 1;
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
        if (rescue) {
            Execute(QStringLiteral("pragma writable_schema = on"));
        } else {
            HoldReadGroup();
            // Reads the schema, so a file that is no database fails here; and every record
            // read asks for the encoding it answers.
            TSQLiteSQLHandle& check = KeptStatement(QStringLiteral("pragma encoding"));
            const TScopeExit reset([&check]() noexcept { check.Reset(); });
            if (StepKeptStatement(check, nullptr) == SQLITE_ROW)
                if (const void* text = driver.sqlite3_column_text16(check.Handle(), 0))
                    FEncoding = QString::fromUtf16(static_cast<const char16_t*>(text),
                                                   driver.sqlite3_column_bytes16(check.Handle(), 0) / 2);
        }
    } catch (ESQLiteException& e) {
        if ((e.ResultCode() & 0xff) == SQLITE_NOTADB) {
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
    // Column names need nothing: a new connection names result columns without their table
    // already.
    if (!foreignKeysSwitched)
        Execute(QStringLiteral("pragma foreign_keys = ON"));
    FLoadExtensionEnabled = false;
    FEngineLoadingDepth = 0;
    SetLoadExtensionEnabled(true);
    if (FDB)
        CheckSavepointSupport();
    FDDLCache.clear();
    ForgetSchemaFacts();
    FKeyedTargets.clear();
}

void TDLSQLiteDatabase::CheckSavepointSupport()
{
    // Savepoints came with 3.6.8; the engine's version says so without running one.
    if (Driver().sqlite3drv_libversion_number() < 3'006'008)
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
    // What was learned of this file's schema is of no use to the next connection: freed with
    // the connection, not held until the next one.
    FDDLCache.clear();
    ForgetSchemaFacts();
    FKeyedTargets.clear();
    FReadGroupHolder.Finalize();
    FReadGroupHeld = false;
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
    const TScopeExit refresh([this] {
        FSavepoints.Clear();
        FEncoding.clear();
        RefreshDatabaseList();
    });
    const TScopeExit close([this]() noexcept { CloseEngineConnection(); });
    if (InTransaction())
        Rollback();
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
        if (!IsMemoryName() && FileKindOf(FFileName) != TFileKind::Missing)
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
    if (IsMemoryName() || FileKindOf(FFileName) != TFileKind::File)
        return dsUnavailable;
    return FCorruptedFile ? dsAccessError : dsDisconnected;
}

bool TDLSQLiteDatabase::Exists() const
{
    return IsMemoryName() || FileKindOf(FFileName) == TFileKind::File;
}

bool TDLSQLiteDatabase::SupportsDataType(TFieldType dataType) const
{
    return FTypeMappings->SupportsDataType(dataType);
}

int TDLSQLiteDatabase::ReadFileHeaderVersion(const QString& FileName)
{
    QFile file;
    if (FileKindOf(FileName) != TFileKind::File)
        return 0;
    const int fd = ::open(FileNameBytes(FileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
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
    // The engine's own switch stays off here: on an engine before 3.30 a view or trigger
    // of a hostile file could otherwise call load_extension whenever it is read.
    const auto enable = Driver().sqlite3_enable_load_extension;
    FLoadExtensionEnabled = value && enable != nullptr;
    if (enable)
        CheckResult(enable(FDB, FLoadExtensionEnabled && FEngineLoadingDepth > 0 ? 1 : 0));
}

void TDLSQLiteDatabase::BeginEngineExtensionLoading()
{
    CheckConnected();
    if (FEngineLoadingDepth++ == 0 && FLoadExtensionEnabled) {
        const int code = Driver().sqlite3_enable_load_extension(FDB, 1);
        if (code != SQLITE_OK) {
            FEngineLoadingDepth = 0;
            CheckResult(code);
        }
    }
}

void TDLSQLiteDatabase::EndEngineExtensionLoading() noexcept
{
    if (FEngineLoadingDepth <= 0)
        return;
    if (--FEngineLoadingDepth == 0 && FDB && Driver().sqlite3_enable_load_extension)
        Driver().sqlite3_enable_load_extension(FDB, 0);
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
        // Nothing may reach the engine that called back.
        TLogging::LogDropped(QStringLiteral("the profile event"));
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

// Names the file system holds are bytes; most are UTF-8, but not all. A byte that is not
// part of valid UTF-8 is carried as the lone surrogate U+DC80 + byte, which no decoded
// text holds, so that the name goes back to the engine and the kernel unchanged.
QString TDLSQLiteDatabase::FileNameFromBytes(const QByteArray& Bytes)
{
    QString name;
    name.reserve(Bytes.size());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    qsizetype start = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(Bytes.constData());
    const qsizetype size = Bytes.size();
    // The length of the valid UTF-8 sequence at i, or 0.
    const auto sequence = [&](qsizetype i) -> int {
        const unsigned char lead = data[i];
        int length = 0;
        unsigned min = 0;
        if (lead < 0x80)
            return 1;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            min = 0x10000;
        } else {
            return 0;
        }
        if (i + length > size)
            return 0;
        unsigned code = lead & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80)
                return 0;
            code = (code << 6) | (data[i + k] & 0x3F);
        }
        const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
        return code < min || code > 0x10FFFF || surrogate ? 0 : length;
    };
    qsizetype i = 0;
    while (i < size) {
        const int length = sequence(i);
        if (length > 0) {
            i += length;
            continue;
        }
        name += decoder.decode(QByteArrayView(Bytes).sliced(start, i - start));
        name += QChar(char16_t(0xDC00 + data[i]));
        start = ++i;
    }
    name += decoder.decode(QByteArrayView(Bytes).sliced(start, size - start));
    return name;
}

QByteArray TDLSQLiteDatabase::FileNameBytes(const QString& Name)
{
    QByteArray bytes;
    bytes.reserve(Name.size());
    qsizetype start = 0;
    const auto isCarriedByte = [&Name](qsizetype i) {
        const char16_t unit = Name.at(i).unicode();
        if (unit < 0xDC80 || unit > 0xDCFF)
            return false;
        return i == 0 || !Name.at(i - 1).isHighSurrogate();
    };
    for (qsizetype i = 0; i < Name.size(); ++i) {
        if (!isCarriedByte(i))
            continue;
        bytes += QStringView(Name).sliced(start, i - start).toUtf8();
        bytes += char(Name.at(i).unicode() - 0xDC00);
        start = i + 1;
    }
    bytes += QStringView(Name).sliced(start).toUtf8();
    return bytes;
}

TFileKind TDLSQLiteDatabase::FileKindOf(const QString& FileName)
{
    struct stat info = {};
    if (FileName.isEmpty() || ::stat(FileNameBytes(FileName).constData(), &info) != 0)
        return TFileKind::Missing;
    if (S_ISDIR(info.st_mode))
        return TFileKind::Folder;
    return TFileKind::File;
}

void TDLSQLiteDatabase::CheckFileToOpen() const
{
    switch (FileKindOf(FFileName)) {
    case TFileKind::File:
        return;
    case TFileKind::Folder:
        throw CreateSQLiteError(
            Format(QStringLiteral("%s is a folder, not a database file"), {ExistingFileName()}), true);
    case TFileKind::Missing:
        break;
    }
    // A name that went through a lossy decoding names no file; saying it is missing
    // would send the user looking for a file that is there.
    if (FFileName.contains(QChar::ReplacementCharacter))
        throw CreateSQLiteError(
            Format(QStringLiteral("File %s cannot be found by this name: the name holds bytes that are "
                                  "not UTF-8 text, and they were lost before it reached the program"),
                   {ExistingFileName()}),
            true);
    throw CreateSQLiteError(Format(QStringLiteral("File %s does not exist"), {ExistingFileName()}), true);
}
