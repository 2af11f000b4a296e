// The main view model against the real grid and the real SQL editor, offscreen: what it
// reads and calls by name must reach them.
#include "MainViewModelTestSupport.h"

#include "Kiv.Controls.Modules.h"
#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.DBGrid.h"
#include "Kiv.SQLite3.SQLDataSet.h"
#include "Kiv.SynMemo.h"
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.MapFields.Intf.h"
#include "Kiv.UI.Views.Modules.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// Puts a real TKivDBGrid and a real TKivSynMemo into one window over a table of two rows. SetUp
// wires metadata, data set, data source and grid in that order, because each step uses the one
// before it. TearDown detaches the view model first, then takes the chain apart from the grid end.
class MainViewModelControls : public MainViewModelTest
{
protected:
    void SetUp() override
    {
        MainViewModelTest::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function alone, so this check keeps the
        // rest from running on a half-built fixture.
        if (IsSkipped())
            return;
        Make();
        FMetadata = Open(MakeFile(QStringLiteral("grid.db"),
                                  QStringLiteral("create table items(id integer primary key, v text);"
                                                 "insert into items(v) values ('first ж'), ('second');")),
                         QStringLiteral("grid"));
        ASSERT_NE(FMetadata, nullptr);
        FDataSet.reset(new TDLSQLDataSet);
        FDataSet->SetDatabase(FMetadata->GetDatabase());
        FDataSet->SetSQLStr(QStringLiteral("select * from items"));
        // With background counting off, no count is left running while a test changes the table or
        // TearDown frees the data set.
        FDataSet->SetBackgroundRecordCounting(false);
        FSource.SetDataSet(FDataSet.get());
        FGrid = new TKivDBGrid(&FWindow);
        FEditor = new TKivSynMemo(&FWindow);
        auto* layout = new QVBoxLayout(&FWindow);
        layout->addWidget(FGrid);
        layout->addWidget(FEditor);
        FGrid->SetDataSource(&FSource);
        FDataSet->Open();
        FWindow.resize(800, 600);
        FWindow.show();
        // setFocus takes effect once the window is active, so Focus() relies on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
        VM().SetCurrentGrid(FGrid);
        VM().SetCurrentDataSet(FDataSet.get());
        // Set beside the handler swap: if an assertion above ends SetUp early, TearDown must not
        // install the empty FPreviousDialog.
        FDialogSet = true;
        // Answers each question with Yes without opening a dialog, which would block an unattended
        // run, and keeps the text for the test to compare.
        FPreviousDialog = SetMessageDialogHandler(
            [this](const QString& text, TMsgDlgType, TMsgDlgButtons, int, int, int, const QString&) {
                Questions.append(text);
                return 6; // Yes
            });
    }

    void TearDown() override
    {
        if (FDialogSet)
            SetMessageDialogHandler(FPreviousDialog);
        if (FViewModel) {
            VM().SetCurrentGrid(nullptr);
            VM().SetCurrentDataSet(nullptr);
            VM().SetActiveControl(nullptr);
        }
        // Deleting the grid also removes it from FWindow's children, so the window does not delete
        // it a second time. FEditor is left for the window to free.
        delete FGrid;
        FSource.SetDataSet(nullptr);
        FDataSet.reset();
        MainViewModelTest::TearDown();
    }

    // Passes on the widget Qt reports as focused, which may be a focus proxy instead of the one
    // asked for. EnableActions is called directly, so the states can be read at once.
    void Focus(QWidget* widget)
    {
        widget->setFocus();
        QApplication::processEvents();
        VM().SetActiveControl(QApplication::focusWidget());
        VM().EnableActions();
    }

    void Run(const char* name)
    {
        TKivAction& action = Action(name);
        ASSERT_TRUE(action.OnExecute().Assigned()) << name;
        action.OnExecute()(&action);
    }

