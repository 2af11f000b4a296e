// What the object editor and the mapping dialog rely on of the grid and the SQL editor,
// one call each on the real controls.
#include "Kiv.ObjectEditor.Vcl.MemoProp.h"

#include "Dorvane.SynHighlighters.h"
#include "Kiv.ClipTools.h"
#include "Kiv.Controls.Modules.h"
#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.DBGrid.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.MemDataSet.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SynHighlighter.h"
#include "Kiv.SynHighlighterSQLite.h"
#include "Kiv.SynMemo.h"
#include "Kiv.UI.Controls.Modules.h"

#include "Kiv.Data.DataLink.h"

#include "DialogTestSupport.h"
#include "ModuleScope.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Records the per-column set-up calls.
class TRecordingGrid : public TKivDBGrid
{
public:
    using TKivDBGrid::TKivDBGrid;
    // One "column:field" entry for each call of SetupColumn, in call order.
    QStringList SetUp;
    // Marks column 1 read-only, so that a later case can tell whether the model honours what the
    // override sets for a single column.
    void SetupColumn(int column, TField* field, TKivColumnProperties& properties) override
    {
        SetUp.append(QString::number(column) + QLatin1Char(':') + field->FieldName());
        properties.ReadOnly = column == 1;
    }
};

// Puts a real grid on a small in-memory table with the modules it needs loaded around it. The
// members are destroyed in reverse order, so the grid goes before the source, the source before
// the data, and the module scopes after all three.
class ControlServices : public ::testing::Test
{
protected:
    ControlServices()
    {
        // The fields are defined before Open, which creates the table from them.
        FData.FieldDefs().Add(QStringLiteral("name"), ftWideString, 20);
        FData.FieldDefs().Add(QStringLiteral("note"), ftWideString, 20);
        FData.Open();
        // The three names cover a character outside ASCII, a line break inside a value and an
        // empty string. The note field is never set.
        for (const char* name : {"Ärger", "line\nbreak", ""}) {
            FData.Append();
            FData.FieldByName(QStringLiteral("name"))->SetAsString(QString::fromUtf8(name));
            FData.Post();
        }
        // The source gets its data set before the grid is attached, so the grid meets an open,
        // filled table and sets up its columns from it.
        FSource.SetDataSet(&FData);
        FGrid.SetDataSource(&FSource);
        FGrid.resize(400, 300);
    }
    // Detaches the grid while the source and the data set are both still alive.
    ~ControlServices() override { FGrid.SetDataSource(nullptr); }

    TWrapperTestModules FModules;
    TModuleScope FDataModules{DlDataSetModules(), {"Kiv.Data.DateTime", "Kiv.Data.Blobs"}};
    TModuleScope FParser{DlParserModules(), {"Kiv.Parser.Keywords"}};
    TModuleScope FControls{
        KivControlsModules(),
        {"Kiv.UI.EditorThemes", "Kiv.SynHighlighterSQLite", "Kiv.SynHighlighter", "Dorvane.SynHighlighters"}};
    TModuleScope FControlsViews{KivControlsViewsModules(), {"Kiv.DBGrid.DX", "Kiv.UI.EditorThemes.DX"}};
    TDLMemDataSet FData;
    TDataSource FSource;
    TRecordingGrid FGrid;
};

// One row of the table below: a label for failure messages and the check to run. The check returns
// void because the ASSERT macros it may contain need that; a failing ASSERT leaves just that
// check, and the loop goes on with the next.
struct TServiceCase
{
    const char* Operation;
    std::function<void(ControlServices&, TRecordingGrid&, TDLMemDataSet&)> Check;
};

} // namespace

