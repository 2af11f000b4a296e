// The result grid over databases opened in the open-database list: which cells get an
// edit button, how cells are aligned, and which editor a button opens, with the database
// tools replaced by recording fakes.

#include "Dorvane.DBGrid.h"

#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.UI.Settings.Intf.Vcl.h"

#include "Kiv.Data.FloatField.h"
#include "Kiv.SQLite3.SQLDataSet.h"

#include "ResultGridTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

// Every tool present; each call is written down as "<tool>:<field>".
class TRecordingTools
{
public:
    // The lambdas capture this, so the object must stay where it is and live as long as its hooks
    // are installed; the destructor ends that by putting the earlier set back. It has to exist
    // before the grid is used, since the tests expect the grid's buttons and calls to follow from
    // it.
    TRecordingTools()
    {
        TDatabaseToolsHooks hooks;
        hooks.EditText = [this](TField* f) { Record("text", f); };
        // Stands in for JSON detection: a value counts as JSON when its trimmed text starts with
        // an opening brace. It is not written to Calls, so a test sees only the editor that was
        // finally opened. The storage is reported as jfText whatever the answer.
        hooks.DetectStorage = [this](TField* f, TDLSQLiteDatabase*, TJsonFieldStorage& storage) {
            const QString text = f->AsString().trimmed();
            storage = jfText;
            FullWhenAsked = FullWhenAsked && HasFullData(f);
            return text.startsWith(u'{');
        };
        hooks.EditJson = [this](TField* f, TDLSQLiteDatabase*, TJsonFieldStorage) { Record("json", f); };
        hooks.EditNumber = [this](TField* f) { Record("number", f); };
        hooks.EditImage = [this](TField* f) { Record("image", f); };
        // Fullness is checked before the call is recorded. Because the flag is combined with and,
        // one cut value seen by either hook keeps it false for the rest of the test.
        hooks.EditBlob = [this](TField* f) {
            FullWhenAsked = FullWhenAsked && HasFullData(f);
            Record("hex", f);
        };
        // The setter hands back the hooks that were in force, which are kept for the destructor.
        FPrevious = SetDatabaseToolsHooks(std::move(hooks));
    }
    ~TRecordingTools() { SetDatabaseToolsHooks(std::move(FPrevious)); }

    QStringList Calls;
    // Starts true and stays true when no hook asks, so a test that relies on it must also check
    // Calls.
    bool FullWhenAsked = true;

private:
    // A field whose data set is not a TDLDataSet counts as full, because the cast then gives null
    // and there is no partial loading to ask about.
    static bool HasFullData(TField* f)
    {
        auto* ds = dynamic_cast<TDLDataSet*>(f->DataSet());
        return !ds || ds->HasFullData(f);
    }
    void Record(const char* tool, TField* f)
    {
        Calls.append(QString::fromLatin1(tool) + u':' + f->FieldName());
    }

    TDatabaseToolsHooks FPrevious;
};

// --- Which cells get a button ------------------------------------------------------------

struct TButtonCase
{
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only characters that GoogleTest accepts in a name.
    const char* Name;
    const char* SQL;
    bool WithList;
    bool ReadOnly;
    // When false no TRecordingTools is created, and the hooks already in force stay as they are.
    bool WithTools;
    const char* Buttons; // the columns with a button, in column order
};

// The cases differ in as few settings as possible. With tools, six columns of child have a button;
// without them only parent_id keeps one, since the picker is no database tool; without the
// open-database list that one goes too. The remaining rows vary the query to show which foreign
// keys count: a single-column key does, a two-column key or a join does not.
const TButtonCase ButtonCases[] = {
    {"EveryEditableKind", "select * from child", true, false, true, "id parent_id note data price amount"},
    {"ReadOnlyDataSetHasNone", "select * from child", true, true, true, ""},
    {"NoToolsLeavesThePicker", "select * from child", true, false, false, "parent_id"},
    {"NoListNoPicker", "select * from child", false, false, false, ""},
    {"JoinHasNoForeignKeys", "select c.parent_id, p.name from child c join parent p on p.id = c.parent_id",
     true, false, false, ""},
    {"TwoColumnKeyHasNoPicker", "select * from child2", true, false, false, ""},
    {"KeyWithoutParentColumnsUsesTheParentsKey", "select * from implicit", true, false, false, "p"},
    {"ChildInAnotherSchema", "select * from aux.child", true, false, false, "parent_id"},
};

