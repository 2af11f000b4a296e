/*
 * Tests the driver that loads an SQLite engine at run time and calls it through resolved function
 * pointers. The engines are the system's SQLite and SQLCipher, and specially built libraries that
 * lack or fake certain entry points and count the calls they get. A typical test takes the
 * fixture's driver, loads a library, opens an in-memory database and checks results, error texts
 * or the load generation, which goes up with a successful load and with the unload of a loaded
 * library. Later tests cover extensions, damaged files, malformed statement texts, two engines at
 * once and the registry that owns the process's driver. Connections must be closed before their
 * engine is unloaded, and the driver is freed before the parser's keyword lists.
 */
#include "Kiv.SQLite3.Driver.h"

#include "Kiv.SQLite3.Types.h"

#include "Kiv.Parser.Keywords.h"

#include "TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cfenv>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SystemEngine = QStringLiteral("libsqlite3.so.0");
const QString CipherEngine = QStringLiteral("libsqlcipher.so.0");

QString Engine(const char* path)
{
    return QString::fromUtf8(path);
}

// Builds the names from the driver's own entry lists, so the expected lookup order follows any
// change to them. Group 0 holds the required names, 1 the optional ones, and any other number the
// late ones.
std::vector<std::string> EntryNames(int group)
{
    std::vector<std::string> names;
// Turns a list row into its name as a string and ignores the other columns. The lists take two row
// macros, and here both are this one.
#define DORVANE_TEST_NAME(feature, ret, name, ...) names.push_back(#name);
    if (group == 0) {
        DORVANE_SQLITE3_REQUIRED_ENTRIES(DORVANE_TEST_NAME, DORVANE_TEST_NAME)
    } else if (group == 1) {
        DORVANE_SQLITE3_OPTIONAL_ENTRIES(DORVANE_TEST_NAME, DORVANE_TEST_NAME)
    } else {
        DORVANE_SQLITE3_LATE_ENTRIES(DORVANE_TEST_NAME, DORVANE_TEST_NAME)
    }
#undef DORVANE_TEST_NAME
    return names;
}

// Keeps a test engine loaded next to the driver, so its call counters outlive the
// driver's own handle.
class TEngineProbe
{
public:
    // Opening a file that is already loaded gives another reference to the same mapping, so the
    // counters read here are those the driver's calls raise. RTLD_LOCAL keeps the library's
    // symbols from serving other libraries. A failed open leaves a null handle.
    explicit TEngineProbe(const QString& path)
        : FHandle(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
    {}
    ~TEngineProbe()
    {
        if (FHandle)
            dlclose(FHandle);
    }
    [[nodiscard]] int Calls(const char* entry) const
    {
        auto calls = reinterpret_cast<int (*)(const char*)>(dlsym(FHandle, "dorvane_shim_calls"));
        // The value -2 marks a library that exports no counter function, so it cannot be taken for
        // a count.
        return calls ? calls(entry) : -2;
    }
    [[nodiscard]] void* Handle() const { return FHandle; }

private:
    void* FHandle;
};

// A driver that records every entry-point lookup in order.
class TRecordingDriver : public TSQLite3Driver
{
public:
    std::vector<std::string> Lookups;

protected:
    // Notes the name before the real lookup, so names that turn out to be missing are recorded as
    // well and the load itself runs as usual.
    void* LookupEntryPoint(const char* name) override
    {
        Lookups.emplace_back(name);
        return TSQLite3Driver::LookupEntryPoint(name);
    }
};

// Every driver test runs with the parser's keyword lists, which loading updates.
class DriverTest : public ::testing::Test
{
protected:
    void SetUp() override { InitializeKeywordLists(); }
    // The driver is freed first, while the keyword lists that loading and unloading work with
    // still exist.
    void TearDown() override
    {
        FDriver.reset();
        FinalizeKeywordLists();
    }

    // Created on first use and then the same object until TearDown, so tests can call this
    // repeatedly without keeping the reference.
    TSQLite3Driver& Driver()
    {
        if (!FDriver)
            FDriver = TSQLite3Driver::Create();
        return *FDriver;
    }

    // Opens an in-memory database through the driver; closed by the fixture's driver.
    sqlite3* OpenMemory(TSQLite3Driver& driver)
    {
        sqlite3* db = nullptr;
        EXPECT_EQ(driver.sqlite3_open(":memory:", &db), SQLITE_OK);
        return db;
    }

    // Gives the result code alone; the error text stays with the connection, where tests fetch it
    // through the driver.
    static int Exec(TSQLite3Driver& driver, sqlite3* db, const char* sql)
    {
        return driver.sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }

    TOwned<TSQLite3Driver> FDriver;
};

using DriverLoading = DriverTest;

TEST_F(DriverLoading, LoadsTheSystemEngine)
{
    TSQLite3Driver& driver = Driver();
    EXPECT_FALSE(driver.DriverLoaded());
    EXPECT_EQ(driver.LoadGeneration(), 0u);
    ASSERT_TRUE(driver.sqlite3drv_load_library(SystemEngine));
    EXPECT_TRUE(driver.DriverLoaded());
    EXPECT_TRUE(driver.sqlite3drv_driver_present());
    EXPECT_NE(driver.DLLHandle(), nullptr);
    EXPECT_EQ(driver.DLLFileName(), SystemEngine);
    EXPECT_EQ(driver.sqlite3drv_filename(), SystemEngine);
    // The first successful load takes the generation from 0 to 1.
    EXPECT_EQ(driver.LoadGeneration(), 1u);
    // Checks only the form, a major version of 3 and two further numbers, so an update of the
    // system library does not break the test.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^3\\.\\d+\\.\\d+$"))
                    .match(driver.sqlite3drv_libversion())
                    .hasMatch())
        << driver.sqlite3drv_libversion().toStdString();
}

TEST_F(DriverLoading, LoadingTheLoadedLibraryAgainChangesNothing)
{
    TSQLite3Driver& driver = Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(SystemEngine));
    sqlite3* db = OpenMemory(driver);
    // Kept to show that the second request resolves nothing anew; the connection opened before it
    // has to go on working too.
    auto* openBefore = driver.sqlite3_open;
    EXPECT_TRUE(driver.sqlite3drv_load_library(SystemEngine));
    EXPECT_EQ(driver.LoadGeneration(), 1u);
    EXPECT_EQ(driver.sqlite3_open, openBefore);
    EXPECT_EQ(Exec(driver, db, "create table t(a)"), SQLITE_OK);
    driver.sqlite3_close(db);
}

TEST_F(DriverLoading, ANameInOtherLetterCaseIsAnotherFile)
{
    // Linux names are case-sensitive: the upper-case name is not the loaded library.
    TSQLite3Driver& driver = Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(SystemEngine));
    EXPECT_FALSE(driver.sqlite3drv_load_library(SystemEngine.toUpper()));
    EXPECT_FALSE(driver.DriverLoaded());
    // The load made 1 and the unload forced by the different name made 2. The failed load adds
    // nothing, and the old engine is not brought back.
    EXPECT_EQ(driver.LoadGeneration(), 2u);
}

TEST_F(DriverLoading, SwitchingLibrariesPassesThroughUnloaded)
{
    TSQLite3Driver& driver = Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(SystemEngine));
    ASSERT_TRUE(driver.sqlite3drv_load_library(CipherEngine));
    // Load 1, unload 2, load 3: a switch always goes through the unloaded state, so it counts
    // twice.
    EXPECT_EQ(driver.LoadGeneration(), 3u);
    EXPECT_EQ(driver.DLLFileName(), CipherEngine);
    EXPECT_EQ(driver.sqlite3drv_libversion(), u"3.15.2"_qs);

    EXPECT_FALSE(driver.sqlite3drv_load_library(Engine(DORVANE_NOT_AN_ENGINE)));
    // Only the unload of the cipher engine counts here, as the file that follows it is refused.
    EXPECT_EQ(driver.LoadGeneration(), 4u);
    EXPECT_FALSE(driver.DriverLoaded());
    EXPECT_EQ(driver.DLLFileName(), QString());
    EXPECT_EQ(driver.DLLHandle(), nullptr);
    // Required and optional pointers alike are cleared, so no stale pointer into the unloaded
    // library remains to be called.
    EXPECT_EQ(driver.sqlite3_open, nullptr);
    EXPECT_EQ(driver.sqlite3_backup_init, nullptr);
}

