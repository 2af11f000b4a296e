/*
 * Checks the automatic-extension registry of the SQLite driver against real engines. The fixture
 * loads the engine under test, and the tests register copies of a small extension and then open a
 * fresh in-memory connection to see whether its SQL function is there. The log lines, the change
 * event and the process's own memory map serve as further evidence of what was kept, repeated or
 * freed. Further tests count the calls that reach a forwarding engine and check which driver class
 * the modules install. An engine must be loaded before a registration, and its unload ends the
 * registrations and the mappings of their libraries.
 */
#include "Kiv.SQLite3.Driver.Hack.Extensions.h"

#include "Kiv.SQLite.Modules.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.Modules.h"

#include "EngineShimCalls.h"
#include "ModuleScope.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The routine table's layout only: not the macros that would route engine calls through it.
#define SQLITE_CORE 1
#include <sqlite3ext.h>

#include <mutex>
#include <type_traits>

namespace {

const QString SystemEngine = QStringLiteral("libsqlite3.so.0");
const QString CipherEngine = QStringLiteral("libsqlcipher.so.0");
const QString ExtensionEntry = QStringLiteral("sqlite3_dorvanetest_init");

// The build passes its library paths as narrow strings, while the driver takes QString, so they
// are decoded as UTF-8.
QString Engine(const char* path)
{
    return QString::fromUtf8(path);
}

// The captured table is the engine's read-only data; nobody may get a writable pointer.
static_assert(std::is_const_v<
              std::remove_pointer_t<decltype(std::declval<TSQLite3DriverHack&>().sqlite3_api_routines())>>);

class TRecordingLogger : public ILogger
{
public:
    // Keeps the message text alone. The second argument is dropped, so tests can match on the
    // message only.
    void Log(const QString& msg, const QString&) override
    {
        std::lock_guard lock(FLock);
        FLines.append(msg);
    }
    void CheckStartupTime(double) override {}
    // Returns a copy made under the lock, so a test can search it while logging goes on.
    QStringList Lines()
    {
        std::lock_guard lock(FLock);
        return FLines;
    }

private:
    std::mutex FLock;
    QStringList FLines;
};

// Counts the changed events of a driver.
class TChangeCounter : public TObject
{
public:
    int Changes = 0;
    void Changed(TObject*) { ++Changes; }
};

// Linux lists the files mapped into a process in /proc/self/maps, so finding the path there means
// the library is still loaded. The result is also false when that list cannot be opened.
bool Mapped(const QString& path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}

// A registry driver on one engine, copies of the test extension under names of their own
// (so that no other test's mapping of it hides whether this one is freed), and the log.
class AutoExtensionRegistry : public ::testing::TestWithParam<QString>
{
protected:
    // Logging is switched on and the recorder registered before the engine is loaded, so that
    // messages from the load onwards can be caught. An engine that is not installed skips the test
    // instead of failing it.
    void SetUp() override
    {
        TLogging::Enabled = true;
        TLogging::Active = true;
        TLogging::RegisterLogger(FLogger);
        ASSERT_TRUE(FDir.isValid());
        FDriver = TOwned<TSQLite3DriverHackExtensions>(new TSQLite3DriverHackExtensions());
        if (!FDriver->sqlite3drv_load_library(GetParam()))
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
    }
    // The driver goes first, while the recorder is still registered and the temporary folder with
    // the mapped copies still exists.
    void TearDown() override
    {
        FDriver.reset();
        TLogging::UnregisterLogger(FLogger);
    }

    // The first request for a number makes the copy and later ones return the same path, so
    // Extension(1) asked twice names one file, while Extension(2) is a different library to the
    // loader.
    QString Extension(int copy)
    {
        const QString path = FDir.filePath(QStringLiteral("libdorvane_ext%1.so").arg(copy));
        if (!QFile::exists(path)) {
            EXPECT_TRUE(QFile::copy(Engine(DORVANE_TEST_EXTENSION), path));
        }
        return path;
    }