class EditButtonTable : public ResultGridTest, public ::testing::WithParamInterface<TButtonCase>
{};

TEST_P(EditButtonTable, FollowsKindModifiabilityAndKeys)
{
    const TButtonCase& c = GetParam();
    // Held outside the if, so that the recording hooks last until the end of the test and not just
    // to the end of the branch.
    std::unique_ptr<TRecordingTools> tools;
    if (c.WithTools)
        tools = std::make_unique<TRecordingTools>();
    ShowGrid(QString::fromLatin1(c.SQL), c.WithList, c.ReadOnly);
    QStringList withButton;
    for (int i = 0; i < int(FGrid->Columns().size()); ++i) {
        const TKivColumnEditProperties* properties = FGrid->EditProperties(i);
        ASSERT_NE(properties, nullptr);
        // The same answer is available from the column's edit properties and from HasEditButton;
        // both must agree for each column, with or without a button.
        EXPECT_EQ(properties->HasButton, FGrid->HasEditButton(i)) << i;
        if (properties->HasButton)
            withButton.append(FGrid->Columns()[std::size_t(i)]->FieldName());
    }
    // Names are gathered in column order and joined with one space, so the expected string fixes
    // the order as well as the set; no buttons gives an empty string.
    EXPECT_EQ(withButton.join(u' '), QString::fromLatin1(c.Buttons));
}