TEST_F(DriverLoading, AnEmptyNameLoadsNothing)
{
    TSQLite3Driver& driver = Driver();
    // With nothing loaded, an empty name asks for the state the driver is already in, so the
    // answer is true and the generation stays at 0.
    EXPECT_TRUE(driver.sqlite3drv_load_library(QString()));
    EXPECT_FALSE(driver.DriverLoaded());
    EXPECT_EQ(driver.LoadGeneration(), 0u);

    ASSERT_TRUE(driver.sqlite3drv_load_library(SystemEngine));
    // With a library loaded, the same empty name unloads it and answers false, which makes
    // generation 2.
    EXPECT_FALSE(driver.sqlite3drv_load_library(QString()));
    EXPECT_FALSE(driver.DriverLoaded());
    EXPECT_EQ(driver.LoadGeneration(), 2u);
}

TEST_F(DriverLoading, FilesThatAreNoEngineAreRefusedCleanly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("libtext.so"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the text holds a null byte: 15 characters, the null and 12 more
    // make 28.
    file.write("SQLite format 3\0 but no code", 28);
    file.close();

    TSQLite3Driver& driver = Driver();
    // Covers a library without an engine, a junk file, a text file, a missing file and a folder.
    for (const QString& path : {Engine(DORVANE_NOT_AN_ENGINE), Engine(DORVANE_TEST_JUNK_LIBRARY), text,
                                dir.filePath(QStringLiteral("libmissing.so")), dir.path()}) {
        EXPECT_FALSE(driver.sqlite3drv_load_library(path)) << path.toStdString();
        EXPECT_FALSE(driver.DriverLoaded());
        EXPECT_FALSE(driver.sqlite3drv_driver_present());
        EXPECT_EQ(driver.sqlite3drv_libversion(), QString());
        EXPECT_FALSE(driver.sqlite3drv_supports_fts3());
    }
    // A refused file is never counted as loaded, so five failures leave the generation at 0.
    EXPECT_EQ(driver.LoadGeneration(), 0u);
    // The description is a call for loaded drivers only: it raises an assertion, where the feature
    // queries above just answer false.
    try {
        (void)driver.GetDescription();
        ADD_FAILURE() << "no exception";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), u"GetDescription needs a loaded library (Kiv.SQLite3.Driver)"_qs);
    }
}

TEST_F(DriverLoading, RelativeNamesAreTakenFromTheExecutablesFolder)
{
    const QString exeFolder =
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    const QString relative = QDir(exeFolder).relativeFilePath(Engine(DORVANE_ENGINE_FULL));
    // A name without a slash would be looked for along the loader's search path instead of in a
    // folder, and the test would prove nothing.
    ASSERT_TRUE(relative.contains(QLatin1Char('/')));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString cwd = QDir::currentPath();
    // Moves the working folder away, so that a driver resolving the name against it would find no
    // file.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));

    const bool loaded = Driver().sqlite3drv_load_library(relative);
    // Restored before the checks, since the working folder belongs to the whole process and other
    // tests.
    QDir::setCurrent(cwd);
    EXPECT_TRUE(loaded);
    // The driver reports the name as it was given, not the absolute path it was resolved to.
    EXPECT_EQ(Driver().DLLFileName(), relative);
}

TEST_F(DriverLoading, LoadInitializesAndUnloadShutsTheEngineDown)
{
    // Opened before the driver, so the library stays mapped and its counters keep their values
    // when the driver closes its own handle.
    TEngineProbe probe(Engine(DORVANE_ENGINE_FULL));
    ASSERT_NE(probe.Handle(), nullptr);
    {
        TOwned<TSQLite3Driver> driver = TSQLite3Driver::Create();
        ASSERT_TRUE(driver->sqlite3drv_load_library(Engine(DORVANE_ENGINE_FULL)));
        EXPECT_EQ(probe.Calls("sqlite3_initialize"), 1);
        EXPECT_EQ(probe.Calls("sqlite3_shutdown"), 0);
    } // freed: unloads
    EXPECT_EQ(probe.Calls("sqlite3_shutdown"), 1);

    TSQLite3Driver& driver = Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(Engine(DORVANE_ENGINE_FULL)));
    driver.sqlite3drv_unload_library();
    // The counters belong to the still mapped library and add up: one shutdown from the freed
    // driver above and one from this unload.
    EXPECT_EQ(probe.Calls("sqlite3_shutdown"), 2);
    EXPECT_EQ(driver.LoadGeneration(), 2u);
    driver.sqlite3drv_unload_library(); // nothing loaded: no step, no new generation
    EXPECT_EQ(probe.Calls("sqlite3_shutdown"), 2);
    EXPECT_EQ(driver.LoadGeneration(), 2u);
}

// Which names a load looks up, in which order, and whether it succeeds.
struct TResolveCase
{
    const char* Label;
    const char* Path;
    const char* MissingRequired; // the required name that stops resolving, or null
    bool Loads;
};

// Lets GoogleTest name the case by its label in messages instead of printing the raw bytes of the
// struct.
void PrintTo(const TResolveCase& c, std::ostream* os)
{
    *os << c.Label;
}

class EntryPointResolution : public DriverTest, public ::testing::WithParamInterface<TResolveCase>
{};

TEST_P(EntryPointResolution, LooksUpInListOrderAndStopsAtTheFirstMissingRequiredName)
{
    const TResolveCase& c = GetParam();
    std::vector<std::string> expected;
    // Required names are expected in list order up to and including the missing one, since the
    // failed lookup is recorded too.
    for (const std::string& name : EntryNames(0)) {
        expected.push_back(name);
        if (c.MissingRequired && name == c.MissingRequired)
            break;
    }
    // The optional names are looked up even after a required one failed. Only the late names
    // depend on the load having succeeded.
    for (const std::string& name : EntryNames(1))
        expected.push_back(name);
    if (c.Loads)
        for (const std::string& name : EntryNames(2))
            expected.push_back(name);

    TOwned<TRecordingDriver> driver(new TRecordingDriver());
    EXPECT_EQ(driver->sqlite3drv_load_library(Engine(c.Path)), c.Loads);
    EXPECT_EQ(driver->DriverLoaded(), c.Loads);
    EXPECT_EQ(driver->Lookups, expected);
    // A refused library never became the loaded one, so its generation stays at 0.
    EXPECT_EQ(driver->LoadGeneration(), c.Loads ? 1u : 0u);
}

// The missing window function is an optional name, so that library still loads and its row names
// no missing required entry. The three rows that fail name the entry at which the required lookups
// stop.
INSTANTIATE_TEST_SUITE_P(
    Libraries, EntryPointResolution,
    ::testing::Values(TResolveCase{"complete", DORVANE_ENGINE_FULL, nullptr, true},
                      TResolveCase{"window_function_missing", DORVANE_ENGINE_NO_WINDOW, nullptr, true},
                      TResolveCase{"exec_missing", DORVANE_ENGINE_NO_EXEC, "sqlite3_exec", false},
                      TResolveCase{"db_readonly_missing", DORVANE_ENGINE_NO_READONLY, "sqlite3_db_readonly",
                                   false},
                      TResolveCase{"no_engine_at_all", DORVANE_NOT_AN_ENGINE, "sqlite3_initialize", false}));

// What each engine's exported names switch on.
struct TFeatureCase
{
    const char* Label;
    QString Path;
    // The rows below fill these fields by position. As neighbouring flags have the same type, a
    // new field put in the middle would shift the values without a compile error.
    bool Backup;
    bool Encryption;
    bool EncryptionV2;
    bool Keywords;
    bool ColumnMetadata;
    bool Authorizer;
    bool ExtendedErrors;
    bool WindowFunction;
};

void PrintTo(const TFeatureCase& c, std::ostream* os)
{
    *os << c.Label;
}

