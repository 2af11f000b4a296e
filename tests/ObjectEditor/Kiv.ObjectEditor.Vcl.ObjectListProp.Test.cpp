// The object-list editor on table designs: the columns of a table as grid rows.
#include "Kiv.ObjectEditor.Vcl.ObjectListProp.h"

#include "Kiv.ObjectEditor.Vcl.h"
#include "Kiv.UI.Controls.Modules.h"

#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.Schema.Modules.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include "DataSetChangeCounter.h"
#include "DialogTestSupport.h"
#include "FakeSettings.h"
#include "ModuleScope.h"

#include "Kiv.System.NotifyProperty.h"
#include "Kiv.System.Rtti.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A table design sheet of one list property.
class TListContext : public TObjectEditorContext
{
public:
    // A new item's sheet may be confirmed unchanged.
    TListContext() { SetAcceptSameValue(true); }
    // Public, so a test can pick another list property, such as Indexes, before it makes the
    // sheet.
    QString Name = QStringLiteral("Fields");
    QString Attributes = QStringLiteral("Sortable=True,AllowCopyPaste=True");
    TOwned<TObjectViewModel> CreateViewModel(const QMetaObject* sourceClass) override
    {
        // Just the table class gets the one-property model; for any other class the answer is
        // null.
        if (sourceClass != &TSQLiteTableInfo::staticMetaObject)
            return nullptr;
        TOwned<TObjectViewModel> model(new TObjectViewModel);
        // The fixed part ends in a comma and Attributes is appended as it stands, so Attributes
        // must not begin with one. The defaults give
        // "Label=,AlignToClient=True,Sortable=True,AllowCopyPaste=True".
        model->Add(&TProperty::staticMetaObject, Name,
                   QStringLiteral("Label=,AlignToClient=True,") + Attributes);
        return model;
    }
};

// Counts the sheet's checks of its buttons, each of which asks whether the copy is valid.
class TCheckCountingContext : public TListContext
{
public:
    // Set back to 0 by the test just before the step it measures; the count is taken before the
    // inherited check, whose answer is passed on unchanged.
    int Checks = 0;
    bool IsValid(QObject* source) override
    {
        ++Checks;
        return TListContext::IsValid(source);
    }
};

// Appends a TEXT column to the table and answers it for further settings. An empty check means no
// constraint at all, not a constraint with an empty expression. The new objects are handed over by
// Add and are not deleted here.
TSQLiteFieldInfo* AddField(TSQLiteTableInfo& table, const QString& name, const QString& check = {})
{
    auto* field = new TSQLiteFieldInfo;
    field->SetFieldName(name);
    field->SetSQLType(QStringLiteral("TEXT"));
    if (!check.isEmpty()) {
        auto* constraint = new TSQLiteCheckConstraintInfo;
        constraint->SetExpression(check);
        field->GetCheckConstraints()->Add(constraint);
    }
    table.GetFields()->Add(field);
    return field;
}

// The cast is unchecked, so the list must hold columns; an index list must not be passed.
QStringList Names(const TKivObjectListBase& list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names.append(static_cast<const TBaseFieldInfo*>(list.GetItem(i))->GetFieldName());
    return names;
}

class ObjectListEditor : public ::testing::Test
{
protected:
    ObjectListEditor()
    {
        FMainForm.setFont(DialogTestFont());
        UxGuide()->SetMainForm(&FMainForm);
        FUIControls.Initialize(KivUIControlsModules());
        // The classes a pasted row's object forms may name.
        for (const QMetaObject* aClass :
             {&TSQLiteCheckConstraintInfo::staticMetaObject, &TSQLiteIndexInfo::staticMetaObject,
              &TSQLiteFieldInfo::staticMetaObject})
            RegisterClass(aClass);
    }
    // The main form is destroyed after this body, so the guide must drop its pointer first.
    ~ObjectListEditor() override { UxGuide()->SetMainForm(nullptr); }

    // A sheet over table in a form of its own; answers the list controller.
    TListPropertyHelper* Sheet(TSQLiteTableInfo& table, const std::shared_ptr<TListContext>& context,
                               std::unique_ptr<TViewForm>& form)
    {
        // Assigning the form destroys the one it held together with its sheet, but the old sheet's
        // pointer stays in FSheets. Tests therefore read FSheets.back() and no earlier entry.
        form = std::make_unique<TViewForm>();
        auto* sheet = static_cast<TVclHelper*>(
            ObjectEditorClass()->MakeObjectView(&TSQLiteTableInfo::staticMetaObject, form.get(), context));
        sheet->SetSource(&table);
        FSheets.push_back(sheet);
        return sheet->findChild<TListPropertyHelper*>();
    }
    // Uses FForm, so a second call ends the sheet of the first. Empty attributes keep the
    // context's defaults and do not clear them.
    TListPropertyHelper* Sheet(TSQLiteTableInfo& table, const QString& attributes = {})
    {
        auto context = std::make_shared<TListContext>();
        if (!attributes.isEmpty())
            context->Attributes = attributes;
        return Sheet(table, context, FForm);
    }
    // The list inside the sheet's working copy. What happens here does not touch the table the
    // sheet was made over.
    static TKivObjectListBase& Edited(TListPropertyHelper* list) { return *list->DataSet().GetItems(); }
    // Call it before the step that opens the dialog, because that step does not return until the
    // dialog is closed. The caption is captured by value, as the handler runs after this method
    // has returned.
    static void Answer(const QString& button)
    {
        WhenModal([button](QWidget* dialog) {
            for (TKivButton* candidate : dialog->findChildren<TKivButton*>())
                if (candidate->Caption() == button && candidate->isEnabled()) {
                    // Returns straight after the click, since a click that closes the dialog
                    // leaves nothing more to look for.
                    candidate->click();
                    return;
                }
            ADD_FAILURE() << "no enabled " << button.toStdString() << " button";
            // Without a matching button the dialog is still closed, so the test fails with a
            // message and does not hang in the modal loop.
            dialog->close();
        });
    }

