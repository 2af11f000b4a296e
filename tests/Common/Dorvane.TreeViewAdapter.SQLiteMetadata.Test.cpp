/*
 * Drives the adapter that feeds a tree control with SQLite databases and their objects, and checks
 * the texts, names and icons it answers. The fixture opens a real file built from one schema,
 * attaches a second file as aux, and reads nodes by parent and index as a tree would. A recorder
 * hooked to the adapter's text and paint events shows which nodes were announced. The tests switch
 * grouping, details and counts, feed record counts by hand and poll busy states. Child positions
 * used in the tests rest on this schema and on the flat order, so an added object can shift them.
 */
#include "Dorvane.TreeViewAdapter.SQLiteMetadata.h"

#include "OpenDatabasesTestSupport.h"

#include <limits>

namespace {

// The names with a space make text and name differ: the node reads "my t" while its name is "[my
// t]". The fts5 table also makes the engine create shadow tables of its own, which the flat list
// expected below leaves out.
const QString Schema = QStringLiteral("create table \"my t\"(id INTEGER primary key, a varchar(10)); "
                                      "create index \"my idx\" on \"my t\"(a); "
                                      "create trigger [my trg] after insert on \"my t\" begin select 1; end; "
                                      "create table b(x); "
                                      "create view v as select id from \"my t\"; "
                                      "create virtual table docs using fts5(body);");

// The nodes the tree would show below an item: "text|name|icon" each.
class ObjectTree : public OpenDatabasesTest
{
protected:
    // The events are connected before the database is opened, and the records are emptied at the
    // end, so a test sees just what it caused itself.
    void SetUp() override
    {
        OpenDatabasesTest::SetUp();
        // A skip in the base SetUp merely returns from that function, so without this check the
        // code below would run on a half-made fixture.
        if (IsSkipped())
            return;
        FAdapter.reset(new TTreeViewAdapterSQLiteMetadata);
        FAdapter->SetMetadataList(FList.get());
        FAdapter->SetOnTextChange(TTextChangeEvent(&FRecorder, &TRecorder::Text));
        FAdapter->SetOnPaintNow(TTextChangeEvent(&FRecorder, &TRecorder::Paint));
        // The recorder asks the adapter for icons inside the paint event, so it needs the pointer
        // before Open can cause one.
        FRecorder.Adapter = FAdapter.get();
        FModel = Open(MakeFile(QStringLiteral("tree.db"), Schema), QStringLiteral("tree"));
        // The path goes into a single-quoted SQL string, so it must not contain a single quote
        // itself.
        FModel->GetDatabase()->Execute(
            QStringLiteral("attach '%1' as aux")
                .arg(MakeFile(QStringLiteral("aux.db"), QStringLiteral("create table x(a);"))));
        // Opening held the connection; the poll shows it idle again.
        (void)FAdapter->PollBusyStates();
        FRecorder.PaintedIcons.clear();
        FRecorder.Texts.clear();
    }
    void TearDown() override
    {
        // The adapter works on the plain pointer from FList.get(), so it goes before the base
        // class tears down what it set up.
        FAdapter.reset();
        OpenDatabasesTest::TearDown();
    }

    // Reads one level only. The strings keep the adapter's index order, so comparing the whole
    // list checks the order and the number of nodes too.
    QStringList Children(TObject* parent)
    {
        QStringList nodes;
        for (int i = 0; i < FAdapter->GetItemCount(parent); ++i) {
            TObject* item = FAdapter->GetItem(parent, i);
            nodes.append(FAdapter->GetText(item) + u'|' + FAdapter->GetName(item) + u'|' +
                         FAdapter->GetIconName(item));
        }
        return nodes;
    }
    // In the flat view of this schema the positions are 0 aux.x, 1 b, 2 my t, 3 docs and 4 v.
    TObject* Child(TObject* parent, int index) { return FAdapter->GetItem(parent, index); }

