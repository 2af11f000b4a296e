/*
 * Builds object editor sheets over small option objects inside real widget forms, then drives the
 * controls and compares the results with the sheet's buffer, the edited object and the form. A
 * fixture registers a view model for the options, gives the metrics guide a main form with a fixed
 * font, and puts each new sheet in a fresh form; a derived fixture does the same for column, file
 * and folder properties. Edits flow from control to buffer and back through property bindings,
 * while the source object keeps its values until they are accepted. Contexts passed at creation
 * replace the model, add validation or supply items, so they must be configured before the sheet
 * is made. Dialogs are replaced by handlers that record what they were given, and the last tests
 * compute layout sizes by hand and exercise the colour box on its own.
 */
#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.ObjectEditor.CheckListProp.h"
#include "Kiv.ObjectEditor.FieldListProp.h"
#include "Kiv.ObjectEditor.FileNameProp.h"
#include "Kiv.ObjectEditor.PickListProp.h"
#include "Kiv.ObjectEditor.StringProp.h"
#include "Kiv.ObjectEditor.Vcl.CheckListProp.h"
#include "Kiv.ObjectEditor.Vcl.ColorProp.h"
#include "Kiv.ObjectEditor.Vcl.ComboProp.h"
#include "Kiv.ObjectEditor.Vcl.DirectoryNameProp.h"
#include "Kiv.ObjectEditor.Vcl.FieldListProp.h"
#include "Kiv.ObjectEditor.Vcl.FileNameProp.h"
#include "Kiv.ObjectEditor.Vcl.IntegerProp.h"
#include "Kiv.ObjectEditor.Vcl.StringProp.h"

#include "Kiv.Panel.h"

#include "Kiv.Button.h"
#include "Kiv.CheckBox.h"
#include "Kiv.ComboBox.h"
#include "Kiv.Edit.h"
#include "Kiv.Labels.h"
#include "Kiv.Memo.h"
#include "Kiv.PageControl.h"
#include "Kiv.RadioButton.h"
#include "Kiv.SpinEdit.h"
#include "Kiv.ToggleSwitch.h"
#include "Kiv.TreeList.h"
#include "Kiv.UI.ColorTools.h"
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.OpenDialog.Vcl.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include "Kiv.Binding.PersistedProperties.Intf.h"
#include "Kiv.Binding.Properties.h"

#include "EditedOptions.h"
#include "FakePlacements.h"
#include "TestSupport.h"
#include "WrapperTestModules.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Options with the kinds the simple editors take.
class TSheetOptions : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(qint64 Size READ Size WRITE SetSize)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(TEditedOptions::TDisplay Display READ Display WRITE SetDisplay)
    Q_PROPERTY(TEditedOptions::TParts Parts READ Parts WRITE SetParts)
    Q_PROPERTY(QString Mode READ Mode WRITE SetMode)
    Q_PROPERTY(QString Notes READ Notes WRITE SetNotes)

public:
    // Q_INVOKABLE exposes the constructor to QMetaObject::newInstance, so an instance can be made
    // from the meta object alone.
    Q_INVOKABLE TSheetOptions() = default;

    QString Title() const { return FTitle; }
    // The text given to SetAndNotify is the property's declared name. Bound editors learn of a
    // change through this notification, so the text has to stay in step with the Q_PROPERTY line.
    void SetTitle(const QString& v) { SetAndNotify(FTitle, v, QStringLiteral("Title")); }
    int Count() const { return FCount; }
    void SetCount(int v) { SetAndNotify(FCount, v, QStringLiteral("Count")); }
    qint64 Size() const { return FSize; }
    void SetSize(qint64 v) { SetAndNotify(FSize, v, QStringLiteral("Size")); }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { SetAndNotify(FEnabled, v, QStringLiteral("Enabled")); }
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { SetAndNotify(FColor, v, QStringLiteral("Color")); }
    TEditedOptions::TDisplay Display() const { return FDisplay; }
    void SetDisplay(TEditedOptions::TDisplay v) { SetAndNotify(FDisplay, v, QStringLiteral("Display")); }
    TEditedOptions::TParts Parts() const { return FParts; }
    void SetParts(TEditedOptions::TParts v) { SetAndNotify(FParts, v, QStringLiteral("Parts")); }
    QString Mode() const { return FMode; }
    void SetMode(const QString& v) { SetAndNotify(FMode, v, QStringLiteral("Mode")); }
    QString Notes() const { return FNotes; }
    void SetNotes(const QString& v) { SetAndNotify(FNotes, v, QStringLiteral("Notes")); }

    // EditorsAreBoundBothWays finds the title's edit by this text, so another property shown in an
    // edit with the same text would confuse that lookup.
    QString FTitle = QStringLiteral("Report");
    // Far above the 99 at which a plain QSpinBox stops by default, so an editor that kept such a
    // range would clamp the value on opening.
    int FCount = 100000;
    // Does not fit in 32 bits, where the largest signed value is 2147483647, so a detour through
    // int would change it.
    qint64 FSize = 5000000000LL;
    bool FEnabled = false;
    TColor FColor = clSystemColor + 5;
    TEditedOptions::TDisplay FDisplay = TEditedOptions::dText;
    TEditedOptions::TParts FParts = TEditedOptions::pHeader;
    QString FMode = QStringLiteral("Custom mode");
    QString FNotes;
};

// Two pages; Mode is a fixed pick list that lacks the object's value; Notes wants lines.
class TSheetOptionsModel : public TObjectViewModel
{
    Q_OBJECT

public:
    // Properties without a Page attribute land together on one page and those with Page=Advanced
    // on a second, which gives the two pages that PagesListAndLoneTab counts.
    Q_INVOKABLE TSheetOptionsModel()
    {
        Add(&TProperty::staticMetaObject, QStringLiteral("Title"),
            QStringLiteral("Label=Title,Group=General"));
        // The label is deliberately empty, so this row adds no caption to the label width computed
        // in LabelsShareTheWidestCaption.
        Add(&TProperty::staticMetaObject, QStringLiteral("Enabled"), QStringLiteral("Label=,Group=General"));
        // Add returns the base descriptor type. The static_cast is valid because the meta object
        // passed in names a class derived from the cast's target, so the two have to be changed
        // together.
        auto* parts = static_cast<TBaseListProperty*>(Add(
            &TCheckListProperty::staticMetaObject, QStringLiteral("Parts"), QStringLiteral("Label=Parts")));
        // Items map to flags by position: the first box stands for pHeader, the second for pBody
        // and the third for pFooter.
        parts->SetItems({QStringLiteral("Header"), QStringLiteral("Body"), QStringLiteral("Footer")});
        Add(&TProperty::staticMetaObject, QStringLiteral("Count"), QStringLiteral("Label=Row count"));
        auto* display =
            static_cast<TPickListProperty*>(Add(&TPickListProperty::staticMetaObject,
                                                QStringLiteral("Display"), QStringLiteral("Label=Display")));
        // Positions matter here too: the second item corresponds to dText, the object's initial
        // value, and the third to dLines.
        display->SetItems({QStringLiteral("In grid"), QStringLiteral("As text"), QStringLiteral("As lines")});
        auto* mode =
            static_cast<TPickListProperty*>(Add(&TPickListProperty::staticMetaObject, QStringLiteral("Mode"),
                                                QStringLiteral("Page=Advanced,Label=Mode")));
        mode->SetItems({QStringLiteral("Fast"), QStringLiteral("Safe")});
        // With this editor type the list is shown as a combo box. Display leaves the type at its
        // default and gets radio buttons instead.
        mode->SetEditorType(TPickListProperty::plDropDownList);
        Add(&TProperty::staticMetaObject, QStringLiteral("Size"), QStringLiteral("Page=Advanced,Label=Size"));
        Add(&TProperty::staticMetaObject, QStringLiteral("Color"),
            QStringLiteral("Page=Advanced,Label=Colour"));
        Add(&TStringProperty::staticMetaObject, QStringLiteral("Notes"),
            QStringLiteral("Page=Advanced,Label=Notes,MultiLine=True"));
    }
    // Ties the model to the class it describes, so a sheet over TSheetOptions finds it once the
    // fixture has registered it.
    const QMetaObject* SourceClassType() const override { return &TSheetOptions::staticMetaObject; }
};