    // The order of the members matters: they are destroyed from the last to the first, so the form
    // and its sheet go before FTable, which the sheet has as its source, and the modules go last.
    TWrapperTestModules FModules;
    TModuleScope FData{DlDataSetModules(), {"Kiv.Data.Identifier", "Kiv.Data.DateTime", "Kiv.Data.Blobs"}};
    TModuleScope FParser{
        DlParserModules(),
        {"Kiv.Parser.Keywords", "Kiv.SQLite3.SQLClasses", "Kiv.SQLite3.BaseParser", "Kiv.SQLite3.Parser"}};
    TModuleScope FSchema{DlSchemaModules(), {"Kiv.SQLite3.Metadata"}};
    TModuleScope FGrid{KivControlsViewsModules(), {"Kiv.DBGrid.DX"}};
    TModuleRunner FUIControls;
    QWidget FMainForm;
    TSQLiteTableInfo FTable;
    std::unique_ptr<TViewForm> FForm;
    std::vector<TVclHelper*> FSheets;
};

} // namespace

TEST_F(ObjectListEditor, ButtonStatesFollowRecordsAndSelection)
{
    TListPropertyHelper* list = Sheet(FTable);
    ASSERT_NE(list, nullptr);
    struct
    {
        int Fields;
        int Current; // record number, 0 for none
        bool Delete, MoveUp, MoveDown;
    } const cases[] = {{0, 0, false, false, false},
                       {3, 1, true, false, true},
                       {3, 3, true, true, false},
                       {1, 1, true, false, false}};
    // Moving up needs a row above the current one and moving down a row below it. With three rows,
    // record 1 can only go down and record 3 only up; a single row can go neither way but can
    // still be deleted, modified and copied.
    for (const auto& c : cases) {
        Edited(list).Clear();
        // The columns go into the working copy, because the sheet has already taken its copy of
        // FTable.
        for (int i = 0; i < c.Fields; ++i)
            AddField(*static_cast<TSQLiteTableInfo*>(FSheets.back()->Buffer()), QStringLiteral("f%1").arg(i));
        if (c.Current > 0)
            list->DataSet().SetRecNo(c.Current);
        // With no selection the button states depend on the current record alone.
        list->Grid()->ClearSelection();
        list->RefreshButtons();
        EXPECT_TRUE(list->AddButton()->isEnabled());
        EXPECT_TRUE(list->InsertButton()->isEnabled());
        EXPECT_EQ(list->DeleteButton()->isEnabled(), c.Delete) << c.Fields << c.Current;
        EXPECT_EQ(list->ModifyButton()->isEnabled(), c.Delete);
        EXPECT_EQ(list->CopyButton()->isEnabled(), c.Delete);
        EXPECT_EQ(list->MoveUpButton()->isEnabled(), c.MoveUp) << c.Fields << c.Current;
        EXPECT_EQ(list->MoveDownButton()->isEnabled(), c.MoveDown) << c.Fields << c.Current;
    }
    Edited(list).Clear();
    // Down in the empty list opens the dialog of a new item, so the answer has to be waiting
    // before the key is sent.
    Answer(QStringLiteral("OK"));
    QTest::keyClick(list->Grid()->View(), Qt::Key_Down);
    EXPECT_EQ(Edited(list).Count(), 1) << "Down in an empty list adds an item";
}

TEST_F(ObjectListEditor, AddInsertCancelAndDeleteThroughThePrompt)
{
    for (const char* name : {"a", "b", "c"})
        AddField(FTable, QString::fromLatin1(name));
    TListPropertyHelper* list = Sheet(FTable);
    Answer(QStringLiteral("Cancel"));
    list->AddClick(nullptr);
    EXPECT_EQ(Names(Edited(list)), (QStringList{"a", "b", "c"})) << "a cancelled new item is removed";

    Answer(QStringLiteral("OK"));
    list->AddClick(nullptr);
    EXPECT_EQ(Edited(list).Count(), 4);
    // The list is now a, b, c and an unnamed row. Inserting at record 2 puts a second unnamed row
    // above b, which gives a, "", b, c, "".
    list->DataSet().SetRecNo(2);
    Answer(QStringLiteral("OK"));
    list->InsertClick(nullptr);
    ASSERT_EQ(Edited(list).Count(), 5);
    EXPECT_EQ(Names(Edited(list)).mid(0, 3), (QStringList{"a", "", "b"})) << "inserted above the current row";

    TRecordedMessages messages({6});
    // Ranges are record numbers counted from 1 with both ends included, so {1, 2} is a and the
    // unnamed row after it. What remains is b, c and the unnamed row at the end.
    list->Grid()->SetSelection({{1, 2}});
    list->DeleteClick(nullptr);
    EXPECT_EQ(messages.Messages, QStringList{"Delete the 2 selected records?"});
    EXPECT_EQ(Names(Edited(list)), (QStringList{"b", "c", ""}));
    // Five edits on, the table still has its three columns, since nothing has been applied.
    EXPECT_EQ(Names(*FTable.GetFields()), (QStringList{"a", "b", "c"})) << "the sheet edits its own copy";
}

// The selected rows come once each and in order, however the ranges were set; without a
// selection the current row stands for it.
TEST_F(ObjectListEditor, SelectedRowsComeInOrderOnceEach)
{
    for (const char* name : {"a", "b", "c", "d", "e"})
        AddField(FTable, QString::fromLatin1(name));
    TListPropertyHelper* list = Sheet(FTable);
    // This serves the last case: with no ranges, current record 4 answers as row index 3.
    list->DataSet().SetRecNo(4);
    // Ranges hold record numbers counted from 1, Rows hold indexes counted from 0. So {1, 1} and
    // {3, 4} give 0, 2, 3, and the overlapping {2, 4} and {1, 3} cover records 1 to 4 and give 0
    // to 3 without repeats.
    const struct
    {
        const char* Name;
        std::vector<TKivRecNoRange> Ranges;
        TIndexArray Rows;
    } cases[] = {
        {"apart and in order", {{1, 1}, {3, 4}}, {0, 2, 3}}, {"out of order", {{4, 5}, {1, 2}}, {0, 1, 3, 4}},
        {"overlapping", {{2, 4}, {1, 3}}, {0, 1, 2, 3}},     {"touching ranges", {{1, 2}, {3, 3}}, {0, 1, 2}},
        {"the same twice", {{2, 2}, {2, 2}}, {1}},           {"none: the current row", {}, {3}},
    };
    for (const auto& c : cases) {
        // Each call replaces the selection of the case before, and an empty set of ranges clears
        // it, so one sheet serves all the cases.
        list->Grid()->SetSelection(c.Ranges);
        EXPECT_EQ(list->Grid()->GetSelectedRowIndexes(), c.Rows) << c.Name;
    }
}

