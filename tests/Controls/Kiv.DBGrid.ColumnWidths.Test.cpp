/*
 * Checks how grid columns get their widths from headers, sampled records and learned margins, with
 * no real window. A fake host holds the columns in a plain list and counts text measurements and
 * requests for a delayed apply, and the layout under test reads and changes the columns through
 * it. Most tests fill a memory dataset, run AdjustColumnLayout and read the widths back; others
 * call the width list, the margin functions or the measuring of a single text directly. Since a
 * character is 10 pixels wide, expected widths can be worked out by hand as characters times 10
 * plus a margin. The last test runs the sampling over an SQL dataset.
 */
#include "Kiv.DBGrid.ColumnWidths.h"

#include "DataEventLog.h"
#include "SQLDataSetTestSupport.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.MemDataSet.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A grid as the layout sees it, with a font in which every character is 10 pixels wide.
class TFakeGrid : public IColumnLayoutHost
{
public:
    // Keeps the pointer without owning it, so the dataset must outlive the grid.
    explicit TFakeGrid(TDataSet* dataSet) : DataSet(dataSet) {}

    bool HasView() const override { return true; }
    int ColumnCount() const override { return int(Columns.size()); }
    TField* ColumnField(int column) const override { return Columns.at(std::size_t(column)).Field; }
    int ColumnWidth(int column) const override { return Columns.at(std::size_t(column)).Width; }
    void SetColumnWidth(int column, int width) override { Columns.at(std::size_t(column)).Width = width; }
    void RebuildColumns(bool fieldSetChanged) override
    {
        // A changed field set drops the columns along with their widths. Otherwise a filled list
        // is left alone, which is how a width set by the user survives a refresh.
        if (fieldSetChanged)
            Columns.clear();
        // New columns start 8 pixels wide, below the 24 that the tests expect as the least laid
        // out width, so a column the layout never touched stands out.
        if (Columns.empty() && DataSet->Active())
            for (int i = 0; i < DataSet->FieldCount(); ++i)
                Columns.push_back({DataSet->Fields(i), 8});
    }
    bool ColumnAutoWidth() const override { return AutoWidth; }
    int TextWidth(const QString& text) const override
    {
        // "W" is the layout's unit for its limits and not a cell text, so it is left out of the
        // count that tests use to see how many texts were measured.
        if (text != u"W"_qs)
            ++Measured;
        return 10 * int(text.size());
    }
    bool ShowsEditButtons() const override { return EditButtons; }
    int ScrollArrowWidth() const override { return 17; }
    int ClientWidth() const override { return Client; }
    int IndicatorWidth() const override { return Indicator; }
    QString NullLabelText() const override { return QStringLiteral("(null)"); }
    bool OwnerBlobText(TField*, const TVariant&, QString&) override { return false; }
    // Only counts the request. Nothing runs later by itself; a test plays the delayed step by
    // calling ApplyWidthsLater.
    void ScheduleWidthApply() override { ++Scheduled; }

    int Width(const char* fieldName) const
    {
        for (const TColumn& column : Columns)
            if (column.Field && column.Field->FieldName() == QLatin1String(fieldName))
                return column.Width;
        // No expected width is negative, so a mistyped field name fails the test instead of
        // matching by chance.
        return -1;
    }

    struct TColumn
    {
        TField* Field;
        int Width;
    };
    TDataSet* DataSet;
    std::vector<TColumn> Columns;
    bool AutoWidth = false;
    bool EditButtons = false;
    int Client = 600;
    int Indicator = 0;
    // Mutable because TextWidth, which counts in it, is const.
    mutable int Measured = 0;
    int Scheduled = 0;
};

class ColumnWidths : public ::testing::Test
{
protected:
    void SetUp() override { InitializeDataLayerFieldClasses(); }