// Treats an empty title as the one error. Both methods cast the source without a check, so the
// context fits sheets over TSheetOptions and nothing else.
class TValidatingContext : public TObjectEditorContext
{
public:
    // The row count fixes the validator memo's height at three text boxes, even when there is a
    // single line to show.
    int GetValidatorRows() override { return 3; }
    void Validate(QObject* source, QStringList& errors) override
    {
        // The list is emptied first, so repeated calls with the same list do not pile up old
        // messages.
        errors.clear();
        if (static_cast<TSheetOptions*>(source)->Title().isEmpty())
            errors.append(QStringLiteral("The title is empty"));
    }
    // Has to apply the same condition as Validate; otherwise the buttons and the shown messages
    // could disagree about the same buffer.
    bool IsValid(QObject* source) override { return !static_cast<TSheetOptions*>(source)->Title().isEmpty(); }
};

// The persisted control properties the settings object would keep.
class TFakeStore : public IPersistedProperties
{
public:
    [[nodiscard]] QStringList GetStoredProperties() const override { return Lines; }
    void SetStoredProperties(const QStringList& value) override { Lines = value; }
    QStringList Lines;
};

// Registers a store and returns it, so a test can preset Lines before building a sheet and read
// back what the sheet wrote.
std::shared_ptr<TFakeStore> RegisterFakeStore()
{
    // The factory returns the one store it was given on each request, rather than a new one. That
    // sharing is what makes the sheet's writes visible to the test.
    class TFactory : public TServiceFactoryOf<TFakeStore, IPersistedProperties>
    {
    public:
        explicit TFactory(std::shared_ptr<TFakeStore> store) : FStore(std::move(store)) {}
        [[nodiscard]] std::shared_ptr<IInterface> CreateService() override { return AsInterface(FStore); }

    private:
        std::shared_ptr<TFakeStore> FStore;
    };
    auto store = std::make_shared<TFakeStore>();
    // The registry takes over the factory through the unique_ptr, and the factory in turn holds a
    // share of the store, which therefore lives as long as either side needs it.
    RegisterServiceFactory(std::unique_ptr<TServiceFactory, TObjectDeleter>(new TFactory(store)));
    return store;
}

// A fixed family and a size in pixels keep text widths independent of the desktop's default font
// and of point-to-pixel scaling.
QFont SheetFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    return font;
}

class VclSheetTest : public ::testing::Test
{
protected:
    // Google Test constructs a new fixture for each test, so the registration and the main form
    // are set up afresh every time. The font is set before the form is handed over, so anything
    // the guide reads from it at that call already sees this font.
    VclSheetTest()
    {
        FMainForm.setFont(SheetFont());
        UxGuide()->SetMainForm(&FMainForm);
        RegisterObjectViewModel(&TSheetOptionsModel::staticMetaObject);
    }
    // Undoes the constructor in reverse. The destructor body runs before the members are
    // destroyed, so the guide lets go of FMainForm while the form still exists.
    ~VclSheetTest() override
    {
        UnregisterObjectViewModel(&TSheetOptionsModel::staticMetaObject);
        UxGuide()->SetMainForm(nullptr);
    }

    // A sheet in a form of its own, over source.
    TVclHelper* Sheet(QObject* source, const TObjectEditorContextRef& context)
    {
        // Assigning a new form deletes the previous one with its child controls. Control pointers
        // taken from an earlier sheet dangle after the next call, so tests look them up again.
        FForm = std::make_unique<TViewForm>();
        // The source's meta object selects the model, and the form becomes the sheet's container.
        // The context is passed at this point because it may replace the model.
        auto* sheet = static_cast<TVclHelper*>(
            ObjectEditorClass()->MakeObjectView(source->metaObject(), FForm.get(), context));
        // The controls already exist when the source is set; this step gives them the values to
        // show.
        sheet->SetSource(source);
        return sheet;
    }
    // Gives the copy that the controls edit, not the source object. Writing to it stands in for a
    // change arriving from outside the controls.
    TSheetOptions& Buffer(TVclHelper* sheet) { return *static_cast<TSheetOptions*>(sheet->Buffer()); }
    // Searches the whole widget tree of the current form. QList::value returns a null pointer for
    // an index past the end, so a missing control shows up as null rather than as an out-of-range
    // access.
    template <class T>
    T* Control(int index = 0)
    {
        return FForm->findChildren<T*>().value(index);
    }

    // Members are destroyed in reverse order, so the form with its sheet goes first, then the
    // options it edits, then the main form, and the modules last.
    TWrapperTestModules FModules;
    QWidget FMainForm;
    TSheetOptions FOptions;
    std::unique_ptr<TViewForm> FForm;
};

} // namespace

TEST_F(VclSheetTest, ButtonsFollowDifferenceValidityAndContext)
{
    // OK needs a valid buffer plus one of three things: a difference, AcceptSameValue, or no
    // context at all. Apply needs validity and a difference. In the last row AcceptSame is set but
    // the title is empty, so both stay disabled.
    struct
    {
        bool Differs;
        bool Valid;
        bool AcceptSame;
        bool NoContext;
        bool Ok;
        bool Apply;
    } const cases[] = {
        {false, true, false, false, false, false}, {false, true, true, false, true, false},
        {false, true, false, true, true, false},   {true, true, false, false, true, true},
        {true, false, false, false, false, false}, {false, false, true, false, false, false},
    };
    for (const auto& c : cases) {
        // Stays null in the NoContext row, where nothing validates and an unchanged buffer may
        // still be accepted.
        std::shared_ptr<TObjectEditorContext> context;
        if (!c.NoContext) {
            context = std::make_shared<TValidatingContext>();
            context->SetAcceptSameValue(c.AcceptSame);
        }
        // The title is changed on the source before the sheet is built, so the buffer starts with
        // the same text. Validity can then vary without creating a difference.
        FOptions.SetTitle(c.Valid ? QStringLiteral("Report") : QString());
        TVclHelper* sheet = Sheet(&FOptions, context);
        // Count starts at 100000, so 7 makes the buffer differ while leaving the title, and with
        // it the validity, alone.
        if (c.Differs)
            Buffer(sheet).SetCount(7);
        EXPECT_EQ(sheet->OkButton()->isEnabled(), c.Ok)
            << c.Differs << c.Valid << c.AcceptSame << c.NoContext;
        EXPECT_EQ(sheet->ApplyButton()->isEnabled(), c.Apply) << c.Differs << c.Valid << c.AcceptSame;
        EXPECT_TRUE(sheet->CancelButton()->isEnabled()) << "a modal form can always be cancelled";
    }
}

// Each value here is one an editor might not be able to hold or list. If a control clamped it and
// the binding wrote the result back, merely opening the sheet would count as an edit.
TEST_F(VclSheetTest, OpeningOverExtremeValuesChangesNothing)
{
    TVclHelper* sheet = Sheet(&FOptions, std::make_shared<TObjectEditorContext>());
    EXPECT_TRUE(ComparePublishedProperties(&FOptions, sheet->Buffer()));
    // Apply follows the difference between buffer and source, so a disabled button confirms from
    // the sheet's side what the comparison above found.
    EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
    EXPECT_EQ(Buffer(sheet).Size(), 5000000000LL);
    EXPECT_EQ(Buffer(sheet).Count(), 100000);
    EXPECT_EQ(Buffer(sheet).Color(), clSystemColor + 5);
    EXPECT_EQ(Buffer(sheet).Mode(), QStringLiteral("Custom mode"));
}