class EngineFeatures : public DriverTest, public ::testing::WithParamInterface<TFeatureCase>
{};

TEST_P(EngineFeatures, FollowTheExportedEntryPoints)
{
    const TFeatureCase& c = GetParam();
    TSQLite3Driver& driver = Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(c.Path));
    EXPECT_EQ(driver.sqlite3drv_supports_backup(), c.Backup);
    EXPECT_EQ(driver.sqlite3drv_supports_encryption(), c.Encryption);
    EXPECT_EQ(driver.sqlite3drv_supports_encryption_v2(), c.EncryptionV2);
    EXPECT_EQ(driver.sqlite3drv_supports_keywords(), c.Keywords);
    EXPECT_EQ(driver.sqlite3drv_supports_column_metadata(), c.ColumnMetadata);
    // The last three flags have no query method here, so the resolved pointer itself tells whether
    // the feature is there.
    EXPECT_EQ(driver.sqlite3_set_authorizer != nullptr, c.Authorizer);
    EXPECT_EQ(driver.sqlite3_extended_errcode != nullptr, c.ExtendedErrors);
    EXPECT_EQ(driver.sqlite3_create_window_function != nullptr, c.WindowFunction);
    // No Debian engine has the recover interface; every one here has profiling.
    EXPECT_FALSE(driver.sqlite3drv_supports_recover());
    EXPECT_TRUE(driver.sqlite3drv_supports_profile());
    // The column-metadata entry points that are resolved but not needed.
    EXPECT_NE(driver.sqlite3_column_table_name, nullptr);
    EXPECT_NE(driver.sqlite3_column_origin_name, nullptr);
}

// Some features need a whole group of entry points: with four of the five backup functions, backup
// is off, and one missing UTF-16 column function turns column metadata off. Encryption has two
// levels, so the library with version-one keys supports encryption but not the v2 calls.
INSTANTIATE_TEST_SUITE_P(
    Engines, EngineFeatures,
    ::testing::Values(
        TFeatureCase{"system_engine", SystemEngine, true, false, false, true, true, true, true, true},
        TFeatureCase{"sqlcipher", CipherEngine, true, true, true, false, true, true, true, false},
        TFeatureCase{"four_of_five_backup", Engine(DORVANE_ENGINE_FOUR_BACKUP), false, false, false, true,
                     true, true, true, true},
        TFeatureCase{"no_keywords", Engine(DORVANE_ENGINE_NO_KEYWORDS), true, false, false, false, true, true,
                     true, true},
        TFeatureCase{"no_column_origin16", Engine(DORVANE_ENGINE_NO_COLUMN_ORIGIN16), true, false, false,
                     true, false, true, true, true},
        TFeatureCase{"no_authorizer", Engine(DORVANE_ENGINE_NO_AUTHORIZER), true, false, false, true, true,
                     false, true, true},
        TFeatureCase{"old_errors", Engine(DORVANE_ENGINE_OLD_ERRORS), true, false, false, true, true, true,
                     false, true},
        TFeatureCase{"fake_key", Engine(DORVANE_ENGINE_FAKE_KEY), true, true, true, true, true, true, true,
                     true},
        TFeatureCase{"fake_key_v1", Engine(DORVANE_ENGINE_FAKE_KEY_V1), true, true, false, true, true, true,
                     true, true},
        TFeatureCase{"sqlcipher_plus_stub", Engine(DORVANE_ENGINE_CIPHER_STUB), true, true, true, false, true,
                     true, true, false}));

using EngineProbes = DriverTest;

TEST_F(EngineProbes, SystemEngine)
{
    TSQLite3Driver& driver = Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(SystemEngine));
    EXPECT_TRUE(driver.sqlite3drv_supports_fts3());
    EXPECT_TRUE(driver.sqlite3drv_supports_fts4());
    EXPECT_TRUE(driver.sqlite3drv_supports_fts5());
    EXPECT_TRUE(driver.sqlite3drv_supports_rtree());
    EXPECT_FALSE(driver.sqlite3drv_supports_icu());
    EXPECT_TRUE(driver.sqlite3drv_supports_table_list());
    // An incomplete statement, to show that the probe reports a failure and not just that an
    // engine is there.
    EXPECT_FALSE(driver.sqlite3drv_can_execute("create table"));
    // The description is the file name, the version and the features found, in brackets and
    // separated by blanks.
    EXPECT_EQ(driver.GetDescription(),
              u"libsqlite3.so.0 "_qs + driver.sqlite3drv_libversion() + u" [FTS3 FTS4 FTS5 RTREE]"_qs);

    const TSQLite3DriverCapabilities caps = driver.GetCapabilities();
    EXPECT_EQ(caps.Version, driver.sqlite3drv_libversion());
    EXPECT_TRUE(caps.FTS3 && caps.FTS4 && caps.FTS5 && caps.RTREE);
    EXPECT_FALSE(caps.ICU || caps.Encryption || caps.EncryptionV2);
    // In SQLite's own numbering, 1 stands for the serialized threading mode.
    EXPECT_EQ(caps.ThreadSafe, 1);
}

TEST_F(EngineProbes, OldKeyCapableEngine)
{
    TSQLite3Driver& driver = Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(CipherEngine));
    EXPECT_FALSE(driver.sqlite3drv_supports_fts5());
    EXPECT_FALSE(driver.sqlite3drv_supports_table_list());
    // An engine with the v2 key calls is marked ENC2 alone, without ENC beside it. FTS5 is absent
    // because this engine does not offer it.
    EXPECT_EQ(driver.GetDescription(), u"libsqlcipher.so.0 3.15.2 [FTS3 FTS4 RTREE ENC2]"_qs);
}

// The table list answer is kept between asks; it must follow the library that is loaded
// now, not the one that was asked first.
TEST_F(EngineProbes, TableListAnswerFollowsTheLoadedLibrary)
{
    TSQLite3Driver& driver = Driver();
    // Goes from an engine with the table list to one without and back, so an answer left over from
    // the previous library would be wrong at each switch.
    const std::pair<const QString*, bool> loads[] = {
        {&SystemEngine, true}, {&CipherEngine, false}, {&SystemEngine, true}};
    for (const auto& [library, expected] : loads) {
        driver.sqlite3drv_unload_library();
        ASSERT_TRUE(driver.sqlite3drv_load_library(*library)) << library->toStdString();
        // Asked twice, so that the kept answer is checked as well as the first one.
        for (int ask = 0; ask < 2; ++ask)
            EXPECT_EQ(driver.sqlite3drv_supports_table_list(), expected) << library->toStdString();
    }
    driver.sqlite3drv_unload_library();
    // With no library loaded the answer is false, even though the last engine said true.
    EXPECT_FALSE(driver.sqlite3drv_supports_table_list());
}

TEST_F(EngineProbes, DescriptionNamesVersionOneKeysAndOnlyTheFileName)
{
    TSQLite3Driver& driver = Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(Engine(DORVANE_ENGINE_FAKE_KEY_V1)));
    // The library was given with its full path, but only the file name appears. ENC stands where
    // only the version-one key calls exist.
    EXPECT_EQ(driver.GetDescription(), u"libdorvane_engine_fake_key_v1.so "_qs +
                                           driver.sqlite3drv_libversion() +
                                           u" [FTS3 FTS4 FTS5 RTREE ENC]"_qs);
}

TEST_F(EngineProbes, KeyCallsReachTheLoadedLibrary)
{
    TEngineProbe probe(Engine(DORVANE_ENGINE_FAKE_KEY));
    // Read through the probe's handle, which shares the mapping with the driver, so the log shows
    // the calls made through the driver's pointers.
    auto log = reinterpret_cast<const char* (*)()>(dlsym(probe.Handle(), "dorvane_fake_key_log"));
    ASSERT_NE(log, nullptr);
    TSQLite3Driver& driver = Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(Engine(DORVANE_ENGINE_FAKE_KEY)));
    sqlite3* db = OpenMemory(driver);
    EXPECT_EQ(driver.sqlite3_key(db, "k1", 2), SQLITE_OK);
    EXPECT_EQ(driver.sqlite3_key_v2(db, "aux", "k2", 2), SQLITE_OK);
    EXPECT_EQ(driver.sqlite3_rekey_v2(db, "main", "k3", 2), SQLITE_OK);
    // The log has a line for each call, in call order. The first call names no database, and the
    // log shows a dash in its place.
    EXPECT_EQ(std::string(log()), "sqlite3_key - k1\nsqlite3_key_v2 aux k2\nsqlite3_rekey_v2 main k3\n");
    driver.sqlite3_close(db);
}

