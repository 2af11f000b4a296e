/*
 * Checks how the main view panel keeps its tree in step with the open databases, using real SQLite
 * files. Databases are opened into one metadata list, an adapter turns that list into nodes for
 * the panel, and the tests read the resulting QTreeWidget through node texts, node pointers or the
 * comma-separated paths of expanded nodes. The fixture joins these parts afresh for a test and
 * takes them apart in a fixed order. Several tests change a database or the list after the first
 * build and expect the tree to follow without another RefreshTree.
 */
#include "Dorvane.MainView.h"

#include "Dorvane.TreeViewAdapter.SQLiteMetadata.h"
#include "Dorvane.Views.Modules.h"
#include "Kiv.UI.FormPlacement.h"

#include "Kiv.KeyValueSettings.Intf.h"

#include "MainViewTestSupport.h"
#include "ModuleScope.h"
#include "TestSupport.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace {

// One line per node, depth-first: two blanks per level, the text, and "+" for an expanded
// node or "-" for a collapsed one that has children.
QStringList Dump(const QTreeWidgetItem* node, int level = 0)
{
    QString line = QString(level * 2, u' ') + node->text(0);
    // A leaf gets no mark: an expanded "Tables" at level 1 gives "  Tables +", a childless node
    // just its indented text.
    if (node->childCount() > 0)
        line += node->isExpanded() ? QStringLiteral(" +") : QStringLiteral(" -");
    QStringList lines{line};
    // Children are listed under a collapsed node too, so the dump also covers expansion states
    // hidden from view.
    for (int i = 0; i < node->childCount(); ++i)
        lines += Dump(node->child(i), level + 1);
    return lines;
}

class MainViewTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here leaves the form, panel and adapter unmade. GoogleTest still runs TearDown
        // after a skip, so that method has to cope with a null panel.
        if (!FDatabases.EngineLoaded())
            GTEST_SKIP() << "the system engine cannot be loaded here";
        FForm = std::make_unique<TKivForm>();
        FPanel = new TDorvaneMainViewPanel(FForm.get());
        FAdapter.reset(new TTreeViewAdapterSQLiteMetadata);
        // The list and the grouping are in place before the panel is given the adapter. Grouping
        // by type puts a "Tables" or "Views" node between a database and its objects, which the
        // node paths in the tests rely on.
        FAdapter->SetMetadataList(FList);
        FAdapter->SetGroupObjectsByType(true);
        FPanel->SetTreeViewAdapterObject(FAdapter.get());
    }
    void TearDown() override
    {
        // The panel is detached while both sides still exist. Destroying the form then deletes the
        // panel, and the adapter goes last, so the panel is not left pointing at a destroyed
        // adapter.
        if (FPanel)
            FPanel->SetTreeViewAdapterObject(nullptr);
        FForm.reset();
        FAdapter.reset();
    }

    QString MakeFile(const QString& name, const QString& sql) { return FDatabases.MakeFile(name, sql); }
    TDLSQLiteMetadata* Open(const QString& file, const QString& alias)
    {
        return FDatabases.Open(file, alias);
    }
    template <class T>
    static T* Find(TDLSQLiteMetadata* model, const QString& name)
    {
        // Gives null if the object found is not a T, so a match of the wrong kind fails the
        // comparison in the test.
        return dynamic_cast<T*>(TMainViewDatabases::Find(model, name));
    }

    QStringList Tree() const
    {
        QStringList lines;
        for (int i = 0; i < Nodes().topLevelItemCount(); ++i)
            lines += Dump(Nodes().topLevelItem(i));
        return lines;
    }
    [[nodiscard]] QTreeWidget& Nodes() const { return *FPanel->TreeView(); }

    // The node reached by texts, top level first.
    QTreeWidgetItem* Node(const QStringList& texts) const
    {
        // A null found means the search is still at the top level, which is why an empty list of
        // texts gives null. Each step takes the first sibling whose whole text matches, so once a
        // count is shown "orders" no longer finds "orders (1000)".
        QTreeWidgetItem* found = nullptr;
        for (const QString& text : texts) {
            QTreeWidgetItem* next = nullptr;
            const int count = found ? found->childCount() : Nodes().topLevelItemCount();
            for (int i = 0; i < count && !next; ++i) {
                QTreeWidgetItem* child = found ? found->child(i) : Nodes().topLevelItem(i);
                if (child->text(0) == text)
                    next = child;
            }
            if (!next)
                return nullptr;
            found = next;
        }
        return found;
    }

    void CollapseAll()
    {
        // The recursive search matters: a node can stay expanded beneath a collapsed parent, and
        // CollectExpandedNodePaths would still report it.
        for (QTreeWidgetItem* node : Nodes().findItems(QString(), Qt::MatchContains | Qt::MatchRecursive))
            node->setExpanded(false);
    }

    TMainViewDatabases FDatabases;
    TModuleScope FViews{DorvaneViewsModules(), {"Dorvane.MainView"}};
    // Initialised from FDatabases, which therefore has to be declared above it.
    TMetadataList* FList = FDatabases.List();
    std::unique_ptr<TKivForm> FForm;
    TDorvaneMainViewPanel* FPanel = nullptr; // owned by FForm
    TOwned<TTreeViewAdapterSQLiteMetadata> FAdapter;
};