// Each editor is exercised in turn on one sheet. With a null context the sheet uses the model
// registered by the fixture.
TEST_F(VclSheetTest, EditorsAreBoundBothWays)
{
    TVclHelper* sheet = Sheet(&FOptions, nullptr);
    TSheetOptions& buffer = Buffer(sheet);

    TKivEdit* title = nullptr;
    // Looking for the shown text avoids depending on creation order, and finding it already proves
    // that the source's value reached the control.
    for (TKivEdit* edit : FForm->findChildren<TKivEdit*>())
        if (edit->text() == QStringLiteral("Report"))
            title = edit;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Report"));
    // The buffer is expected to change at once, without a focus change or an accepting click.
    title->SetText(QStringLiteral("Rows"));
    EXPECT_EQ(buffer.Title(), QStringLiteral("Rows"));
    buffer.SetTitle(QStringLiteral("Back"));
    EXPECT_EQ(title->text(), QStringLiteral("Back"));

    auto* toggle = Control<TKivToggleSwitch>();
    toggle->SetChecked(true);
    EXPECT_TRUE(buffer.Enabled());
    buffer.SetEnabled(false);
    EXPECT_FALSE(toggle->Checked());

    auto* count = Control<TKivSpinEdit>();
    // The initial value is checked before editing: it shows that the spin box's range was wide
    // enough to take 100000 unclamped.
    EXPECT_EQ(count->value(), 100000);
    count->setValue(42);
    EXPECT_EQ(buffer.Count(), 42);

    // Identifies a combo box by its first item. An empty box yields an empty string and does not
    // match, and null is returned when no box fits.
    const auto combo = [&](const QString& first) {
        for (TKivComboBox* box : FForm->findChildren<TKivComboBox*>())
            if (box->Items().value(0) == first)
                return box;
        return static_cast<TKivComboBox*>(nullptr);
    };
    EXPECT_EQ(combo(QStringLiteral("In grid")), nullptr) << "a radio-group pick list gets radio buttons";
    const QList<TKivRadioButton*> display = FForm->findChildren<TKivRadioButton*>();
    ASSERT_EQ(display.size(), 3);
    EXPECT_EQ(display[0]->text(), QStringLiteral("In grid"));
    EXPECT_TRUE(display[1]->isChecked());
    // The third button stands for dLines. The second was checked before the click because the
    // options start with dText.
    display[2]->click();
    EXPECT_EQ(buffer.Display(), TEditedOptions::dLines);

    auto* color = Control<TColorBox>();
    ASSERT_NE(color, nullptr) << "a TColor property gets the colour box";
    color->SetSelected(RGB(255, 0, 0));
    EXPECT_EQ(buffer.Color(), RGB(255, 0, 0));
    // The box shows a name instead of a number when the selected colour is one of its entries.
    EXPECT_EQ(color->currentText(), QStringLiteral("Red"));

    auto* mode = combo(QStringLiteral("Fast"));
    ASSERT_NE(mode, nullptr);
    // The buffer still holds the unlisted text at this point; choosing index 1 replaces it with
    // the second item.
    mode->setCurrentIndex(1);
    EXPECT_EQ(buffer.Mode(), QStringLiteral("Safe"));
}

// The options start with pHeader alone. Clearing the first box and ticking the second leaves just
// pBody, so each box must change its own flag and keep the others.
TEST_F(VclSheetTest, CheckListWritesElementsByBox)
{
    TVclHelper* sheet = Sheet(&FOptions, nullptr);
    TSheetOptions& buffer = Buffer(sheet);
    const QList<TKivCheckBox*> boxes = FForm->findChildren<TKivCheckBox*>();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[1]->text(), QStringLiteral("Body"));
    boxes[0]->setChecked(false);
    boxes[1]->setChecked(true);
    EXPECT_EQ(buffer.Parts(), TEditedOptions::TParts(TEditedOptions::pBody));
    buffer.SetParts(TEditedOptions::TParts(TEditedOptions::pHeader) | TEditedOptions::pFooter);
    EXPECT_TRUE(boxes[0]->isChecked());
    EXPECT_FALSE(boxes[1]->isChecked());
    EXPECT_TRUE(boxes[2]->isChecked());
    // Checks that refreshing the boxes one by one did not write back. Had the first box done so
    // while the second was still ticked, the buffer would have ended up with Header and Body mixed
    // in.
    EXPECT_EQ(buffer.Parts(), TEditedOptions::TParts(TEditedOptions::pHeader) | TEditedOptions::pFooter);
}

TEST_F(VclSheetTest, SpinBoundsComeFromTheAttributes)
{
    // Supplies a model with the single property Count, so the sheet holds one spin box whose
    // attributes the test controls.
    class TContext : public TObjectEditorContext
    {
    public:
        // Returns a new model whose ownership passes to the caller. The class argument is ignored,
        // so this model replaces the registered one.
        TOwned<TObjectViewModel> CreateViewModel(const QMetaObject*) override
        {
            TOwned<TObjectViewModel> model(new TObjectViewModel);
            model->Add(&TProperty::staticMetaObject, QStringLiteral("Count"), Attributes);
            return model;
        }
        // Read when the sheet asks for its model, so it has to be filled in before Sheet is
        // called.
        QString Attributes;
    };
    // A bound that is missing, empty or not a number leaves that side at the limit of int. For
    // example, "Min=,Max=5" gives the smallest int up to 5.
    struct
    {
        const char* Attributes;
        int Min;
        int Max;
    } const cases[] = {
        {"Min=0,Max=10000", 0, 10000},
        {"Min=,Max=5", std::numeric_limits<int>::min(), 5},
        {"Min=x", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases) {
        auto context = std::make_shared<TContext>();
        context->Attributes = QString::fromLatin1(c.Attributes);
        // 3 lies within all three ranges, so no case mixes clamping of the value with the reading
        // of the bounds.
        FOptions.SetCount(3);
        Sheet(&FOptions, context);
        auto* spin = Control<TKivSpinEdit>();
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->minimum(), c.Min) << c.Attributes;
        EXPECT_EQ(spin->maximum(), c.Max) << c.Attributes;
    }
}

TEST_F(VclSheetTest, MultiLineTextGetsTheMemo)
{
    // Notes is marked MultiLine=True in the model, which selects a memo instead of a single-line
    // edit.
    TVclHelper* sheet = Sheet(&FOptions, nullptr);
    TKivMemo* notes = nullptr;
    // Read-only memos are passed over, since the Notes editor has to accept typing.
    for (TKivMemo* memo : FForm->findChildren<TKivMemo*>())
        if (!memo->isReadOnly())
            notes = memo;
    ASSERT_NE(notes, nullptr);
    // The line break must survive the way to the buffer; a single-line editor could not carry it.
    notes->SetText(QStringLiteral("line 1\nline 2"));
    EXPECT_EQ(Buffer(sheet).Notes(), QStringLiteral("line 1\nline 2"));
}

TEST_F(VclSheetTest, PagesListAndLoneTab)
{
    Sheet(&FOptions, nullptr);
    auto* pages = Control<TKivPageControl>();
    EXPECT_EQ(pages->count(), 2);
    EXPECT_FALSE(pages->tabBar()->isHidden());
    auto* list = Control<TKivTreeList>();
    ASSERT_NE(list, nullptr);
    // The list has one entry per page, and selecting the second entry is expected to bring up the
    // page with index 1.
    EXPECT_EQ(list->topLevelItemCount(), 2);
    list->SetItemIndex(1);
    EXPECT_EQ(pages->TabIndex(), 1);

    TEditedOptions lone;
    // Builds the sheet directly and sets no source, because the page layout depends on the class
    // alone. With a single page both ways of switching, the tab row and the list, would be
    // pointless.
    FForm = std::make_unique<TViewForm>();
    ObjectEditorClass()->MakeObjectView(&TEditedOptions::staticMetaObject, FForm.get(), nullptr);
    EXPECT_TRUE(Control<TKivPageControl>()->tabBar()->isHidden());
    EXPECT_EQ(Control<TKivTreeList>(), nullptr);
}

TEST_F(VclSheetTest, ValidatorShowsOnlyWhenThereIsALine)
{
    TVclHelper* sheet = Sheet(&FOptions, std::make_shared<TValidatingContext>());
    // The memo is looked up by object name, so renaming it in the editor breaks this test and the
    // name reused in RequiredHeightFollowsTheDockRules.
    auto* memo = FForm->findChild<TKivMemo*>(QStringLiteral("mmoValidator"));
    ASSERT_NE(memo, nullptr);
    // The height is already set while the memo is hidden, so showing it later needs no new
    // measurement.
    EXPECT_EQ(memo->height(), 3 * UxGuide()->GetTextBoxHeight());
    EXPECT_TRUE(memo->isHidden());
    // Emptying the title in the buffer is enough to run the validation again; no button is
    // involved.
    Buffer(sheet).SetTitle(QString());
    EXPECT_FALSE(memo->isHidden());
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("The title is empty"));
    // One message is shown, yet three rows are required: the height follows GetValidatorRows, not
    // the number of lines.
    EXPECT_EQ(RequiredHeight(memo), 3 * UxGuide()->GetTextBoxHeight());
}