using ChangeCounts = DriverTest;

TEST_F(ChangeCounts, UseTheWideCountsWhenPresentAndFallBackOtherwise)
{
    // The first engine has the wide counting functions; the second lacks them, so the driver has
    // to use the older ones.
    for (const QString& path : {SystemEngine, Engine(DORVANE_ENGINE_OLD_ERRORS)}) {
        TEngineProbe probe(path);
        TSQLite3Driver& driver = Driver();
        ASSERT_TRUE(driver.sqlite3drv_load_library(path));
        // A null connection gives 0 without asking the engine, which the call counts further down
        // confirm.
        EXPECT_EQ(driver.sqlite3drv_changes(nullptr), 0);
        EXPECT_EQ(driver.sqlite3drv_total_changes(nullptr), 0);
        sqlite3* db = OpenMemory(driver);
        ASSERT_EQ(Exec(driver, db,
                       "create table t(a); insert into t values (1), (2), (3); "
                       "update t set a = a + 1 where a > 1"),
                  SQLITE_OK);
        // The update touches only the rows holding 2 and 3, so the last statement changed 2 rows.
        // Together with the 3 inserted ones the total is 5.
        EXPECT_EQ(driver.sqlite3drv_changes(db), 2);
        EXPECT_EQ(driver.sqlite3drv_total_changes(db), 5);
        driver.sqlite3_close(db);
        // The system library keeps no call counters, so the fallback can be confirmed only on the
        // test engine. One call each also shows that the null requests above never got there.
        if (path != SystemEngine) {
            EXPECT_EQ(probe.Calls("sqlite3_changes"), 1);
            EXPECT_EQ(probe.Calls("sqlite3_total_changes"), 1);
        }
        driver.sqlite3drv_unload_library();
    }
}

using EngineKeywords = DriverTest;

TEST_F(EngineKeywords, TheProcessDriversListReplacesTheBuiltInOne)
{
    // A planted word that no engine knows: if it is gone later, the list was replaced and not
    // merely extended.
    KeywordList().Add(QStringLiteral("NOTAKEYWORD"));
    const TOwned<TSQLite3DriverList> registry(new TSQLite3DriverList());
    // This driver comes from the registry, and that makes it the one whose engine words go into
    // the program-wide list. A driver made directly keeps its words to itself.
    TSQLite3Driver& driver = *registry->SQLite3Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(SystemEngine));
    QStringList engineWords;
    ASSERT_TRUE(driver.GetKeywords(engineWords));
    EXPECT_EQ(engineWords.size(), driver.sqlite3_keyword_count());
    EXPECT_TRUE(engineWords.contains(QStringLiteral("RETURNING")));
    EXPECT_EQ(driver.Keywords(), engineWords);
    EXPECT_EQ(KeywordList().Count(), engineWords.size());
    EXPECT_FALSE(IsSQLKeyword(QStringLiteral("NOTAKEYWORD")));
    // The engine lists its words in capitals, and the lookup finds them in lower case too.
    EXPECT_TRUE(IsSQLKeyword(QStringLiteral("returning")));

    KeywordList().Add(QStringLiteral("NOTAKEYWORD"));
    driver.sqlite3drv_unload_library();
    EXPECT_TRUE(driver.Keywords().isEmpty());
    // The unload puts back the built-in list of 147 words, and the word planted a second time is
    // gone with the engine's.
    EXPECT_EQ(KeywordList().Count(), 147);
    EXPECT_FALSE(IsSQLKeyword(QStringLiteral("NOTAKEYWORD")));
}

// Loading an engine in a driver of its own (a probe, a test) must not change what the
// whole program takes for keywords.
TEST_F(EngineKeywords, AnyOtherDriverKeepsItsListToItself)
{
    // A snapshot of the shared list, compared after the load and again after the unload, since
    // either step could have written to it.
    const QStringList before = KeywordList().Words();
    TSQLite3Driver& driver = Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(SystemEngine));
    EXPECT_TRUE(driver.Keywords().contains(QStringLiteral("RETURNING")));
    EXPECT_EQ(KeywordList().Words(), before);
    driver.sqlite3drv_unload_library();
    EXPECT_EQ(KeywordList().Words(), before);
}

TEST_F(EngineKeywords, AnEngineWithoutTheKeywordInterfaceLeavesTheBuiltInList)
{
    KeywordList().Add(QStringLiteral("NOTAKEYWORD"));
    const TOwned<TSQLite3DriverList> registry(new TSQLite3DriverList());
    TSQLite3Driver& driver = *registry->SQLite3Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(Engine(DORVANE_ENGINE_NO_KEYWORDS)));
    EXPECT_TRUE(driver.Keywords().isEmpty());
    // Even without words from the engine, the load resets the shared list to the built-in 147, so
    // the planted word disappears.
    EXPECT_EQ(KeywordList().Count(), 147);
    EXPECT_FALSE(IsSQLKeyword(QStringLiteral("NOTAKEYWORD")));
    // Holds a value beforehand to show that a failed call leaves the caller's list as it was,
    // neither cleared nor filled.
    QStringList untouched{QStringLiteral("kept")};
    EXPECT_FALSE(driver.GetKeywords(untouched));
    EXPECT_EQ(untouched, QStringList{QStringLiteral("kept")});
}

using EngineErrors = DriverTest;

TEST_F(EngineErrors, MessagesComeFromTheConnectionOrTheCodesText)
{
    TSQLite3Driver& driver = Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(SystemEngine));
    EXPECT_EQ(driver.sqlite3drv_get_error_msg(nullptr, SQLITE_BUSY), u"The database file is locked"_qs);
    // 2067 is the extended code for a UNIQUE violation: 8 * 256 + 19, where 19 is the primary
    // constraint code. It has a more precise text than the primary code.
    EXPECT_EQ(driver.sqlite3drv_get_error_msg(nullptr, 2067), u"A UNIQUE constraint was violated"_qs);
    sqlite3* db = OpenMemory(driver);
    // A fresh connection says "not an error": that counts as no message.
    EXPECT_EQ(driver.sqlite3drv_get_error_msg(db, SQLITE_BUSY), u"The database file is locked"_qs);
    // Row and done are results of a normal step, not errors, so they have no message at all.
    EXPECT_EQ(driver.sqlite3drv_get_error_msg(db, SQLITE_ROW), QString());
    EXPECT_EQ(driver.sqlite3drv_get_error_msg(db, SQLITE_DONE), QString());

    EXPECT_EQ(Exec(driver, db, "select * from nosuch"), SQLITE_ERROR);
    // Once the connection has a real message, that one is used in place of the general text for
    // the code.
    EXPECT_EQ(driver.sqlite3drv_get_error_msg(db, SQLITE_ERROR), u"no such table: nosuch"_qs);
    driver.sqlite3_close(db);
}

// Engine messages as a user function raises them: trailing blanks and control
// characters go, a message ending in ":" is completed by the code's text.
struct TMessageCase
{
    const char* Label;
    const char* Raised;
    QString Expected;
};

void PrintTo(const TMessageCase& c, std::ostream* os)
{
    *os << c.Label;
}

class EngineMessages : public DriverTest, public ::testing::WithParamInterface<TMessageCase>
{};

// The driver the test's SQL functions call back through: the engine is not linked.
TSQLite3Driver* GFunctionDriver = nullptr;

void FailWithArgument(sqlite3_context* context, int, sqlite3_value** args)
{
    TSQLite3Driver& driver = *GFunctionDriver;
    // The length -1 makes the engine read up to the terminating null. The engine copies the text,
    // so the argument's memory need not outlive the call.
    driver.sqlite3_result_error(context, reinterpret_cast<const char*>(driver.sqlite3_value_text(args[0])),
                                -1);
}