// Expansion has to survive a rebuild node by node: "shop" stays collapsed although two nodes
// beneath it are expanded, and a database added meanwhile must not open by itself.
TEST_F(MainViewTree, RebuildKeepsExactlyTheExpandedNodesAndLeavesANewDatabaseCollapsed)
{
    TDLSQLiteMetadata* shop =
        Open(MakeFile(QStringLiteral("shop.db"), QStringLiteral("create table orders(id);")),
             QStringLiteral("shop"));
    // The attached file appears under its schema name, so with grouping by attached database the
    // paths gain a level: shop, aux, Tables.
    shop->GetDatabase()->Execute(
        QStringLiteral("attach '%1' as aux")
            .arg(MakeFile(QStringLiteral("aux.db"), QStringLiteral("create table parts(x); create view pv as "
                                                                   "select 1;"))));
    FAdapter->SetGroupObjectsByAttached(true);
    FPanel->RefreshTree();
    CollapseAll();
    Node({"shop", "aux"})->setExpanded(true);
    Node({"shop", "aux", "Tables"})->setExpanded(true);
    // A database the tree has not been told of yet.
    FPanel->SetTreeViewAdapterObject(nullptr);
    // With no adapter on the panel, this opening cannot reach the tree as a change. The node first
    // appears when the adapter is back, unlike a database opened while the adapter is attached,
    // which opens expanded.
    Open(MakeFile(QStringLiteral("later.db"), QStringLiteral("create table t(x);")), QStringLiteral("later"));
    FPanel->SetTreeViewAdapterObject(FAdapter.get());

    FPanel->RefreshTree();

    // "shop" itself is missing from the list, so a parent's state is not inferred from its
    // expanded children.
    EXPECT_EQ(FPanel->CollectExpandedNodePaths(), QStringList({"shop,aux", "shop,aux,Tables"}));
    EXPECT_FALSE(Node({"later"})->isExpanded());
    EXPECT_FALSE(Node({"shop"})->isExpanded());
}