TEST_F(VclSheetTest, LabelsShareTheWidestCaption)
{
    Sheet(&FOptions, nullptr);
    // Measures with the font of an actual label, so the expected width follows whatever font the
    // sheet gave its labels.
    const QFontMetrics metrics(Control<TKivLabel>()->font());
    int widest = 0;
    // These are the captions of the first page. Those on the Advanced page are left out, both here
    // and in the loop below.
    for (const char* caption : {"Title", "Parts", "Row count", "Display"})
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(caption)));
    for (const TKivLabel* label : FForm->findChildren<TKivLabel*>()) {
        if (QStringList{"Title", "Parts", "Row count", "Display"}.contains(label->Caption())) {
            // Every label on the page, including the short "Title", must be as wide as the longest
            // caption plus 4, so that the editors line up.
            EXPECT_EQ(label->width(), widest + 4) << label->Caption().toStdString();
        }
    }
}

TEST_F(VclSheetTest, TabOrderAndDefaultButton)
{
    // Turns on ShowResetButton, so that the focus order can be checked with all four buttons
    // present.
    class TResetModel : public TObjectEditorContext
    {
    public:
        TOwned<TObjectViewModel> CreateViewModel(const QMetaObject*) override
        {
            TOwned<TObjectViewModel> model(new TObjectViewModel);
            model->ShowResetButton = true;
            model->Add(&TProperty::staticMetaObject, QStringLiteral("Title"), QStringLiteral("Label=Title"));
            return model;
        }
    };
    TVclHelper* sheet = Sheet(&FOptions, std::make_shared<TResetModel>());
    ASSERT_NE(sheet->ResetButton(), nullptr);
    const QList<QWidget*> buttons{sheet->ResetButton(), sheet->OkButton(), sheet->ApplyButton(),
                                  sheet->CancelButton()};
    // Walks Qt's focus chain from the Reset button and notes each of the four buttons when first
    // met, skipping other widgets. The chain is circular, so the limit of 500 steps ends the walk
    // if a button is not in it.
    QList<QWidget*> order;
    QWidget* w = sheet->ResetButton();
    for (int i = 0; i < 500 && order.size() < 4; ++i, w = w->nextInFocusChain())
        if (buttons.contains(w) && !order.contains(w))
            order.append(w);
    EXPECT_EQ(order, buttons);
    EXPECT_TRUE(sheet->OkButton()->isDefault());
}

TEST_F(VclSheetTest, FreedSheetLeavesNoBinding)
{
    // The count is taken as a baseline instead of assuming zero, because the binding service is
    // shared and may already hold entries.
    const int before = PropertyBinding()->BindingCount();
    Sheet(&FOptions, std::make_shared<TObjectEditorContext>());
    // Without this check the test would also pass if the sheet had never bound anything.
    EXPECT_GT(PropertyBinding()->BindingCount(), before);
    // Deleting the form must take the sheet's bindings with it; a leftover one would still refer
    // to deleted controls.
    FForm.reset();
    EXPECT_EQ(PropertyBinding()->BindingCount(), before);
}

TEST_F(VclSheetTest, CancelThroughEscRestoresTheBuffer)
{
    TVclHelper* sheet = Sheet(&FOptions, nullptr);
    Buffer(sheet).SetTitle(QStringLiteral("Changed"));
    // Calls the handler directly, without showing the form. It must both copy the source's values
    // back into the buffer and set the modal result.
    sheet->CancelClick(nullptr);
    EXPECT_EQ(Buffer(sheet).Title(), QStringLiteral("Report"));
    EXPECT_EQ(FForm->result(), mrCancel);
}

TEST_F(VclSheetTest, PanelsAndButtonRowFollowTheMetrics)
{
    Sheet(&FOptions, nullptr);
    const auto guide = UxGuide();
    // The height of an ordinary property row: one text box plus the vertical gap between related
    // controls.
    const int row = guide->GetTextBoxHeight() + guide->GetSpacingRelatedControlsVert();
    const QList<TKivCheckBox*> boxes = FForm->findChildren<TKivCheckBox*>();
    ASSERT_EQ(boxes.size(), 3);
    // The check list's panel is three text boxes high; its checks one each.
    auto* checkPanel = boxes[0]->parentWidget()->parentWidget();
    // Three checks share one panel, so the gap is added once and not after each check.
    EXPECT_EQ(checkPanel->height(), 3 * guide->GetTextBoxHeight() + guide->GetSpacingRelatedControlsVert());
    EXPECT_EQ(boxes[0]->height(), guide->GetTextBoxHeight());
    for (const TKivToggleSwitch* toggle : FForm->findChildren<TKivToggleSwitch*>())
        EXPECT_EQ(toggle->parentWidget()->height(), row);
    // This sheet has no browse buttons, so the first TKivButton belongs to the command row. A
    // property with a "..." button in the model would break this lookup and the width check on all
    // buttons below.
    auto* buttonRow = static_cast<TKivPanel*>(FForm->findChildren<TKivButton*>().value(0)->parentWidget());
    EXPECT_EQ(buttonRow->height(),
              guide->GetCommandButtonHeight() + 3 * guide->GetSpacingSmallestSpaceBetweenControlsVert());
    for (const TKivButton* button : FForm->findChildren<TKivButton*>())
        EXPECT_EQ(button->width(), guide->GetCommandButtonWidth());

    // The form is as large as its content asks, and that is also its minimum.
    EXPECT_EQ(FForm->width(), RequiredWidth(FForm.get(), true));
    EXPECT_EQ(FForm->height(), RequiredHeight(FForm.get()));
    // The second argument of RequiredWidth says whether tab rows count. The opening width includes
    // them, but the minimum does not, so the user may shrink the form below the tab row's width.
    EXPECT_EQ(FForm->MinimumClientSize(),
              QSize(RequiredWidth(FForm.get(), false), RequiredHeight(FForm.get())));
}

TEST_F(VclSheetTest, PageListWidthIsStoredAndRestored)
{
    const auto store = RegisterFakeStore();
    // The stored line has to be present before the sheet is built, because the panel takes its
    // width while it is being created.
    store->Lines = QStringList{QStringLiteral("ObjectEditorListWidth=300")};
    Sheet(&FOptions, nullptr);
    auto* panel = FForm->findChild<TPageListPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->width(), 300);
    FForm->show();
    // Resizing the shown panel stands in for the user dragging it. The pending events are then
    // processed so that the new width can reach the store.
    panel->SetWidth(280);
    QApplication::processEvents();
    EXPECT_TRUE(store->Lines.contains(QStringLiteral("ObjectEditorListWidth=280")))
        << store->Lines.join(',').toStdString();
}

// The same cancel call has two meanings: with a list open it closes the list alone, and without
// one it cancels the sheet.
TEST_F(VclSheetTest, EscClosesAnOpenListBeforeTheSheet)
{
    TVclHelper* sheet = Sheet(&FOptions, nullptr);
    // The popup can only open from a visible form, and the later visibility checks depend on it as
    // well.
    FForm->show();
    TKivComboBox* combo = FForm->findChildren<TKivComboBox*>().value(0);
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    ASSERT_TRUE(combo->IsDroppedDown());
    // A pending change is needed to tell the two calls apart: the first must keep "Changed", the
    // second must bring back "Report".
    Buffer(sheet).SetTitle(QStringLiteral("Changed"));
    sheet->CancelClick(nullptr);
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(Buffer(sheet).Title(), QStringLiteral("Changed"));
    // The list may close with a delay, so events are pumped until it is gone. Calling cancel
    // earlier could hit the open list a second time.
    PumpUntil([&] { return !combo->IsDroppedDown(); }, 2000);
    sheet->CancelClick(nullptr);
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_EQ(FForm->result(), mrCancel);
    EXPECT_EQ(Buffer(sheet).Title(), QStringLiteral("Report"));
}