TEST_P(EngineMessages, AreCleanedAndCompleted)
{
    TSQLite3Driver& driver = Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(SystemEngine));
    // Set before the SQL runs, because the callback has no other way to the driver, and cleared at
    // the end so that it does not point to a freed one.
    GFunctionDriver = &driver;
    sqlite3* db = OpenMemory(driver);
    ASSERT_EQ(driver.sqlite3_create_function(db, "fail", 1, SQLITE_UTF8, nullptr, FailWithArgument, nullptr,
                                             nullptr),
              SQLITE_OK);
    // The text goes into a quoted SQL literal as it stands, so a case must not contain a single
    // quote.
    const std::string sql = std::string("select fail('") + GetParam().Raised + "')";
    ASSERT_EQ(Exec(driver, db, sql.c_str()), SQLITE_ERROR);
    EXPECT_EQ(driver.sqlite3drv_get_error_msg(db, SQLITE_ERROR), GetParam().Expected);
    driver.sqlite3_close(db);
    GFunctionDriver = nullptr;
}

// A message that is blank after trimming, or says "not an error" in any letter case, counts as
// none and gives way to the code's text. One that ends in a colon keeps its own words and gets
// that text appended after a blank.
INSTANTIATE_TEST_SUITE_P(
    Messages, EngineMessages,
    ::testing::Values(TMessageCase{"plain", "bad value", u"bad value"_qs},
                      TMessageCase{"trailing_blanks_and_controls", "bad value \t\r\n", u"bad value"_qs},
                      TMessageCase{"ends_in_colon",
                                   "bad value:", u"bad value: SQL error or missing database"_qs},
                      TMessageCase{"not_an_error", "Not An Error", u"SQL error or missing database"_qs},
                      TMessageCase{"only_blanks", "   ", u"SQL error or missing database"_qs}));

// A UNIQUE violation: primary code 19, extended 2067 where the engine reports it.
class ConstraintViolation : public DriverTest
{
protected:
    // Inserts the value 1 a second time through a prepared statement and returns the code of the
    // step. After the finalize the connection still holds the error, so the caller can ask for its
    // message and extended code.
    int Violate(TSQLite3Driver& driver, sqlite3* db)
    {
        EXPECT_EQ(Exec(driver, db, "create table t(a unique); insert into t values (1)"), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(driver.sqlite3_prepare_v2(db, "insert into t values (1)", -1, &stmt, nullptr), SQLITE_OK);
        const int rc = driver.sqlite3_step(stmt);
        driver.sqlite3_finalize(stmt);
        return rc;
    }
};

TEST_F(ConstraintViolation, RaisesWithBothCodes)
{
    TSQLite3Driver& driver = Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(SystemEngine));
    sqlite3* db = OpenMemory(driver);
    const int rc = Violate(driver, db);
    ASSERT_EQ(rc, SQLITE_CONSTRAINT);
    // The low byte of 2067 is 19, the code passed in, so the connection's extended code belongs to
    // this error and is returned.
    EXPECT_EQ(driver.sqlite3drv_get_extended_error_code(db, rc), 2067);
    EXPECT_EQ(driver.sqlite3drv_get_extended_error_code(db, SQLITE_BUSY), SQLITE_BUSY); // low byte differs
    // Without a connection there is nothing to ask, so the given code comes back unchanged.
    EXPECT_EQ(driver.sqlite3drv_get_extended_error_code(nullptr, rc), rc);
    try {
        driver.sqlite3drv_check_error_msg(db, rc);
        ADD_FAILURE() << "no exception";
    } catch (const ESQLiteException& e) {
        EXPECT_EQ(e.Message(), u"UNIQUE constraint failed: t.a"_qs);
        // Both codes travel with the exception as named values, next to the engine's message.
        EXPECT_EQ(e.Names(), (QStringList{u"ErrorCode"_qs, u"ExtendedErrorCode"_qs}));
        EXPECT_EQ(e.Values(), (QStringList{u"19"_qs, u"2067"_qs}));
        EXPECT_EQ(e.ErrorOffset(), 0);
        EXPECT_FALSE(e.IsFatal());
    }
    driver.sqlite3_close(db);
}

TEST_F(ConstraintViolation, WithoutExtendedCodesOnlyThePrimaryCodeIsGiven)
{
    TSQLite3Driver& driver = Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(Engine(DORVANE_ENGINE_OLD_ERRORS)));
    sqlite3* db = OpenMemory(driver);
    const int rc = Violate(driver, db);
    // This engine cannot report extended codes, so the primary code is handed back, and the
    // exception below carries one value instead of two.
    EXPECT_EQ(driver.sqlite3drv_get_extended_error_code(db, rc), rc);
    try {
        driver.sqlite3drv_check_error_msg(db, rc);
        ADD_FAILURE() << "no exception";
    } catch (const ESQLiteException& e) {
        EXPECT_EQ(e.Message(), u"UNIQUE constraint failed: t.a"_qs);
        EXPECT_EQ(e.Names(), QStringList{u"ErrorCode"_qs});
        EXPECT_EQ(e.GetParam(u"ErrorCode"_qs), u"19"_qs);
    }
    driver.sqlite3_close(db);
}

TEST_F(ConstraintViolation, SuccessCodesRaiseNothing)
{
    TSQLite3Driver& driver = Driver();
    ASSERT_TRUE(driver.sqlite3drv_load_library(SystemEngine));
    sqlite3* db = OpenMemory(driver);
    for (int code : {SQLITE_OK, SQLITE_ROW, SQLITE_DONE})
        EXPECT_NO_THROW(driver.sqlite3drv_check_error_msg(db, code)) << code;
    try {
        // With no connection the message can only come from the code, and no extended code is
        // added.
        driver.sqlite3drv_check_error_msg(nullptr, SQLITE_NOTADB);
        ADD_FAILURE() << "no exception";
    } catch (const ESQLiteException& e) {
        EXPECT_EQ(e.Message(), u"File is encrypted or not a database"_qs);
        EXPECT_EQ(e.Names(), QStringList{u"ErrorCode"_qs});
    }
    driver.sqlite3_close(db);
}

using ErrorOffsets = DriverTest;

