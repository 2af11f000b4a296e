/*
 * Tests the list of SQLite extension records: which entries count as duplicates, how lookups
 * match, what a copy carries over and when an entry is destroyed. A helper builds records as
 * owning pointers, which are moved into a TExtensionList or released to it through its IObjectList
 * side; both sides work on the same entries. Two parameterized suites walk tables of cases, and
 * plain tests cover the rest. Destruction is observed from outside through QObject::destroyed. The
 * tests of class lookup and of SQL parsing first open module scopes, which must stay alive while
 * those services are used.
 */
#include "Kiv.SQLite3.Extensions.h"

#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite.Modules.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.System.Collections.h"
#include "Kiv.System.Modules.h"
#include "Kiv.System.Rtti.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

TOwned<TSQLiteExtension> Extension(const char* fileName, const char* entryPoint, bool autoLoad = false)
{
    return TOwned<TSQLiteExtension>(
        new TSQLiteExtension(QString::fromUtf8(fileName), QString::fromUtf8(entryPoint), autoLoad));
}

// Counts how many extensions were really destroyed.
struct TDestroyCounter
{
    void Watch(TSQLiteExtension* extension)
    {
        // QObject emits destroyed from its destructor, so the count rises when the object is
        // freed, not when a list merely lets go of it.
        QObject::connect(extension, &QObject::destroyed, [this] { ++Destroyed; });
    }
    int Destroyed = 0;
};

struct TDuplicateCase
{
    const char* Name;
    const char* SecondFile;
    const char* SecondEntryPoint;
    bool SecondAuto;
    int ExpectedIndex; // what Add answers for the second entry
};

// GoogleTest finds this through argument-dependent lookup and prints the case name in place of the
// raw bytes of the struct.
void PrintTo(const TDuplicateCase& c, std::ostream* os)
{
    *os << c.Name;
}

// The first entry is always /opt/ext/math.so, sqlite3_math_init, not Auto.
const TDuplicateCase DuplicateCases[] = {
    {"SameEntry", "/opt/ext/math.so", "sqlite3_math_init", false, -1},
    {"EntryPointInOtherCase", "/opt/ext/math.so", "SQLITE3_MATH_INIT", false, -1},
    // Linux file names are case-sensitive: these are two different libraries.
    {"FileNameInOtherCase", "/opt/ext/MATH.so", "sqlite3_math_init", false, 1},
    {"OtherAutoFlag", "/opt/ext/math.so", "sqlite3_math_init", true, 1},
    {"OtherEntryPoint", "/opt/ext/math.so", "sqlite3_extension_init", false, 1},
    {"DefaultEntryPoint", "/opt/ext/math.so", "", false, 1},
    {"RelativePathToTheSameFile", "ext/math.so", "sqlite3_math_init", false, 1},
};

class ExtensionListDuplicates : public ::testing::TestWithParam<TDuplicateCase>
{};