TEST_F(VclSheetTest, RestoredPlacementKeepsItsSize)
{
    const auto placements = RegisterFakePlacements();
    const QRect stored(60, 40, 900, 700);
    // The text before the equals sign must match the name passed to CreateFormContainer below;
    // that is how the form finds its record. The record has to be in place before the form is
    // created.
    placements->Placements = QStringList{QStringLiteral("TSheetOptions_Editor=") +
                                         PlacementRecordToText(PlacementRecord(SW_NORMAL_STATE, stored))};
    std::unique_ptr<QObject> container(
        ObjectEditorClass()->CreateFormContainer(QStringLiteral("TSheetOptions_Editor")));
    // The unique_ptr keeps ownership as a plain QObject; this pointer merely borrows the form and
    // is null if the container has another type.
    auto* form = qobject_cast<TKivForm*>(container.get());
    ASSERT_NE(form, nullptr);
    // The placement is applied before the sheet is built, which is how the sheet can tell that it
    // must not resize the form to its content.
    ASSERT_TRUE(form->PlacementApplied());
    ObjectEditorClass()->MakeObjectView(&TSheetOptions::staticMetaObject, form, nullptr);
    EXPECT_EQ(form->frameGeometry().size(), stored.size());
    EXPECT_EQ(form->MinimumClientSize(), QSize(RequiredWidth(form, false), RequiredHeight(form)));
    // Shows that the minimum comes from the content: a minimum copied from the restored size would
    // be 700 high.
    EXPECT_LT(form->MinimumClientSize().height(), stored.height());
}

namespace {

// A source with a column list, a file and a folder; it counts the writes of each.
class TBrowsedOptions : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QStringList Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(TFileName Database READ Database WRITE SetDatabase)
    Q_PROPERTY(TDirectoryName Folder READ Folder WRITE SetFolder)

public:
    Q_INVOKABLE TBrowsedOptions() = default;

    QStringList Columns() const { return FColumns; }
    void SetColumns(const QStringList& v)
    {
        // Counted before SetAndNotify compares anything, so a write of an unchanged value counts
        // too. That lets the tests detect redundant writes.
        ++ColumnWrites;
        SetAndNotify(FColumns, v, QStringLiteral("Columns"));
    }
    TFileName Database() const { return FDatabase; }
    void SetDatabase(const TFileName& v) { SetAndNotify(FDatabase, v, QStringLiteral("Database")); }
    TDirectoryName Folder() const { return FFolder; }
    void SetFolder(const TDirectoryName& v) { SetAndNotify(FFolder, v, QStringLiteral("Folder")); }

    // The second name contains a space, which makes the bracket quoting of the shown text visible.
    QStringList FColumns{QStringLiteral("a"), QStringLiteral("b c")};
    TFileName FDatabase{QStringLiteral("shop.db3")};
    // Starts empty, so the first click on the folder button shows what the dialog gets when the
    // edit has no text.
    TDirectoryName FFolder;
    int ColumnWrites = 0;
};

// Describes the three properties; ReadOnly and the column supplier are the test's choice.
class TBrowsedContext : public TObjectEditorContext, public TObject
{
public:
    TOwned<TObjectViewModel> CreateViewModel(const QMetaObject*) override
    {
        TOwned<TObjectViewModel> model(new TObjectViewModel);
        // The leading comma lets the suffix be appended to a finished attribute text; for an
        // editable property it is empty.
        const QString readOnly = ReadOnly ? QStringLiteral(",ReadOnly=True") : QString();
        TProperty* columns = model->Add(&TFieldListProperty::staticMetaObject, QStringLiteral("Columns"),
                                        QStringLiteral("Label=Key columns") + readOnly);
        // Without this handler the column button has no names to offer and falls back to asking
        // for text.
        if (SupplyColumns)
            columns->SetOnGetItems(TGetItemsEvent(this, &TBrowsedContext::GetColumns));
        auto* file = static_cast<TFileNameProperty*>(model->Add(&TFileNameProperty::staticMetaObject,
                                                                QStringLiteral("Database"),
                                                                QStringLiteral("Label=Database") + readOnly));
        // These settings are compared one by one with what the dialog receives in
        // FileButtonRunsTheDialogAsTheDescriptorSaysIt, so both places must change together.
        file->IsSaveDialog = true;
        file->DefaultExt = QStringLiteral("db3");
        file->Filter = QStringLiteral("SQLite databases|*.db3;*.sqlite|All files|*.*");
        file->InitialDir = QStringLiteral("/srv/data");
        file->Options = ofOverwritePrompt | ofPathMustExist;
        file->OptionsEx = ofExNoPlacesBar;
        file->Title = QStringLiteral("Save the database as");
        auto* folder = static_cast<TDirectoryNameProperty*>(
            model->Add(&TDirectoryNameProperty::staticMetaObject, QStringLiteral("Folder"),
                       QStringLiteral("Label=Folder") + readOnly));
        folder->Title = QStringLiteral("Export folder");
        // A marker value: if it ever reached the dialog, the folder test would see it in place of
        // the edit's text.
        folder->InitialDir = QStringLiteral("/never/used");
        return model;
    }
    // Records who asked and for which object before answering. Available is read at each call, so
    // a test can change the names between two clicks.
    void GetColumns(TObject* sender, QObject* source, QStringList& items)
    {
        Askers.append(sender);
        Sources.append(source);
        items = Available;
    }

    bool ReadOnly = false;
    bool SupplyColumns = true;
    QStringList Available{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d")};
    QList<TObject*> Askers;
    QList<QObject*> Sources;
};

// Puts a handler in place for the test's lifetime and the old one back afterwards.
template <class THandler>
class THandlerScope
{
public:
    // Takes a setter that installs a handler and returns the one it replaces, such as
    // SetSelectFieldsHandler. The returned handler is kept for the destructor.
    THandlerScope(THandler (*install)(THandler), THandler handler) : FInstall(install)
    {
        FPrevious = FInstall(std::move(handler));
    }
    // Runs even when an ASSERT leaves the test early, so a handler that refers to the test's local
    // variables is not left installed.
    ~THandlerScope() { FInstall(std::move(FPrevious)); }
    // A copy would put the old handler back a second time, possibly over one installed in between.
    THandlerScope(const THandlerScope&) = delete;
    THandlerScope& operator=(const THandlerScope&) = delete;

private:
    THandler (*FInstall)(THandler);
    THandler FPrevious;
};

class BrowseEditorTest : public VclSheetTest
{
protected:
    // The flags are set before Sheet is called, because the context reads them while it creates
    // the model.
    TVclHelper* Open(bool readOnly = false, bool supplyColumns = true)
    {
        FContext = std::make_shared<TBrowsedContext>();
        FContext->ReadOnly = readOnly;
        FContext->SupplyColumns = supplyColumns;
        TVclHelper* sheet = Sheet(&FSource, FContext);
        // Filling the buffer may already have called the setter. Resetting the counter leaves just
        // the writes caused by the test itself.
        Browsed(sheet).ColumnWrites = 0;
        return sheet;
    }
    static TBrowsedOptions& Browsed(TVclHelper* sheet)
    {
        return *static_cast<TBrowsedOptions*>(sheet->Buffer());
    }
    // The edit and the "..." button in the panel of the property with that label.
    std::pair<TKivEdit*, TKivButton*> Row(const QString& label) const
    {
        // Each property has a panel of its own, so the label's parent leads to the edit and button
        // that belong to it. Either may be null if the panel has none.
        for (TKivLabel* caption : FForm->findChildren<TKivLabel*>()) {
            if (caption->Caption() != label)
                continue;
            QWidget* panel = caption->parentWidget();
            return {panel->findChild<TKivEdit*>(), panel->findChild<TKivButton*>()};
        }
        // Reached when no label matches; callers assert on the pointers before using them.
        return {nullptr, nullptr};
    }

    TBrowsedOptions FSource;
    std::shared_ptr<TBrowsedContext> FContext;
};

// One recorded call of the column dialog, with the selection as it was on entry, before the
// handler replaced it.
struct TSelectCall
{
    QStringList FieldNames;
    QStringList DisplayNames;
    QStringList Selection;
    QString Caption;
};

} // namespace

TEST_F(BrowseEditorTest, ColumnListShowsQuotedNamesAndSplitsTypedText)
{
    TVclHelper* sheet = Open();
    const auto [edit, button] = Row(QStringLiteral("Key columns"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("[a], [b c]"));
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(button->Caption(), QStringLiteral("..."));
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->width(), UxGuide()->GetTextBoxHeight()) << "a square button";

    // A comma inside brackets belongs to the name, so this text gives two names, "a" and "b,c",
    // not three. The edit is read-only for typing, but setting its text from code still goes
    // through the binding.
    edit->SetText(QStringLiteral("a, [b,c]"));
    EXPECT_EQ(Browsed(sheet).Columns(), (QStringList{QStringLiteral("a"), QStringLiteral("b,c")}));
    // The edit's text is rewritten in normal form afterwards, with "a" becoming "[a]". That must
    // not cause a second write.
    EXPECT_EQ(Browsed(sheet).ColumnWrites, 1);
    EXPECT_EQ(edit->text(), QStringLiteral("[a], [b,c]"));

    Browsed(sheet).SetColumns({QStringLiteral("x y"), QStringLiteral("z")});
    EXPECT_EQ(edit->text(), QStringLiteral("[x y], [z]"));
}