// Starts with four tables and drops two through SQL. No refresh is called afterwards, so the
// change has to travel from the database through the model to the tree.
TEST_F(MainViewTree, ModifiedDatabaseLosingItsLastTablesDropsOnlyThoseNodes)
{
    TDLSQLiteMetadata* shop =
        Open(MakeFile(QStringLiteral("shop.db"),
                      QStringLiteral("create table a(x); create table b(x); create table c(x); "
                                     "create table d(x); create view v as select 1;")),
             QStringLiteral("shop"));
    FAdapter->SetShowObjectDetails(true);
    FPanel->RefreshTree();
    CollapseAll();
    Node({"shop"})->setExpanded(true);
    Node({"shop", "Tables"})->setExpanded(true);
    Node({"shop", "Tables", "a"})->setExpanded(true);
    Node({"shop", "Views"})->setExpanded(true);
    // Taken before the drop and afterwards only compared, not dereferenced, so a replaced node
    // shows as a mismatch.
    QTreeWidgetItem* kept = Node({"shop", "Tables", "b"});

    shop->GetDatabase()->Execute(QStringLiteral("drop table c; drop table d;"));

    EXPECT_EQ(Node({"shop", "Tables", "b"}), kept) << "nodes are reused by position";
    // Four tables less c and d leave a and b.
    EXPECT_EQ(Node({"shop", "Tables"})->childCount(), 2);
    EXPECT_EQ(FPanel->CollectExpandedNodePaths(),
              QStringList({"shop", "shop,Tables", "shop,Tables,a", "shop,Views"}));
    // The model object is looked up again after the drop, so the link from object to node is
    // tested against the model as it is now.
    EXPECT_EQ(FPanel->FindNodeByData(Find<TMetadataBaseItem>(shop, QStringLiteral("b"))), kept);
}

// Paths are joined with commas, so a table name that contains one must be written so that it still
// reads as a single level. The table t in both databases shows that the database part of the path
// counts as well.
TEST_F(MainViewTree, PathsQuoteCommasAndTellDatabasesWithOneTableNameApart)
{
    Open(MakeFile(QStringLiteral("one.db"), QStringLiteral("create table \"a,b\"(x); create table t(x);")),
         QStringLiteral("one"));
    Open(MakeFile(QStringLiteral("two.db"), QStringLiteral("create table t(x);")), QStringLiteral("two"));
    FAdapter->SetShowObjectDetails(true);
    FPanel->RefreshTree();
    CollapseAll();
    // The node text is the plain name; brackets and quotes appear only in the path.
    QTreeWidgetItem* comma = Node({"one", "Tables", "a,b"});
    ASSERT_NE(comma, nullptr);
    comma->setExpanded(true);
    Node({"two", "Tables", "t"})->setExpanded(true);
    const QStringList before = FPanel->CollectExpandedNodePaths();
    // The name a,b becomes [a,b] and is then quoted, because its comma would otherwise split it
    // into two levels.
    EXPECT_EQ(before, QStringList({"one,Tables,\"[a,b]\"", "two,Tables,t"}));

    FPanel->RefreshTree();

    EXPECT_EQ(FPanel->CollectExpandedNodePaths(), before);
    EXPECT_TRUE(Node({"one", "Tables", "a,b"})->isExpanded());
    // Restoring by the last part of the path alone would have expanded this t along with the one
    // in "two".
    EXPECT_FALSE(Node({"one", "Tables", "t"})->isExpanded());
    EXPECT_TRUE(Node({"two", "Tables", "t"})->isExpanded());
}

// The stored path is read from the key-value settings during RestoreNodeState, so it has to be
// written before the call.
TEST_F(MainViewTree, StoredSelectedNodeIsFocusedByTheNextRestore)
{
    Open(
        MakeFile(QStringLiteral("shop.db"), QStringLiteral("create table orders(id); create table tiny(x);")),
        QStringLiteral("shop"));
    FPanel->RefreshTree();
    KeyValueSettings()->SetValues(QStringLiteral("SelectedNode"), QStringLiteral("shop,Tables,tiny"));

    // Only "shop" is passed as expanded. That "shop,Tables" is expanded afterwards comes from
    // focusing the node inside it.
    FPanel->RestoreNodeState(nullptr, {QStringLiteral("shop")});

    ASSERT_NE(Nodes().currentItem(), nullptr);
    EXPECT_EQ(Nodes().currentItem()->text(0), QStringLiteral("tiny"));
    EXPECT_EQ(FPanel->GetCurrentItem(), Find<TObject>(FList->Items(0), QStringLiteral("tiny")));
    EXPECT_EQ(FPanel->CollectExpandedNodePaths(), QStringList({"shop", "shop,Tables"}))
        << "the focused node is made visible";

    // Neither the stored selection nor the expanded path passed below names an existing node.
    KeyValueSettings()->SetValues(QStringLiteral("SelectedNode"), QStringLiteral("shop,Tables,gone"));
    // Clears the focus left by the first restore, so the null check below tells whether the second
    // one set any.
    Nodes().setCurrentItem(nullptr);
    FPanel->RestoreNodeState(nullptr, {QStringLiteral("stale,line")});
    EXPECT_EQ(Nodes().currentItem(), nullptr);
    // "shop" and "shop,Tables" were expanded before this call, so a restore also collapses what
    // its list does not name.
    EXPECT_TRUE(FPanel->CollectExpandedNodePaths().isEmpty());
}