    struct TRecorder : TObject
    {
        TTreeViewAdapterSQLiteMetadata* Adapter = nullptr;
        // The announced nodes themselves, in order and with repeats. They are not owned, and a
        // node may be gone once its database is closed.
        QList<TObject*> Texts;
        QStringList PaintedIcons;
        void Text(TObject*, TObject* item) { Texts.append(item); }
        // The icon is read during the event, because by the time a test looks the state may have
        // moved on.
        void Paint(TObject*, TObject* item) { PaintedIcons.append(Adapter->GetIconName(item)); }
    } FRecorder;
    TOwned<TTreeViewAdapterSQLiteMetadata> FAdapter;
    TDLSQLiteMetadata* FModel = nullptr;
};

struct TGroupCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* Name;
    bool System;
    bool Shadow;
    // The expected nodes below the database, in order, in the form that Children returns.
    QStringList Groups;
};

class GroupedTree : public ObjectTree, public ::testing::WithParamInterface<TGroupCase>
{};

TEST_P(GroupedTree, ShowsEveryGroupEvenWhenEmpty)
{
    // The switches are set after the database was opened, so the groups have to follow a change of
    // setting on a model already shown.
    FAdapter->SetGroupObjectsByType(true);
    FAdapter->SetShowSystemTables(GetParam().System);
    FAdapter->SetShowShadowTables(GetParam().Shadow);
    // Grouping by type works below the database node; the list above it still shows the one open
    // database.
    EXPECT_EQ(Children(FList.get()), QStringList({"tree|tree|pngDatabaseConnected"}));
    EXPECT_EQ(Children(FModel), GetParam().Groups);
}