TEST_P(ExtensionListDuplicates, AddRefusesOnlyAnEqualEntry)
{
    const TDuplicateCase& c = GetParam();
    TExtensionList list;
    // An assertion, because the later checks presume that the first entry sits at index 0.
    ASSERT_EQ(list.Add(Extension("/opt/ext/math.so", "sqlite3_math_init")), 0);
    TDestroyCounter counter;
    TOwned<TSQLiteExtension> second = Extension(c.SecondFile, c.SecondEntryPoint, c.SecondAuto);
    // Watched before the move, since second is empty once Add has taken it.
    counter.Watch(second.get());

    EXPECT_EQ(list.Add(std::move(second)), c.ExpectedIndex);
    const bool refused = c.ExpectedIndex < 0;
    EXPECT_EQ(list.Count(), refused ? 1 : 2);
    // A refused entry is freed at once; an accepted one lives in the list.
    EXPECT_EQ(counter.Destroyed, refused ? 1 : 0);
    // Whether the second entry was refused or appended, the first must still stand at index 0.
    EXPECT_EQ(list.Items(0)->FileName(), QStringLiteral("/opt/ext/math.so"));
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ExtensionListDuplicates, ::testing::ValuesIn(DuplicateCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TFindCase
{
    const char* Name;
    const char* FileName;
    const char* EntryPoint;
    int ExpectedIndex; // -1: not found
};

void PrintTo(const TFindCase& c, std::ostream* os)
{
    *os << c.Name;
}

// The indexes refer to the list the test builds: 0 is math.so, 1 and 2 are text.so without and
// with Auto. Find takes no Auto flag, so text.so with an empty entry point fits both 1 and 2, and
// the first one is the answer.
const TFindCase FindCases[] = {
    {"ExactFileAndEntryPoint", "/opt/ext/math.so", "sqlite3_math_init", 0},
    {"EntryPointInOtherCase", "/opt/ext/math.so", "Sqlite3_Math_Init", 0},
    {"FirstOfTwoWithAnotherAutoFlag", "/opt/ext/text.so", "", 1},
    {"FileNameInOtherCase", "/opt/ext/Math.so", "sqlite3_math_init", -1},
    {"RelativePath", "ext/math.so", "sqlite3_math_init", -1},
    {"OtherEntryPoint", "/opt/ext/math.so", "", -1},
};

class ExtensionListFind : public ::testing::TestWithParam<TFindCase>
{};

TEST_P(ExtensionListFind, MatchesTheExactFileAndTheEntryPointIgnoringCase)
{
    const TFindCase& c = GetParam();
    TExtensionList list;
    list.Add(Extension("/opt/ext/math.so", "sqlite3_math_init"));
    list.Add(Extension("/opt/ext/text.so", "", false));
    list.Add(Extension("/opt/ext/text.so", "", true));
    // The expected value is the stored pointer itself, so Find has to return the list's own entry
    // and not an equal copy.
    TSQLiteExtension* expected = c.ExpectedIndex < 0 ? nullptr : list.Items(c.ExpectedIndex);
    EXPECT_EQ(list.Find(QString::fromUtf8(c.FileName), QString::fromUtf8(c.EntryPoint)), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtensionListFind, ::testing::ValuesIn(FindCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ExtensionList, FindsAnEntryByTheAddressOfItsEntryPoint)
{
    // Only the addresses of these integers matter: they stand for two distinct entry points.
    int entryA = 0;
    int entryB = 0;
    TExtensionList list;
    list.Add(Extension("/opt/a.so", ""));
    list.Add(Extension("/opt/b.so", ""));
    list.Items(0)->EntryPointAddr = &entryA;
    list.Items(1)->EntryPointAddr = &entryB;
    EXPECT_EQ(list.FindByEntryPointAddr(&entryB), list.Items(1));
    EXPECT_EQ(list.FindByEntryPointAddr(&entryA), list.Items(0));
    // Its address was never given to an entry, so the search must end in null.
    int other = 0;
    EXPECT_EQ(list.FindByEntryPointAddr(&other), nullptr);
}

TEST(ExtensionList, AssignCopiesTheStoredMembersWithoutHandlesAndCollapsesEqualEntries)
{
    int handle = 0;
    TExtensionList source;
    source.Add(Extension("/opt/a.so", "init_a", true));
    source.Add(Extension("/opt/b.so", "", false));
    source.Add(Extension("/opt/c.so", "init_c", false));
    for (int i = 0; i < source.Count(); ++i) {
        // Non-null values here make the null checks on the copies meaningful: they show that
        // Assign leaves the runtime handles behind.
        source.Items(i)->ExtensionHandle = &handle;
        source.Items(i)->EntryPointAddr = &handle;
    }
    TExtensionList target;
    // With this entry already present, a count of 3 after Assign shows that the old content is
    // replaced; appending would give 4.
    target.Add(Extension("/opt/old.so", ""));
    target.Assign(source);

    ASSERT_EQ(target.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TSQLiteExtension* copy = target.Items(i);
        const TSQLiteExtension* original = source.Items(i);
        EXPECT_NE(copy, original);
        EXPECT_EQ(copy->FileName(), original->FileName());
        EXPECT_EQ(copy->EntryPoint(), original->EntryPoint());
        EXPECT_EQ(copy->Auto(), original->Auto());
        EXPECT_EQ(copy->ExtensionHandle, nullptr);
        EXPECT_EQ(copy->EntryPointAddr, nullptr);
    }

    // A source built through the generic interface may hold equal entries; they collapse.
    TExtensionList withTwins;
    IObjectList& generic = withTwins;
    generic.Add(Extension("/opt/a.so", "x").release());
    // Add refuses an equal entry, so the first is renamed to "y" while the second "x" goes in. It
    // then becomes "X", which equals "x" because entry points are compared without case. Changing
    // an entry in place is not checked against the list, so the count stays 2.
    withTwins.Items(0)->SetEntryPoint(QStringLiteral("y"));
    generic.Add(Extension("/opt/a.so", "x").release());
    withTwins.Items(0)->SetEntryPoint(QStringLiteral("X"));
    ASSERT_EQ(withTwins.Count(), 2);
    target.Assign(withTwins);
    EXPECT_EQ(target.Count(), 1);

    // Self-assignment must keep the entry; clearing the target before copying would empty the
    // source as well.
    target.Assign(target);
    EXPECT_EQ(target.Count(), 1);
}

// The order of entries is a, b, c, d. Extracting b leaves a, c, d; exchanging 0 and 2 gives d, c,
// a; deleting 0 frees d, which makes one destroyed; Clear frees c and a, which makes three. The
// extracted b is the fourth, freed by its new owner.
TEST(ExtensionList, RemovingEntriesFreesThemAndExtractHandsThemOver)
{
    TDestroyCounter counter;
    TExtensionList list;
    for (const char* name : {"/opt/a.so", "/opt/b.so", "/opt/c.so", "/opt/d.so"}) {
        TOwned<TSQLiteExtension> item = Extension(name, "");
        counter.Watch(item.get());
        list.Add(std::move(item));
    }
    TSQLiteExtension* b = list.Items(1);
    TOwned<TSQLiteExtension> taken = list.Extract(b);
    EXPECT_EQ(taken.get(), b);
    EXPECT_EQ(counter.Destroyed, 0);
    // b is still alive because taken owns it, but it is no longer in the list, so a second Extract
    // finds nothing.
    EXPECT_EQ(list.Extract(b), nullptr);

    list.Exchange(0, 2);
    EXPECT_EQ(list.Items(0)->FileName(), QStringLiteral("/opt/d.so"));
    list.Delete(0);
    EXPECT_EQ(counter.Destroyed, 1);
    list.Clear();
    EXPECT_EQ(counter.Destroyed, 3);
    EXPECT_EQ(list.Count(), 0);
    taken.reset();
    EXPECT_EQ(counter.Destroyed, 4);
}

// A QObject that is a TObject but no extension.
class TNotAnExtension : public QObject, public TObject
{};

TEST(ExtensionList, GenericInterfaceAcceptsOnlyExtensionsAndKeepsTheListOnBadInput)
{
    TExtensionList list;
    IObjectList& generic = list;
    EXPECT_EQ(generic.Add(Extension("/opt/a.so", "").release()), 0);
    EXPECT_EQ(generic.Add(Extension("/opt/a.so", "").release()), -1);

    // It lives on the stack, so the list must turn it down without taking ownership; freeing it
    // would be invalid.
    TNotAnExtension foreign;
    // Caught by hand and not with EXPECT_THROW, because the message is compared too.
    try {
        generic.Add(&foreign);
        ADD_FAILURE() << "a foreign object was added";
    } catch (const EInvalidCast& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid class typecast"));
    }
    // A rejected replacement must leave the old entry in place, which the two checks below
    // confirm.
    EXPECT_THROW(generic.SetItem(0, &foreign), EInvalidCast);
    EXPECT_EQ(generic.GetCount(), 1);
    EXPECT_EQ(list.Items(0)->FileName(), QStringLiteral("/opt/a.so"));

    try {
        (void)generic.GetItem(1);
        ADD_FAILURE() << "no error for an index past the end";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (1)"));
    }
    EXPECT_THROW(generic.Delete(-1), EListError);
    // With one entry, index 1 is the first invalid one, so a single bad index is enough to make
    // Exchange throw.
    EXPECT_THROW(list.Exchange(0, 1), EListError);

    TDestroyCounter counter;
    counter.Watch(list.Items(0));
    // Replacing an entry frees the one it displaces, hence one destroyed object.
    generic.SetItem(0, Extension("/opt/b.so", "").release());
    EXPECT_EQ(counter.Destroyed, 1);
    EXPECT_EQ(list.Items(0)->FileName(), QStringLiteral("/opt/b.so"));
    // Storing the entry that is already there must not free it first, or the list would keep a
    // dangling pointer.
    generic.SetItem(0, list.Items(0));
    EXPECT_EQ(list.Items(0)->FileName(), QStringLiteral("/opt/b.so"));
}

TEST(ExtensionList, AddingNoEntryIsAnAssertionFailure)
{
    // An empty owner raises an assertion error before anything is stored, so the list never holds
    // a null entry from this call.
    TExtensionList list;
    EXPECT_THROW(list.Add(TOwned<TSQLiteExtension>()), EAssertionFailed);
    EXPECT_EQ(list.Count(), 0);
}

TEST(ExtensionRecord, IsRecreatedByNameWithItsPublishedMembersWhileItsModuleRuns)
{
    TModuleScope system(KivSystemModules(), {"Kiv.System.Rtti"});
    {
        // The class can be found by name while this scope lives. The inner block ends it, after
        // which the final lookup must return null.
        TModuleScope sqlite(DlSQLiteModules(), {"Kiv.SQLite3.Extensions"});
        const QMetaObject* found = FindClass(QStringLiteral("TSQLiteExtension"));
        ASSERT_EQ(found, &TSQLiteExtension::staticMetaObject);

        TSQLiteExtension source(QStringLiteral("/opt/a.so"), QStringLiteral("init_a"), true);
        int handle = 0;
        // The handle is not a published property, so CopyPublishedProperties must leave it null in
        // the copy.
        source.ExtensionHandle = &handle;
        TInstance copy = CreateInstanceOfClass(found);
        CopyPublishedProperties(&source, copy.get());
        auto* extension = qobject_cast<TSQLiteExtension*>(copy.get());
        ASSERT_NE(extension, nullptr);
        EXPECT_EQ(extension->FileName(), QStringLiteral("/opt/a.so"));
        EXPECT_EQ(extension->EntryPoint(), QStringLiteral("init_a"));
        EXPECT_TRUE(extension->Auto());
        EXPECT_EQ(extension->ExtensionHandle, nullptr);
    }
    EXPECT_EQ(FindClass(QStringLiteral("TSQLiteExtension")), nullptr);
}

TEST(ExtensionList, TakesTheLoadExtensionCallsOfAStatementOnceEach)
{
    TModuleScope parserModules(DlParserModules(), {"Kiv.Parser.Keywords", "Kiv.SQLite3.BaseParser"});
    TExtensionList list;
    list.Add(Extension("/opt/auto.so", "", true));
    TSQLiteParser parser;
    parser.SetSQL(QStringLiteral("select load_extension('/opt/a.so'), load_extension('/opt/b.so', 'init_b'), "
                                 "load_extension('/opt/a.so'), load_extension('/opt/auto.so')"));
    // Of the four calls, the repeated a.so is taken once. The call for auto.so yields an entry
    // without Auto, which differs from the existing Auto entry, so both stay: 1 + 3 = 4.
    GetExtensionInfo(parser, list);
    ASSERT_EQ(list.Count(), 4);
    struct TExpected
    {
        const char* FileName;
        const char* EntryPoint;
        bool Auto;
    };
    // The existing entry comes first, followed by the new ones in the order of their first call. A
    // call without a second argument gives an empty entry point.
    const TExpected expected[] = {{"/opt/auto.so", "", true},
                                  {"/opt/a.so", "", false},
                                  {"/opt/b.so", "init_b", false},
                                  {"/opt/auto.so", "", false}};
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.Items(i)->FileName(), QString::fromUtf8(expected[i].FileName));
        EXPECT_EQ(list.Items(i)->EntryPoint(), QString::fromUtf8(expected[i].EntryPoint));
        EXPECT_EQ(list.Items(i)->Auto(), expected[i].Auto);
    }
}

} // namespace
