#include "Kiv.SQLite3.Database.h"

#include "ConnectionTestSupport.h"

#include "Kiv.Data.Identifier.h"

#include <vector>

namespace {

using Cap = TSQLiteLibraryCapability;

// The tests compare whole sets for equality, so a capability newly reported by the system engine
// must be added here too, or those comparisons fail.
const TSQLiteLibraryCapabilities AllCapabilities{Cap::lcFunctionList,
                                                 Cap::lcFunctionListBuiltin,
                                                 Cap::lcFunctionListKind,
                                                 Cap::lcFunctionListEncoding,
                                                 Cap::lcFunctionListArgCount,
                                                 Cap::lcFunctionListFlags,
                                                 Cap::lcCollationList,
                                                 Cap::lcModuleList,
                                                 Cap::lcPragmaList,
                                                 Cap::lcTableList,
                                                 Cap::lcAuthorizer};

// The engine's expected set: everything on 3.40.1; SQLCipher's 3.15.2 engine knows only the
// collation list of the catalogue pragmas, and no table_list.
TSQLiteLibraryCapabilities Expected(const QString& engine)
{
    return engine == SystemEngine ? AllCapabilities
                                  : TSQLiteLibraryCapabilities{Cap::lcAuthorizer, Cap::lcCollationList};
}

// The kind is part of the search because one name can occur under several kinds, as max does. The
// result points at the list's own entry, so use it only while the list is alive and unchanged;
// null means no match.
const TSQLiteRoutine* FindRoutine(const TSQLiteRoutineList& list, const QString& name,
                                  TSQLiteRoutineKind kind)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list[i].Name.compare(name, Qt::CaseInsensitive) == 0 && list[i].Kind == kind)
            return &list[i];
    return nullptr;
}

// Serves only to have something to register; no test runs SQL that calls it.
void NoOpFunction(sqlite3_context*, int, sqlite3_value**) {}

class CapabilitiesTest : public EngineTest
{};

TEST_P(CapabilitiesTest, FollowTheEngine)
{
    auto db = OpenNew(FDriver);
    EXPECT_EQ(db->Capabilities(), Expected(GetParam()));
    EXPECT_EQ(db->SupportsTableList(), GetParam() == SystemEngine);
    EXPECT_EQ(db->HasCapability(Cap::lcAuthorizer), true);
    EXPECT_FALSE(db->HasCapability(static_cast<Cap>(16)));
    EXPECT_FALSE(db->HasCapability(static_cast<Cap>(20)));
}

// Capabilities() can be read before the first open, but then it holds only what needs no query on
// a database. The full set appears once the connection is open.
TEST_P(CapabilitiesTest, AClosedConnectionHoldsOnlyWhatTheDriverTellsAndProbesAgainWhenOpen)
{
    auto db = NewConnection(FDriver, CreateFile(FDriver, QStringLiteral("c.db")));
    TSQLiteLibraryCapabilities driverLevel{Cap::lcAuthorizer};
    if (GetParam() == SystemEngine)
        driverLevel.Include(Cap::lcTableList);
    EXPECT_EQ(db->Capabilities(), driverLevel);
    db->SetConnected(true);
    EXPECT_EQ(db->Capabilities(), Expected(GetParam()));
    // Closing on the same library keeps what was learned.
    db->SetConnected(false);
    EXPECT_EQ(db->Capabilities(), Expected(GetParam()));
}

TEST_P(CapabilitiesTest, TheRoutineCatalogueFollowsTheCapabilities)
{
    auto db = OpenNew(FDriver);
    TSQLiteRoutineList routines;
    db->GetRoutines(routines);
    if (GetParam() == CipherEngine) {
        // No function or module list: only the collations are listed, and nothing fails.
        ASSERT_GT(routines.Count(), 0);
        for (int i = 0; i < routines.Count(); ++i)
            EXPECT_EQ(routines[i].Kind, rkCollation) << routines[i].Name.toStdString();
        QStringList names;
        db->GetFunctionNames(names);
        db->GetModuleNames(names);
        EXPECT_TRUE(names.isEmpty());
        return;
    }
    const TSQLiteRoutine* scalarMax = FindRoutine(routines, QStringLiteral("max"), rkScalar);
    // The engine reports the aggregate max as a window function.
    const TSQLiteRoutine* aggregateMax = FindRoutine(routines, QStringLiteral("max"), rkWindow);
    // Stops the test here if either entry is missing, since the lines below dereference both
    // pointers.
    ASSERT_TRUE(scalarMax && aggregateMax);
    EXPECT_TRUE(scalarMax->BuiltIn);
    EXPECT_EQ(scalarMax->ArgCountText(), QStringLiteral("any"));
    EXPECT_EQ(aggregateMax->ArgCountText(), QStringLiteral("1"));
    EXPECT_TRUE(scalarMax->Deterministic());
    EXPECT_EQ(scalarMax->Encoding, QStringLiteral("utf8"));
    const TSQLiteRoutine* rowNumber = FindRoutine(routines, QStringLiteral("row_number"), rkWindow);
    ASSERT_TRUE(rowNumber);
    EXPECT_EQ(rowNumber->ArgCountText(), QStringLiteral("0"));
    EXPECT_TRUE(FindRoutine(routines, QStringLiteral("NOCASE"), rkCollation));
    EXPECT_TRUE(FindRoutine(routines, QStringLiteral("fts5"), rkModule));
    EXPECT_FALSE(FindRoutine(routines, QStringLiteral("pragma_table_info"), rkModule));
    // Functions first, then collations, then modules.
    int lastKindGroup = 0;
    for (int i = 0; i < routines.Count(); ++i) {
        // Maps the kinds to 0, 1 and 2, so the order holds if the number never falls: 0, 0, 1, 2
        // passes, while 0, 1, 0 fails at the last entry.
        const int group = routines[i].Kind == rkCollation ? 1 : routines[i].Kind == rkModule ? 2 : 0;
        EXPECT_GE(group, lastKindGroup) << routines[i].Name.toStdString();
        lastKindGroup = group;
    }
}

