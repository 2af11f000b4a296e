/*
 * Checks the query builder widget: its restored and saved layout, the prefix switch, the popup
 * menu, the colours and the metadata refresh. The fixture's Builder makes a widget of a given size
 * on an in-memory store and shows it, which restores the layout. Tests put settings straight into
 * the store's Values before that call, then change something, save, and compare the stored text
 * and the number of writes. The store outlives each builder, so a second one in the same test
 * starts from what the first saved.
 */
#include "Kiv.QueryBuilder.h"

#include "Kiv.ToggleSwitch.h"

#include <QApplication>
#include <QMenu>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <map>

namespace {

// A store that counts its writes.
class TCountingStore : public IKeyValueSettings
{
public:
    // A missing key gives an empty string, which is what the builder sees when nothing is stored.
    QString GetValues(const QString& key) const override { return Values.value(key); }
    void SetValues(const QString& key, const QString& value) override
    {
        Values.insert(key, value);
        // Counts each call, even one that repeats the stored value, so a needless save shows up.
        // Values a test inserts directly are not counted.
        ++Writes[key];
    }
    QHash<QString, QString> Values;
    std::map<QString, int> Writes;
};

class QueryBuilder : public ::testing::Test
{
protected:
    // A builder of that size, shown (which creates its window and restores the layout).
    TKivQueryBuilder& Builder(int width, int height)
    {
        // Destroys the builder of an earlier call, so a reference returned by that call must not
        // be used any more.
        FBuilder.reset(new TKivQueryBuilder);
        // Has to come before show, which already reads the layout from the store.
        FBuilder->SetKeyValueStore(FStore);
        FBuilder->resize(width, height);
        FBuilder->show();
        // Delivers the pending resize and layout events, so the tests see final sizes.
        QApplication::processEvents();
        return *FBuilder;
    }
    int Writes(const QString& key) const
    {
        // Looked up with find, since indexing the map would add an entry for a key that was never
        // written.
        const auto it = FStore->Writes.find(key);
        return it == FStore->Writes.end() ? 0 : it->second;
    }

    std::shared_ptr<TCountingStore> FStore = std::make_shared<TCountingStore>();
    std::unique_ptr<TKivQueryBuilder> FBuilder;
};

} // namespace

TEST_F(QueryBuilder, WithNothingStoredColumnsFitTheirTitlesAndTheExpressionColumnItsFloor)
{
    TKivQueryBuilder& builder = Builder(600, 500);
    const QFontMetrics metrics(builder.CriteriaGrid()->font());
    EXPECT_FALSE(builder.ShowDatabasePrefix());
    EXPECT_EQ(builder.ObjectPrefixSkipping(), opsSkipAll);
    EXPECT_GE(builder.CriteriaGrid()->columnWidth(7),
              metrics.horizontalAdvance(QStringLiteral("GroupingZZZZZ")));
    EXPECT_GE(builder.CriteriaGrid()->columnWidth(2),
              metrics.horizontalAdvance(QStringLiteral("[table_name].[column_name]ZZ")));
    // Showing the builder also records that the floor has been applied, which the next test relies
    // on to keep a narrower stored width.
    EXPECT_EQ(FStore->Values.value(QStringLiteral("QueryBuilder.ExpressionColumnFloored")),
              QStringLiteral("1"));
}

TEST_F(QueryBuilder, AStoredExpressionWidthWithTheFloorFlagIsNotFlooredAgain)
{
    FStore->Values.insert(QStringLiteral("QueryBuilder.ExpressionColumnWidth"), QStringLiteral("10"));
    FStore->Values.insert(QStringLiteral("QueryBuilder.ExpressionColumnFloored"), QStringLiteral("1"));
    FStore->Values.insert(QStringLiteral("QueryBuilder.AliasColumnWidth"), QStringLiteral("wide"));
    TKivQueryBuilder& builder = Builder(600, 500);
    const QFontMetrics metrics(builder.CriteriaGrid()->font());
    // The stored 10 is raised to the room its title needs, but not to the wider floor, because the
    // flag says that was done before. The expression column is number 1 here and number 2 in the
    // grid.
    EXPECT_EQ(builder.ColumnOptionWidth(1), metrics.horizontalAdvance(QStringLiteral("ExpressionZZ")));
    EXPECT_EQ(Writes(QStringLiteral("QueryBuilder.ExpressionColumnFloored")), 0);
}