TEST_F(ErrorOffsets, ComeFromTheEngineWhereItReportsThem)
{
    // In "select nosuch from t" the unknown name starts after the six letters and the blank, at
    // byte 7. The older engine does not report offsets, which gives -1. The stub's 4242 shows that
    // the driver passes the engine's number on unchanged.
    struct
    {
        QString Path;
        int Expected;
    } const cases[] = {{SystemEngine, 7}, {CipherEngine, -1}, {Engine(DORVANE_ENGINE_CIPHER_STUB), 4242}};
    for (const auto& c : cases) {
        TSQLite3Driver& driver = Driver();
        ASSERT_TRUE(driver.sqlite3drv_load_library(c.Path));
        EXPECT_EQ(driver.sqlite3drv_get_error_byte_offset(nullptr), -1);
        sqlite3* db = OpenMemory(driver);
        ASSERT_EQ(Exec(driver, db, "create table t(a)"), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        // A failed prepare leaves the statement null, so there is nothing to finalize. The offset
        // must be read before another call on the connection replaces the error.
        EXPECT_EQ(driver.sqlite3_prepare_v2(db, "select nosuch from t", -1, &stmt, nullptr), SQLITE_ERROR);
        EXPECT_EQ(driver.sqlite3drv_get_error_byte_offset(db), c.Expected) << c.Path.toStdString();
        driver.sqlite3_close(db);
        driver.sqlite3drv_unload_library();
    }
}

// Records the senders of the driver's auto-extension event.
class TEventRecorder : public TObject
{
public:
    void Changed(TObject* sender) { Senders.push_back(sender); }
    std::vector<TObject*> Senders;
};

class AutoExtensions : public DriverTest
{
protected:
    // The handler is attached after the load, so the recorder holds only events from the test
    // itself.
    void SetUp() override
    {
        DriverTest::SetUp();
        ASSERT_TRUE(Driver().sqlite3drv_load_library(SystemEngine));
        Driver().OnAutoExtensionsChanged = TNotifyEvent(&FRecorder, &TEventRecorder::Changed);
    }
    void TearDown() override
    {
        // The engine keeps its automatic extensions per loaded library, not per connection.
        // Clearing them here keeps them from reaching later tests if the library stays mapped.
        if (FDriver && FDriver->DriverLoaded())
            FDriver->sqlite3_reset_auto_extension();
        DriverTest::TearDown();
    }

    // The answer of the extension's function on a new connection, or the engine's error.
    std::string AskExtension()
    {
        TSQLite3Driver& driver = Driver();
        sqlite3* db = OpenMemory(driver);
        char** table = nullptr;
        char* error = nullptr;
        int rows = 0;
        int columns = 0;
        std::string answer;
        // The result is one flat array that starts with the column names. With a single column,
        // table[0] is the heading and table[1] the first value.
        if (driver.sqlite3_get_table(db, "select dorvane_test_answer()", &table, &rows, &columns, &error) ==
            SQLITE_OK)
            answer = table[1];
        else
            answer = error;
        // Only one of the two was filled, depending on the outcome; both release functions accept
        // null.
        driver.sqlite3_free_table(table);
        driver.sqlite3_free(error);
        driver.sqlite3_close(db);
        return answer;
    }

    TEventRecorder FRecorder;
    std::vector<TObject*>& FSenders = FRecorder.Senders;
};

TEST_F(AutoExtensions, LoadIntoEveryNewConnectionUntilReset)
{
    TSQLite3Driver& driver = Driver();
    EXPECT_EQ(AskExtension(), "no such function: dorvane_test_answer");
    driver.sqlite3drv_auto_load_extension(Engine(DORVANE_TEST_EXTENSION), u"sqlite3_dorvanetest_init"_qs);
    // One registration raises the event once, with the driver itself as the sender.
    EXPECT_EQ(FSenders, std::vector<TObject*>{&driver});
    EXPECT_EQ(AskExtension(), "42");

    driver.sqlite3drv_reset_auto_extension();
    EXPECT_EQ(FSenders.size(), 2u);
    EXPECT_EQ(AskExtension(), "no such function: dorvane_test_answer");

    driver.sqlite3drv_suspend_auto_extensions();
    driver.sqlite3drv_resume_auto_extensions();
    // This driver's suspending and resuming does not count as a change of the registrations, so
    // the number of events stays at 2.
    EXPECT_EQ(FSenders.size(), 2u);
}

TEST_F(AutoExtensions, ALibraryThatDoesNotLoadIsReportedAndNotRegistered)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"libmissing.so"_qs);
    // Clears any older loader error, so that the text fetched below belongs to the dlopen that
    // follows.
    dlerror();
    EXPECT_EQ(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL), nullptr);
    // The wording comes from the system's loader, so the test provokes the same failure itself and
    // compares with that instead of a fixed text.
    const QString loaderMessage = QString::fromLocal8Bit(dlerror());
    try {
        Driver().sqlite3drv_auto_load_extension(path, u"sqlite3_dorvanetest_init"_qs);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Could not load library: "_qs + path + u"\r\n"_qs + loaderMessage);
    }
    EXPECT_TRUE(FSenders.empty());
}

// Files the loader must never see: copies of a real library cut short (the loader maps
// them and dies of SIGBUS), a FIFO (opening it blocks), a text file and a folder. Each is
// refused with one clear error, by the engine load and by the extension load alike.
class DamagedLibraries : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ASSERT_TRUE(FDir.isValid());
        QFile engine(QStringLiteral("/usr/lib/x86_64-linux-gnu/libsqlite3.so.0"));
        if (!engine.open(QIODevice::ReadOnly))
            GTEST_SKIP() << "the system's libsqlite3.so.0 cannot be read";
        const QByteArray bytes = engine.readAll();
        const qsizetype size = bytes.size();
        // The cuts fall near the start, at the quarters and one byte before the end. For a library
        // of 1,000,000 bytes that means 4096, 65536, 250000, 500000, 750000 and 999999 bytes.
        for (const qsizetype cut :
             {qsizetype(4096), qsizetype(65536), size / 4, size / 2, size * 3 / 4, size - 1}) {
            const QString path = FDir.filePath(QStringLiteral("libsqlite3_cut%1.so").arg(cut));
            QFile copy(path);
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            // left() returns the whole array when the cut is longer than the file, so this
            // comparison also stops the test if the library is too small for the cuts.
            ASSERT_EQ(copy.write(bytes.left(cut)), cut);
            FPaths.append(path);
        }
        const QString fifo = FDir.filePath(QStringLiteral("libsqlite3_fifo.so"));
        ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The temporary folder itself serves as the candidate that is a folder and not a file.
        FPaths << fifo << Engine(DORVANE_TEST_JUNK_LIBRARY) << FDir.path();
    }

    QTemporaryDir FDir;
    QStringList FPaths;
};

TEST_F(DamagedLibraries, AreRefusedByTheEngineLoad)
{
    TSQLite3Driver& driver = Driver();
    for (const QString& path : FPaths) {
        EXPECT_FALSE(driver.sqlite3drv_load_library(path)) << path.toStdString();
        EXPECT_FALSE(driver.DriverLoaded());
        // The reason is the same for all these files and starts with the path as it was given.
        EXPECT_EQ(driver.LoadError(), path + u": not an SQLite library"_qs);
    }
    EXPECT_EQ(driver.LoadGeneration(), 0u);
    // A library without the engine's entry points says the same; a good one clears it.
    EXPECT_FALSE(driver.sqlite3drv_load_library(Engine(DORVANE_TEST_EXTENSION)));
    EXPECT_EQ(driver.LoadError(), Engine(DORVANE_TEST_EXTENSION) + u": not an SQLite library"_qs);
    // A successful load has to remove the reason left by the failure before it.
    ASSERT_TRUE(driver.sqlite3drv_load_library(Engine(DORVANE_ENGINE_FULL)));
    EXPECT_EQ(driver.LoadError(), QString());
}

TEST_F(DamagedLibraries, AreRefusedByTheExtensionLoad)
{
    TEventRecorder recorder;
    Driver().OnAutoExtensionsChanged = TNotifyEvent(&recorder, &TEventRecorder::Changed);
    ASSERT_TRUE(Driver().sqlite3drv_load_library(SystemEngine));
    for (const QString& path : FPaths) {
        try {
            Driver().sqlite3drv_auto_load_extension(path, u"sqlite3_dorvanetest_init"_qs);
            ADD_FAILURE() << "no exception for " << path.toStdString();
        } catch (const Exception& e) {
            // The second line is the driver's own text. A missing file shows the loader's message
            // there, but these files are turned away before the loader sees them.
            EXPECT_EQ(e.Message(), u"Could not load library: "_qs + path + u"\r\nnot an SQLite library"_qs);
        }
    }
    EXPECT_TRUE(recorder.Senders.empty());
}

TEST_F(DamagedLibraries, AreLeftOutOfAFolderScan)
{
    QStringList files;
    const TOwned<TSQLite3DriverList> list(new TSQLite3DriverList());
    // The cut copies and the FIFO are named like engines, so it is their content that must keep
    // them out. Passing null means that no descriptions are wanted.
    list->ScanLibraryFolder(FDir.path() + u"/"_qs, files, nullptr);
    EXPECT_TRUE(files.isEmpty()) << files.join(u", "_qs).toStdString();
}