    // Counts through a data set of its own, so the result comes from the table and not from the
    // rows FDataSet has loaded.
    [[nodiscard]] int ItemCount()
    {
        TOwned<TDLSQLDataSet> count(new TDLSQLDataSet);
        count->SetDatabase(FMetadata->GetDatabase());
        count->SetSQLStr(QStringLiteral("select count(*) from items"));
        count->SetBackgroundRecordCounting(false);
        count->Open();
        return count->Fields(0)->AsString().toInt();
    }

    // The module scopes are declared ahead of FWindow, so they are constructed before the widgets
    // and destroyed after them.
    TModuleScope FControls{
        KivControlsModules(),
        {"Kiv.UI.EditorThemes", "Kiv.SynHighlighterSQLite", "Kiv.SynHighlighter", "Dorvane.SynHighlighters"}};
    TModuleScope FUIViews{KivUIViewsModules(), {"Kiv.UI.SkinPainter"}};
    TModuleScope FControlsViews{KivControlsViewsModules(), {"Kiv.UI.EditorThemes.DX", "Kiv.DBGrid.DX"}};
    QWidget FWindow;
    TDLSQLiteMetadata* FMetadata = nullptr;
    TOwned<TDLSQLDataSet> FDataSet;
    TDataSource FSource;
    TKivDBGrid* FGrid = nullptr;
    TKivSynMemo* FEditor = nullptr;
    QStringList Questions;
    TMessageDialogHandler FPreviousDialog;
    bool FDialogSet = false;
};

constexpr TShortCut CtrlC = scCtrl | 'C';

// Goes through the focus situations in turn: the grid's records, its filter row, a grid with its
// own clipboard keys, and the editor. A shortcut of 0 means the key is left to the focused
// control.
TEST_F(MainViewModelControls, TheGridsFilterRowAndClipboardFlagsDecideTheKeys)
{
    Focus(FGrid->View());
    EXPECT_EQ(Action("acCopyRecords").Shortcut(), CtrlC);
    EXPECT_TRUE(Action("acCopyRecords").Enabled());

    FGrid->SetShowFilter(true);
    ASSERT_NE(FGrid->FilterEdit(1), nullptr);
    Focus(FGrid->FilterEdit(1));
    ASSERT_TRUE(FGrid->IsFilterRowFocused());
    EXPECT_EQ(Action("acCopyRecords").Shortcut(), 0) << "the filter row keeps its keys";
    EXPECT_EQ(Action("acDeleteSelectedRows").Shortcut(), 0);
    EXPECT_FALSE(Action("acCopyRecords").Enabled());

    FGrid->SetShowFilter(false);
    FGrid->SetHandlesClipboardKeys(true);
    Focus(FGrid->View());
    EXPECT_EQ(Action("acCopyRecords").Shortcut(), 0) << "the grid serves its own clipboard keys";
    EXPECT_EQ(Action("acCopyText").Shortcut(), 0);
    Focus(FEditor);
    EXPECT_EQ(Action("acCopyText").Shortcut(), CtrlC) << "outside the grid the keys are the window's";
}

TEST_F(MainViewModelControls, CopyAndDeleteRecordsReachTheGrid)
{
    Focus(FGrid->View());
    // Emptied first, so the text found afterwards must come from this copy.
    QGuiApplication::clipboard()->clear();
    Run("acCopyRecords");
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("first ж")))
        << QGuiApplication::clipboard()->text().toStdString();

    // One of the two rows from SetUp is selected. The handler answers Yes to the question, so one
    // row remains.
    FGrid->SetSelection({{1, 1}});
    Run("acDeleteSelectedRows");
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Delete record?")});
    EXPECT_EQ(ItemCount(), 1);
}