TEST_P(CapabilitiesTest, OwnFunctionsShowTheirArgumentCounts)
{
    auto db = OpenNew(FDriver);
    // Registers three overloads under one name. Only the plain function callback is given, with no
    // step or final callback, which makes them scalar, and the encoding argument carries no
    // deterministic flag, which is why Deterministic() is false below.
    for (int narg : {1, 2, -1})
        ASSERT_EQ(FDriver->sqlite3_create_function_v2(db->Handle(), "my_fn", narg, SQLITE_UTF8, nullptr,
                                                      &NoOpFunction, nullptr, nullptr, nullptr),
                  SQLITE_OK);
    TSQLiteRoutineList routines;
    db->GetRoutines(routines);
    if (GetParam() == CipherEngine) {
        // Without a function list not even a registered function is listed.
        for (int i = 0; i < routines.Count(); ++i)
            EXPECT_NE(routines[i].Name, QStringLiteral("my_fn"));
        return;
    }
    const TSQLiteRoutine* own = FindRoutine(routines, QStringLiteral("my_fn"), rkScalar);
    ASSERT_TRUE(own);
    // The three overloads are merged into one entry. The raw count -1 sorts before 1 and 2, so
    // "any" comes first.
    EXPECT_EQ(own->ArgCountText(), QStringLiteral("any, 1, 2"));
    EXPECT_FALSE(own->BuiltIn);
    EXPECT_FALSE(own->Deterministic());
}

TEST_P(CapabilitiesTest, NameListsAreSortedAndAppended)
{
    auto db = OpenNew(FDriver);
    QStringList names{QStringLiteral("kept")};
    db->GetCollationNames(names);
    EXPECT_EQ(names.first(), QStringLiteral("kept"));
    // Every engine has the three built-in collations.
    for (const char* collation : {"BINARY", "NOCASE", "RTRIM"})
        EXPECT_TRUE(names.contains(QLatin1StringView(collation), Qt::CaseInsensitive)) << collation;
    // The entry that was there before the call is left out, because only the appended part has to
    // be sorted.
    const QStringList collations = names.mid(1);
    QStringList sorted = collations;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(collations, sorted);
    if (GetParam() == CipherEngine)
        return;

    QStringList functions;
    db->GetFunctionNames(QStringLiteral("main"), functions);
    // The routine catalogue holds max twice, as scalar and as window function, but the name list
    // must give it once.
    EXPECT_EQ(functions.count(QStringLiteral("max")), 1);
    EXPECT_EQ(functions.count(QStringLiteral("min")), 1);
    QStringList modules;
    db->GetModuleNames(modules);
    EXPECT_TRUE(modules.contains(QStringLiteral("fts5")));
    for (const QString& module : modules)
        EXPECT_FALSE(module.startsWith(QLatin1StringView("pragma_"), Qt::CaseInsensitive))
            << module.toStdString();
    QStringList pragmas;
    db->GetPragmaNames(pragmas);
    EXPECT_TRUE(pragmas.contains(QStringLiteral("user_version")));
    EXPECT_EQ(pragmas.count(QStringLiteral("user_version")), 1);
}

TEST_P(CapabilitiesTest, AnUnknownSchemaRaisesTheEngineError)
{
    auto db = OpenNew(FDriver);
    if (GetParam() == CipherEngine)
        GTEST_SKIP() << "the 3.15.2 engine answers an unknown catalogue pragma with nothing";
    QStringList names{QStringLiteral("kept")};
    const ESQLiteException error = ErrorOf([&] { db->GetFunctionNames(QStringLiteral("nosuch"), names); });
    EXPECT_TRUE(error.Message().contains(QStringLiteral("unknown database")))
        << error.Message().toStdString();
    // A failed call leaves the caller's list as it was, with nothing appended or cleared.
    EXPECT_EQ(names, QStringList{QStringLiteral("kept")});
}