    // A memory dataset with the fields given and one record per row of texts.
    void Fill(const std::vector<std::pair<const char*, TFieldType>>& fields,
              const std::vector<QStringList>& rows)
    {
        // Wide strings get a size of 2000 so that the 300-character texts fit; other types are
        // given 0.
        for (const auto& [name, type] : fields)
            FData.FieldDefs().Add(QString::fromLatin1(name), type, type == ftWideString ? 2000 : 0);
        FData.Open();
        for (const QStringList& row : rows) {
            FData.Append();
            // A row may be shorter than the field list, and a null QString leaves its field unset.
            // An empty but non-null string is still stored as text.
            for (int i = 0; i < row.size(); ++i)
                if (!row[i].isNull())
                    FData.Fields(i)->SetAsString(row[i]);
            FData.Post();
        }
        FData.First();
    }

    // The order of these three members matters: the grid takes the dataset's address and the
    // layout a reference to the grid, so each must be built before the next and destroyed after
    // it.
    TDLMemDataSet FData;
    TFakeGrid FGrid{&FData};
    TColumnLayout FLayout{FGrid};
};

TEST_F(ColumnWidths, RememberedWidthsOnlyGrowAndIgnoreLetterCase)
{
    TColumnWidths widths;
    // A new list already counts as updated, so the flag has to be cleared before a change can be
    // seen.
    EXPECT_TRUE(widths.Updated);
    widths.Updated = false;
    widths.UpdateWidth(QStringLiteral("Name"), 50);
    EXPECT_TRUE(widths.Updated);
    widths.Updated = false;
    // UpdateWidth keeps the larger width: 40 against the remembered 50 changes nothing, and the
    // flag stays down.
    widths.UpdateWidth(QStringLiteral("NAME"), 40);
    EXPECT_FALSE(widths.Updated);
    EXPECT_EQ(widths.GetWidthsByName(QStringLiteral("name")), 50);
    // SetWidthsByName overwrites, even with a smaller width, and finds the entry whatever the
    // letter case, so the count stays at 1.
    widths.SetWidthsByName(QStringLiteral("name"), 30);
    EXPECT_EQ(widths.Count(), 1);
    EXPECT_EQ(widths.GetWidths(0), 30);
    EXPECT_EQ(widths.GetWidthsByName(QStringLiteral("other")), 0);
    EXPECT_EQ(widths.IndexOf(QStringLiteral("other")), -1);
    EXPECT_EQ(widths.IndexOf(QStringLiteral("Nam")), -1);
    // Letters outside ASCII, and outside the basic plane, fold too.
    widths.SetWidthsByName(QStringLiteral("\u00e4rger"), 20);
    // This letter takes two UTF-16 units, so folding unit by unit would not match it with its
    // capital.
    widths.SetWidthsByName(QString::fromUcs4(U"\U00010428x"), 25);
    EXPECT_EQ(widths.IndexOf(QStringLiteral("\u00c4RGER")), 1);
    EXPECT_EQ(widths.IndexOf(QString::fromUcs4(U"\U00010400X")), 2);
    widths.Updated = false;
    widths.Clear();
    EXPECT_TRUE(widths.Updated);
    EXPECT_EQ(widths.Count(), 0);
}

TEST(ColumnMargins, LearnedWithinZeroToSixtyFourAndDerived)
{
    // The margin is the difference of the two widths, and one outside 0 to 64 is dropped to 0
    // rather than clamped: 100 - 36 = 64 is kept, 100 - 35 = 65 gives 0, and so does -20.
    EXPECT_EQ(LearnedMargin(100, 80), 20);
    EXPECT_EQ(LearnedMargin(100, 36), 64);
    EXPECT_EQ(LearnedMargin(100, 35), 0);
    EXPECT_EQ(LearnedMargin(100, 120), 0);
    struct TCase
    {
        TColumnMargins Margins;
        bool EditButtons;
        int CellText, Cell, Header;
    };
    // With nothing learned, edit buttons add the arrow's 17 pixels to the cell margin: 20 + 17 =
    // 37. A learned edit overhead of 30 gives 38 instead. A learned header margin of 5 is raised
    // to the cell text margin of 12, while 40 stands as it is. The widest column is 50 characters
    // of 10 pixels.
    for (const TCase& c : {TCase{{0, 0, 0}, false, 12, 20, 28}, TCase{{0, 0, 0}, true, 12, 37, 28},
                           TCase{{10, 0, 0}, false, 14, 22, 30}, TCase{{10, 30, 0}, true, 14, 38, 30},
                           TCase{{0, 0, 5}, false, 12, 20, 12}, TCase{{0, 0, 40}, false, 12, 20, 40}}) {
        const TColumnSizes sizes = DeriveColumnSizes(c.Margins, 10, c.EditButtons, 17);
        EXPECT_EQ(sizes.CellTextMargin, c.CellText);
        EXPECT_EQ(sizes.CellMargin, c.Cell);
        EXPECT_EQ(sizes.HeaderMargin, c.Header);
        EXPECT_EQ(sizes.MaxColumnWidth, 500);
    }
    EXPECT_EQ(DeriveColumnSizes({}, 0, false, 17).MaxColumnWidth, 0);
}

