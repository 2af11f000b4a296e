/*
 * Tests the view helpers that shorten paths, describe a dataset in a label, hand a grid's sort to
 * its dataset and find a bar manager. The path cases need no window, as they pass in a width
 * function of their own. The status and sort cases run on a real SQLite file filled in SetUp, with
 * datasets opened through Open and, for sorting, bound to a grid by TGridOver. One row of that
 * file holds invalid JSON, so the view over it can be opened but not sorted.
 */
#include "Dorvane.ViewTools.h"

#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.DBGrid.DX.h"
#include "Kiv.UI.Tools.Vcl.h"

#include "SQLDataSetTestSupport.h"

#include "Kiv.System.StringBuilder.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <memory>

// A label that counts the writes of its caption.
class TCountingLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE SetCountedText)

public:
    int Writes = 0;

    // The class redeclares the text property with this setter, so a write by property name is
    // counted. QLabel::setText is not virtual, so a direct call through a QLabel pointer would
    // leave Writes unchanged.
    void SetCountedText(const QString& value)
    {
        ++Writes;
        setText(value);
    }
};

namespace {

// --- Path shortening, measured at ten pixels a character -------------------------------

struct TShortenCase
{
    const char* Name;
    const char* Path;
    // Widest result wanted, in pixels. At ten pixels a character, 220 leaves room for 22
    // characters.
    int Maximum;
    // 0 keeps the folders nearest the file, 1 those nearest the root.
    int Mode;
    const char* Result;
};

// The long path has 29 characters, 290 pixels. With 240, ".../projects/db/main.db" fits at 230;
// with 140, ".../db/main.db" fits exactly. The form without a folder needs more than its own
// width: ".../main.db" measures 110, yet a maximum of 110 gives the bare file name. A name without
// a separator is returned whole even when too wide, as 150 against 50 shows.
const TShortenCase ShortenCases[] = {
    {"FitsUnchanged", "/home/ann/data/main.db", 220, 0, "/home/ann/data/main.db"},
    {"NoSeparatorFits", "main.db", 70, 0, "main.db"},
    {"NoSeparatorTooLong", "verylongname.db", 50, 0, "verylongname.db"},
    {"NearestTheFile", "/home/ann/projects/db/main.db", 240, 0, ".../projects/db/main.db"},
    {"OneFolderRoom", "/home/ann/projects/db/main.db", 140, 0, ".../db/main.db"},
    {"NoFolderRoom", "/home/ann/projects/db/main.db", 120, 0, ".../main.db"},
    {"FileNameAlone", "/home/ann/projects/db/main.db", 110, 0, "main.db"},
    {"LeadingSlashKeptInModeOne", "/home/ann/projects/db/main.db", 220, 1, "/home/ann/.../main.db"},
    {"ModeOneContiguousFromRoot", "/home/ann/projects/db/main.db", 180, 1, "/home/.../main.db"},
    {"TwoParts", "folder/main.db", 120, 0, ".../main.db"},
    {"TwoPartsFileAlone", "folder/main.db", 100, 0, "main.db"},
    {"RootOnlyInModeOne", "/home/ann/projects/db/main.db", 130, 1, "/.../main.db"},
};

class ShortenPathTable : public ::testing::TestWithParam<TShortenCase>
{};

TEST_P(ShortenPathTable, KeepsWholeFoldersNextToTheEllipsis)
{
    const TShortenCase& c = GetParam();
    // A fixed width for each character makes the expected results independent of installed fonts.
    const auto width = [](const QString& text) { return int(text.size()) * 10; };
    const QString result =
        ShortenPath(QString::fromUtf8(c.Path), QStringLiteral("/"), width, c.Maximum, c.Mode);
    EXPECT_EQ(result, QString::fromUtf8(c.Result));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortenPathTable, ::testing::ValuesIn(ShortenCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SplitPath, ALeadingAndATrailingSeparatorGiveEmptyParts)
{
    QStringList parts;
    // Two folders between outer separators give four parts, the first and last empty. The empty
    // first part is what lets a leading slash survive when parts are joined again.
    SplitBySeparator(QStringLiteral("/a/b/"), QStringLiteral("/"), parts);
    EXPECT_EQ(parts, (QStringList{QString(), QStringLiteral("a"), QStringLiteral("b"), QString()}));
}

// --- Status hints and sorting over real datasets ----------------------------------------

// A grid bound to a dataset for as long as it lives.
struct TGridOver
{
    // Source is declared before Grid because the grid keeps a pointer to it.
    TDataSource Source;
    std::unique_ptr<TKivDBGridDX> Grid = std::make_unique<TKivDBGridDX>();

    explicit TGridOver(TDataSet* dataSet)
    {
        Source.SetDataSet(dataSet);
        Grid->SetDataSource(&Source);
    }
    // The grid goes first, while its source is still connected, and then the source lets go of the
    // dataset. The dataset is not owned here and must outlive this object, so the tests declare it
    // earlier.
    ~TGridOver()
    {
        Grid.reset();
        Source.SetDataSet(nullptr);
    }
};

class ResultStatus : public SQLDataSetBase
{
protected:
    void SetUp() override
    {
        // The engine is loaded at run time, so a machine without the library skips these tests
        // instead of failing them.
        FDriver = EngineDriver(SystemEngine);
        if (!FDriver)
            GTEST_SKIP() << "libsqlite3.so.0 cannot be loaded here";
        FDb = NewConnection(FDriver, Path(QStringLiteral("status.db")));
        FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        // Rows 1 to 3000 hold JSON such as {"k":5} for row 5, except row 2900, which is cut off.
        // Reading the first rows of v works, but a sort on k has to evaluate json_extract for row
        // 2900 too and fails there.
        FDb->Execute(QStringLiteral(
            "create table t(id integer primary key, j text);"
            "with recursive c(x) as (select 1 union all select x + 1 from c where x < 3000) "
            "insert into t select x, case when x = 2900 then '{broken' else '{\"k\":' || x || '}' end from c;"
            "create view v as select id, json_extract(j, '$.k') as k from t;"));
    }

    // The caller owns the dataset, which uses the fixture's connection. As a local of the test
    // body it is gone before FDb is.
    TOwned<TDLSQLDataSet> Open(const QString& sql)
    {
        TOwned<TDLSQLDataSet> ds(new TDLSQLDataSet);
        ds->SetDatabase(FDb.get());
        ds->SetSQLStr(sql);
        // Switched off before opening, so that no background count runs alongside the checks.
        ds->SetBackgroundRecordCounting(false);
        ds->Open();
        return ds;
    }

private:
    TModuleScope FGridModules{KivControlsViewsModules(), {"Kiv.DBGrid.DX"}};
};

TEST_F(ResultStatus, AnEditableKeysetResultShowsBothPartsAndParagraphs)
{
    QLabel label;
    TOwned<TDLSQLDataSet> ds = Open(QStringLiteral("select * from t"));
    DataSetStatusHint(&label, ds.get());
    EXPECT_EQ(label.text(), QStringLiteral("editable \u00B7 fast scrolling"));
    EXPECT_EQ(GetControlHint(&label),
              QStringLiteral(
                  "The rows in this result can be changed, and the changes are written back to the table."
                  "\r\n\r\nThis result has an ordering key, so dragging the scrollbar seeks straight to a "
                  "row.\r\n") +
                  ds->ScrollStrategyDescription());
}

TEST_F(ResultStatus, AReadOnlyResultWithoutReasonHasNoParagraphForIt)
{
    QLabel label;
    // An aggregate row matches no single table row that a change could be written back to, so this
    // result is read-only.
    TOwned<TDLSQLDataSet> ds = Open(QStringLiteral("select count(*) from t"));
    ASSERT_FALSE(ds->CanModify());
    DataSetStatusHint(&label, ds.get());
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("read-only"))) << label.text().toStdString();
    // A reason is optional. Without one the hint must neither begin with an empty paragraph nor
    // speak of changes.
    if (ds->CannotModifyReason().isEmpty()) {
        EXPECT_FALSE(GetControlHint(&label).startsWith(QStringLiteral("\r\n")));
        EXPECT_FALSE(GetControlHint(&label).contains(QStringLiteral("changed")));
    }
    // A closed dataset has nothing to describe, so the second call must clear both caption and
    // hint instead of leaving the old ones.
    ds->Close();
    DataSetStatusHint(&label, ds.get());
    EXPECT_EQ(label.text(), QString());
    EXPECT_EQ(GetControlHint(&label), QString());
}