    // An open in-memory connection of the engine.
    sqlite3* Open()
    {
        sqlite3* db = nullptr;
        // The caller owns the connection and must close it before the engine is unloaded.
        EXPECT_EQ(FDriver->sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        return db;
    }
    // Whether the connection has the extension's function.
    bool HasFunction(sqlite3* db)
    {
        // An unknown function already fails when the statement is prepared, so the result code is
        // answer enough and no row needs reading.
        return FDriver->sqlite3_exec(db, "select dorvane_test_answer()", nullptr, nullptr, nullptr) ==
               SQLITE_OK;
    }
    // The engine runs automatic extensions while it opens a connection, so only a connection
    // opened now shows what is registered now.
    bool NewConnectionHasFunction()
    {
        sqlite3* db = Open();
        const bool has = HasFunction(db);
        FDriver->sqlite3_close(db);
        return has;
    }

    // Members are destroyed in reverse order, so the logging module, declared first, outlives the
    // driver, the folder and the recorder.
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Logging"}};
    std::shared_ptr<TRecordingLogger> FLogger = std::make_shared<TRecordingLogger>();
    QTemporaryDir FDir;
    TOwned<TSQLite3DriverHackExtensions> FDriver;
};

TEST_P(AutoExtensionRegistry, TheCapturedTableIsTheLoadedEnginesAndGoesWithIt)
{
    const TSQLiteApiRoutines* api = FDriver->sqlite3_api_routines();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(QString::fromUtf8(api->libversion()), FDriver->sqlite3drv_libversion());
    // Capturing leaves the engine without automatic extensions.
    EXPECT_FALSE(NewConnectionHasFunction());
    // From here on the local pointer refers to a table inside an unloaded library. It must not be
    // used again, which is why the table is asked for anew below.
    FDriver->sqlite3drv_unload_library();
    EXPECT_EQ(FDriver->sqlite3_api_routines(), nullptr);
    ASSERT_TRUE(FDriver->sqlite3drv_load_library(GetParam()));
    ASSERT_NE(FDriver->sqlite3_api_routines(), nullptr);
    EXPECT_EQ(QString::fromUtf8(FDriver->sqlite3_api_routines()->libversion()),
              FDriver->sqlite3drv_libversion());
}

TEST_P(AutoExtensionRegistry, ARegistrationReachesNewConnectionsOnlyAndIsKeptOnce)
{
    // Opened before the registration on purpose: it has to stay without the function afterwards.
    sqlite3* before = Open();
    const QString library = Extension(1);
    FDriver->sqlite3drv_auto_load_extension(library, ExtensionEntry);
    // The same file and entry point once more. This must add neither a second entry nor a second
    // log line.
    FDriver->sqlite3drv_auto_load_extension(library, ExtensionEntry);
    EXPECT_FALSE(HasFunction(before));
    EXPECT_TRUE(NewConnectionHasFunction());
    FDriver->sqlite3_close(before);

    ASSERT_EQ(FDriver->AutoExtensions().Count(), 1);
    const TSQLiteExtension* entry = FDriver->AutoExtensions().Items(0);
    EXPECT_EQ(entry->FileName(), library);
    EXPECT_EQ(entry->EntryPoint(), ExtensionEntry);
    EXPECT_TRUE(entry->Auto());
    EXPECT_NE(entry->ExtensionHandle, nullptr);
    EXPECT_NE(entry->EntryPointAddr, nullptr);
    // QStringList::count counts equal elements, so 1 proves that the repeated registration logged
    // nothing. The message carries the bare file name, not the temporary folder.
    EXPECT_EQ(FLogger->Lines().count(QStringLiteral("auto extension registered: libdorvane_ext1.so (") +
                                     ExtensionEntry + QStringLiteral(")")),
              1);
}

TEST_P(AutoExtensionRegistry, NestedSuspensionsEndWithTheLastResumption)
{
    FDriver->sqlite3drv_auto_load_extension(Extension(1), ExtensionEntry);
    FDriver->sqlite3drv_suspend_auto_extensions();
    FDriver->sqlite3drv_suspend_auto_extensions();
    EXPECT_FALSE(NewConnectionHasFunction());
    // A registration while suspended waits for the resumption.
    FDriver->sqlite3drv_auto_load_extension(Extension(2), ExtensionEntry);
    EXPECT_FALSE(NewConnectionHasFunction());
    // Two suspensions need two resumptions. The count goes from 2 to 1 here, which still holds the
    // registrations back, and reaches 0 with the next call.
    FDriver->sqlite3drv_resume_auto_extensions();
    EXPECT_TRUE(FDriver->Suspended());
    EXPECT_FALSE(NewConnectionHasFunction());
    FDriver->sqlite3drv_resume_auto_extensions();
    EXPECT_FALSE(FDriver->Suspended());
    EXPECT_TRUE(NewConnectionHasFunction());
    EXPECT_EQ(FDriver->AutoExtensions().Count(), 2);
    // A resumption too many changes nothing.
    FDriver->sqlite3drv_resume_auto_extensions();
    // The count stops at 0 instead of going negative, so a later suspension still takes effect at
    // once.
    EXPECT_EQ(FDriver->SuspendCount(), 0);
    EXPECT_TRUE(NewConnectionHasFunction());
    const QStringList lines = FLogger->Lines();
    // One extension was registered when the suspension began and two when it ended, which gives
    // the two different numbers in the log.
    EXPECT_TRUE(lines.contains(QStringLiteral("auto extensions suspended: 1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("auto extensions resumed: 2")));
}

TEST_P(AutoExtensionRegistry, AfterAResetTheLibraryStaysUntilTheEngineIsUnloaded)
{
    const QString library = Extension(1);
    FDriver->sqlite3drv_auto_load_extension(library, ExtensionEntry);
    EXPECT_TRUE(Mapped(library));
    // A reset empties the list but keeps the library mapped. Connections opened earlier may still
    // hold pointers to the extension's functions, and unmapping the code would leave those
    // dangling.
    FDriver->sqlite3drv_reset_auto_extension();
    EXPECT_EQ(FDriver->AutoExtensions().Count(), 0);
    EXPECT_FALSE(NewConnectionHasFunction());
    EXPECT_TRUE(Mapped(library));
    FDriver->sqlite3drv_unload_library();
    EXPECT_FALSE(Mapped(library));
}

TEST_P(AutoExtensionRegistry, AnUnloadClearsTheRegistryAndLogsHowMany)
{
    // Three separate files are needed, because repeats of one file and entry point count as a
    // single registration.
    for (int copy = 1; copy <= 3; ++copy)
        FDriver->sqlite3drv_auto_load_extension(Extension(copy), ExtensionEntry);
    EXPECT_EQ(FDriver->AutoExtensions().Count(), 3);
    FDriver->sqlite3drv_unload_library();
    EXPECT_EQ(FDriver->AutoExtensions().Count(), 0);
    EXPECT_TRUE(FLogger->Lines().contains(QStringLiteral("auto extensions cleared: 3")));
    for (int copy = 1; copy <= 3; ++copy)
        EXPECT_FALSE(Mapped(Extension(copy))) << copy;
    // A new load starts empty, and the engine has no registration left.
    ASSERT_TRUE(FDriver->sqlite3drv_load_library(GetParam()));
    EXPECT_EQ(FDriver->AutoExtensions().Count(), 0);
    EXPECT_FALSE(NewConnectionHasFunction());
}

struct TBadRegistration
{
    // The expected message is compared by its start only; that it also names the library is
    // checked separately.
    const char* Name;
    bool MissingFile;
    const char* Entry;
    const char* MessageStart;
};

TEST_P(AutoExtensionRegistry, AFailedRegistrationKeepsNothing)
{
    const TBadRegistration cases[] = {
        {"missing file", true, "sqlite3_dorvanetest_init", "Could not load library: "},
        {"missing entry point", false, "sqlite3_nosuch_init",
         "Entry point sqlite3_nosuch_init not found in library: "},
        // Entry points are exact names on this platform.
        {"entry point in other letter case", false, "SQLITE3_DORVANETEST_INIT", "Entry point "},
    };
    TChangeCounter counter;
    FDriver->OnAutoExtensionsChanged = TNotifyEvent(&counter, &TChangeCounter::Changed);
    for (const TBadRegistration& c : cases) {
        // The missing file is a path that is never created. The other cases use a real library, so
        // there it is the lookup of the entry point that fails.
        const QString library = c.MissingFile ? FDir.filePath(QStringLiteral("libmissing.so")) : Extension(7);
        try {
            FDriver->sqlite3drv_auto_load_extension(library, QString::fromUtf8(c.Entry));
            ADD_FAILURE() << c.Name << ": no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.MessageStart))) << c.Name;
            EXPECT_TRUE(e.Message().contains(library)) << c.Name;
        }
        EXPECT_EQ(FDriver->AutoExtensions().Count(), 0) << c.Name;
        // A library that was opened just to look for its entry point has to be closed again when
        // the lookup fails.
        EXPECT_FALSE(Mapped(library)) << c.Name;
    }
    EXPECT_EQ(counter.Changes, 0);
    // The counter is a local object and the driver lives until TearDown, so the handler is taken
    // off before the counter goes out of scope.
    FDriver->OnAutoExtensionsChanged = {};
}

// Test names may hold only letters, digits and underscores, so the library names with their dots
// are replaced by readable ones.
INSTANTIATE_TEST_SUITE_P(Engines, AutoExtensionRegistry, ::testing::Values(SystemEngine, CipherEngine),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             return info.param == SystemEngine ? std::string("SQLite")
                                                               : std::string("SQLCipher");
                         });

// Through the forwarding engine, which counts what the driver asks of the engine.
TEST(AutoExtensionEngineCalls, OneRegistrationPerFileAndEntryPoint)
{
    TModuleScope system{KivSystemModules(), {"Kiv.System.Logging"}};
    QTemporaryDir dir;
    const QString library = dir.filePath(QStringLiteral("libdorvane_once.so"));
    ASSERT_TRUE(QFile::copy(Engine(DORVANE_TEST_EXTENSION), library));
    TOwned<TSQLite3DriverHackExtensions> driver(new TSQLite3DriverHackExtensions());
    ASSERT_TRUE(driver->sqlite3drv_load_library(Engine(DORVANE_ENGINE_FULL)));
    // Capturing registered its own entry point once and reset the engine's list.
    const int afterLoad = EngineShimCalls(DORVANE_ENGINE_FULL, "sqlite3_auto_extension");
    EXPECT_GE(afterLoad, 1);
    driver->sqlite3drv_auto_load_extension(library, ExtensionEntry);
    driver->sqlite3drv_auto_load_extension(library, ExtensionEntry);
    // Two equal requests reach the engine as one call, hence afterLoad + 1.
    EXPECT_EQ(EngineShimCalls(DORVANE_ENGINE_FULL, "sqlite3_auto_extension"), afterLoad + 1);
    driver->sqlite3drv_suspend_auto_extensions();
    driver->sqlite3drv_suspend_auto_extensions();
    driver->sqlite3drv_resume_auto_extensions();
    // Neither the suspensions nor the first resumption registers anything with the engine; the
    // last resumption hands over the one kept entry, which makes afterLoad + 2.
    EXPECT_EQ(EngineShimCalls(DORVANE_ENGINE_FULL, "sqlite3_auto_extension"), afterLoad + 1);
    driver->sqlite3drv_resume_auto_extensions();
    EXPECT_EQ(EngineShimCalls(DORVANE_ENGINE_FULL, "sqlite3_auto_extension"), afterLoad + 2);
}

TEST(AutoExtensionModules, TheProcessDriverIsTheRegistryDriver)
{
    TModuleScope sqlite{
        DlSQLiteModules(),
        {"Kiv.SQLite3.Driver", "Kiv.SQLite3.Driver.Hack.API", "Kiv.SQLite3.Driver.Hack.Extensions"}};
    EXPECT_NE(dynamic_cast<TSQLite3DriverHackExtensions*>(SQLite3DriverList()->SQLite3Driver()), nullptr);
}

TEST(AutoExtensionModules, TheCaptureModuleAloneInstallsTheCapturingDriver)
{
    TModuleScope sqlite{DlSQLiteModules(), {"Kiv.SQLite3.Driver", "Kiv.SQLite3.Driver.Hack.API"}};
    TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
    EXPECT_NE(dynamic_cast<TSQLite3DriverHack*>(driver), nullptr);
    // Without the extensions module the driver must stop at the capturing layer, so this cast has
    // to give null.
    EXPECT_EQ(dynamic_cast<TSQLite3DriverHackExtensions*>(driver), nullptr);
}

} // namespace