TEST_F(ColumnWidths, MarginsOnlyGrowAndTheEditAreaMustLieInTheCell)
{
    // The text area is 90 wide in a cell of 100, which gives 10. The next call would give 4 and is
    // refused, since a margin only grows.
    EXPECT_TRUE(FLayout.LearnCellMargins({0, 0, 100, 20}, {5, 0, 90, 20}, {}));
    EXPECT_EQ(FLayout.Margins().CellTextOverhead, 10);
    EXPECT_FALSE(FLayout.LearnCellMargins({0, 0, 100, 20}, {2, 0, 96, 20}, {}));
    // The edit area starts at 5, left of the cell's 10, and is ignored. Started at 12 it lies
    // inside, and 100 - 80 = 20 is learned. The text area equals the cell in both calls, so it
    // adds nothing.
    EXPECT_FALSE(FLayout.LearnCellMargins({10, 0, 100, 20}, {10, 0, 100, 20}, {5, 0, 80, 20}));
    EXPECT_EQ(FLayout.Margins().CellEditOverhead, 0);
    EXPECT_TRUE(FLayout.LearnCellMargins({10, 0, 100, 20}, {10, 0, 100, 20}, {12, 0, 80, 20}));
    EXPECT_EQ(FLayout.Margins().CellEditOverhead, 20);
    EXPECT_TRUE(FLayout.LearnHeaderMargin({0, 0, 100, 20}, {0, 0, 70, 20}));
    // 100 - 10 = 90 is above the limit of 64, so it is not learned and the 30 stays.
    EXPECT_FALSE(FLayout.LearnHeaderMargin({0, 0, 100, 20}, {0, 0, 10, 20}));
    EXPECT_EQ(FLayout.Margins().HeaderTextOverhead, 30);
}

// Margins 20 (cells) and 28 (headers); "W" is 10 wide, so columns stay within 24 and 500.
TEST_F(ColumnWidths, WidthsFollowTextsAndHeadersWithinTheBounds)
{
    const QString longText(300, u'x');
    Fill({{"id", ftInteger}, {"t", ftWideString}, {"b", ftBlob}, {"a_very_long_header", ftWideString}},
         {{QStringLiteral("1"), longText, QString(), QStringLiteral("x")},
          {QStringLiteral("22"), QStringLiteral("y"), QString(), QString()}});
    // The last header has 18 characters, 180 + 28 = 208, against 10 + 20 = 30 for its text "x".
    ASSERT_TRUE(FLayout.AdjustColumnLayout(&FData));
    EXPECT_EQ(FGrid.Width("id"), 48);                  // the header "id" + 28 beats "22" + 20
    EXPECT_EQ(FGrid.Width("t"), 500);                  // 3,000 pixels of text capped at 50 "W"
    EXPECT_EQ(FGrid.Width("b"), 50);                   // a blob column is at least 5 "W" wide
    EXPECT_EQ(FGrid.Width("a_very_long_header"), 208); // the long header wins over "x"
    for (const TFakeGrid::TColumn& column : FGrid.Columns) {
        EXPECT_GE(column.Width, 24);
        EXPECT_LE(column.Width, 500);
    }
}