INSTANTIATE_TEST_SUITE_P(Cases, EditButtonTable, ::testing::ValuesIn(ButtonCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The first IsForeignKeyField call must leave the key list filled, and the later ones must answer
// from the same layout. Setting another alignment then has to drop the list, so that the next
// layout does not work with old keys.
TEST_F(ResultGridTest, ForeignKeysAreReadOncePerLayoutWithTheChildsSchema)
{
    ShowGrid(QStringLiteral("select * from aux.child"));
    EXPECT_TRUE(FGrid->IsForeignKeyField(Field(QStringLiteral("parent_id"))));
    ASSERT_TRUE(FGrid->ForeignKeysInitialized());
    ASSERT_EQ(FGrid->ForeignKeys().size(), 1u);
    // The parent is named with the schema of the child, aux, so a lookup cannot land in a table of
    // the same name in another schema.
    EXPECT_EQ(FGrid->ForeignKeys()[0].ParentTable, QStringLiteral("aux.parent"));
    EXPECT_EQ(FGrid->ForeignKeys()[0].ChildColumns, QStringList{QStringLiteral("parent_id")});
    EXPECT_EQ(FGrid->ForeignKeys()[0].ParentColumns, QStringList{QStringLiteral("id")});
    EXPECT_TRUE(FGrid->IsForeignKeyField(Field(QStringLiteral("parent_id"))));
    EXPECT_FALSE(FGrid->IsForeignKeyField(Field(QStringLiteral("id"))));
    FGrid->SetHorzAlignment(taCenter);
    EXPECT_FALSE(FGrid->ForeignKeysInitialized()) << "a layout change reads them again";
}

TEST_F(ResultGridTest, SwitchingButtonsOffHidesThemAtOnce)
{
    TRecordingTools tools;
    ShowGrid(QStringLiteral("select * from child"));
    // Under FocusedRecord only the current row shows buttons, so the focus is put on the first row
    // before the cells are asked. The row after it is the counter-check: same column, no button.
    FGrid->View()->setCurrentIndex(FGrid->Model()->index(0, Column(QStringLiteral("note"))));
    EXPECT_EQ(FGrid->EditButtonsVisibility(), TKivEditButtonsVisibility::FocusedRecord);
    EXPECT_TRUE(FGrid->CellShowsEditButton(FGrid->FocusedRecNo(), Column(QStringLiteral("note"))));
    EXPECT_FALSE(FGrid->CellShowsEditButton(FGrid->FocusedRecNo() + 1, Column(QStringLiteral("note"))));
    FGrid->SetShowEditButtons(false);
    EXPECT_EQ(FGrid->EditButtonsVisibility(), TKivEditButtonsVisibility::Never);
    EXPECT_FALSE(FGrid->CellShowsEditButton(FGrid->FocusedRecNo(), Column(QStringLiteral("note"))));
}

TEST_F(ResultGridTest, ClickOnTheButtonOpensTheCellsEditor)
{
    TRecordingTools tools;
    ShowGrid(QStringLiteral("select * from child"));
    const QModelIndex note = FGrid->Model()->index(0, Column(QStringLiteral("note")));
    // The cell must be current before the click, since buttons show only on the focused record.
    FGrid->View()->setCurrentIndex(note);
    // The button's place is computed from the cell's visual rectangle, which is in viewport
    // coordinates; that is why the click goes to the viewport and not to the view.
    const QRect button = TKivDBGridDX::EditButtonRect(FGrid->View()->visualRect(note));
    QTest::mouseClick(FGrid->View()->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(tools.Calls, QStringList{QStringLiteral("text:note")});
}

// --- Alignment -------------------------------------------------------------------------

TEST_F(ResultGridTest, DefaultAlignmentRightAlignsNumbersAndCentresVertically)
{
    ShowGrid(QStringLiteral("select id, price, note from child"));
    EXPECT_EQ(AlignmentOf(QStringLiteral("id")), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(AlignmentOf(QStringLiteral("price")), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(AlignmentOf(QStringLiteral("note")), Qt::AlignLeft | Qt::AlignVCenter);
    FGrid->SetHorzAlignment(taCenter);
    FGrid->SetVertAlignment(taTopJustify);
    Settle();
    for (const char* name : {"id", "price", "note"})
        EXPECT_EQ(AlignmentOf(QString::fromLatin1(name)), Qt::AlignHCenter | Qt::AlignTop) << name;
    FGrid->SetHorzAlignment(taRightJustify);
    FGrid->SetVertAlignment(taBottomJustify);
    Settle();
    EXPECT_EQ(AlignmentOf(QStringLiteral("note")), Qt::AlignRight | Qt::AlignBottom);
}

TEST_F(ResultGridTest, CurrencyColumnsTakeTheirDecimalsFromTheScale)
{
    ShowGrid(QStringLiteral("select amount from child"));
    auto* currency = dynamic_cast<TDLCurrencyField*>(Field(QStringLiteral("amount")));
    // The cast gives null when the engine's column type is mapped to another field class; the
    // scale cannot be set then, so the test skips instead of failing.
    if (!currency)
        GTEST_SKIP() << "money(10,2) is not read as a currency column here";
    currency->SetScale(-1);
    // The scale is picked up when the columns are laid out, so each SetScale is followed by an
    // alignment that differs from the one before. Column 0 is amount, the only column selected.
    FGrid->SetHorzAlignment(taLeftJustify);
    Settle();
    EXPECT_EQ(FGrid->EditProperties(0)->DecimalPlaces, -1) << "no scale: the field's own decimals";
    currency->SetScale(3);
    FGrid->SetHorzAlignment(taDefault);
    Settle();
    EXPECT_EQ(FGrid->EditProperties(0)->DecimalPlaces, 3);
}

// The in-place editor opens on the amount with the column's decimals, and opening it
// without typing posts nothing; what is typed is posted as typed.
TEST_F(ResultGridTest, TheCellEditorShowsCurrencyWithTheColumnsDecimals)
{
    ShowGrid(QStringLiteral("select id, amount from child order by id"));
    auto* currency = dynamic_cast<TDLCurrencyField*>(Field(QStringLiteral("amount")));
    if (!currency)
        GTEST_SKIP() << "money(10,2) is not read as a currency column here";
    const int column = Column(QStringLiteral("amount"));
    // Reads the text an editor would start with, through the model's edit role and not the display
    // role.
    const auto editText = [&](int row) {
        return FGrid->Model()->index(row, column).data(Qt::EditRole).toString();
    };
    struct TCase
    {
        // -1 stands for no scale.
        int Scale;
        const char* First; // 2.25
        const char* Third; // 3
    };
    // The scale pads with zeros but never cuts digits: at scale 3 the value 2.25 becomes 2.250,
    // while at scale 1 it stays 2.25 and 3 becomes 3.0. At 0 and -1 both values appear without
    // padding.
    const TCase cases[] = {
        {-1, "2.25", "3"}, {0, "2.25", "3"}, {2, "2.25", "3.00"}, {3, "2.250", "3.000"}, {1, "2.25", "3.0"}};
    // Flipped before each use, so two layouts in a row never ask for the same alignment: the
    // passes run taDefault, taLeftJustify, taDefault and so on. The fifth pass ends on taDefault,
    // which makes the next flip after the loop taLeftJustify, again a change.
    bool left = true;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Scale);
        currency->SetScale(c.Scale);
        // A changed alignment lays the columns out again, which reads the scale.
        FGrid->SetHorzAlignment((left = !left) ? taLeftJustify : taDefault);
        Settle();
        EXPECT_EQ(editText(0), QString::fromLatin1(c.First)) << "digits beyond the scale stay";
        EXPECT_EQ(editText(2), QString::fromLatin1(c.Third));
        EXPECT_TRUE(editText(1).isEmpty()) << "NULL";
    }

    currency->SetScale(2);
    FGrid->SetHorzAlignment((left = !left) ? taLeftJustify : taDefault);
    Settle();
    const QModelIndex third = FGrid->Model()->index(2, column);
    // The delegate is driven by hand, in the order a view uses: create the editor, then fill it
    // from the index.
    QWidget* editor = FGrid->View()->itemDelegate()->createEditor(FGrid->View()->viewport(), {}, third);
    ASSERT_NE(editor, nullptr);
    FGrid->View()->itemDelegate()->setEditorData(editor, third);
    auto* line = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("3.00"));
    // The text equals what the cell already shows, so setData must refuse it and leave the data
    // set browsing. Otherwise merely opening and closing the editor would write the record.
    EXPECT_FALSE(FGrid->Model()->setData(third, line->text(), Qt::EditRole)) << "nothing typed";
    EXPECT_EQ(FDataSet->State(), dsBrowse);
    EXPECT_TRUE(FGrid->Model()->setData(third, QStringLiteral("3.5"), Qt::EditRole));
    EXPECT_EQ(FDataSet->State(), dsBrowse) << "posted";
    // Read from the field and not from the model: the stored value is 3.5, while the edit text in
    // the next check is padded to 3.50 by the scale of 2.
    EXPECT_DOUBLE_EQ(currency->AsFloat(), 3.5);
    EXPECT_EQ(editText(2), QStringLiteral("3.50"));
    // The editor was made without the view's own edit call, so the view does not know of it and
    // will not close it.
    delete editor;
}

// --- Which editor a button opens ------------------------------------------------------

struct TEditorCase
{
    const char* Name;
    // Counts from 1, unlike the model rows used in the other tests.
    int RecNo;
    const char* Column;
    const char* Call; // empty: none
};

// The three note rows lead through one column: a plain word and NULL go to the text editor, text
// with a leading brace to the JSON editor. The parent_id row expects no call although the column
// is a number, because a foreign key goes to the picker first and does not fall back to the number
// editor when nothing is picked.
const TEditorCase EditorCases[] = {
    {"PlainWordGoesToTheTextEditor", 1, "note", "text:note"},
    {"JsonTextGoesToTheJsonEditor", 2, "note", "json:note"},
    {"NullTextGoesToTheTextEditor", 3, "note", "text:note"},
    {"OtherBlobGoesToTheHexEditor", 1, "data", "hex:data"},
    {"NumberGoesToTheNumberEditor", 1, "price", "number:price"},
    {"ForeignKeyOpensNoValueEditor", 1, "parent_id", ""},
};

class EditorChoiceTable : public ResultGridTest, public ::testing::WithParamInterface<TEditorCase>
{};

TEST_P(EditorChoiceTable, SuitsTheCell)
{
    const TEditorCase& c = GetParam();
    TRecordingTools tools;
    // This picker reports that nothing was chosen, so the foreign key case ends without a dialog
    // or a changed value.
    const TForeignKeyPicker previous = SetForeignKeyPicker(
        [](TDLSQLiteDatabase*, const QString&, const QString&, TVariant&) { return false; });
    ShowGrid(QStringLiteral("select * from child"));
    FDataSet->SetRecNo(c.RecNo);
    FGrid->EditFieldValue(Field(QString::fromLatin1(c.Column)));
    // Put back before the check; nothing between the two calls can return early and leave the stub
    // installed.
    SetForeignKeyPicker(previous);
    EXPECT_EQ(tools.Calls.join(u','), QString::fromLatin1(c.Call));
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorChoiceTable, ::testing::ValuesIn(EditorCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ResultGridTest, PictureBlobGoesToTheImageEditor)
{
    // A real PNG is encoded in memory and written as a hex literal before the grid opens its
    // query, so the first row is read with the picture in it. The same column goes to the hex
    // editor in the table above, which shows that the content decides and not the column type.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    FModel->GetDatabase()->Execute(
        QStringLiteral("update child set data = x'%1' where id = 1").arg(QString::fromLatin1(png.toHex())));
    TRecordingTools tools;
    ShowGrid(QStringLiteral("select * from child"));
    FGrid->EditFieldValue(Field(QStringLiteral("data")));
    EXPECT_EQ(tools.Calls, QStringList{QStringLiteral("image:data")});
}

TEST_F(ResultGridTest, CutBlobIsReadWholeBeforeItsEditorOpens)
{
    // Larger than the blob size limit, so the record holds only a part.
    FModel->GetDatabase()->Execute(QStringLiteral("update child set data = zeroblob(300000) where id = 1"));
    TRecordingTools tools;
    ShowGrid(QStringLiteral("select * from child"));
    // A precondition: were the blob loaded whole from the start, the checks below would pass
    // without any reload.
    ASSERT_FALSE(FDataSet->HasFullData(Field(QStringLiteral("data")))) << "the fixture's blob is not cut";
    FGrid->EditFieldValue(Field(QStringLiteral("data")));
    EXPECT_EQ(tools.Calls, QStringList{QStringLiteral("hex:data")});
    // Means something only together with the recorded hex call, as the flag is also true when no
    // hook ran.
    EXPECT_TRUE(tools.FullWhenAsked);
    EXPECT_EQ(Field(QStringLiteral("data"))->AsBytes().size(), 300000);
}

TEST_F(ResultGridTest, JsonbBlobsNeedAnEngineThatHasThem)
{
    GTEST_SKIP() << "the system engine (3.40) and SQLCipher have no JSONB";
}

// --- The picker ----------------------------------------------------------------------

TEST_F(ResultGridTest, PickedKeyOfTheAuxParentIsWrittenUnposted)
{
    // The picker captures these by reference, so it must be uninstalled before they go out of
    // scope.
    QString table, column;
    TVariant passed;
    const TForeignKeyPicker previous =
        SetForeignKeyPicker([&](TDLSQLiteDatabase*, const QString& t, const QString& f, TVariant& value) {
            table = t;
            column = f;
            passed = value;
            // The last parameter works both ways: it arrives with the cell's present key, 7, and
            // carries the chosen one, 8, back. Returning true accepts it.
            value = TVariant(std::int64_t(8));
            return true;
        });
    ShowGrid(QStringLiteral("select * from aux.child"));
    FGrid->EditFieldValue(Field(QStringLiteral("parent_id")));
    SetForeignKeyPicker(previous);
    EXPECT_EQ(table, QStringLiteral("aux.parent"));
    EXPECT_EQ(column, QStringLiteral("id"));
    EXPECT_EQ(passed.AsInt64(), 7);
    // The new key sits in the edit buffer only; the record stays in dsEdit for the user to post or
    // cancel.
    EXPECT_EQ(FDataSet->State(), dsEdit);
    EXPECT_EQ(Field(QStringLiteral("parent_id"))->AsVariant().AsInt64(), 8);
}

TEST_F(ResultGridTest, UnchangedPickLeavesTheRecordBrowsing)
{
    // Returning false means no choice, so the data set must not even enter edit mode, and the key
    // keeps its value of 1.
    const TForeignKeyPicker previous = SetForeignKeyPicker(
        [](TDLSQLiteDatabase*, const QString&, const QString&, TVariant&) { return false; });
    ShowGrid(QStringLiteral("select * from child"));
    FGrid->EditFieldValue(Field(QStringLiteral("parent_id")));
    SetForeignKeyPicker(previous);
    EXPECT_EQ(FDataSet->State(), dsBrowse);
    EXPECT_EQ(Field(QStringLiteral("parent_id"))->AsVariant().AsInt64(), 1);
}

} // namespace