// Saving twice without a change writes once. A change to one column writes other widths again too:
// after column 3 is set to 77, the select column's count goes from 1 to 2.
TEST_F(QueryBuilder, SavesOnlyWhatChangedAndNothingWhenSmall)
{
    TKivQueryBuilder& builder = Builder(600, 500);
    builder.SaveColumnWidths();
    builder.SaveColumnWidths();
    builder.SaveSplitterPositions();
    builder.SaveSplitterPositions();
    EXPECT_EQ(Writes(QStringLiteral("QueryBuilder.SelectColumnWidth")), 1);
    EXPECT_EQ(Writes(QStringLiteral("QueryBuilder.ConditionsColumnWidth")), 1);
    EXPECT_EQ(Writes(QStringLiteral("QueryBuilder.MetadataTreeWidth")), 1);
    builder.CriteriaGrid()->setColumnWidth(3, 77);
    builder.SaveColumnWidths();
    EXPECT_EQ(FStore->Values.value(QStringLiteral("QueryBuilder.AggregateColumnWidth")),
              QStringLiteral("77"));
    EXPECT_EQ(Writes(QStringLiteral("QueryBuilder.SelectColumnWidth")), 2);

    // One side below 200 is enough to stop saving, so each size has just one side at 199. The
    // width and tree changes below give the save something it would otherwise store.
    for (const QSize size : {QSize(199, 500), QSize(600, 199)}) {
        FStore->Writes.clear();
        TKivQueryBuilder& small = Builder(size.width(), size.height());
        small.CriteriaGrid()->setColumnWidth(3, 55);
        small.SetTreeWidth(123);
        small.SaveColumnWidths();
        small.SaveSplitterPositions();
        EXPECT_EQ(Writes(QStringLiteral("QueryBuilder.AggregateColumnWidth")), 0);
        EXPECT_EQ(Writes(QStringLiteral("QueryBuilder.MetadataTreeWidth")), 0);
    }
}

// One row for PaneBounds. Expected equal to Current means the check leaves the pane alone; a
// different value is a height it forces.
struct TPaneCase
{
    const char* Name;
    int PageHeight;
    int Stored;  // 0: nothing stored
    int Current; // the pane's height before the check
    int Expected;
};

class PaneBounds : public QueryBuilder, public ::testing::WithParamInterface<TPaneCase>
{};

TEST_P(PaneBounds, KeepThePaneClearOfThePageTopWithoutStoringAForcedHeight)
{
    if (GetParam().Stored)
        FStore->Values.insert(QStringLiteral("QueryBuilder.ColumnsPaneHeight"),
                              QString::number(GetParam().Stored));
    TKivQueryBuilder& builder = Builder(600, GetParam().PageHeight);
    // The cases give page heights while Builder sets the widget's height, so their numbers hold
    // only if the two are equal.
    ASSERT_EQ(builder.ActiveUnionPage()->height(), GetParam().PageHeight);
    builder.SetColumnsPaneHeight(GetParam().Current);
    builder.EnforceColumnsPaneBounds();
    EXPECT_EQ(builder.ColumnsPaneHeight(), GetParam().Expected);
    // Drops the writes made while building, so the count below belongs to this save.
    FStore->Writes.clear();
    builder.SaveSplitterPositions();
    // A height the user chose is stored (by a builder large enough to store anything);
    // one the check forced never is.
    const bool stored = GetParam().Expected == GetParam().Current && GetParam().PageHeight >= 200;
    EXPECT_EQ(Writes(QStringLiteral("QueryBuilder.ColumnsPaneHeight")), stored ? 1 : 0);
}