TEST_F(ColumnWidths, AColumnAtItsWidestMeasuresNoMoreOfItsTexts)
{
    // "wide" reaches the 50 "W" cap in its first record; "grows" keeps widening. Every text
    // of "wide" differs, as a layout measures each distinct text once.
    std::vector<QStringList> rows{{QString(300, u'x'), QStringLiteral("g")}};
    // Adds 48 records to the first, 49 in total. The letter changes at 40 because the lengths
    // start again there, which keeps the texts of "wide" distinct. "grows" reaches 49 / 2 = 24
    // characters.
    for (int i = 2; i <= 49; ++i)
        rows.push_back({QString(i % 40, i < 40 ? u'w' : u'v'), QString(i / 2, u'g')});
    Fill({{"wide", ftWideString}, {"grows", ftWideString}}, rows);
    ASSERT_TRUE(FLayout.AdjustColumnLayout(&FData));
    EXPECT_EQ(FGrid.Width("wide"), 500);
    EXPECT_EQ(FGrid.Width("grows"), 24 * 10 + 20);
    const int measured = FGrid.Measured;
    // The count starts again so that the second layout can be compared with the first.
    FGrid.Measured = 0;
    // A refresh keeps a column that is wider than its texts need, so the 500 from the first layout
    // would otherwise remain.
    for (TFakeGrid::TColumn& column : FGrid.Columns)
        column.Width = 8;
    FData.First();
    FData.Edit();
    // Replaces the one text that reached the cap. The longest left has 39 characters, so the
    // column stays below 500 and its texts must all be measured this time.
    FData.Fields(0)->SetAsString(QStringLiteral("x"));
    FData.Post();
    FData.First();
    ASSERT_TRUE(FLayout.AdjustColumnLayout(&FData));
    EXPECT_EQ(FGrid.Width("wide"), 39 * 10 + 20) << "every text of a column below the cap counts";
    EXPECT_GT(FGrid.Measured - measured, 40) << "the capped column skipped its other 48 texts";
}

TEST_F(ColumnWidths, OnlyTheFirstFortyNineRecordsCountAndTheCursorStays)
{
    std::vector<QStringList> rows;
    // Record 49 is the last that counts, with 30 characters. Record 50 has 45 and would give 470
    // if the sample went one too far.
    for (int i = 1; i <= 1000; ++i)
        rows.push_back({i == 49 ? QString(30, u'k') : i == 50 ? QString(45, u'z') : QStringLiteral("s")});
    Fill({{"t", ftWideString}}, rows);
    // The cursor is moved before the log and the scroll handler are attached, so that what they
    // record comes from the layout alone.
    FData.SetRecNo(500);
    TDataSource source;
    source.SetDataSet(&FData);
    TDataEventLog log;
    log.SetDataSource(&source);
    int scrolls = 0;
    FData.AfterScroll = [&scrolls](TDataSet*) { ++scrolls; };
    ASSERT_TRUE(FLayout.AdjustColumnLayout(&FData));
    EXPECT_EQ(FGrid.Width("t"), 30 * 10 + 20);
    EXPECT_EQ(FData.RecNo(), 500);
    EXPECT_EQ(scrolls, 0);
    EXPECT_TRUE(log.Events.empty());
}