// A move takes the selected rows however their ranges were set, and they stay selected.
TEST_F(ObjectListEditor, MovesTakeTheSelectedRowsHoweverTheirRangesWereSet)
{
    for (const char* name : {"a", "b", "c", "d", "e"})
        AddField(FTable, QString::fromLatin1(name));
    // Records 2 and 4 moved up each pass one row: b goes above a and d above c. The run 2 to 4
    // moves as a block, so a ends up below b, c and d. In the last case the run already touches
    // the end, so the order and the selection both stay as they were.
    const struct
    {
        const char* Name;
        std::vector<TKivRecNoRange> Ranges;
        bool Up;
        QStringList Names;
        TIndexArray Selected;
    } cases[] = {
        {"apart and in order", {{2, 2}, {4, 4}}, true, {"b", "a", "d", "c", "e"}, {0, 2}},
        {"out of order", {{4, 4}, {2, 2}}, true, {"b", "a", "d", "c", "e"}, {0, 2}},
        {"overlapping", {{2, 3}, {3, 4}}, true, {"b", "c", "d", "a", "e"}, {0, 1, 2}},
        {"touching, down", {{1, 2}, {3, 3}}, false, {"d", "a", "b", "c", "e"}, {1, 2, 3}},
        {"a run down to the last row", {{3, 5}}, false, {"a", "b", "c", "d", "e"}, {2, 3, 4}},
    };
    for (const auto& c : cases) {
        TListPropertyHelper* list = Sheet(FTable); // a fresh copy of the design each time
        list->Grid()->SetSelection(c.Ranges);
        if (c.Up)
            list->MoveUpClick(nullptr);
        else
            list->MoveDownClick(nullptr);
        EXPECT_EQ(Names(Edited(list)), c.Names) << c.Name;
        EXPECT_EQ(list->Grid()->GetSelectedRowIndexes(), c.Selected) << c.Name;
        // The last selected row becomes current. RecNo counts from 1 and Selected from 0, so
        // indexes 0 and 2 leave record 3 current. This also holds for the move that could not take
        // place.
        EXPECT_EQ(list->DataSet().RecNo(), c.Selected.back() + 1) << c.Name;
    }
}