// Statement texts reach the engine well-formed through either prepare form: a lone
// surrogate would make the engine's UTF-16 reader swallow the quote after it, so that
// the text after the literal ran as SQL.
class StatementTexts : public DriverTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ASSERT_TRUE(Driver().sqlite3drv_load_library(SystemEngine));
        FDb = OpenMemory(Driver());
        ASSERT_EQ(Exec(Driver(), FDb, "CREATE TABLE t(a); INSERT INTO t VALUES (1), (2), (3)"), SQLITE_OK);
    }
    void TearDown() override
    {
        // The connection is null when SetUp stopped early. Otherwise it has to be closed before
        // the base class frees the driver.
        if (FDb)
            Driver().sqlite3_close(FDb);
        DriverTest::TearDown();
    }

    // Runs the statements of script through the driver's prepare form under test, up to
    // the first that fails, as a script runner would.
    void Run(const QString& script)
    {
        QString rest = script;
        while (!rest.trimmed().isEmpty()) {
            sqlite3_stmt* stmt = nullptr;
            QString tail;
            // The parameter picks the form: true for the UTF-16 prepare, false for the UTF-8 one.
            // Both return the unread rest of the script in tail.
            const int rc = GetParam() ? Driver().sqlite3drv_prepare16(FDb, rest, &stmt, &tail)
                                      : Driver().sqlite3drv_prepare(FDb, rest, &stmt, &tail);
            if (rc != SQLITE_OK)
                return;
            // A part that holds only blanks or a comment prepares without error but yields no
            // statement, so there is nothing to step or finalize.
            if (stmt) {
                while (Driver().sqlite3_step(stmt) == SQLITE_ROW) {
                }
                Driver().sqlite3_finalize(stmt);
            }
            // The rest must get shorter with each round, or the loop would never end.
            ASSERT_LT(tail.size(), rest.size());
            rest = tail;
        }
    }

    // Counts the rows still in the table; -1 stands for a query that gave no row and cannot be
    // confused with an empty table.
    int Rows()
    {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(Driver().sqlite3drv_prepare16(FDb, u"SELECT count(*) FROM t"_qs, &stmt, nullptr),
                  SQLITE_OK);
        const int rows =
            Driver().sqlite3_step(stmt) == SQLITE_ROW ? Driver().sqlite3_column_int(stmt, 0) : -1;
        Driver().sqlite3_finalize(stmt);
        return rows;
    }

    sqlite3* FDb = nullptr;
};

TEST_P(StatementTexts, LoneSurrogatesCannotEndALiteralOrAName)
{
    // In the first script the doubled quote is part of the literal. If the lone surrogate
    // swallowed the first of the two, the second would end the literal and the DELETE would run.
    // The other scripts try the same with a bracketed and a double-quoted name.
    const QString scripts[] = {
        u"SELECT 'x\xD800'' ; DELETE FROM t; --'"_qs,
        u"SELECT * FROM [t\xD800] WHERE 0; SELECT ']; DELETE FROM t; --'"_qs,
        u"SELECT \"a\xDC00\"\" ; DELETE FROM t; --\" FROM t"_qs,
    };
    for (const QString& script : scripts) {
        Run(script);
        // Three rows before and after mean that no DELETE got out of its literal or name.
        EXPECT_EQ(Rows(), 3) << script.toStdString();
    }
    // The tail is handed back at its place in the caller's text.
    sqlite3_stmt* stmt = nullptr;
    QString tail;
    // The replacement character is longer in UTF-8 than the surrogate it stands for, so offsets
    // differ: the first statement ends after 13 UTF-16 units but after 17 UTF-8 bytes. The tail
    // has to be cut at unit 13 of the caller's text in both forms.
    const QString text = u"SELECT '\xD800\U0001F600'; SELECT 2"_qs;
    ASSERT_EQ(GetParam() ? Driver().sqlite3drv_prepare16(FDb, text, &stmt, &tail)
                         : Driver().sqlite3drv_prepare(FDb, text, &stmt, &tail),
              SQLITE_OK);
    ASSERT_EQ(Driver().sqlite3_step(stmt), SQLITE_ROW);
    // Only the lone surrogate becomes U+FFFD; the valid pair after it stays intact.
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(Driver().sqlite3_column_text(stmt, 0))),
              u"\uFFFD\U0001F600"_qs);
    Driver().sqlite3_finalize(stmt);
    EXPECT_EQ(tail, u" SELECT 2"_qs);
}

INSTANTIATE_TEST_SUITE_P(PrepareForms, StatementTexts, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Utf16") : std::string("Utf8");
                         });

TEST_F(AutoExtensions, AMissingEntryPointIsReportedAndNotRegistered)
{
    const QString path = Engine(DORVANE_TEST_EXTENSION);
    try {
        Driver().sqlite3drv_auto_load_extension(path, u"sqlite3_nosuch_init"_qs);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Entry point sqlite3_nosuch_init not found in library: "_qs + path);
    }
    EXPECT_TRUE(FSenders.empty());
    // The library itself loaded well and only the lookup failed, so a new connection is asked as
    // well, to show that nothing was registered.
    EXPECT_EQ(AskExtension(), "no such function: dorvane_test_answer");
}

using EnginesSideBySide = DriverTest;

TEST_F(EnginesSideBySide, KeepTheirOwnSymbols)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray file = QFile::encodeName(dir.filePath(u"secret.db"_qs));
    TOwned<TSQLite3Driver> plain = TSQLite3Driver::Create();
    TOwned<TSQLite3Driver> cipher = TSQLite3Driver::Create();
    ASSERT_TRUE(plain->sqlite3drv_load_library(SystemEngine));
    ASSERT_TRUE(cipher->sqlite3drv_load_library(CipherEngine));
    // Both libraries export the same names. Different addresses show that each driver resolved
    // them in its own library.
    EXPECT_NE(plain->sqlite3_open, cipher->sqlite3_open);
    EXPECT_NE(plain->sqlite3drv_libversion(), cipher->sqlite3drv_libversion());

    sqlite3* encrypted = nullptr;
    ASSERT_EQ(cipher->sqlite3_open(file.constData(), &encrypted), SQLITE_OK);
    // The key has to be given right after the open and before any statement touches the file; 6 is
    // its length in bytes.
    ASSERT_EQ(cipher->sqlite3_key(encrypted, "secret", 6), SQLITE_OK);
    ASSERT_EQ(Exec(*cipher, encrypted, "create table t(a); insert into t values (42)"), SQLITE_OK);

    // Used alternately: the plain engine cannot read the encrypted file.
    sqlite3* db = nullptr;
    ASSERT_EQ(plain->sqlite3_open(file.constData(), &db), SQLITE_OK);
    EXPECT_EQ(Exec(*plain, db, "select * from t"), SQLITE_NOTADB);
    EXPECT_EQ(plain->sqlite3drv_get_error_msg(db, SQLITE_NOTADB), u"file is not a database"_qs);
    plain->sqlite3_close(db);

    // Run after the plain engine was used on the same file, to show that the cipher connection is
    // undisturbed.
    EXPECT_EQ(Exec(*cipher, encrypted, "insert into t values (43)"), SQLITE_OK);
    cipher->sqlite3_close(encrypted);

    ASSERT_EQ(cipher->sqlite3_open(file.constData(), &encrypted), SQLITE_OK);
    ASSERT_EQ(cipher->sqlite3_key(encrypted, "secret", 6), SQLITE_OK);
    char** table = nullptr;
    int rows = 0;
    int columns = 0;
    ASSERT_EQ(cipher->sqlite3_get_table(encrypted, "select sum(a) from t", &table, &rows, &columns, nullptr),
              SQLITE_OK);
    // 42 and 43 make 85, so both inserts were stored and can be read again with the key. The value
    // follows the column heading, hence index 1.
    EXPECT_EQ(std::string(table[1]), "85");
    cipher->sqlite3_free_table(table);
    cipher->sqlite3_close(encrypted);
}

class DriverRegistry : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        FList.reset(new TSQLite3DriverList());
    }
    void TearDown() override
    {
        // The registry frees its driver, so it goes before the base class finalizes the keyword
        // lists.
        FList.reset();
        DriverTest::TearDown();
    }
    TOwned<TSQLite3DriverList> FList;
};

class TDerivedDriver : public TSQLite3Driver
{
public:
    // Has the same signature as the base class's function, so its address can be given to the
    // registry as the driver class.
    static TOwned<TSQLite3Driver> Create() { return TOwned<TSQLite3Driver>(new TDerivedDriver()); }
};