// The cases share one grid and one data set and run in table order, so a change made by one is
// seen by those after it.
TEST_F(ControlServices, EachNamedOperationBehavesAsTheEditorsRelyOn)
{
    const TServiceCase cases[] = {
        {"DataSource", [](ControlServices&, TRecordingGrid& grid,
                          TDLMemDataSet& data) { EXPECT_EQ(grid.DataSet(), &data); }},
        {"bindable switches",
         [](ControlServices&, TRecordingGrid& grid, TDLMemDataSet&) {
             grid.SetShowNullValues(false);
             grid.SetShowFilter(true);
             grid.SetReadOnly(true);
             grid.SetImmediateEditor(false);
             EXPECT_FALSE(grid.ShowNullValues());
             EXPECT_TRUE(grid.ShowFilter());
             EXPECT_TRUE(grid.ReadOnly());
             EXPECT_FALSE(grid.ImmediateEditor());
             // Read-only mode and the filter row are switched back, because the next case expects
             // column 0 to be editable.
             grid.SetReadOnly(false);
             grid.SetShowFilter(false);
         }},
        {"SetupColumn",
         [](ControlServices&, TRecordingGrid& grid, TDLMemDataSet&) {
             EXPECT_TRUE(grid.SetUp.contains(QStringLiteral("0:name")));
             EXPECT_TRUE(grid.SetUp.contains(QStringLiteral("1:note")));
             // Column 1 is locked by the override alone, since the grid itself is no longer
             // read-only; column 0 shows the difference.
             EXPECT_FALSE(grid.Model()->flags(grid.Model()->index(0, 1)).testFlag(Qt::ItemIsEditable));
             EXPECT_TRUE(grid.Model()->flags(grid.Model()->index(0, 0)).testFlag(Qt::ItemIsEditable));
         }},
        {"CopySelection",
         [](ControlServices&, TRecordingGrid& grid, TDLMemDataSet&) {
             const QString marker = ClipFormatMimeType(QStringLiteral("KIV_LIST_TEST"));
             grid.SelectAll();
             // Names a field to be passed along with the selection.
             const QStringList extra{QStringLiteral("note")};
             grid.CopySelection(marker, &extra);
             const QMimeData* content = QApplication::clipboard()->mimeData();
             ASSERT_NE(content, nullptr);
             // The marker format carries a single zero byte. Its presence is what counts, and the
             // rows themselves travel in the standard formats checked below.
             EXPECT_EQ(content->data(marker), QByteArray(1, '\0'));
             for (const QLatin1StringView format :
                  {CF_TEXT, CF_CSV, CF_CSV_BINARY, CF_CSV_BINARY_QUOTED, CF_JSON_DATASET})
                 EXPECT_TRUE(content->hasFormat(format)) << format.data();
             EXPECT_TRUE(content->text().contains(QStringLiteral("Ärger")));
         }},
        {"PasteData without the format",
         [](ControlServices&, TRecordingGrid& grid, TDLMemDataSet& data) {
             const int before = data.RecordCount();
             // The clipboard still holds the copy made by the previous case under another marker,
             // so pasting must find nothing to insert and leave the record count alone.
             grid.PasteData(ClipFormatMimeType(QStringLiteral("KIV_LIST_OTHER")), false);
             EXPECT_EQ(data.RecordCount(), before);
         }},
        {"PromptDeleteSelectedRows",
         [](ControlServices&, TRecordingGrid& grid, TDLMemDataSet& data) {
             TRecordedMessages messages({7});
             // Without a selection the prompt speaks of a single record; with two rows selected it
             // names their number. Both questions are declined, so the three records remain.
             grid.ClearSelection();
             grid.PromptDeleteSelectedRows();
             grid.SetSelection({{1, 2}});
             grid.PromptDeleteSelectedRows();
             EXPECT_EQ(messages.Messages, (QStringList{"Delete record?", "Delete the 2 selected records?"}));
             EXPECT_EQ(data.RecordCount(), 3) << "No keeps the rows";
         }},
        {"HandlesClipboardKeys",
         [](ControlServices&, TRecordingGrid& grid, TDLMemDataSet&) {
             grid.SetHandlesClipboardKeys(true);
             EXPECT_TRUE(grid.HandlesClipboardKeys());
         }},
        {"TKivSynMemo bound by name",
         [](ControlServices&, TRecordingGrid&, TDLMemDataSet&) {
             // The properties are reached by name through the meta-object, so a renamed property
             // would still compile and fail only at run time. indexOfProperty returns -1 for a
             // name it does not know.
             TKivSynMemo memo;
             for (const char* name :
                  {"Text", "Lines", "ReadOnly", "TabWidth", "SmartTabs", "WordWrap", "OnChange"})
                 EXPECT_GE(memo.metaObject()->indexOfProperty(name), 0) << name;
             memo.setProperty("Lines", QStringList{QStringLiteral("a"), QStringLiteral("ü")});
             // Setting Lines joins the strings with CR LF and adds no line end after the last one.
             EXPECT_EQ(memo.GetText(), QStringLiteral("a\r\nü"));
             memo.setProperty("WordWrap", true);
             EXPECT_TRUE(memo.GetWordWrap());
             memo.SetGutterVisible(true);
             memo.SetGutterDigitCount(10);
             EXPECT_TRUE(memo.marginLineNumbers(0));
             // Hiding the gutter shrinks margin 0 to zero width, even though a digit count was set
             // before.
             memo.SetGutterVisible(false);
             EXPECT_EQ(memo.marginWidth(0), 0);
         }},
        {"TKivSynSQLiteSyn with ApplyEditorTheme",
         [](ControlServices&, TRecordingGrid&, TDLMemDataSet&) {
             // Declared before the memo so that it outlives it; the memo is handed a plain pointer
             // to it.
             TKivSynSQLiteSyn highlighter;
             ApplyEditorTheme(highlighter);
             TKivSynMemo memo;
             memo.SetHighlighter(&highlighter);
             EXPECT_EQ(memo.Highlighter(), &highlighter);
         }},
        {"ApplicationHighlighters changes after Assign",
         [](ControlServices&, TRecordingGrid&, TDLMemDataSet&) {
             ASSERT_NE(ApplicationHighlighters(), nullptr);
             int changes = 0;
             // Connected before the assignment and cut before the count is checked, because the
             // lambda refers to a local variable. Filling the separate list must not count, so the
             // single change comes from Assign.
             const QMetaObject::Connection link = QObject::connect(
                 ApplicationHighlighters(), &TKivSyntaxHighlighterList::OnChange, [&changes] { ++changes; });
             TKivSyntaxHighlighterList saved;
             ResetDefaultHighlighters(saved);
             ApplicationHighlighters()->Assign(saved);
             QObject::disconnect(link);
             EXPECT_EQ(changes, 1);
         }},
    };
    for (const TServiceCase& c : cases) {
        SCOPED_TRACE(c.Operation);
        c.Check(*this, FGrid, FData);
    }
}