TEST_F(ObjectListEditor, NonContiguousSelectionMovesOnePlaceAndStaysSelected)
{
    for (const char* name : {"a", "b", "c", "d", "e"})
        AddField(FTable, QString::fromLatin1(name));
    TListPropertyHelper* list = Sheet(FTable);
    TKivListGrid* grid = list->Grid();
    // The names the grid shows, read from its rows as painted, next to those the list
    // holds at the same places.
    const auto shownAndHeld = [grid, list] {
        const auto& columns = grid->Columns();
        const auto column = std::find_if(columns.begin(), columns.end(), [](const TField* field) {
            return field->FieldName() == QLatin1String("FieldName");
        });
        QStringList names;
        // The model has rows for the part of the list in view, not for all of it, so rowCount() is
        // the number of rows shown.
        for (int row = 0; row < grid->Model()->rowCount(); ++row)
            names.append(grid->Model()->index(row, int(column - columns.begin())).data().toString());
        // TopRecNo is the record number of the first row shown, counted from 1; less one, it is
        // the index at which the held names have to start for the two lists to line up.
        return std::make_pair(names, Names(Edited(list)).mid(grid->TopRecNo() - 1, names.size()));
    };
    // With no rows shown, the comparisons below would match two empty lists and prove nothing.
    ASSERT_GE(shownAndHeld().first.size(), 2);
    // SelectRows takes indexes counted from 0, unlike the record numbers of SetSelection, so this
    // selects b and d.
    grid->SelectRows({1, 3});
    list->MoveUpClick(nullptr);
    EXPECT_EQ(Names(Edited(list)), (QStringList{"b", "a", "d", "c", "e"}));
    EXPECT_EQ(grid->GetSelectedRowIndexes(), (TIndexArray{0, 2}));
    EXPECT_EQ(list->DataSet().RecNo(), 3) << "the last moved row is current";
    EXPECT_EQ(grid->FocusedRecNo(), 3) << "and focused in the grid";
    EXPECT_EQ(shownAndHeld().first, shownAndHeld().second) << "the rows shown are read after the move";

    // The selection is now rows 0 and 2. Row 0 has nowhere to go, and then row 2 stays too,
    // although it has room: the selection moves as a whole or not at all.
    list->MoveUpClick(nullptr);
    EXPECT_EQ(Names(Edited(list)), (QStringList{"b", "a", "d", "c", "e"})) << "the first row blocks the move";

    list->Grid()->SelectRows({2, 4});
    list->MoveDownClick(nullptr);
    EXPECT_EQ(Names(Edited(list)), (QStringList{"b", "a", "d", "c", "e"})) << "the last row blocks the move";
    // Undoes the first move: b and d at 0 and 2 each go one down, which restores a to e in order
    // and leaves 1 and 3 selected, with record 4 focused.
    list->Grid()->SelectRows({0, 2});
    list->MoveDownClick(nullptr);
    EXPECT_EQ(Names(Edited(list)), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(grid->GetSelectedRowIndexes(), (TIndexArray{1, 3}));
    EXPECT_EQ(grid->FocusedRecNo(), 4);
    EXPECT_EQ(shownAndHeld().first, shownAndHeld().second);
}

// A cell edit still open when its row moves goes with its item; the rows are read once per
// move, a single row moving as several do, and the sheet checks its buttons once.
TEST_F(ObjectListEditor, AMoveTakesTheOpenCellEditAlongAndReadsTheRowsOnce)
{
    for (const char* name : {"a", "b", "c", "d"})
        AddField(FTable, QString::fromLatin1(name));
    const auto context = std::make_shared<TCheckCountingContext>();
    TListPropertyHelper* list = Sheet(FTable, context, FForm);
    // The counter listens through a data source of its own on the same dataset as the grid, so it
    // counts the changes the dataset announces.
    TDataSource source;
    source.SetDataSet(&list->DataSet());
    TChangeCounter counter;
    counter.SetDataSource(&source);

    list->DataSet().SetRecNo(2);
    // The edit is deliberately left without a Post. The move has to store "B" in its item first
    // and then carry that item to the top, leaving the dataset browsing.
    list->DataSet().Edit();
    list->DataSet().FieldByName(QStringLiteral("FieldName"))->SetAsString(QStringLiteral("B"));
    list->MoveUpClick(nullptr);
    EXPECT_EQ(Names(Edited(list)), (QStringList{"B", "a", "c", "d"}));
    EXPECT_EQ(list->DataSet().State(), dsBrowse);
    EXPECT_EQ(list->Grid()->GetSelectedRowIndexes(), (TIndexArray{0}));

    // Each move starts from the order the last one left. B, a, c, d with rows 1 and 3 up gives a,
    // B, d, c; row 2 down then swaps d and c; rows 0 and 2 down give B, a, d, c.
    const struct
    {
        TIndexArray Rows;
        bool Up;
        QStringList Names;
        TIndexArray Selected;
    } moves[] = {
        {{1, 3}, true, {"a", "B", "d", "c"}, {0, 2}},
        {{2}, false, {"a", "B", "c", "d"}, {3}},
        {{0, 2}, false, {"B", "a", "d", "c"}, {1, 3}},
    };
    for (const auto& move : moves) {
        counter.Changes = 0;
        list->Grid()->SelectRows(move.Rows);
        // Reset after the selection is made, so that only the check caused by the move counts.
        // Changes is reset before the selection, so a change announced by selecting would be
        // counted as well.
        context->Checks = 0;
        if (move.Up)
            list->MoveUpClick(nullptr);
        else
            list->MoveDownClick(nullptr);
        EXPECT_EQ(context->Checks, 1);
        EXPECT_EQ(Names(Edited(list)), move.Names);
        EXPECT_EQ(counter.Changes, 1);
        EXPECT_EQ(list->Grid()->GetSelectedRowIndexes(), move.Selected);
        // The fields must show the row at its new place. After the first move the last selected
        // index is 2, so RecNo is 3 and the name is "d".
        const int last = move.Selected.back();
        EXPECT_EQ(list->DataSet().RecNo(), last + 1);
        EXPECT_EQ(list->DataSet().FieldByName(QStringLiteral("RecNo"))->AsInteger(), last + 1);
        EXPECT_EQ(list->DataSet().FieldByName(QStringLiteral("FieldName"))->AsString(), move.Names[last]);
    }
    // Detached while the source and the dataset are both still alive.
    counter.SetDataSource(nullptr);
}

TEST_F(ObjectListEditor, RowsCopiedInOneSheetPasteIntoAnotherWithTheirChecks)
{
    // One row has a nested check and the other a non-ASCII name, so the copy has to carry both
    // object values and text beyond ASCII.
    AddField(FTable, QStringLiteral("amount"), QStringLiteral("amount > 0"));
    AddField(FTable, QStringLiteral("Grüße"));
    TListPropertyHelper* from = Sheet(FTable);
    from->Grid()->SelectAll();
    from->CopyClick(nullptr);
    const QMimeData* content = QApplication::clipboard()->mimeData();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->hasFormat(from->ClipboardFormat()));
    // The format is made from the item class. That is how a sheet of another list can tell whether
    // the rows on the clipboard suit it.
    EXPECT_EQ(from->ClipboardFormat(), ListClipboardFormat(&TSQLiteFieldInfo::staticMetaObject));

    TSQLiteTableInfo other;
    AddField(other, QStringLiteral("id"));
    // Declared after the table it shows, so the form is destroyed first.
    std::unique_ptr<TViewForm> otherForm;
    TListPropertyHelper* to = Sheet(other, std::make_shared<TListContext>(), otherForm);
    to->RefreshButtons();
    EXPECT_TRUE(to->PasteButton()->isEnabled());
    to->PasteClick(nullptr);
    ASSERT_EQ(Names(Edited(to)), (QStringList{"amount", "Grüße", "id"})) << "above the current row, in order";
    // The pasted row is looked at as an object, since the names alone would not show whether its
    // check came along.
    const auto* pasted = static_cast<TSQLiteFieldInfo*>(Edited(to).GetItem(0));
    ASSERT_EQ(pasted->GetCheckConstraints()->Count(), 1) << "object-valued properties travel with the rows";
    EXPECT_EQ(
        static_cast<TSQLiteCheckConstraintInfo*>(pasted->GetCheckConstraints()->GetItem(0))->GetExpression(),
        QStringLiteral("amount > 0"));

    // The clipboard still holds the copied columns; the list shown is now the indexes of the same
    // table.
    auto indexes = std::make_shared<TListContext>();
    indexes->Name = QStringLiteral("Indexes");
    std::unique_ptr<TViewForm> indexForm;
    TListPropertyHelper* indexList = Sheet(other, indexes, indexForm);
    indexList->RefreshButtons();
    EXPECT_FALSE(indexList->PasteButton()->isEnabled()) << "index lists do not take columns";
}