TEST_F(ResultStatus, AnUnchangedCaptionIsNotWrittenAgain)
{
    TCountingLabel label;
    TOwned<TDLSQLDataSet> ds = Open(QStringLiteral("select * from t"));
    DataSetStatusHint(&label, ds.get());
    // The second call finds the caption it would write already in place, so the count stays at 1.
    DataSetStatusHint(&label, ds.get());
    EXPECT_EQ(label.Writes, 1);
    EXPECT_EQ(label.text(), QStringLiteral("editable \u00B7 fast scrolling"));
}

TEST_F(ResultStatus, ASortTheViewCannotReadLeavesNoMarksNoClauseNoMessage)
{
    TOwned<TDLSQLDataSet> ds = Open(QStringLiteral("select * from v"));
    TGridOver over(ds.get());
    TKivDBGridDX* grid = over.Grid.get();
    // Column 1 is k, whose sort fails on the broken row.
    grid->ToggleSort(1, false);
    // Makes sure the grid did have a sort; otherwise the empty marks and clause below would prove
    // nothing.
    ASSERT_FALSE(grid->OrderClause().isEmpty());
    ApplyGridSortToDataSet(grid);
    EXPECT_TRUE(grid->SortColumns().empty());
    EXPECT_EQ(ds->OrderClause(), QString());
    // The grid has no parent and may itself count as the one top-level widget. A second one would
    // be a message window left open.
    EXPECT_TRUE(QApplication::topLevelWidgets().size() <= 1);
}

TEST_F(ResultStatus, AGoodSortReloadsInTheGridsOrder)
{
    TOwned<TDLSQLDataSet> ds = Open(QStringLiteral("select * from t"));
    TGridOver over(ds.get());
    // The first toggle sorts id ascending and the second turns it to descending, so the reloaded
    // dataset starts at 3000.
    over.Grid->ToggleSort(0, false);
    over.Grid->ToggleSort(0, false);
    ApplyGridSortToDataSet(over.Grid.get());
    EXPECT_EQ(ds->OrderClause(), over.Grid->OrderClause());
    EXPECT_EQ(ds->FieldByName(QStringLiteral("id"))->AsInteger(), 3000);
}

TEST(BarManager, IsFoundByNameInTheControlsWindow)
{
    QMainWindow window;
    // A plain QObject is enough, since the lookup goes by object name within the label's window. A
    // label outside such a window gives null.
    auto* manager = new QObject(&window);
    manager->setObjectName(QStringLiteral("BarManager"));
    auto* label = new QLabel(&window);
    EXPECT_EQ(FindBarManager(label), manager);
    QLabel alone;
    EXPECT_EQ(FindBarManager(&alone), nullptr);
    // The top margin of -1 lies below the allowed range and has to raise instead of being clamped.
    EXPECT_THROW(ApplyControlMargins(label, 0, -1, 0, 0), ERangeError);
}

} // namespace

#include "Dorvane.ViewTools.Test.moc"