// An update bracket with no change inside it must leave texts, expansion states and the node
// objects alone. The two notifications are sent by hand to get exactly that case.
TEST_F(MainViewTree, UpdateBracketsFromTheModelChangeNothing)
{
    Open(MakeFile(QStringLiteral("shop.db"), QStringLiteral("create table orders(id);")),
         QStringLiteral("shop"));
    FPanel->RefreshTree();
    Node({"shop", "Tables"})->setExpanded(true);
    const QStringList before = Tree();
    QTreeWidgetItem* first = Nodes().topLevelItem(0);

    FPanel->TreeViewAdapterNotify(FAdapter.get(), nullptr, vnBeginUpdate);
    FPanel->TreeViewAdapterNotify(FAdapter.get(), nullptr, vnEndUpdate);

    EXPECT_EQ(Tree(), before);
    // Equal dumps could also come from a full rebuild; the same pointer shows that the node was
    // kept.
    EXPECT_EQ(Nodes().topLevelItem(0), first);
}

// Follows one focused table while first another database and then its own is closed.
TEST_F(MainViewTree, AddedAndRemovedDatabasesFollowTheListAndTheFocus)
{
    TDLSQLiteMetadata* shop =
        Open(MakeFile(QStringLiteral("shop.db"), QStringLiteral("create table orders(id);")),
             QStringLiteral("shop"));
    FPanel->RefreshTree();
    // Opened with the adapter attached and no refresh after it, so the second top-level node comes
    // from the list's own change.
    TDLSQLiteMetadata* other = Open(
        MakeFile(QStringLiteral("other.db"), QStringLiteral("create table t(x);")), QStringLiteral("other"));
    ASSERT_EQ(Nodes().topLevelItemCount(), 2);
    EXPECT_EQ(Nodes().topLevelItem(1)->text(0), QStringLiteral("other"));
    EXPECT_TRUE(Nodes().topLevelItem(1)->isExpanded()) << "a new database opens expanded";
    EXPECT_EQ(FPanel->FindNodeByData(other), Nodes().topLevelItem(1));

    TObject* orders = Find<TObject>(shop, QStringLiteral("orders"));
    FPanel->SetCurrentItem(orders);
    // CloseCurrentDatabase acts on the list's current item, which is separate from the panel's:
    // the focus stays on orders while "other" is chosen and closed.
    FList->SetCurrentItem(other);
    FList->CloseCurrentDatabase();
    EXPECT_EQ(FPanel->GetCurrentItem(), orders) << "removing another database keeps the focus";
    ASSERT_NE(Nodes().currentItem(), nullptr);
    EXPECT_EQ(Nodes().currentItem()->text(0), QStringLiteral("orders"));

    FList->SetCurrentItem(shop);
    FList->CloseCurrentDatabase();
    EXPECT_EQ(FPanel->GetCurrentItem(), nullptr) << "a table of the removed database is not kept";
    EXPECT_EQ(Nodes().topLevelItemCount(), 0);
    // The lookup has to drop a removed object, or it would hand out a node that is no longer in
    // the tree.
    EXPECT_EQ(FPanel->FindNodeByData(orders), nullptr);
}