TEST_F(ColumnWidths, StretchColumnTakesTheFreeWidthOrItsNaturalOne)
{
    // The stretch column measures 13 characters: 150 pixels.
    Fill({{"a", ftWideString}, {"s", ftWideString}, {"c", ftWideString}},
         {{QString(16, u'a'), QString(13, u's'), QString(1, u'c')}});
    // The indicator takes its share of the client width: "a" is 160 + 20 = 180 and "c" is 10 + 28
    // = 38 by its header, so 600 - 20 - 180 - 38 leaves 362 for "s".
    FGrid.Indicator = 20;
    FLayout.SetStretchColumn(1);
    ASSERT_TRUE(FLayout.AdjustColumnLayout(&FData));
    EXPECT_EQ(FLayout.StretchNaturalWidth(), 150);
    // 20 + 180 + 38... : the others take less than 600 - 150.
    const int others = 20 + FGrid.Width("a") + FGrid.Width("c");
    EXPECT_EQ(FGrid.Width("s"), 600 - others);

    struct TCase
    {
        int Others; // the other columns' widths, indicator included
        int Stretch;
    };
    // With 200 taken by the others, 400 is free and the column stretches to it. With 550 taken
    // only 50 is free, less than its natural 150, so it keeps 150 and the columns exceed the
    // client width.
    for (const TCase& c : {TCase{200, 400}, TCase{550, 150}}) {
        FLayout.Widths().SetWidthsByName(
            QStringLiteral("a"), c.Others - 20 - FLayout.Widths().GetWidthsByName(QStringLiteral("c")));
        FLayout.ApplyColumnWidths();
        EXPECT_EQ(FGrid.Width("s"), c.Stretch) << c.Others;
    }
    // The stretch column follows the client width.
    FGrid.Client = 900;
    // The others still take the 550 of the last case, so the free 350 is now more than the natural
    // 150.
    FLayout.Resized();
    EXPECT_EQ(FGrid.Width("s"), 900 - 550);
}

TEST_F(ColumnWidths, ARefreshKeepsAWidenedColumnAndANewFieldSetStartsAgain)
{
    Fill({{"a", ftWideString}, {"b", ftWideString}}, {{QStringLiteral("aaaa"), QStringLiteral("bbbb")}});
    ASSERT_TRUE(FLayout.AdjustColumnLayout(&FData));
    EXPECT_EQ(FGrid.Width("a"), 60);
    FGrid.Columns[0].Width = 300; // the user widened a
    FGrid.Columns[1].Width = 10;  // and narrowed b
    // The second layout keeps the 300, as it is above the 40 + 20 = 60 that the text needs, but
    // raises the 10 to 60.
    ASSERT_TRUE(FLayout.AdjustColumnLayout(&FData));
    EXPECT_EQ(FGrid.Width("a"), 300);
    EXPECT_EQ(FGrid.Width("b"), 60);
    FGrid.Columns[0].Width = 300;
    FData.Close();
    // One more field makes a new field set, so the columns are built again and the 300 is
    // forgotten, although "a" holds the same text as before.
    FData.FieldDefs().Add(QStringLiteral("c"), ftWideString, 20);
    FData.Open();
    FData.Append();
    FData.Fields(0)->SetAsString(QStringLiteral("aaaa"));
    FData.Fields(2)->SetAsString(QStringLiteral("c"));
    FData.Post();
    ASSERT_TRUE(FLayout.AdjustColumnLayout(&FData));
    EXPECT_EQ(FGrid.Width("a"), 60);
    EXPECT_EQ(FGrid.Width("c"), 38);
}

TEST_F(ColumnWidths, ColumnAutoWidthMeasuresNothing)
{
    Fill({{"a", ftWideString}}, {{QStringLiteral("aaaa")}});
    FGrid.AutoWidth = true;
    // The layout still reports success. Even the forced measurement after it does nothing while
    // the columns size themselves.
    ASSERT_TRUE(FLayout.AdjustColumnLayout(&FData));
    FLayout.MeasureColumnText(0, QString(40, u'x'), true);
    EXPECT_EQ(FGrid.Measured, 0);
    EXPECT_EQ(FGrid.Scheduled, 0);
}

TEST_F(ColumnWidths, NoLayoutWhileEditingOrAlreadyLayingOut)
{
    Fill({{"a", ftWideString}}, {{QStringLiteral("aaaa")}});
    FData.Edit();
    // The refusal comes before the grid is touched: not even the columns are built. Once the edit
    // is cancelled, the same call succeeds.
    EXPECT_FALSE(FLayout.AdjustColumnLayout(&FData));
    EXPECT_TRUE(FGrid.Columns.empty());
    FData.Cancel();
    EXPECT_TRUE(FLayout.AdjustColumnLayout(&FData));
    EXPECT_FALSE(FLayout.Adjusting());
}