TEST_F(ObjectListEditor, PastedRowNamingAForeignClassIsRefusedAfterTheEarlierRows)
{
    // Both rows need a check, because the one in the second row is altered while the first stays
    // valid.
    AddField(FTable, QStringLiteral("first"), QStringLiteral("first > 0"));
    AddField(FTable, QStringLiteral("second"), QStringLiteral("second > 0"));
    TListPropertyHelper* from = Sheet(FTable);
    from->Grid()->SelectAll();
    from->CopyClick(nullptr);
    const QMimeData* content = QApplication::clipboard()->mimeData();
    ASSERT_NE(content, nullptr);
    auto forged = std::make_unique<QMimeData>();
    for (const QString& format : content->formats()) {
        QByteArray bytes = content->data(format);
        // The last occurrence lies in the check of the second row, so the first row can still be
        // read in full.
        const qsizetype last = bytes.lastIndexOf("TSQLiteCheckConstraintInfo");
        // TSQLiteIndexInfo is among the classes the fixture registers, so the name itself can be
        // resolved and the refusal comes from the class not fitting the list of checks. The sizeof
        // less one leaves out the closing zero byte. The other formats are copied unchanged.
        if (format == QLatin1String(CF_JSON_DATASET) && last >= 0)
            bytes.replace(last, qsizetype(sizeof("TSQLiteCheckConstraintInfo") - 1), "TSQLiteIndexInfo");
        forged->setData(format, bytes);
    }
    // The clipboard takes ownership, hence the release(). The content pointer belongs to the
    // previous clipboard data and must not be used after this.
    QApplication::clipboard()->setMimeData(forged.release());

    TSQLiteTableInfo other;
    std::unique_ptr<TViewForm> otherForm;
    TListPropertyHelper* to = Sheet(other, std::make_shared<TListContext>(), otherForm);
    try {
        to->PasteClick(nullptr);
        // Reached only when PasteClick returns normally; without it a paste that took the wrong
        // class would go unnoticed here.
        ADD_FAILURE() << "the foreign class was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Class type mismatch in JSONToObject"));
    }
    // The paste works row by row and does not take back what it has added: the row before the
    // refused one stays.
    EXPECT_EQ(Names(Edited(to)), QStringList{"first"});
}

TEST_F(ObjectListEditor, ReadOnlyListHasNoCommandsButStillOpensItems)
{
    AddField(FTable, QStringLiteral("a"));
    TListPropertyHelper* list =
        Sheet(FTable, QStringLiteral("ReadOnly=True,Sortable=True,AllowCopyPaste=True"));
    EXPECT_TRUE(list->ReadOnly());
    EXPECT_EQ(list->PopupMenu(), nullptr);
    // The form is not shown, so isVisible() would be false in any case; isVisibleTo() asks whether
    // the button would appear together with the form.
    EXPECT_FALSE(list->AddButton()->isVisibleTo(FForm.get()));
    EXPECT_TRUE(list->Grid()->ReadOnly());
    int dialogs = 0;
    // Counts the dialogs and closes each one, so that the key press below can return.
    WhenModal([&](QWidget* dialog) {
        ++dialogs;
        dialog->close();
    });
    QTest::keyClick(list->Grid()->View(), Qt::Key_Return);
    EXPECT_EQ(dialogs, 1);
    // Called directly to show that AddClick itself refuses on a read-only list and does not rely
    // on its button being hidden.
    list->AddClick(nullptr);
    EXPECT_EQ(Edited(list).Count(), 1);
}

namespace {

// The grid column that shows the item property name; -1 when none does.
int ColumnOf(const TListPropertyHelper* list, const QString& name)
{
    const std::vector<TField*>& columns = list->Grid()->Columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i]->FieldName() == name)
            return int(i);
    return -1;
}

// The row counts from the first row the grid shows, so it equals the item's index only while the
// list is not scrolled. Fetch the index again after a change and do not keep an old one.
QModelIndex CellOf(const TListPropertyHelper* list, int row, const QString& name)
{
    QAbstractItemModel* model = list->Grid()->View()->model();
    return model->index(row, ColumnOf(list, name));
}

} // namespace