TEST_F(MainViewTree, MissingIconShowsNoneAndIsTriedAgain)
{
    // Lets the test choose the icon name of database nodes and leaves other items to the base
    // class, so one tree holds both a missing and a real picture.
    struct TIconAdapter : TTreeViewAdapterSQLiteMetadata
    {
        QString Icon;
        [[nodiscard]] QString GetIconName(TObject* item) const override
        {
            return dynamic_cast<TDLSQLiteMetadata*>(item) ? Icon
                                                          : TTreeViewAdapterSQLiteMetadata::GetIconName(item);
        }
    };
    TOwned<TIconAdapter> adapter(new TIconAdapter);
    adapter->SetMetadataList(FList);
    adapter->Icon = QStringLiteral("pngNoSuchPicture");
    // This adapter was not told to group by type, so tables sit directly under the database and
    // the path below is shop, orders.
    FPanel->SetTreeViewAdapterObject(adapter.get());
    Open(MakeFile(QStringLiteral("shop.db"), QStringLiteral("create table orders(id);")),
         QStringLiteral("shop"));

    EXPECT_TRUE(Nodes().topLevelItem(0)->icon(0).isNull());
    EXPECT_FALSE(Node({"shop", "orders"})->icon(0).isNull()) << "a table has its picture";

    // Changing the name and refreshing must replace the empty icon, so the first failed lookup may
    // not stick to the node.
    adapter->Icon = QStringLiteral("pngTable");
    FPanel->RefreshTree();
    EXPECT_FALSE(Nodes().topLevelItem(0)->icon(0).isNull());
    // The local adapter ends with this scope, before TearDown runs, so the panel is handed back to
    // the fixture's adapter first.
    FPanel->SetTreeViewAdapterObject(FAdapter.get());
}

TEST_F(MainViewTree, ClickingANodeChangesTheCurrentItemOnceAndAnnouncesLater)
{
    TDLSQLiteMetadata* shop =
        Open(MakeFile(QStringLiteral("shop.db"), QStringLiteral("create table orders(id);")),
             QStringLiteral("shop"));
    FPanel->RefreshTree();
    struct TListener : TObject
    {
        QStringList Heard;
        void Changed(TObject*, const QString& name) { Heard.append(name); }
    } listener;
    FPanel->AddObserver(TPropertyChangedEvent(&listener, &TListener::Changed));

    Nodes().setCurrentItem(Node({"shop", "Tables", "orders"}));
    // Choosing the same node again is no change and must add no further announcement.
    Nodes().setCurrentItem(Node({"shop", "Tables", "orders"}));

    EXPECT_EQ(FPanel->GetCurrentItem(), Find<TObject>(shop, QStringLiteral("orders")));
    EXPECT_TRUE(listener.Heard.isEmpty()) << "announcements wait for the event loop";
    // Two names are expected, one for the current item and one for the selection. They are sorted
    // before comparing, so their order of arrival is left open.
    EXPECT_TRUE(PumpUntil([&] { return listener.Heard.size() >= 2; }, 2000));
    QStringList heard = listener.Heard;
    heard.sort();
    EXPECT_EQ(heard, QStringList({"CurrentItem", "Selection"}));
    EXPECT_EQ(FPanel->Selection().Count(), 1);
    // The listener is a local object while the panel lives until TearDown, so it has to be taken
    // off here.
    FPanel->RemoveObserver(TPropertyChangedEvent(&listener, &TListener::Changed));
}