// What one measured text does to a column of each type, the column 8 pixels wide.
TEST_F(ColumnWidths, MeasuredTextsByTypeAndTheDelayedApply)
{
    // There are no records, so the remembered widths can come only from the MeasureColumnText
    // calls below.
    Fill({{"flag", ftBoolean}, {"money", ftCurrency}, {"data", ftBlob}, {"memo", ftWideMemo}}, {});
    FGrid.RebuildColumns(true);
    struct TCase
    {
        int Column;
        QString Text;
        bool Forced;
        int Width;
    };
    const TCase cases[] = {
        {0, QString(20, u'1'), false, 68},                  // a Boolean measures nothing: its header
        {1, QString(20, u'9'), false, 21 * 10 + 20},        // "$" first
        {2, QString(20, u'b'), false, 68},                  // bytes are not measured
        {2, QString(20, u'b'), true, 20 * 10 + 20},         // an owner's text is
        {3, u"short\n"_qs + QString(20, u'm'), false, 220}, // the longest line
    };
    for (const TCase& c : cases) {
        // Remembered widths only grow, so without clearing them one case's width could hide a
        // smaller one in the next. "flag" and "data" fall back to their headers, 4 * 10 + 28 = 68.
        FLayout.Widths().Clear();
        FLayout.MeasureColumnText(c.Column, c.Text, c.Forced);
        EXPECT_EQ(FLayout.Widths().GetWidthsByName(FGrid.Columns[std::size_t(c.Column)].Field->FieldName()),
                  c.Width)
            << c.Column << " " << c.Forced;
    }
    // Each of the five texts asks for more than the 8 pixels a column has, yet one request is
    // made: while it is pending, further texts join it.
    EXPECT_EQ(FGrid.Scheduled, 1);
    EXPECT_TRUE(FLayout.WidthApplyPending());
    FLayout.ApplyWidthsLater();
    EXPECT_FALSE(FLayout.WidthApplyPending());
    EXPECT_EQ(FGrid.Width("memo"), 220);
    // Wide enough already: remembered, nothing to apply.
    FLayout.MeasureColumnText(3, QStringLiteral("m"), false);
    EXPECT_EQ(FGrid.Scheduled, 1);
    // 30 * 10 + 20 = 320 is more than the 220 now applied, and the earlier request is done, so a
    // new one is made.
    FLayout.MeasureColumnText(3, QString(30, u'm'), false);
    EXPECT_EQ(FGrid.Scheduled, 2);
}

// The same sample over a real result without a key, the cursor deep in it.
class ColumnWidthsOnEngine : public SQLDataSetBase
{};

TEST_F(ColumnWidthsOnEngine, TheSampleLeavesADeepCursorWhereItIs)
{
    // Without the engine the test is skipped rather than failed.
    if (!OpenOn(SystemEngine))
        GTEST_SKIP() << "the system engine cannot be loaded here";
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select a, b from dense"));
    ds->Open();
    // Done before the log is attached, so this move is not among the events checked below.
    ds->SetRecNo(60000);
    TDataSource source;
    source.SetDataSet(ds.get());
    TDataEventLog log;
    log.SetDataSource(&source);
    TFakeGrid grid(ds.get());
    TColumnLayout layout(grid);
    // Taken after opening and moving the cursor, so the difference below counts only the layout's
    // own work.
    const std::int64_t steps = ds->Pager()->Stats().EngineSteps;
    ASSERT_TRUE(layout.AdjustColumnLayout(ds.get()));
    // The header pass measures the cursor's record ("a60000"), the sample records 1 to 49.
    EXPECT_EQ(grid.Width("a"), 6 * 10 + 20);
    EXPECT_EQ(ds->RecNo(), 60000);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("a"))->AsString(), QStringLiteral("a60000"));
    EXPECT_TRUE(log.Events.empty());
    // The limit is far below the 60,000 records up to the cursor, so a layout that stepped through
    // them again to restore its position would fail here.
    EXPECT_LT(ds->Pager()->Stats().EngineSteps - steps, 2000);
}

} // namespace