TEST_F(BrowseEditorTest, ColumnButtonPicksFromTheSuppliedNames)
{
    std::vector<TSelectCall> calls;
    QStringList answer{QStringLiteral("d"), QStringLiteral("a")};
    bool confirm = true;
    // Declared after the variables that the lambda captures by reference, so it is destroyed, and
    // the handler removed, before they are.
    const THandlerScope<TSelectFieldsHandler> scope(
        &SetSelectFieldsHandler, [&](const QStringList& fields, const QStringList& display,
                                     QStringList& selection, const QString& caption) {
            calls.push_back({fields, display, selection, caption});
            if (confirm)
                selection = answer;
            return confirm;
        });
    TVclHelper* sheet = Open();
    const auto [edit, button] = Row(QStringLiteral("Key columns"));
    ASSERT_NE(button, nullptr);

    button->click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Caption, QStringLiteral("Select Key columns"));
    EXPECT_EQ(calls[0].FieldNames, FContext->Available);
    EXPECT_EQ(calls[0].DisplayNames, FContext->Available);
    EXPECT_EQ(calls[0].Selection, (QStringList{QStringLiteral("a"), QStringLiteral("b c")}));
    // The supplier was asked once, by the click; building the sheet did not ask it.
    ASSERT_EQ(FContext->Sources.size(), 1);
    EXPECT_EQ(FContext->Sources[0], sheet->Buffer()) << "the supplier sees the edited copy";
    EXPECT_NE(dynamic_cast<TFieldListPropertyHelper*>(FContext->Askers[0]), nullptr);
    EXPECT_EQ(Browsed(sheet).Columns(), answer);
    EXPECT_EQ(Browsed(sheet).ColumnWrites, 1);
    EXPECT_EQ(edit->text(), QStringLiteral("[d], [a]"));
    EXPECT_EQ(FSource.Columns(), (QStringList{QStringLiteral("a"), QStringLiteral("b c")}))
        << "only OK writes the edited object";

    // The handler now returns false and leaves the selection alone, as a cancelled dialog would.
    confirm = false;
    button->click();
    EXPECT_EQ(Browsed(sheet).Columns(), answer) << "Cancel changes nothing";
    EXPECT_EQ(Browsed(sheet).ColumnWrites, 1);

    // Two dialog calls have been made so far, one confirmed and one cancelled. With no names to
    // offer, a third click must leave the count at two.
    FContext->Available.clear();
    button->click();
    EXPECT_EQ(calls.size(), 2u) << "no names: the dialog does not open";
    EXPECT_EQ(Browsed(sheet).ColumnWrites, 1);
}

TEST_F(BrowseEditorTest, ColumnButtonAsksForTextWithoutASupplier)
{
    struct TCall
    {
        QString Caption, Prompt;
        QStringList Values;
        QString Value;
    };
    // Records the arguments on entry, so Value holds the text the prompt was opened with, not the
    // one typed.
    std::vector<TCall> calls;
    QString typed = QStringLiteral("x, [y z]");
    bool confirm = true;
    const THandlerScope<TGenericTextInputHandler> scope(
        &SetGenericTextInputHandler,
        [&](const QString& caption, const QString& prompt, const QStringList& values, QString& value) {
            calls.push_back({caption, prompt, values, value});
            if (confirm)
                value = typed;
            return confirm;
        });
    // The second argument leaves out the supplier, which sends the button to the text prompt
    // instead of the column dialog.
    TVclHelper* sheet = Open(false, false);
    const auto [edit, button] = Row(QStringLiteral("Key columns"));
    ASSERT_NE(button, nullptr);

    // Cancelling comes first, while the columns are untouched, so a write count of zero is
    // meaningful.
    confirm = false;
    button->click();
    EXPECT_EQ(Browsed(sheet).ColumnWrites, 0);
    confirm = true;
    button->click();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].Caption, QStringLiteral("Key columns"));
    EXPECT_EQ(calls[1].Prompt, QStringLiteral("Key columns"));
    EXPECT_TRUE(calls[1].Values.isEmpty());
    // The prompt is prefilled with the quoted form shown in the edit. The answer is split by the
    // same rules, so "x, [y z]" gives "x" and "y z".
    EXPECT_EQ(calls[1].Value, QStringLiteral("[a], [b c]"));
    EXPECT_EQ(Browsed(sheet).Columns(), (QStringList{QStringLiteral("x"), QStringLiteral("y z")}));
    EXPECT_EQ(Browsed(sheet).ColumnWrites, 1);
    EXPECT_EQ(edit->text(), QStringLiteral("[x], [y z]"));
}

TEST_F(BrowseEditorTest, ReadOnlyHidesOnlyTheColumnButton)
{
    Open(true);
    const auto columns = Row(QStringLiteral("Key columns"));
    ASSERT_NE(columns.second, nullptr);
    // isHidden reports the button's own state, so it works although the form has not been shown.
    EXPECT_TRUE(columns.second->isHidden());
    // For a file or folder, read-only blocks typing in the edit, but the button stays visible and
    // enabled.
    for (const QString& label : {QStringLiteral("Database"), QStringLiteral("Folder")}) {
        const auto [edit, button] = Row(label);
        ASSERT_NE(edit, nullptr) << label.toStdString();
        ASSERT_NE(button, nullptr) << label.toStdString();
        EXPECT_TRUE(edit->isReadOnly()) << label.toStdString();
        EXPECT_FALSE(button->isHidden()) << label.toStdString();
        EXPECT_TRUE(button->isEnabled()) << label.toStdString();
    }
}

TEST_F(BrowseEditorTest, UnhookedColumnListLeavesNoBinding)
{
    TVclHelper* sheet = Open();
    auto* controller = FForm->findChild<TFieldListPropertyHelper*>();
    ASSERT_NE(controller, nullptr);
    const auto [edit, button] = Row(QStringLiteral("Key columns"));
    // Establishes that the helper is bound at first; otherwise the checks after unhooking would
    // prove nothing.
    EXPECT_TRUE(PropertyBinding()->Names(controller));
    // Removing the source must release both ends, the helper and the edit, while the controls
    // themselves stay alive.
    controller->SetSource(nullptr);
    EXPECT_FALSE(PropertyBinding()->Names(controller));
    EXPECT_FALSE(PropertyBinding()->Names(edit));
    // The buffer still notifies, but the edit keeps its old text because nothing connects them any
    // more.
    Browsed(sheet).SetColumns({QStringLiteral("q")});
    EXPECT_EQ(edit->text(), QStringLiteral("[a], [b c]"));
}