// Shadow Tables comes last in both cases that show it: fourth without the system tables, fifth
// with them.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupedTree,
    ::testing::Values(TGroupCase{"Three",
                                 false,
                                 false,
                                 {"Tables|Tables|pngTables", "Virtual Tables|Virtual Tables|pngVirtualTables",
                                  "Views|Views|pngViews"}},
                      TGroupCase{"ShadowFourth",
                                 false,
                                 true,
                                 {"Tables|Tables|pngTables", "Virtual Tables|Virtual Tables|pngVirtualTables",
                                  "Views|Views|pngViews", "Shadow Tables|Shadow Tables|pngTables"}},
                      TGroupCase{"Five",
                                 true,
                                 true,
                                 {"Tables|Tables|pngTables", "Virtual Tables|Virtual Tables|pngVirtualTables",
                                  "Views|Views|pngViews", "System Tables|System Tables|pngTables",
                                  "Shadow Tables|Shadow Tables|pngTables"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ObjectTree, FlatRunsUserTablesVirtualTablesAndViewsWithDetailsOnRequest)
{
    // Tables come first, sorted among themselves, then virtual tables, then views. The table of
    // the attached file carries its database as a prefix, while those of main do not.
    EXPECT_EQ(Children(FModel), QStringList({"aux.x|aux.x|pngTable", "b|b|pngTable", "my t|[my t]|pngTable",
                                             "docs|docs|pngVirtualTable", "v|v|pngView"}));
    TObject* table = Child(FModel, 2);
    // With details off a table is a leaf; the same node gains its three children once the switch
    // is set.
    EXPECT_EQ(FAdapter->GetItemCount(table), 0);
    FAdapter->SetShowObjectDetails(true);
    EXPECT_EQ(Children(table), QStringList({"Columns|Columns|pngColumns", "Indexes|Indexes|pngIndexes",
                                            "Triggers|Triggers|pngTrigger"}));
    // A column's text is its name in brackets and the type as declared, so varchar(10) keeps its
    // case and length.
    EXPECT_EQ(Children(Child(table, 0)), QStringList({"[id]: INTEGER|[id]: INTEGER|pngColumns",
                                                      "[a]: varchar(10)|[a]: varchar(10)|pngColumns"}));
    EXPECT_EQ(Children(Child(table, 1)), QStringList({"my idx|[my idx]|pngIndexes"}));
    EXPECT_EQ(Children(Child(table, 2)), QStringList({"my trg|[my trg]|pngTrigger"}));
    // Position 4 is the view, which has columns and triggers but no Indexes node. The empty
    // Triggers node is still shown.
    EXPECT_EQ(Children(Child(FModel, 4)),
              QStringList({"Columns|Columns|pngColumns", "Triggers|Triggers|pngTrigger"}));
    EXPECT_EQ(FAdapter->GetItemCount(Child(FModel, 3)), 0) << "a virtual table has no details";
}

TEST_F(ObjectTree, ByAttachedDatabaseEachHoldsItsOwnObjects)
{
    FAdapter->SetGroupObjectsByAttached(true);
    const QStringList attached = Children(FModel);
    ASSERT_EQ(attached.size(), 2);
    EXPECT_EQ(attached[0], QStringLiteral("main|main|pngFileAttach"));
    EXPECT_EQ(attached[1], QStringLiteral("aux|aux|pngFileAttach"));
    // The prefix stays even below the node of its own database.
    EXPECT_EQ(Children(Child(FModel, 1)), QStringList({"aux.x|aux.x|pngTable"}));
    FAdapter->SetGroupObjectsByType(true);
    // Both groupings together give database, attached database, type, object. Index 2 below main
    // is Views, after Tables and Virtual Tables, and it holds v.
    EXPECT_EQ(Children(Child(Child(FModel, 0), 2)), QStringList({"v|v|pngView"}));
}

TEST_F(ObjectTree, CountsJoinTheTextButNeverTheName)
{
    FAdapter->SetShowRecordCounts(true);
    TObject* table = Child(FModel, 2);
    // Counts are addressed by alias and by the node's name, not its text, hence the brackets.
    FAdapter->RecordCountArrived(nullptr, QStringLiteral("tree"), QStringLiteral("[my t]"), 42);
    // Larger than 2147483647, so a count squeezed into 32 signed bits on its way would show as
    // another number.
    FAdapter->RecordCountArrived(nullptr, QStringLiteral("tree"), QStringLiteral("b"), 3000000000);
    EXPECT_EQ(FAdapter->GetText(table), QStringLiteral("my t (42)"));
    EXPECT_EQ(FAdapter->GetName(table), QStringLiteral("[my t]"));
    EXPECT_EQ(FAdapter->GetText(Child(FModel, 1)), QStringLiteral("b (3000000000)"));
    // No count was fed for aux.x by hand, and the event loop is first pumped further down.
    EXPECT_EQ(FAdapter->GetText(Child(FModel, 0)), QStringLiteral("aux.x"));
    EXPECT_TRUE(FRecorder.Texts.contains(table));

    // The counter's own counts arrive too.
    EXPECT_TRUE(
        PumpUntil([&] { return FAdapter->GetText(Child(FModel, 3)) == QStringLiteral("docs (0)"); }, 5000));

    // Emptied so that the loop below sees just the announcements made by switching counts off.
    FRecorder.Texts.clear();
    FAdapter->SetShowRecordCounts(false);
    EXPECT_EQ(FAdapter->GetText(table), QStringLiteral("my t"));
    EXPECT_EQ(FAdapter->GetText(Child(FModel, 1)), QStringLiteral("b"));
    // The five flat nodes are all announced, the view included, not just the two given a count by
    // hand.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(FRecorder.Texts.contains(Child(FModel, i))) << i;
}

TEST_F(ObjectTree, CountsAndBusyStatesGoWithTheirDatabase)
{
    // Both files have a table b, so the alias alone tells their counts apart.
    TDLSQLiteMetadata* other = Open(
        MakeFile(QStringLiteral("other.db"), QStringLiteral("create table b(x);")), QStringLiteral("other"));
    FAdapter->SetShowRecordCounts(true);
    FAdapter->RecordCountArrived(nullptr, QStringLiteral("tree"), QStringLiteral("b"), 7);
    FAdapter->RecordCountArrived(nullptr, QStringLiteral("other"), QStringLiteral("b"), 8);
    (void)FAdapter->PollBusyStates();
    // Closing works on the current entry of the list, so FModel is made current first. After the
    // close the old pointer must not be used until Open assigns a new one.
    FList->SetCurrentMetadata(FModel);
    FList->CloseCurrentDatabase();
    // A count still on its way from the closed database's workers.
    FRecorder.Texts.clear();
    FAdapter->RecordCountArrived(nullptr, QStringLiteral("tree"), QStringLiteral("b"), 9);
    EXPECT_TRUE(FRecorder.Texts.isEmpty());
    FModel = Open(MakeFile(QStringLiteral("tree2.db"), QStringLiteral("create table b(x);")),
                  QStringLiteral("tree"));
    // The new file takes the same alias and has a table of the same name, yet shows neither the 7
    // from before the close nor the late 9.
    EXPECT_EQ(FAdapter->GetText(Child(FModel, 0)), QStringLiteral("b"));
    EXPECT_EQ(FAdapter->GetText(Child(other, 0)), QStringLiteral("b (8)"));
}

TEST_F(ObjectTree, BusyIconsFollowTheConnection)
{
    (void)FAdapter->PollBusyStates();
    EXPECT_EQ(FAdapter->GetIconName(FModel), QStringLiteral("pngDatabaseConnected"));

    // A long operation on the main thread: busy is painted before it goes on.
    FModel->GetDatabase()->BeginHold();
    // Checked without pumping events: the paint has to happen inside BeginHold, and exactly once.
    EXPECT_EQ(FRecorder.PaintedIcons, QStringList({"pngDatabaseBusy"}));
    FModel->GetDatabase()->EndHold();
    FRecorder.Texts.clear();

    // Minimized, nothing is polled; restored, the icon is renewed.
    FAdapter->SetMainWindowMinimized(true);
    (void)FAdapter->PollBusyStates();
    EXPECT_TRUE(FRecorder.Texts.isEmpty());
    // The hold has ended, but the icon changes with a poll, and polling is held back while
    // minimized.
    EXPECT_EQ(FAdapter->GetIconName(FModel), QStringLiteral("pngDatabaseBusy"));
    FAdapter->SetMainWindowMinimized(false);
    (void)FAdapter->PollBusyStates();
    // One poll announces the database node once and nothing else.
    EXPECT_EQ(FRecorder.Texts, QList<TObject*>({FModel}));
    EXPECT_EQ(FAdapter->GetIconName(FModel), QStringLiteral("pngDatabaseConnected"));

    FModel->GetDatabase()->SetConnected(false);
    EXPECT_EQ(FAdapter->GetIconName(FModel), QStringLiteral("pngDatabaseAccessError"));
}

} // namespace

// Texts once read are remembered; each change below must still show at once.
TEST_F(ObjectTree, RememberedTextsFollowCountsRenamesAliasesAndDrops)
{
    const QStringList plain{QStringLiteral("aux.x|aux.x|pngTable"), QStringLiteral("b|b|pngTable"),
                            QStringLiteral("my t|[my t]|pngTable"),
                            QStringLiteral("docs|docs|pngVirtualTable"), QStringLiteral("v|v|pngView")};
    // Also reads each flat node once, so the checks below start from texts that are already
    // remembered.
    ASSERT_EQ(Children(FModel), plain);
    TObject* b = Child(FModel, 1);
    const QString tree = QStringLiteral("tree");

    FAdapter->RecordCountArrived(nullptr, tree, QStringLiteral("b"), 5);
    EXPECT_EQ(FAdapter->GetText(b), QStringLiteral("b (5)"));
    FRecorder.Texts.clear();
    FAdapter->RecordCountArrived(nullptr, tree, QStringLiteral("b"), 5);
    EXPECT_EQ(FRecorder.Texts, QList<TObject*>{b}) << "an unchanged count is announced all the same";
    // A negative count is shown as it came, not hidden or turned into zero.
    FAdapter->RecordCountArrived(nullptr, tree, QStringLiteral("b"), -7);
    EXPECT_EQ(FAdapter->GetText(b), QStringLiteral("b (-7)"));
    // A text once handed out keeps its value while later counts renew the node's own,
    // from the shortest to the longest.
    const QString held = FAdapter->GetText(b);
    // The digits go from 20 characters with the sign, down to one, then up to 19, so the text both
    // shrinks and grows.
    for (const std::int64_t count : {std::numeric_limits<std::int64_t>::min(), std::int64_t(1),
                                     std::numeric_limits<std::int64_t>::max()}) {
        FAdapter->RecordCountArrived(nullptr, tree, QStringLiteral("b"), count);
        EXPECT_EQ(FAdapter->GetText(b), QStringLiteral("b (%1)").arg(count));
    }
    EXPECT_EQ(held, QStringLiteral("b (-7)"));
    // Puts -7 back, so that a count wrongly taken from another spelling below would show as 9.
    FAdapter->RecordCountArrived(nullptr, tree, QStringLiteral("b"), -7);
    // Zero is a count like the others and is shown, unlike a table with no count, which has no
    // brackets.
    FAdapter->RecordCountArrived(nullptr, tree, QStringLiteral("[my t]"), 0);
    EXPECT_EQ(FAdapter->GetText(Child(FModel, 2)), QStringLiteral("my t (0)"));

    // Counts are kept by the exact alias and name; other spellings find the node but
    // are not its count.
    FRecorder.Texts.clear();
    FAdapter->RecordCountArrived(nullptr, QStringLiteral("TREE"), QStringLiteral("b"), 9);
    FAdapter->RecordCountArrived(nullptr, tree, QStringLiteral("B"), 9);
    EXPECT_EQ(FAdapter->GetText(b), QStringLiteral("b (-7)"));
    EXPECT_EQ(FRecorder.Texts, (QList<TObject*>{b, b}));

    // Renamed in place: text, name and later counts follow the new name.
    static_cast<TSQLiteTableInfo*>(b)->SetTableName(QStringLiteral("c"));
    // The -7 was stored under the name b, so it does not follow the node to its new name.
    EXPECT_EQ(FAdapter->GetText(b), QStringLiteral("c"));
    EXPECT_EQ(FAdapter->GetName(b), QStringLiteral("c"));
    FAdapter->RecordCountArrived(nullptr, tree, QStringLiteral("c"), 2);
    EXPECT_EQ(FAdapter->GetText(b), QStringLiteral("c (2)"));

    // A new alias: the counts taken under the old one no longer show.
    FModel->GetDatabase()->SetAliasName(QStringLiteral("renamed"));
    EXPECT_EQ(FAdapter->GetText(b), QStringLiteral("c"));
    FAdapter->RecordCountArrived(nullptr, QStringLiteral("renamed"), QStringLiteral("c"), 3);
    EXPECT_EQ(FAdapter->GetText(b), QStringLiteral("c (3)"));

    // Switching counts off clears every remembered text.
    FAdapter->SetShowRecordCounts(true);
    FAdapter->SetShowRecordCounts(false);
    EXPECT_EQ(FAdapter->GetText(b), QStringLiteral("c"));

    // Objects dropped and made by SQL: the refresh changes the nodes (the model keeps
    // the object it was told is called "c").
    FModel->GetDatabase()->Execute(QStringLiteral("drop table \"my t\"; create table a(x);"));
    // The pointer b is not used past this point; the nodes are read afresh. The new table a sorts
    // before aux.x, and "my t" is gone.
    EXPECT_EQ(Children(FModel),
              (QStringList{QStringLiteral("a|a|pngTable"), QStringLiteral("aux.x|aux.x|pngTable"),
                           QStringLiteral("c|c|pngTable"), QStringLiteral("docs|docs|pngVirtualTable"),
                           QStringLiteral("v|v|pngView")}));
}