TEST_P(CapabilitiesTest, TheCollationListPragmaReadsTheCatalogue)
{
    auto db = OpenNew(FDriver);
    TSQLitePragmaOption* option = db->GetPragmaByName(QStringLiteral("collation_list"));
    ASSERT_TRUE(option);
    QStringList names;
    db->GetCollationNames(names);
    // The option's value is expected to be the same names in the same order, each quoted as an
    // identifier and joined with a comma and a space.
    for (QString& name : names)
        name = QuoteIdentifier(name);
    EXPECT_EQ(option->GetValue(QString()), names.join(QStringLiteral(", ")));
}

DORVANE_BOTH_ENGINES(CapabilitiesTest);

struct TArgCountCase
{
    std::vector<int> Counts;
    const char* Text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. It makes a failing case show its expected text instead of raw bytes.
void PrintTo(const TArgCountCase& c, std::ostream* os)
{
    *os << '"' << c.Text << '"';
}

class ArgCountTextTest : public ::testing::TestWithParam<TArgCountCase>
{};

TEST_P(ArgCountTextTest, ShowsTheCountsAscending)
{
    TSQLiteRoutine routine;
    for (int count : GetParam().Counts)
        routine.AddArgCount(count);
    EXPECT_EQ(routine.ArgCountText(), QString::fromUtf8(GetParam().Text));
}

// Counts are ordered by raw value and duplicates collapse. A value of -1 reads "any" and -4 reads
// "2+", which comes before 0 because -4 is smaller. A value of -2 adds no text: alone it gives an
// empty string, and beside 3 it leaves just "3".
INSTANTIATE_TEST_SUITE_P(Cases, ArgCountTextTest,
                         ::testing::Values(TArgCountCase{{2, -1, 1}, "any, 1, 2"}, TArgCountCase{{}, ""},
                                           TArgCountCase{{1, 1, 1}, "1"}, TArgCountCase{{-4, 0}, "2+, 0"},
                                           TArgCountCase{{-2}, ""}, TArgCountCase{{-2, 3}, "3"}));

TEST(RoutineFlags, DeterministicAndDirectOnlyNeedTheFlagsRead)
{
    TSQLiteRoutine routine;
    // Both bits are set while FlagsKnown is still false, so the getters must answer false until
    // the flags count as read. Afterwards 0x800 alone keeps Deterministic() true but not
    // DirectOnly().
    routine.Flags = 0x800 | 0x80000;
    EXPECT_FALSE(routine.Deterministic());
    EXPECT_FALSE(routine.DirectOnly());
    routine.FlagsKnown = true;
    EXPECT_TRUE(routine.Deterministic());
    EXPECT_TRUE(routine.DirectOnly());
    routine.Flags = 0x800;
    EXPECT_FALSE(routine.DirectOnly());
}

// Loading the other engine into the same driver raises its load generation by two
// (unload, load), so a connection that knew the first engine's set probes again.
TEST_F(ConnectionTest, SwitchingTheEngineMakesTheNextReadProbeAgain)
{
    // Declared before the connection, so it is destroyed after the connection that uses it.
    TOwned<TSQLite3Driver> driver = TSQLite3Driver::Create();
    if (!driver->sqlite3drv_load_library(SystemEngine))
        GTEST_SKIP() << "libsqlite3 cannot be loaded here";
    auto db = OpenNew(driver.get());
    EXPECT_EQ(db->Capabilities(), AllCapabilities);
    // The connection must be closed before the unload, as its handle belongs to the library being
    // removed.
    db->SetConnected(false);
    const std::uint32_t generation = driver->LoadGeneration();
    driver->sqlite3drv_unload_library();
    if (!driver->sqlite3drv_load_library(CipherEngine))
        GTEST_SKIP() << "libsqlcipher cannot be loaded here";
    EXPECT_EQ(driver->LoadGeneration(), generation + 2);
    db->SetConnected(true);
    EXPECT_EQ(db->Capabilities(), Expected(CipherEngine));
    EXPECT_FALSE(db->SupportsTableList());
    db->SetConnected(false);
}

// Before the first open this answer is false, even though Capabilities() on a closed connection
// may already include the table list from the driver.
TEST_F(ConnectionTest, SupportsTableListIsAskedOncePerOpen)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    if (!driver)
        GTEST_SKIP() << "libsqlite3 cannot be loaded here";
    auto db = NewConnection(driver, CreateFile(driver, QStringLiteral("s.db")));
    EXPECT_FALSE(db->SupportsTableList()); // not asked before the first open
    db->SetConnected(true);
    EXPECT_TRUE(db->SupportsTableList());
    // A value set by hand holds only until the next open, which asks the engine again and replaces
    // it.
    db->SetSupportsTableList(false);
    EXPECT_FALSE(db->SupportsTableList());
    db->SetConnected(false);
    db->SetConnected(true);
    EXPECT_TRUE(db->SupportsTableList());
}

} // namespace