TEST_F(BrowseEditorTest, FileButtonRunsTheDialogAsTheDescriptorSaysIt)
{
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The directory exists but the file does not, which is allowed for a save dialog that requires
    // just the path.
    const QString chosen = QDir(home.path()).filePath(QStringLiteral("new shop.db3"));
    std::vector<TFileDialogState> runs;
    bool confirm = true;
    const THandlerScope<TFileDialogRunner> scope(&SetFileDialogRunner, [&](TFileDialogState& state) {
        // The state is copied before the file name is replaced, so each entry shows how the dialog
        // was opened.
        runs.push_back(state);
        if (confirm)
            state.FileName = chosen;
        return confirm;
    });
    // The dialog service refuses IsSaveDialog after any other setting, so building the
    // editor at all shows the order.
    TVclHelper* sheet = Open();
    const auto [edit, button] = Row(QStringLiteral("Database"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->width(), UxGuide()->GetTextBoxHeight());
    EXPECT_FALSE(edit->isReadOnly());

    confirm = false;
    button->click();
    ASSERT_EQ(runs.size(), 1u);
    // Refers into the vector, and a further push_back may move its elements. It must therefore not
    // be used after the next click.
    const TFileDialogState& first = runs[0];
    EXPECT_EQ(first.FileName, QStringLiteral("shop.db3"));
    EXPECT_TRUE(first.IsSaveDialog);
    EXPECT_EQ(first.DefaultExt, QStringLiteral("db3"));
    EXPECT_EQ(first.Filter, QStringLiteral("SQLite databases|*.db3;*.sqlite|All files|*.*"));
    EXPECT_EQ(first.InitialDir, QStringLiteral("/srv/data"));
    EXPECT_TRUE(first.Options.testFlag(ofPathMustExist));
    EXPECT_EQ(first.OptionsEx, TOpenOptionsEx(ofExNoPlacesBar));
    EXPECT_EQ(first.Title, QStringLiteral("Save the database as"));
    EXPECT_EQ(Browsed(sheet).Database().Value(), QStringLiteral("shop.db3")) << "cancelled: unchanged";
    EXPECT_EQ(edit->text(), QStringLiteral("shop.db3"));

    confirm = true;
    // Typed text is not yet confirmed by any dialog, yet the next one must start from it rather
    // than from the object's original name.
    edit->SetText(QStringLiteral("typed.db3"));
    button->click();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].FileName, QStringLiteral("typed.db3")) << "the dialog opens on the edit's text";
    EXPECT_EQ(edit->text(), chosen);
    EXPECT_EQ(Browsed(sheet).Database().Value(), chosen);
    // The chosen file went to the buffer; the source keeps its name because nothing was accepted.
    EXPECT_EQ(FSource.Database().Value(), QStringLiteral("shop.db3"));
}

TEST_F(BrowseEditorTest, FolderButtonStartsAtTheEditsText)
{
    std::vector<std::pair<QString, QString>> calls;
    QString answer;
    const THandlerScope<TBrowseForFolderHandler> scope(&SetBrowseForFolderHandler,
                                                       [&](const QString& title, QString& directory) {
                                                           calls.emplace_back(title, directory);
                                                           // The directory is overwritten even when the call
                                                           // reports a cancel. The last click relies on this:
                                                           // the editor has to go by the return value and
                                                           // ignore the emptied text.
                                                           directory = answer;
                                                           return !answer.isEmpty();
                                                       });
    TVclHelper* sheet = Open();
    const auto [edit, button] = Row(QStringLiteral("Folder"));
    ASSERT_NE(button, nullptr);

    button->click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, QStringLiteral("Export folder"));
    EXPECT_EQ(calls[0].second, QString()) << "an empty edit preselects nothing, not InitialDir";
    EXPECT_EQ(Browsed(sheet).Folder().Value(), QString());

    answer = QStringLiteral("/home/ann/exports");
    button->click();
    EXPECT_EQ(Browsed(sheet).Folder().Value(), answer);
    EXPECT_EQ(edit->text(), answer);

    answer.clear();
    button->click();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].second, QStringLiteral("/home/ann/exports"));
    EXPECT_EQ(Browsed(sheet).Folder().Value(), QStringLiteral("/home/ann/exports")) << "cancelled: unchanged";
}

TEST_F(BrowseEditorTest, BrowseTypesGetTheirOwnEditors)
{
    const QMetaObject& meta = TBrowsedOptions::staticMetaObject;
    // Creates a descriptor of the given class and asks for the editor that fits it together with
    // the property's type. The descriptor is freed on return, while the result is a class's meta
    // object and is compared by address, so a derived editor would not pass.
    const auto editorOf = [&](const char* name, const QMetaObject* descriptorClass) {
        TOwned<TProperty> prop(qobject_cast<TProperty*>(descriptorClass->newInstance()));
        return TObjectEditor::FindPropertyEditor(meta.property(meta.indexOfProperty(name)), prop.get());
    };
    EXPECT_EQ(editorOf("Database", &TFileNameProperty::staticMetaObject),
              &TVclFileNamePropertyEditor::staticMetaObject);
    EXPECT_EQ(editorOf("Folder", &TDirectoryNameProperty::staticMetaObject),
              &TVclDirectoryNamePropertyEditor::staticMetaObject);
    EXPECT_EQ(editorOf("Columns", &TFieldListProperty::staticMetaObject),
              &TVclFieldListPropertyEditor::staticMetaObject);
}

namespace {

// A sheet model of the named properties of TSheetOptions, each with its attribute text.
class TListedContext : public TObjectEditorContext
{
public:
    // The pairs become properties in the given order. All of them use the plain descriptor class,
    // so the property's type and attribute text decide the editor.
    explicit TListedContext(std::vector<std::pair<QString, QString>> properties)
        : FProperties(std::move(properties))
    {}
    TOwned<TObjectViewModel> CreateViewModel(const QMetaObject*) override
    {
        TOwned<TObjectViewModel> model(new TObjectViewModel);
        for (const auto& [name, attributes] : FProperties)
            model->Add(&TProperty::staticMetaObject, name, attributes);
        return model;
    }

private:
    std::vector<std::pair<QString, QString>> FProperties;
};

// Adds a docked panel whose lifetime belongs to the parent widget. A negative width or height
// means that the size is left alone, which the tests use for directions that docking decides.
TKivPanel* DockedPanel(QWidget* parent, TAlign align, int width, int height, TMargins margins = {})
{
    auto* panel = new TKivPanel(parent);
    panel->SetAlign(align);
    if (width >= 0)
        panel->SetWidth(width);
    if (height >= 0)
        panel->SetHeight(height);
    panel->SetMargins(margins);
    return panel;
}

} // namespace

TEST_F(VclSheetTest, BooleanSwitchShowsItsCaptionAttribute)
{
    Sheet(&FOptions, std::make_shared<TListedContext>(std::vector<std::pair<QString, QString>>{
                         {QStringLiteral("Enabled"), QStringLiteral("Label=,Caption=Send usage reports")}}));
    auto* toggle = Control<TKivToggleSwitch>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->Caption(), QStringLiteral("Send usage reports"));

    // The registered model has no Caption for Enabled, and its label is empty as well, so neither
    // may turn up as the switch's text.
    Sheet(&FOptions, nullptr);
    EXPECT_EQ(Control<TKivToggleSwitch>()->Caption(), QString()) << "no Caption attribute, no caption";
}

TEST_F(VclSheetTest, EscapeKeyCancelsThroughTheSheetsAction)
{
    TVclHelper* sheet = Sheet(&FOptions, nullptr);
    ASSERT_NE(sheet->CancelAction(), nullptr);
    EXPECT_EQ(sheet->CancelAction()->shortcut(), QKeySequence(Qt::Key_Escape));
    FForm->show();
    FForm->activateWindow();
    // Qt delivers shortcuts to the active window, so the key press has to wait until the form has
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    Buffer(sheet).SetTitle(QStringLiteral("Changed"));
    // The key goes to the focused control, as it would for a user, which shows that the control
    // does not swallow Escape. The form is used if nothing has the focus.
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : FForm.get(), Qt::Key_Escape);
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_EQ(FForm->result(), mrCancel);
    EXPECT_EQ(Buffer(sheet).Title(), QStringLiteral("Report"));
}

TEST_F(VclSheetTest, RequiredWidthFollowsTheDockRules)
{
    const int hbu = UxGuide()->GetHorzBaseUnits();
    TKivPanel root; // a window: always counted
    TKivPanel* left = DockedPanel(&root, alLeft, 40, -1, {1, 0, 2, 0});
    TKivPanel* client = DockedPanel(&root, alClient, -1, -1, {4, 0, 6, 0});
    // Inside the client panel: a strip holding an edit (50 average characters), then a
    // right-docked button that adds its width after the strip widened the panel.
    TKivPanel* strip = DockedPanel(client, alTop, -1, 20);
    auto* edit = new TKivEdit(strip);
    edit->SetAlign(alClient);
    auto* button = new TKivButton(client);
    button->SetAlign(alRight);
    button->SetWidth(75);
    button->SetMargins({0, 0, 7, 0});
    DockedPanel(&root, alNone, 500, -1, {9, 0, 9, 0}); // not docked: nothing
    TKivPanel* hidden = DockedPanel(&root, alBottom, -1, 10);
    DockedPanel(hidden, alLeft, 900, -1);
    hidden->hide();
    // The root's own margins, 3 on the left and 5 on the right, are added once at the end of its
    // sum.
    root.layout()->setContentsMargins(3, 0, 5, 0);

    // An edit asks for 50 base units regardless of its text. The button needs 75 + 7 = 82 and the
    // left panel 40 + 1 + 2 = 43, so a control's margins count towards its width.
    EXPECT_EQ(RequiredWidth(edit, false), 50 * hbu);
    EXPECT_EQ(RequiredWidth(strip, false), 50 * hbu);
    EXPECT_EQ(RequiredWidth(button, false), 82);
    EXPECT_EQ(RequiredWidth(left, false), 43);
    // The strip sets the base width, the right-docked button adds 82 beside it, and the panel's
    // own margins add 4 + 6.
    EXPECT_EQ(RequiredWidth(client, false), 50 * hbu + 82 + 4 + 6);
    // A hidden panel asks for nothing, although its child is 900 wide; the undocked panel of 500
    // is missing from the root's sum as well.
    EXPECT_EQ(RequiredWidth(hidden, false), 0);
    EXPECT_EQ(RequiredWidth(&root, false), (50 * hbu + 92) + 43 + 3 + 5);

    root.setMinimumWidth(50 * hbu + 1000);
    EXPECT_EQ(RequiredWidth(&root, false), 50 * hbu + 1000) << "never below the minimum width";
}