TEST_F(ObjectListEditor, BooleanCellsAreCheckBoxesThatWriteAtOnceAndAnEmptiedOneBecomesTrue)
{
    AddField(FTable, QStringLiteral("a"));
    AddField(FTable, QStringLiteral("b"))->SetNotNull(true);
    TListPropertyHelper* list = Sheet(FTable);
    // The mouse click further down needs a real layout, so the form gets a size and is shown
    // before any cell rectangle is asked for.
    FForm->resize(800, 500);
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    ASSERT_GE(ColumnOf(list, QStringLiteral("NotNull")), 0);
    const QModelIndex first = CellOf(list, 0, QStringLiteral("NotNull"));
    const QModelIndex second = CellOf(list, 1, QStringLiteral("NotNull"));
    // The value of a Boolean cell is carried by the check state role. The display text stays
    // empty, and the text column in turn has no check state.
    EXPECT_EQ(first.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(second.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_TRUE(first.data(Qt::DisplayRole).toString().isEmpty()) << "no \"False\" beside the box";
    EXPECT_TRUE(first.flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(first.flags() & Qt::ItemIsEditable) << "no text editor over a check box";
    EXPECT_FALSE(CellOf(list, 0, QStringLiteral("FieldName")).data(Qt::CheckStateRole).isValid());

    // A click on the box writes the item without any further step.
    QTableView* view = list->Grid()->View();
    // Rebuilds the option the view would paint the cell with. The style lays out a box only when
    // the check indicator feature is set, and clicking its centre hits the box and not just the
    // cell.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(first);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    const auto* a = static_cast<TSQLiteFieldInfo*>(Edited(list).GetItem(0));
    // The item already has the new value and the dataset is browsing again, so the click has both
    // edited and posted.
    EXPECT_TRUE(a->GetNotNull());
    EXPECT_EQ(list->DataSet().State(), dsBrowse);
    EXPECT_EQ(CellOf(list, 0, QStringLiteral("NotNull")).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // Emptied through the grid's text path or the dataset: True, never a third state.
    const auto* b = static_cast<TSQLiteFieldInfo*>(Edited(list).GetItem(1));
    list->DataSet().SetRecNo(2);
    list->DataSet().Edit();
    // Sets b to False first, so that the True after the cell is emptied is a real change.
    list->DataSet().FieldByName(QStringLiteral("NotNull"))->SetAsBoolean(false);
    list->DataSet().Post();
    ASSERT_FALSE(b->GetNotNull());
    EXPECT_TRUE(view->model()->setData(CellOf(list, 1, QStringLiteral("NotNull")), QVariant(), Qt::EditRole));
    EXPECT_TRUE(b->GetNotNull());
    list->DataSet().Edit();
    // Null is posted together with a new name, so the same Post has to turn the one into True and
    // still write the other.
    list->DataSet().FieldByName(QStringLiteral("NotNull"))->SetAsVariant(TVariant::Null());
    list->DataSet().FieldByName(QStringLiteral("FieldName"))->SetAsString(QStringLiteral("b2"));
    list->DataSet().Post();
    EXPECT_TRUE(b->GetNotNull());
    EXPECT_EQ(b->GetFieldName(), QStringLiteral("b2"));
    EXPECT_FALSE(static_cast<TSQLiteFieldInfo*>(Edited(list).GetItem(0))->GetUnique())
        << "other Boolean cells keep their value";
}

TEST_F(ObjectListEditor, AnItemChangedElsewhereRefreshesItsRowOnceTheEditEnds)
{
    AddField(FTable, QStringLiteral("a"));
    AddField(FTable, QStringLiteral("b"));
    TListPropertyHelper* list = Sheet(FTable);
    auto* a = static_cast<TSQLiteFieldInfo*>(Edited(list).GetItem(0));
    auto* b = static_cast<TSQLiteFieldInfo*>(Edited(list).GetItem(1));
    // Reads the text from the grid's model, so it tests what the user sees and not what the item
    // holds.
    const auto shown = [list](int row) {
        return CellOf(list, row, QStringLiteral("FieldName")).data(Qt::DisplayRole).toString();
    };

    // Set on the item directly, past the dataset, as any other part of the program might do.
    b->SetFieldName(QStringLiteral("b_renamed"));
    EXPECT_EQ(shown(1), QStringLiteral("b_renamed")) << "browsing: the row follows at once";

    list->DataSet().SetRecNo(1);
    list->DataSet().Edit();
    // Opens an edit in another field of the same record, so the rename that follows meets a record
    // in edit state.
    list->DataSet().FieldByName(QStringLiteral("SQLType"))->SetAsString(QStringLiteral("INTEGER"));
    a->SetFieldName(QStringLiteral("a_renamed"));
    EXPECT_EQ(list->DataSet().FieldByName(QStringLiteral("FieldName"))->AsString(), QStringLiteral("a"))
        << "the record being edited keeps what the user sees";
    // Cancel drops the pending "INTEGER" and reads the item again, which is when the rename held
    // back during the edit shows up.
    list->DataSet().Cancel();
    EXPECT_EQ(list->DataSet().FieldByName(QStringLiteral("FieldName"))->AsString(),
              QStringLiteral("a_renamed"));
    EXPECT_EQ(shown(0), QStringLiteral("a_renamed"));
    EXPECT_EQ(a->GetSQLType(), QStringLiteral("TEXT")) << "the cancelled edit wrote nothing";
    EXPECT_EQ(shown(1), QStringLiteral("b_renamed"));
}

namespace {

// Names new columns and refuses one name, as a design's context does for its columns.
class TDefaultingContext : public TListContext
{
public:
    // Read each time an item gets its defaults, so a test can change it between two clicks on Add.
    QString DefaultName;
    void SetDefault(QObject* source) override
    {
        // The context may be handed other objects than columns, the table for one; the cast gives
        // null for those and they are left alone.
        if (auto* field = dynamic_cast<TSQLiteFieldInfo*>(source)) {
            field->SetFieldName(DefaultName);
            field->SetSQLType(QStringLiteral("INTEGER"));
        }
    }
    void Validate(QObject* source, QStringList& errors) override
    {
        // A line added to errors is the refusal; nothing is thrown and the item is not changed.
        if (auto* field = dynamic_cast<TSQLiteFieldInfo*>(source);
            field && field->GetFieldName() == QLatin1String("taken"))
            errors.append(QStringLiteral("The name is taken"));
    }
};

// False both when the button is disabled and when there is none with this caption.
bool HasEnabledButton(QWidget* dialog, const QString& caption)
{
    for (TKivButton* button : dialog->findChildren<TKivButton*>())
        if (button->Caption() == caption && button->isEnabled())
            return true;
    return false;
}

} // namespace

TEST_F(ObjectListEditor, ANewItemsDialogTakesTheContextsDefaultsAndValidation)
{
    AddField(FTable, QStringLiteral("a"));
    auto context = std::make_shared<TDefaultingContext>();
    TListPropertyHelper* list = Sheet(FTable, context, FForm);
    context->DefaultName = QStringLiteral("taken");
    // Starts as true, so the expectation below also fails if the dialog never opened.
    bool okEnabled = true;
    WhenModal([&](QWidget* dialog) {
        okEnabled = HasEnabledButton(dialog, QStringLiteral("OK"));
        // Closing without OK counts as a cancel, so the refused item is taken out of the list
        // again.
        dialog->close();
    });
    list->AddClick(nullptr);
    EXPECT_FALSE(okEnabled) << "OK waits while the context refuses the item";
    EXPECT_EQ(Names(Edited(list)), QStringList{"a"});

    context->DefaultName = QStringLiteral("b");
    Answer(QStringLiteral("OK"));
    list->AddClick(nullptr);
    ASSERT_EQ(Names(Edited(list)), (QStringList{"a", "b"}));
    // AddField gives columns the type TEXT, so INTEGER shows that this one went through the
    // context's SetDefault.
    EXPECT_EQ(static_cast<TSQLiteFieldInfo*>(Edited(list).GetItem(1))->GetSQLType(),
              QStringLiteral("INTEGER"));
}

TEST_F(ObjectListEditor, TheSheetsCancelPutsTheListBack)
{
    for (const char* name : {"a", "b", "c"})
        AddField(FTable, QString::fromLatin1(name));
    TListPropertyHelper* list = Sheet(FTable);
    // Moving row 2 up gives a, c, b; deleting row 0 then leaves c, b. Cancel thus has both a
    // changed order and a missing item to put back.
    list->Grid()->SelectRows({2});
    list->MoveUpClick(nullptr);
    TRecordedMessages messages({6});
    list->Grid()->SelectRows({0});
    list->DeleteClick(nullptr);
    ASSERT_EQ(Names(Edited(list)), (QStringList{"c", "b"}));

    FSheets.back()->Cancel(nullptr);
    EXPECT_EQ(Names(Edited(list)), (QStringList{"a", "b", "c"}));
    QStringList shown;
    // Walks the dataset from first to last, because the list could be restored while the dataset
    // still held its old records.
    for (list->DataSet().First(); !list->DataSet().Eof(); list->DataSet().Next())
        shown.append(list->DataSet().FieldByName(QStringLiteral("FieldName"))->AsString());
    EXPECT_EQ(shown, (QStringList{"a", "b", "c"})) << "the grid's records follow the list";
}

// Settings publishing ImmediateEditor like the application's.
class TListSettings : public TNotifyPropertyChanged, public TFakeSettings
{
    Q_OBJECT
    Q_PROPERTY(bool ImmediateEditor READ GetImmediateEditor WRITE SetImmediateEditor)

public:
    // SetAndNotify announces the property under its published name; this is what lets an already
    // open grid follow the setting. The notifying base has to stay first in the class's list of
    // bases, since moc expects the QObject side there.
    void SetImmediateEditor(bool value) override
    {
        SetAndNotify(ImmediateEditor, value, QStringLiteral("ImmediateEditor"));
    }
};

namespace {

// Hands out the one settings object it was given and makes no new one, so what the test sets is
// what the sheet reads.
class TListSettingsFactory : public TServiceFactoryOf<TListSettings, IUISettings>
{
public:
    explicit TListSettingsFactory(std::shared_ptr<TListSettings> settings) : FSettings(std::move(settings)) {}
    [[nodiscard]] std::shared_ptr<IInterface> CreateService() override { return AsInterface(FSettings); }

private:
    std::shared_ptr<TListSettings> FSettings;
};

} // namespace

TEST_F(ObjectListEditor, TheMenuShowsTheBarIconsAndBothFollowTheSettingsAndCopyKeysStayInTheGrid)
{
    const auto settings = std::make_shared<TListSettings>();
    // Registered before the sheet is made, so that the sheet finds these settings from the start.
    RegisterServiceFactory(
        std::unique_ptr<TServiceFactory, TObjectDeleter>(new TListSettingsFactory(settings)));
    settings->SetImmediateEditor(false);
    settings->SetMenuFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    AddField(FTable, QStringLiteral("a"));
    TListPropertyHelper* list = Sheet(FTable);
    QMenu* menu = list->PopupMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(list->Grid()->ImmediateEditor());
    EXPECT_EQ(menu->font().pointSize(), 13);
    // Both settings change while the list is open, so the checks that follow cover following a
    // change and not just the first reading.
    settings->SetImmediateEditor(true);
    settings->SetMenuFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    EXPECT_TRUE(list->Grid()->ImmediateEditor());
    // Emitted by hand to run what the menu does before it opens, without a real popup taking over
    // the event loop.
    emit menu->aboutToShow();
    EXPECT_EQ(menu->font().pointSize(), 9) << "the menu opens in the font set last";

    QStringList withIcons;
    QAction* copy = nullptr;
    // Collects the captions in menu order, so the comparison fixes both which items have an icon
    // and how they follow each other.
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && !action->icon().isNull())
            withIcons.append(action->text());
        if (action->text() == QLatin1String("Copy"))
            copy = action;
    }
    EXPECT_EQ(withIcons, (QStringList{"Delete", "Copy", "Paste"}));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    // The two pictures are compared as images, since two pixmaps with the same content need not be
    // the same object.
    EXPECT_FALSE(copy->icon().pixmap(16, QIcon::Disabled).toImage() ==
                 copy->icon().pixmap(16, QIcon::Normal).toImage())
        << "a disabled item shows the greyed look";

    // It sits in the same window as the list, where a Ctrl+C shortcut valid for the whole window
    // would fire as well.
    auto* other = new QLineEdit(FForm.get());
    FForm->resize(600, 400);
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    // Emptied so that any rows found afterwards come from the key presses below. The line edit has
    // no text, so its own copy adds nothing.
    QApplication::clipboard()->clear();
    other->setFocus();
    QTest::keyClick(other, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* content = QApplication::clipboard()->mimeData();
    EXPECT_FALSE(content && content->hasFormat(list->ClipboardFormat())) << "another control's Ctrl+C";
    list->Grid()->View()->setFocus();
    QTest::keyClick(list->Grid()->View(), Qt::Key_C, Qt::ControlModifier);
    content = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(content && content->hasFormat(list->ClipboardFormat()));
}

// The working copy starts as a clone of the design; defaults the context applies to it
// afterwards are changes like any other.
TEST_F(ObjectListEditor, DefaultsAppliedToTheWorkingCopyCountAsChanges)
{
    class TRenamingContext : public TListContext
    {
    public:
        // Off by default; the test runs once with it and once without, so the plain clone serves
        // as the comparison.
        bool Rename = false;
        void SetDefault(QObject* object) override
        {
            TListContext::SetDefault(object);
            // A sheet starts on an empty design before it is given one.
            if (auto* table = qobject_cast<TSQLiteTableInfo*>(object);
                table && Rename && table->GetFields()->Count() > 1)
                static_cast<TSQLiteFieldInfo*>(table->GetFields()->GetItem(1))
                    ->SetFieldName(QStringLiteral("q"));
        }
    };
    for (const bool rename : {false, true}) {
        TSQLiteTableInfo table;
        for (const char* name : {"a", "b", "c"})
            AddField(table, QString::fromLatin1(name));
        auto context = std::make_shared<TRenamingContext>();
        context->Rename = rename;
        std::unique_ptr<TViewForm> form;
        TListPropertyHelper* list = Sheet(table, context, form);
        TVclHelper* sheet = FSheets.back();
        ASSERT_NE(sheet->ApplyButton(), nullptr);
        // With the rename the copy reads a, q, c against a, b, c in the design, so there is
        // something to apply before the user has done anything.
        EXPECT_EQ(sheet->ApplyButton()->isEnabled(), rename) << rename;
        EXPECT_EQ(Names(Edited(list)), rename ? (QStringList{"a", "q", "c"}) : (QStringList{"a", "b", "c"}));
        // Put back by hand, the copy equals the design again.
        static_cast<TSQLiteFieldInfo*>(Edited(list).GetItem(1))->SetFieldName(QStringLiteral("b"));
        EXPECT_FALSE(sheet->ApplyButton()->isEnabled()) << rename;
        // The form and its sheet end with this pass, so the stored pointer has to go too.
        FSheets.clear();
    }
}

// Each step changes the working copy, or the design it was made from, and the sheet's
// Apply button says at once whether the two still differ.
TEST_F(ObjectListEditor, ApplyFollowsEveryKindOfChangeOfTheList)
{
    // Held by pointer, so the test can destroy the design before the sheet at the end.
    auto table = std::make_unique<TSQLiteTableInfo>();
    for (const char* name : {"a", "b", "c", "d"})
        AddField(*table, QString::fromLatin1(name), name[0] == 'c' ? QStringLiteral("c > 0") : QString());
    TListPropertyHelper* list = Sheet(*table);
    TVclHelper* sheet = FSheets.back();
    // One reference serves all the steps, so moves, deletions and additions have to work on the
    // same list object and not put another in its place.
    TKivObjectListBase& edited = Edited(list);
    // Looks the item up on each call, because the steps change which object stands at an index.
    const auto field = [&edited](int index) { return static_cast<TSQLiteFieldInfo*>(edited.GetItem(index)); };
    // Edits through the dataset as the grid would, with a record number counted from 1, and posts,
    // so the change is in the item when it returns.
    const auto rename = [list](int recNo, const QString& name) {
        list->DataSet().SetRecNo(recNo);
        list->DataSet().Edit();
        list->DataSet().FieldByName(QStringLiteral("FieldName"))->SetAsString(name);
        list->DataSet().Post();
    };
    ASSERT_NE(sheet->ApplyButton(), nullptr);
    EXPECT_FALSE(sheet->ApplyButton()->isEnabled()) << "just opened";

    // The steps run in order on one sheet, each from the state the last one left. Taking one out
    // or moving it changes what the later ones start from, so Differs has to be worked out along
    // the whole chain.
    const struct
    {
        const char* Step;
        std::function<void()> Change;
        bool Differs;
    } steps[] = {
        {"two rows up",
         [&] {
             // a, b, c, d becomes b, a, d, c; the next step moves rows 0 and 2 down and restores
             // the order, so the copy equals the design again.
             list->Grid()->SelectRows({1, 3});
             list->MoveUpClick(nullptr);
         },
         true},
        {"and down again",
         [&] {
             list->Grid()->SelectRows({0, 2});
             list->MoveDownClick(nullptr);
         },
         false},
        {"two rows up, one of them edited, and down again",
         [&] {
             // The order comes back but the row at index 1 is now b2. Finding the order restored
             // is therefore not enough to call the two lists equal.
             list->Grid()->SelectRows({1, 3});
             list->MoveUpClick(nullptr);
             rename(1, QStringLiteral("b2"));
             list->Grid()->SelectRows({0, 2});
             list->MoveDownClick(nullptr);
         },
         true},
        {"and that row edited back", [&] { rename(2, QStringLiteral("b")); }, false},
        {"up, a row not moved edited, down, and the edit undone",
         [&] {
             // After b, a, c, d the third record is still c, the row that did not move. It is
             // renamed to c2 while the order is changed and back to c once the order is restored.
             list->Grid()->SelectRows({1});
             list->MoveUpClick(nullptr);
             rename(3, QStringLiteral("c2"));
             list->Grid()->SelectRows({0});
             list->MoveDownClick(nullptr);
             rename(3, QStringLiteral("c"));
         },
         false},
        {"a cell edited", [&] { rename(2, QStringLiteral("b2")); }, true},
        {"and edited back", [&] { rename(2, QStringLiteral("b")); }, false},
        {"a nested check changed", [&] { field(2)->GetCheckConstraints()->Clear(); }, true},
        {"and put back",
         [&] {
             // A new object with the same expression as the removed one: the comparison goes by
             // content and not by identity.
             auto* check = new TSQLiteCheckConstraintInfo;
             check->SetExpression(QStringLiteral("c > 0"));
             field(2)->GetCheckConstraints()->Add(check);
         },
         false},
        {"an item changed inside a bracket of the list",
         [&] {
             // Changes made between BeginUpdate and EndUpdate must have reached the Apply button
             // by the time the bracket closes.
             edited.BeginUpdate();
             field(0)->SetSQLType(QStringLiteral("BLOB"));
             edited.EndUpdate();
         },
         true},
        {"and changed back the same way",
         [&] {
             edited.BeginUpdate();
             field(0)->SetSQLType(QStringLiteral("TEXT"));
             edited.EndUpdate();
         },
         false},
        {"the last row removed", [&] { edited.Delete(3); }, true},
        {"and an equal one added",
         [&] { AddField(static_cast<TSQLiteTableInfo&>(*sheet->Buffer()), QStringLiteral("d")); }, false},
        {"the original changed elsewhere",
         [&] {
             // The design now holds q where the copy holds b, so Apply is enabled although the
             // working copy was not touched.
             static_cast<TSQLiteFieldInfo*>(table->GetFields()->GetItem(1))
                 ->SetFieldName(QStringLiteral("q"));
         },
         true},
        {"a move and back after that",
         [&] {
             // A move and its reverse restore the copy's order, but b against q remains. The moves
             // must not bring back an earlier verdict that the two are equal.
             list->Grid()->SelectRows({1});
             list->MoveUpClick(nullptr);
             list->Grid()->SelectRows({0});
             list->MoveDownClick(nullptr);
         },
         true},
        {"the working copy made equal to it", [&] { rename(2, QStringLiteral("q")); }, false},
    };
    for (const auto& step : steps) {
        step.Change();
        EXPECT_EQ(sheet->ApplyButton()->isEnabled(), step.Differs) << step.Step;
        // Checks the button against a full comparison of the published properties too, so a wrong
        // entry in the table of steps cannot hide a wrong button state.
        EXPECT_EQ(sheet->ApplyButton()->isEnabled(),
                  !ComparePublishedProperties(table.get(), sheet->Buffer()))
            << step.Step;
    }

    // The design may go before its sheet: the sheet lets go of it without reading it.
    table.reset();
    // The stored pointers are dropped before the form takes its sheet with it.
    FSheets.clear();
    FForm.reset();
}

#include "Kiv.ObjectEditor.Vcl.ObjectListProp.Test.moc"