TEST_F(DriverRegistry, CreatesTheDriverOnceFromItsClass)
{
    EXPECT_EQ(FList->DriverClass(), &TSQLite3Driver::Create);
    // ExistingDriver only looks and never creates, so it can be asked before the class is chosen.
    // The first call of SQLite3Driver creates the object, and later calls return the same one.
    EXPECT_EQ(FList->ExistingDriver(), nullptr);
    FList->SetDriverClass(&TDerivedDriver::Create);
    TSQLite3Driver* driver = FList->SQLite3Driver();
    EXPECT_NE(dynamic_cast<TDerivedDriver*>(driver), nullptr);
    EXPECT_EQ(FList->SQLite3Driver(), driver);
    EXPECT_EQ(FList->ExistingDriver(), driver);
}

TEST_F(DriverRegistry, RefusesAnotherClassOnceTheDriverExists)
{
    (void)FList->SQLite3Driver();
    try {
        FList->SetDriverClass(&TDerivedDriver::Create);
        ADD_FAILURE() << "no exception";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), u"Cannot change driver class: at least one driver is already loaded "
                               u"(Kiv.SQLite3.Driver)"_qs);
    }
    // The refused change must leave the earlier class in place.
    EXPECT_EQ(FList->DriverClass(), &TSQLite3Driver::Create);
}

TEST_F(DriverRegistry, ModuleMasksFloatingPointTrapsAndOwnsTheRegistry)
{
    TEngineProbe probe(Engine(DORVANE_ENGINE_FULL));
    // Turns on traps for division by zero and invalid operations, so there is something for the
    // module's start to mask. Without these bits the check for 0 below would pass in any case.
    feenableexcept(FE_DIVBYZERO | FE_INVALID);
    InitializeSQLite3Driver();
    EXPECT_EQ(fegetexcept(), 0);
    ASSERT_NE(SQLite3DriverList(), nullptr);
    ASSERT_TRUE(SQLite3DriverList()->SQLite3Driver()->sqlite3drv_load_library(Engine(DORVANE_ENGINE_FULL)));
    FinalizeSQLite3Driver();
    EXPECT_EQ(SQLite3DriverList(), nullptr);
    // Finalizing the module frees the registry and with it the driver, whose unload shuts the
    // engine down exactly once.
    EXPECT_EQ(probe.Calls("sqlite3_shutdown"), 1);
}

// A folder of candidate libraries: two engines, a library that is none, a junk file
// named like a library, a file that is not named like one and an engine under a name
// that is not an engine's.
class LibraryFolderScan : public DriverRegistry
{
protected:
    void SetUp() override
    {
        DriverRegistry::SetUp();
        ASSERT_TRUE(FDir.isValid());
        FFolder = FDir.path() + QLatin1Char('/');
        Copy(Engine(DORVANE_ENGINE_FULL), u"libsqlite3_a.so"_qs);
        Copy(Engine(DORVANE_ENGINE_NO_KEYWORDS), u"libsqlcipher_b.so.0"_qs);
        Copy(Engine(DORVANE_NOT_AN_ENGINE), u"libsqlite_plain.so"_qs);
        Copy(Engine(DORVANE_TEST_JUNK_LIBRARY), u"libsqlite_junk.so"_qs);
        Copy(Engine(DORVANE_TEST_JUNK_LIBRARY), u"sqlite-notes.txt"_qs);
        // A real engine under a name that does not look like one is never loaded.
        Copy(Engine(DORVANE_ENGINE_FULL), u"libengine.so"_qs);
    }
    void Copy(const QString& from, const QString& name) { ASSERT_TRUE(QFile::copy(from, FFolder + name)); }

    QTemporaryDir FDir;
    QString FFolder;
};

TEST_F(LibraryFolderScan, ListsTheEnginesThatLoad)
{
    // The probe only maps the library and does not initialize the engine, so any initialization
    // counted later must come from the scan.
    TEngineProbe unlisted(FFolder + u"libengine.so"_qs);
    QStringList files;
    // Starts with an old entry to show that the scan replaces the list instead of adding to it.
    QStringList descriptions{u"stale"_qs};
    FList->ScanLibraryFolder(FFolder, files, &descriptions);
    // The names come back sorted and without the folder. The library that is no engine, the junk
    // files and the oddly named engine are left out.
    EXPECT_EQ(files, (QStringList{u"libsqlcipher_b.so.0"_qs, u"libsqlite3_a.so"_qs}));
    ASSERT_EQ(descriptions.size(), 2);
    // The second blank-separated part of a description is the version. Both test engines report
    // the same one, so it is read once and used for both.
    const QString version = descriptions[0].section(QLatin1Char(' '), 1, 1);
    EXPECT_EQ(descriptions, (QStringList{u"libsqlcipher_b.so.0 "_qs + version + u" [FTS3 FTS4 FTS5 RTREE]"_qs,
                                         u"libsqlite3_a.so "_qs + version + u" [FTS3 FTS4 FTS5 RTREE]"_qs}));

    // The same list is passed again and still holds two names, so files is replaced as well.
    FList->ScanLibraryFolder(FFolder, files, nullptr);
    EXPECT_EQ(files.size(), 2);
    EXPECT_EQ(unlisted.Calls("sqlite3_initialize"), 0) << "a library not named like an engine was loaded";
}

TEST_F(LibraryFolderScan, ListsTheLoadedLibraryWithoutLoadingItAgain)
{
    const QString loaded = FFolder + u"libsqlite3_a.so"_qs;
    TEngineProbe probe(loaded);
    TSQLite3Driver* driver = FList->SQLite3Driver();
    ASSERT_TRUE(driver->sqlite3drv_load_library(loaded));
    const QStringList keywords = KeywordList().Words();

    QStringList files;
    QStringList descriptions;
    FList->ScanLibraryFolder(FFolder, files, &descriptions);
    // The loaded library appears under the full path it was loaded with, the other one by its file
    // name.
    EXPECT_EQ(files, (QStringList{u"libsqlcipher_b.so.0"_qs, loaded}));
    ASSERT_EQ(descriptions.size(), 2);
    // The text for the loaded library must equal what its running driver says.
    EXPECT_EQ(descriptions[1], driver->GetDescription());
    // A second load and unload would have shut the engine down under the process.
    EXPECT_EQ(probe.Calls("sqlite3_initialize"), 1);
    EXPECT_EQ(probe.Calls("sqlite3_shutdown"), 0);
    EXPECT_EQ(driver->LoadGeneration(), 1u);
    // Probing the engine without keywords left the process's list alone.
    EXPECT_EQ(KeywordList().Words(), keywords);
}

TEST_F(LibraryFolderScan, AnEmptyFolderNameMeansTheExecutablesFolder)
{
    // One test, so no other scan of this folder runs while the probe file is there.
    EXPECT_EQ(FList->ChooseEngineLibrary(u"/opt/engines/libsqlite3.so"_qs), u"/opt/engines/libsqlite3.so"_qs);
    QStringList files;
    FList->ScanLibraryFolder(QString(), files, nullptr);
    // Stops here if an engine already lies beside the executable, as the fallback to the system's
    // engine could not be tested then.
    ASSERT_EQ(files, QStringList());
    EXPECT_EQ(FList->ChooseEngineLibrary(QString()), SystemEngine);

    const QString exeFolder = QFileInfo(QFile::symLinkTarget(u"/proc/self/exe"_qs)).absolutePath();
    const QString beside = exeFolder + u"/libsqlite3_dorvane_scan_probe.so"_qs;
    // Removes what an aborted run may have left behind, because QFile::copy does not overwrite an
    // existing file.
    QFile::remove(beside);
    ASSERT_TRUE(QFile::copy(Engine(DORVANE_ENGINE_FULL), beside));
    FList->ScanLibraryFolder(QString(), files, nullptr);
    // Chosen while the copy still exists. The file is removed before the checks, so a failing one
    // does not leave it beside the executable.
    const QString chosen = FList->ChooseEngineLibrary(QString());
    QFile::remove(beside);
    EXPECT_EQ(files, QStringList{u"libsqlite3_dorvane_scan_probe.so"_qs});
    // The scan lists the bare file name, while the choice gives the full path, ready for loading.
    EXPECT_EQ(chosen, beside);
}

} // namespace