TEST_F(VclSheetTest, RequiredWidthWithTabsCoversTheTabRow)
{
    TKivPanel root;
    auto* pages = new TKivPageControl(&root);
    pages->SetAlign(alTop);
    pages->AddTab(QStringLiteral("General settings"));
    pages->AddTab(QStringLiteral("Advanced"));
    const QTabBar* bar = pages->tabBar();
    // The row's width is the sum of the actual tab rectangles, so the expectation follows font and
    // style.
    const int tabs = bar->tabRect(0).width() + bar->tabRect(1).width();
    // The inset is counted twice, for the left and the right side of the frame.
    const int inset = 2 * GetClientInset(pages).x();
    EXPECT_EQ(RequiredWidth(pages, true), tabs + inset);
    EXPECT_EQ(RequiredWidth(pages, false), inset) << "empty pages: the frame alone";
    pages->tabBar()->hide();
    EXPECT_EQ(RequiredWidth(pages, true), inset) << "a hidden tab row asks for nothing";
}

TEST_F(VclSheetTest, RequiredHeightFollowsTheDockRules)
{
    const int box = UxGuide()->GetTextBoxHeight();
    TKivPanel root;
    TKivPanel* top = DockedPanel(&root, alTop, -1, 30, {0, 2, 0, 3});
    TKivPanel* client = DockedPanel(&root, alClient, -1, -1, {0, 4, 0, 6});
    TKivPanel* column = DockedPanel(client, alLeft, 50, -1);
    DockedPanel(column, alTop, -1, 20);
    DockedPanel(column, alTop, -1, 25);
    TKivPanel* tall = DockedPanel(client, alRight, 50, -1);
    DockedPanel(tall, alTop, -1, 70);
    DockedPanel(client, alBottom, -1, 11);
    auto* memo = new TKivMemo(&root);
    memo->setObjectName(QStringLiteral("mmoValidator"));
    // The row count travels as a dynamic property, and together with the object name it makes the
    // memo ask for three text boxes instead of its current height.
    memo->setProperty("KivRows", 3);
    memo->SetAlign(alBottom);
    memo->hide(); // hidden or not, it keeps its rows
    root.layout()->setContentsMargins(0, 1, 0, 2);

    // The top panel needs 30 + 2 + 3 = 35. Panels stacked in a column add up, 20 + 25 = 45,
    // whereas columns side by side count by the tallest.
    EXPECT_EQ(RequiredHeight(top), 35);
    EXPECT_EQ(RequiredHeight(column), 45);
    EXPECT_EQ(RequiredHeight(tall), 70);
    // Gives 70 + 11 + 4 + 6 = 91: the taller of the two columns, the bottom strip below them, and
    // the panel's margins. The root's sum below starts from this 91.
    EXPECT_EQ(RequiredHeight(client), std::max(45, 70) + 11 + 4 + 6);
    EXPECT_EQ(RequiredHeight(memo), 3 * box);
    EXPECT_EQ(RequiredHeight(&root), 91 + 35 + 3 * box + 1 + 2);
}

TEST_F(VclSheetTest, MinimumClientSizeFollowsTheContent)
{
    const auto guide = UxGuide();
    Sheet(&FOptions, std::make_shared<TListedContext>(std::vector<std::pair<QString, QString>>{
                         {QStringLiteral("Title"), QStringLiteral("Label=Title")}}));
    const QSize one = FForm->MinimumClientSize();
    // Both rows carry the same label text, so the label column keeps its width and the height is
    // the one thing that may change.
    Sheet(&FOptions, std::make_shared<TListedContext>(std::vector<std::pair<QString, QString>>{
                         {QStringLiteral("Title"), QStringLiteral("Label=Title")},
                         {QStringLiteral("Mode"), QStringLiteral("Label=Title")}}));
    const QSize two = FForm->MinimumClientSize();
    EXPECT_EQ(two.height() - one.height(), guide->GetTextBoxHeight() + guide->GetSpacingRelatedControlsVert())
        << "one more property panel";
    EXPECT_EQ(two.width(), one.width());
    Sheet(&FOptions,
          std::make_shared<TListedContext>(std::vector<std::pair<QString, QString>>{
              {QStringLiteral("Title"), QStringLiteral("Label=A much longer label than before")}}));
    EXPECT_GT(FForm->MinimumClientSize().width(), one.width()) << "a wider label widens the minimum";
}

// Entry 0 is a command rather than a colour: choosing it runs the dialog, and afterwards the box
// shows either the chosen colour or the earlier one.
TEST(ColorBox, CustomEntryAsksForAnyColour)
{
    QList<TColor> offered;
    TColor answer = RGB(1, 2, 3);
    bool confirm = true;
    // Stands in for the colour dialog. The colour arrives by reference holding the current
    // selection, and it is changed only when the run is confirmed.
    const TColorDialogRunner previous = SetColorDialogRunner([&](TColor& color) {
        offered.append(color);
        if (confirm)
            color = answer;
        return confirm;
    });
    TColorBox box;
    int changes = 0;
    // The notify event binds an object and one of its methods, so a small TObject is needed to
    // count the changes.
    struct TCounter : TObject
    {
        int* Count;
        void Changed(TObject*) { ++*Count; }
    } counter;
    // Has to be set before the handler is attached and a change is fired, because Changed follows
    // the pointer unchecked.
    counter.Count = &changes;
    box.SetOnChange(TNotifyEvent(&counter, &TCounter::Changed));
    EXPECT_EQ(box.itemText(0), QStringLiteral("Custom..."));
    EXPECT_EQ(box.Selected(), clBlack);
    EXPECT_EQ(box.currentText(), QStringLiteral("Black"));

    box.setCurrentIndex(0);
    EXPECT_EQ(offered, QList<TColor>{clBlack}) << "the dialog starts at the selected colour";
    EXPECT_EQ(box.Selected(), RGB(1, 2, 3));
    // A colour without an entry is shown in hexadecimal with red in the lowest byte, so red 1,
    // green 2 and blue 3 read as 03, 02, 01.
    EXPECT_EQ(box.currentText(), QStringLiteral("$00030201"));
    EXPECT_EQ(changes, 1);

    answer = RGB(255, 0, 0);
    // Index 0 can be chosen again because the box did not stay on "Custom..." after the first run.
    box.setCurrentIndex(0);
    EXPECT_EQ(box.Selected(), RGB(255, 0, 0));
    EXPECT_EQ(box.currentText(), QStringLiteral("Red")) << "a listed colour selects its own entry";
    EXPECT_EQ(changes, 2);

    confirm = false;
    box.setCurrentIndex(0);
    EXPECT_EQ(box.Selected(), RGB(255, 0, 0));
    EXPECT_EQ(box.currentText(), QStringLiteral("Red")) << "cancelled: the selection stays";
    // The count stays at 2: a cancelled dialog must not be reported as a change, even though the
    // index moved for a moment.
    EXPECT_EQ(changes, 2);
    // Puts the earlier runner back, since the installed lambda refers to local variables of this
    // test.
    SetColorDialogRunner(previous);
}

#include "Kiv.ObjectEditor.Vcl.Test.moc"