TEST_F(MainViewTree, ArrivingCountRenewsTheTextOfItsNodeOnly)
{
    Open(
        MakeFile(QStringLiteral("shop.db"), QStringLiteral("create table orders(id); create table tiny(x);")),
        QStringLiteral("shop"));
    FAdapter->SetShowRecordCounts(true);
    FPanel->RefreshTree();
    QTreeWidgetItem* orders = Node({"shop", "Tables", "orders"});
    const QString tiny = Node({"shop", "Tables", "tiny"})->text(0);

    // The count is addressed by database and table name, not by node, so the adapter and panel
    // must find the node themselves.
    FAdapter->RecordCountArrived(nullptr, QStringLiteral("shop"), QStringLiteral("orders"), 1000);

    EXPECT_EQ(orders->text(0), QStringLiteral("orders (1000)"));
    EXPECT_EQ(Node({"shop", "Tables", "orders (1000)"}), orders) << "the same node, renamed";
    EXPECT_EQ(Node({"shop", "Tables"})->child(1)->text(0), tiny);
}

// Counts posted together, as the workers' answers reach the window, on a shown tree: every
// node shows its own count, and the shown rows are painted again with them.
TEST_F(MainViewTree, CountsArrivingTogetherAllShowAndAreRepainted)
{
    QString sql;
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        // Padding to two digits, t00 to t39, makes creation order and alphabetical order agree, so
        // child i belongs to names[i] either way.
        names.append(QStringLiteral("t%1").arg(i, 2, 10, QChar(u'0')));
        sql += QStringLiteral("create table %1(x);").arg(names.back());
    }
    Open(MakeFile(QStringLiteral("many.db"), sql), QStringLiteral("many"));
    FAdapter->SetShowRecordCounts(true);
    FAdapter->RecordCounter().SetEnabled(false); // only the counts posted below
    FForm->resize(400, 600);
    // Paint events need a visible window, so this test shows the form.
    FForm->show();
    FPanel->RefreshTree();
    QTreeWidgetItem* tables = Node({"many", "Tables"});
    ASSERT_NE(tables, nullptr);
    ASSERT_EQ(tables->childCount(), 40);

    struct TPaints : QObject
    {
        QRegion Painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Adds up the regions of all paint events seen. Returning false lets the viewport go
            // on and paint as usual.
            if (event->type() == QEvent::Paint)
                Painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } paints;
    // A QTreeWidget paints its rows on the viewport, and visualItemRect gives viewport
    // coordinates, so the filter belongs there and the two can be compared directly.
    QWidget* viewport = Nodes().viewport();
    const auto painted = [&](QTreeWidgetItem* node) {
        return paints.Painted.contains(Nodes().visualItemRect(node).center());
    };
    ASSERT_TRUE(PumpUntil([&] { return Nodes().isVisible(); }, 2000));
    // Handles paints still pending from showing the form, before the filter starts recording.
    QApplication::processEvents();
    viewport->installEventFilter(&paints);
    TTreeViewAdapterSQLiteMetadata* adapter = FAdapter.get();
    for (int i = 0; i < names.size(); ++i)
        QMetaObject::invokeMethod(
            adapter,
            [adapter, &names, i] {
                adapter->RecordCountArrived(nullptr, QStringLiteral("many"), names[i], 1000 + i);
            },
            Qt::QueuedConnection);
    // Events posted to one receiver keep their order, so when the last one shows 1000 + 39 = 1039
    // the others have been delivered too. Row 1 stands for the rows in view.
    QTreeWidgetItem* last = tables->child(39);
    EXPECT_TRUE(PumpUntil(
        [&] { return last->text(0) == QStringLiteral("t39 (1039)") && painted(tables->child(1)); }, 2000));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(tables->child(i)->text(0), QStringLiteral("%1 (%2)").arg(names[i]).arg(1000 + i));
    EXPECT_TRUE(painted(tables->child(1))) << "a shown row with a new count";

    // Switching counts off clears every node at once, repainted likewise.
    paints.Painted = QRegion();
    FAdapter->SetShowRecordCounts(false);
    // The texts must be right at once; the painting may follow through the event loop.
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(tables->child(i)->text(0), names[i]);
    EXPECT_TRUE(PumpUntil([&] { return painted(tables->child(1)); }, 2000));
    viewport->removeEventFilter(&paints);
}

} // namespace