// Answers the mapping review as the test sets it and remembers what it was offered.
class TFakeMapFields : public IMapFields
{
public:
    // Both field lists are in-out parameters, so the offer is saved before the answer overwrites
    // it. An empty AnswerSource makes the result false, which stands for a cancelled review.
    bool DataMapFields(TDataSet* source, TDataSet* dest, QStringList& sourceFields, QStringList& destFields,
                       const QString& prompt) override
    {
        Prompts.append(prompt);
        Source = source;
        Dest = dest;
        OfferedSource = sourceFields;
        OfferedDest = destFields;
        sourceFields = AnswerSource;
        destFields = AnswerDest;
        return !AnswerSource.isEmpty();
    }

    QStringList Prompts, OfferedSource, OfferedDest, AnswerSource, AnswerDest;
    TDataSet* Source = nullptr;
    TDataSet* Dest = nullptr;
};

// Hands out the one instance the test holds, so the answers set there and the offers recorded here
// meet in the same object.
class TFakeMapFieldsFactory : public TServiceFactoryOf<TFakeMapFields, IMapFields>
{
public:
    explicit TFakeMapFieldsFactory(std::shared_ptr<TFakeMapFields> service) : FService(std::move(service)) {}
    [[nodiscard]] std::shared_ptr<IInterface> CreateService() override { return AsInterface(FService); }

private:
    std::shared_ptr<TFakeMapFields> FService;
};

TEST_F(MainViewModelControls, PasteRecordsAsksTheMappingServiceAndPastesWhatItAnswers)
{
    const auto mapping = std::make_shared<TFakeMapFields>();
    RegisterServiceFactory(
        std::unique_ptr<TServiceFactory, TObjectDeleter>(new TFakeMapFieldsFactory(mapping)));
    Focus(FGrid->View());
    // The first line is offered as the field names a and b, the second is one record. The answer
    // maps b to v, so "z" is dropped, "third ж" is inserted and the count goes from 2 to 3.
    QGuiApplication::clipboard()->setText(QStringLiteral("a\tb\r\nz\tthird ж\r\n"));
    mapping->AnswerSource = QStringList{QStringLiteral("b")};
    mapping->AnswerDest = QStringList{QStringLiteral("v")};
    Run("acPasteRecords");
    EXPECT_EQ(mapping->Prompts,
              QStringList{QStringLiteral("Please review the field mapping for the Paste operation:")});
    EXPECT_EQ(mapping->OfferedSource, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(mapping->OfferedDest.contains(QStringLiteral("v")))
        << mapping->OfferedDest.join(u',').toStdString();
    EXPECT_EQ(mapping->Dest, FDataSet.get());
    ASSERT_NE(mapping->Source, nullptr);
    EXPECT_EQ(ItemCount(), 3);
    EXPECT_EQ(FMetadata->GetDatabase()->GetStringValue(
                  QStringLiteral("select v from items order by id desc limit 1")),
              QStringLiteral("third ж"));

    mapping->AnswerSource.clear();
    mapping->AnswerDest.clear();
    Run("acPasteRecords");
    // The second prompt shows that the service was asked again, so the unchanged count comes from
    // its refusal.
    EXPECT_EQ(mapping->Prompts.size(), 2);
    EXPECT_EQ(ItemCount(), 3) << "a cancelled review pastes nothing";
}

TEST_F(MainViewModelControls, CommentTextTogglesTheFocusedEditorsLines)
{
    FEditor->SetText(QStringLiteral("select 1;\r\nselect 'ж';"));
    // Both lines are selected, so each gains the two dashes on the first run and loses them on the
    // second.
    FEditor->selectAll();
    Focus(FEditor);
    Run("acCommentText");
    EXPECT_EQ(FEditor->GetText(), QStringLiteral("--select 1;\r\n--select 'ж';"));
    Run("acCommentText");
    EXPECT_EQ(FEditor->GetText(), QStringLiteral("select 1;\r\nselect 'ж';"));

    // A focused grid has no line comment: nothing happens and nothing fails.
    Focus(FGrid->View());
    Run("acCommentText");
    EXPECT_EQ(FEditor->GetText(), QStringLiteral("select 1;\r\nselect 'ж';"));
}

} // namespace