// On a page of 400 a pane of 300 stays and 301 is too tall. A pane that is too tall takes the
// stored height if that fits, as 250 does, and otherwise 150, as with a stored 350. On the page of
// 199 the check does nothing.
INSTANTIATE_TEST_SUITE_P(Cases, PaneBounds,
                         ::testing::Values(TPaneCase{"SmallPageIsLeftAlone", 199, 0, 180, 180},
                                           TPaneCase{"FitsTheBound", 400, 0, 300, 300},
                                           TPaneCase{"AboveTheBound", 400, 0, 301, 150},
                                           TPaneCase{"StoredTooTallForThePage", 400, 350, 350, 150},
                                           TPaneCase{"StoredHeightWhenItFits", 400, 250, 350, 250}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The forced 150 is temporary: the stored 350 must survive it unwritten, and growing the page to
// 800 brings it back through the resize alone, with no call to the check from here.
TEST_F(QueryBuilder, AForcedPaneReturnsToTheStoredHeightOnceThePageIsTallEnough)
{
    FStore->Values.insert(QStringLiteral("QueryBuilder.ColumnsPaneHeight"), QStringLiteral("350"));
    TKivQueryBuilder& builder = Builder(600, 400);
    EXPECT_EQ(builder.ColumnsPaneHeight(), 150);
    builder.resize(600, 800);
    QApplication::processEvents();
    EXPECT_EQ(builder.ColumnsPaneHeight(), 350);
    EXPECT_EQ(Writes(QStringLiteral("QueryBuilder.ColumnsPaneHeight")), 0);
}

TEST_F(QueryBuilder, ThePrefixSwitchWritesItsStateOnce)
{
    TKivQueryBuilder& builder = Builder(600, 500);
    int changes = 0;
    struct TCounter : TObject
    {
        // A local class cannot reach the test's own variables, so the counter gets their address.
        int* Count;
        void Heard(TObject*) { ++*Count; }
    } counter;
    counter.Count = &changes;
    builder.OnShowDatabasePrefixChanged = TNotifyEvent(&counter, &TCounter::Heard);
    ASSERT_NE(builder.DatabasePrefixSwitch(), nullptr);
    EXPECT_EQ(builder.DatabasePrefixSwitch()->Caption(), QStringLiteral("Show \"main.\" prefix"));
    builder.DatabasePrefixSwitch()->click();
    EXPECT_TRUE(builder.ShowDatabasePrefix());
    EXPECT_EQ(builder.ObjectPrefixSkipping(), opsSkipNone);
    EXPECT_EQ(FStore->Values.value(QStringLiteral("QueryBuilder.ShowDatabasePrefix")), QStringLiteral("1"));
    // Setting the state it already has must neither notify nor write, so both counts stay at 1
    // after the click. Setting it to false afterwards is a real change and moves the switch as
    // well.
    builder.SetShowDatabasePrefix(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Writes(QStringLiteral("QueryBuilder.ShowDatabasePrefix")), 1);
    builder.SetShowDatabasePrefix(false);
    EXPECT_FALSE(builder.DatabasePrefixSwitch()->Checked());
    EXPECT_EQ(FStore->Values.value(QStringLiteral("QueryBuilder.ShowDatabasePrefix")), QStringLiteral("0"));
    EXPECT_EQ(changes, 2);
}

TEST_F(QueryBuilder, TheHostFillsThePopupWhenItIsBuilt)
{
    TKivQueryBuilder& builder = Builder(600, 500);
    // Plays the host that adds its items when the menu has been built. The three flags are
    // default, checked and enabled, in that order, and a caption of a single hyphen makes a
    // separator.
    struct THost : TObject
    {
        TKivQueryBuilder* Builder = nullptr;
        void Completed(TObject*)
        {
            Builder->PopupMenuAddItem(nullptr, QStringLiteral("Copy"), {}, true, false, true);
            Builder->PopupMenuAddItem(nullptr, QStringLiteral("-"), {}, false, false, true);
            Builder->PopupMenuAddItem(nullptr, QStringLiteral("Off"), {}, false, true, false);
        }
    } host;
    host.Builder = &builder;
    builder.OnPopupMenuCompleted = TNotifyEvent(&host, &THost::Completed);
    // The second pass shows that the menu is filled afresh: items added to the old ones would make
    // six.
    for (int pass = 0; pass < 2; ++pass) {
        QMenu* menu = builder.BuildPopupMenu();
        ASSERT_EQ(menu->actions().size(), 3);
        EXPECT_EQ(menu->defaultAction(), menu->actions()[0]);
        EXPECT_TRUE(menu->actions()[1]->isSeparator());
        EXPECT_TRUE(menu->actions()[2]->isChecked());
        EXPECT_FALSE(menu->actions()[2]->isEnabled());
    }
}

TEST_F(QueryBuilder, TakesItsColoursFromTheSkinOrItsFixedSet)
{
    TKivQueryBuilder& builder = Builder(600, 500);
    EXPECT_EQ(builder.BorderColor, QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(builder.GridLineColor, QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(builder.TableColor, builder.palette().color(QPalette::Base));
    EXPECT_FALSE(builder.GridAlternateRowColor.has_value());
    // Seven different colours feed nine properties, so a mix-up shows: green goes to both Color
    // and BkColor, and yellow to both the grid font and the links.
    const TKivQueryBuilderSkinColors skin{Qt::red,  Qt::green,   Qt::blue,  Qt::gray,
                                          Qt::cyan, Qt::magenta, Qt::yellow};
    builder.ApplyLookAndFeelColors(&skin);
    EXPECT_EQ(builder.BorderColor, QColor(Qt::red));
    EXPECT_EQ(builder.Color, QColor(Qt::green));
    EXPECT_EQ(builder.BkColor, QColor(Qt::green));
    EXPECT_EQ(builder.TableColor, QColor(Qt::blue));
    EXPECT_EQ(builder.SubqueriesTabColor, QColor(Qt::gray));
    EXPECT_EQ(builder.GridColor, QColor(Qt::cyan));
    EXPECT_EQ(builder.GridAlternateRowColor, QColor(Qt::magenta));
    EXPECT_EQ(builder.GridFontColor, QColor(Qt::yellow));
    EXPECT_EQ(builder.LinkColor, QColor(Qt::yellow));
}

// The syntax provider is checked first, so with neither set its message is the one raised, and the
// metadata message appears once the syntax provider is there.
TEST_F(QueryBuilder, RefreshNeedsBothProviders)
{
    TKivQueryBuilder& builder = Builder(600, 500);
    TKivSQLiteSyntaxProvider syntax;
    TKivSQLiteMetadataProvider provider;
    try {
        builder.RefreshMetadata();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Syntax provider is not specified"));
    }
    builder.SyntaxProvider = &syntax;
    try {
        builder.RefreshMetadata();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Metadata provider is not specified"));
    }
    // The failed refreshes must not leave the container in its updating state, or the successful
    // one below would start inside an unfinished update.
    EXPECT_FALSE(builder.MetadataContainer().Updating());
    builder.MetadataProvider = &provider;
    builder.RefreshMetadata();
    EXPECT_EQ(builder.MetadataContainer().DefaultDatabaseName(), QStringLiteral("main"));
}
