#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.ObjectEditor.CheckListProp.h"
#include "Kiv.ObjectEditor.PickListProp.h"
#include "Kiv.ObjectEditor.StringProp.h"
#include "Kiv.ObjectEditor.Vcl.CheckListProp.h"
#include "Kiv.ObjectEditor.Vcl.ColorProp.h"
#include "Kiv.ObjectEditor.Vcl.ComboProp.h"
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
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include "Kiv.Binding.PersistedProperties.Intf.h"
#include "Kiv.Binding.Properties.h"

#include "EditedOptions.h"
#include "FakePlacements.h"
#include "TestSupport.h"
#include "WrapperTestModules.h"

#include <QApplication>
#include <QFontMetrics>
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
    Q_INVOKABLE TSheetOptions() = default;

    QString Title() const { return FTitle; }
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

    QString FTitle = QStringLiteral("Report");
    int FCount = 100000;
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
    Q_INVOKABLE TSheetOptionsModel()
    {
        Add(&TProperty::staticMetaObject, QStringLiteral("Title"),
            QStringLiteral("Label=Title,Group=General"));
        Add(&TProperty::staticMetaObject, QStringLiteral("Enabled"), QStringLiteral("Label=,Group=General"));
        auto* parts = static_cast<TBaseListProperty*>(Add(
            &TCheckListProperty::staticMetaObject, QStringLiteral("Parts"), QStringLiteral("Label=Parts")));
        parts->SetItems({QStringLiteral("Header"), QStringLiteral("Body"), QStringLiteral("Footer")});
        Add(&TProperty::staticMetaObject, QStringLiteral("Count"), QStringLiteral("Label=Row count"));
        auto* display =
            static_cast<TPickListProperty*>(Add(&TPickListProperty::staticMetaObject,
                                                QStringLiteral("Display"), QStringLiteral("Label=Display")));
        display->SetItems({QStringLiteral("In grid"), QStringLiteral("As text"), QStringLiteral("As lines")});
        auto* mode =
            static_cast<TPickListProperty*>(Add(&TPickListProperty::staticMetaObject, QStringLiteral("Mode"),
                                                QStringLiteral("Page=Advanced,Label=Mode")));
        mode->SetItems({QStringLiteral("Fast"), QStringLiteral("Safe")});
        mode->SetEditorType(TPickListProperty::plDropDownList);
        Add(&TProperty::staticMetaObject, QStringLiteral("Size"), QStringLiteral("Page=Advanced,Label=Size"));
        Add(&TProperty::staticMetaObject, QStringLiteral("Color"),
            QStringLiteral("Page=Advanced,Label=Colour"));
        Add(&TStringProperty::staticMetaObject, QStringLiteral("Notes"),
            QStringLiteral("Page=Advanced,Label=Notes,MultiLine=True"));
    }
    const QMetaObject* SourceClassType() const override { return &TSheetOptions::staticMetaObject; }
};

class TValidatingContext : public TObjectEditorContext
{
public:
    int GetValidatorRows() override { return 3; }
    void Validate(QObject* source, QStringList& errors) override
    {
        errors.clear();
        if (static_cast<TSheetOptions*>(source)->Title().isEmpty())
            errors.append(QStringLiteral("The title is empty"));
    }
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

std::shared_ptr<TFakeStore> RegisterFakeStore()
{
    class TFactory : public TServiceFactoryOf<TFakeStore, IPersistedProperties>
    {
    public:
        explicit TFactory(std::shared_ptr<TFakeStore> store) : FStore(std::move(store)) {}
        [[nodiscard]] std::shared_ptr<IInterface> CreateService() override { return AsInterface(FStore); }

    private:
        std::shared_ptr<TFakeStore> FStore;
    };
    auto store = std::make_shared<TFakeStore>();
    RegisterServiceFactory(std::unique_ptr<TServiceFactory, TObjectDeleter>(new TFactory(store)));
    return store;
}

QFont SheetFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    return font;
}

class VclSheetTest : public ::testing::Test
{
protected:
    VclSheetTest()
    {
        FMainForm.setFont(SheetFont());
        UxGuide()->SetMainForm(&FMainForm);
        RegisterObjectViewModel(&TSheetOptionsModel::staticMetaObject);
    }
    ~VclSheetTest() override
    {
        UnregisterObjectViewModel(&TSheetOptionsModel::staticMetaObject);
        UxGuide()->SetMainForm(nullptr);
    }

    // A sheet in a form of its own, over source.
    TVclHelper* Sheet(QObject* source, const TObjectEditorContextRef& context)
    {
        FForm = std::make_unique<TViewForm>();
        auto* sheet = static_cast<TVclHelper*>(
            ObjectEditorClass()->MakeObjectView(source->metaObject(), FForm.get(), context));
        sheet->SetSource(source);
        return sheet;
    }
    TSheetOptions& Buffer(TVclHelper* sheet) { return *static_cast<TSheetOptions*>(sheet->Buffer()); }
    template <class T>
    T* Control(int index = 0)
    {
        return FForm->findChildren<T*>().value(index);
    }

    TWrapperTestModules FModules;
    QWidget FMainForm;
    TSheetOptions FOptions;
    std::unique_ptr<TViewForm> FForm;
};

} // namespace

TEST_F(VclSheetTest, ButtonsFollowDifferenceValidityAndContext)
{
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
        std::shared_ptr<TObjectEditorContext> context;
        if (!c.NoContext) {
            context = std::make_shared<TValidatingContext>();
            context->SetAcceptSameValue(c.AcceptSame);
        }
        FOptions.SetTitle(c.Valid ? QStringLiteral("Report") : QString());
        TVclHelper* sheet = Sheet(&FOptions, context);
        if (c.Differs)
            Buffer(sheet).SetCount(7);
        EXPECT_EQ(sheet->OkButton()->isEnabled(), c.Ok)
            << c.Differs << c.Valid << c.AcceptSame << c.NoContext;
        EXPECT_EQ(sheet->ApplyButton()->isEnabled(), c.Apply) << c.Differs << c.Valid << c.AcceptSame;
        EXPECT_TRUE(sheet->CancelButton()->isEnabled()) << "a modal form can always be cancelled";
    }
}

TEST_F(VclSheetTest, OpeningOverExtremeValuesChangesNothing)
{
    TVclHelper* sheet = Sheet(&FOptions, std::make_shared<TObjectEditorContext>());
    EXPECT_TRUE(ComparePublishedProperties(&FOptions, sheet->Buffer()));
    EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
    EXPECT_EQ(Buffer(sheet).Size(), 5000000000LL);
    EXPECT_EQ(Buffer(sheet).Count(), 100000);
    EXPECT_EQ(Buffer(sheet).Color(), clSystemColor + 5);
    EXPECT_EQ(Buffer(sheet).Mode(), QStringLiteral("Custom mode"));
}

TEST_F(VclSheetTest, EditorsAreBoundBothWays)
{
    TVclHelper* sheet = Sheet(&FOptions, nullptr);
    TSheetOptions& buffer = Buffer(sheet);

    TKivEdit* title = nullptr;
    for (TKivEdit* edit : FForm->findChildren<TKivEdit*>())
        if (edit->text() == QStringLiteral("Report"))
            title = edit;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Report"));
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
    EXPECT_EQ(count->value(), 100000);
    count->setValue(42);
    EXPECT_EQ(buffer.Count(), 42);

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
    display[2]->click();
    EXPECT_EQ(buffer.Display(), TEditedOptions::dLines);

    auto* color = Control<TColorBox>();
    ASSERT_NE(color, nullptr) << "a TColor property gets the colour box";
    color->SetSelected(RGB(255, 0, 0));
    EXPECT_EQ(buffer.Color(), RGB(255, 0, 0));
    EXPECT_EQ(color->currentText(), QStringLiteral("Red"));

    auto* mode = combo(QStringLiteral("Fast"));
    ASSERT_NE(mode, nullptr);
    mode->setCurrentIndex(1);
    EXPECT_EQ(buffer.Mode(), QStringLiteral("Safe"));
}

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
    EXPECT_EQ(buffer.Parts(), TEditedOptions::TParts(TEditedOptions::pHeader) | TEditedOptions::pFooter);
}

TEST_F(VclSheetTest, SpinBoundsComeFromTheAttributes)
{
    class TContext : public TObjectEditorContext
    {
    public:
        TOwned<TObjectViewModel> CreateViewModel(const QMetaObject*) override
        {
            TOwned<TObjectViewModel> model(new TObjectViewModel);
            model->Add(&TProperty::staticMetaObject, QStringLiteral("Count"), Attributes);
            return model;
        }
        QString Attributes;
    };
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
    TVclHelper* sheet = Sheet(&FOptions, nullptr);
    TKivMemo* notes = nullptr;
    for (TKivMemo* memo : FForm->findChildren<TKivMemo*>())
        if (!memo->isReadOnly())
            notes = memo;
    ASSERT_NE(notes, nullptr);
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
    EXPECT_EQ(list->topLevelItemCount(), 2);
    list->SetItemIndex(1);
    EXPECT_EQ(pages->TabIndex(), 1);

    TEditedOptions lone;
    FForm = std::make_unique<TViewForm>();
    ObjectEditorClass()->MakeObjectView(&TEditedOptions::staticMetaObject, FForm.get(), nullptr);
    EXPECT_TRUE(Control<TKivPageControl>()->tabBar()->isHidden());
    EXPECT_EQ(Control<TKivTreeList>(), nullptr);
}

TEST_F(VclSheetTest, ValidatorShowsOnlyWhenThereIsALine)
{
    TVclHelper* sheet = Sheet(&FOptions, std::make_shared<TValidatingContext>());
    auto* memo = FForm->findChild<TKivMemo*>(QStringLiteral("mmoValidator"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->height(), 3 * UxGuide()->GetTextBoxHeight());
    EXPECT_TRUE(memo->isHidden());
    Buffer(sheet).SetTitle(QString());
    EXPECT_FALSE(memo->isHidden());
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("The title is empty"));
    EXPECT_EQ(RequiredHeight(memo), 3 * UxGuide()->GetTextBoxHeight());
}

TEST_F(VclSheetTest, LabelsShareTheWidestCaption)
{
    Sheet(&FOptions, nullptr);
    const QFontMetrics metrics(Control<TKivLabel>()->font());
    int widest = 0;
    for (const char* caption : {"Title", "Parts", "Row count", "Display"})
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(caption)));
    for (const TKivLabel* label : FForm->findChildren<TKivLabel*>()) {
        if (QStringList{"Title", "Parts", "Row count", "Display"}.contains(label->Caption())) {
            EXPECT_EQ(label->width(), widest + 4) << label->Caption().toStdString();
        }
    }
}

TEST_F(VclSheetTest, TabOrderAndDefaultButton)
{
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
    const int before = PropertyBinding()->BindingCount();
    Sheet(&FOptions, std::make_shared<TObjectEditorContext>());
    EXPECT_GT(PropertyBinding()->BindingCount(), before);
    FForm.reset();
    EXPECT_EQ(PropertyBinding()->BindingCount(), before);
}

TEST_F(VclSheetTest, CancelThroughEscRestoresTheBuffer)
{
    TVclHelper* sheet = Sheet(&FOptions, nullptr);
    Buffer(sheet).SetTitle(QStringLiteral("Changed"));
    sheet->CancelClick(nullptr);
    EXPECT_EQ(Buffer(sheet).Title(), QStringLiteral("Report"));
    EXPECT_EQ(FForm->result(), mrCancel);
}

TEST_F(VclSheetTest, PanelsAndButtonRowFollowTheMetrics)
{
    Sheet(&FOptions, nullptr);
    const auto guide = UxGuide();
    const int row = guide->GetTextBoxHeight() + guide->GetSpacingRelatedControlsVert();
    const QList<TKivCheckBox*> boxes = FForm->findChildren<TKivCheckBox*>();
    ASSERT_EQ(boxes.size(), 3);
    // The check list's panel is three text boxes high; its checks one each.
    auto* checkPanel = boxes[0]->parentWidget()->parentWidget();
    EXPECT_EQ(checkPanel->height(), 3 * guide->GetTextBoxHeight() + guide->GetSpacingRelatedControlsVert());
    EXPECT_EQ(boxes[0]->height(), guide->GetTextBoxHeight());
    for (const TKivToggleSwitch* toggle : FForm->findChildren<TKivToggleSwitch*>())
        EXPECT_EQ(toggle->parentWidget()->height(), row);
    auto* buttonRow = static_cast<TKivPanel*>(FForm->findChildren<TKivButton*>().value(0)->parentWidget());
    EXPECT_EQ(buttonRow->height(),
              guide->GetCommandButtonHeight() + 3 * guide->GetSpacingSmallestSpaceBetweenControlsVert());
    for (const TKivButton* button : FForm->findChildren<TKivButton*>())
        EXPECT_EQ(button->width(), guide->GetCommandButtonWidth());

    // The form is as large as its content asks, and that is also its minimum.
    EXPECT_EQ(FForm->width(), RequiredWidth(FForm.get(), true));
    EXPECT_EQ(FForm->height(), RequiredHeight(FForm.get()));
    EXPECT_EQ(FForm->MinimumClientSize(),
              QSize(RequiredWidth(FForm.get(), false), RequiredHeight(FForm.get())));
}

TEST_F(VclSheetTest, PageListWidthIsStoredAndRestored)
{
    const auto store = RegisterFakeStore();
    store->Lines = QStringList{QStringLiteral("ObjectEditorListWidth=300")};
    Sheet(&FOptions, nullptr);
    auto* panel = FForm->findChild<TPageListPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->width(), 300);
    FForm->show();
    panel->SetWidth(280);
    QApplication::processEvents();
    EXPECT_TRUE(store->Lines.contains(QStringLiteral("ObjectEditorListWidth=280")))
        << store->Lines.join(',').toStdString();
}

TEST_F(VclSheetTest, EscClosesAnOpenListBeforeTheSheet)
{
    TVclHelper* sheet = Sheet(&FOptions, nullptr);
    FForm->show();
    TKivComboBox* combo = FForm->findChildren<TKivComboBox*>().value(0);
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    ASSERT_TRUE(combo->IsDroppedDown());
    Buffer(sheet).SetTitle(QStringLiteral("Changed"));
    sheet->CancelClick(nullptr);
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(Buffer(sheet).Title(), QStringLiteral("Changed"));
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
    placements->Placements = QStringList{QStringLiteral("TSheetOptions_Editor=") +
                                         PlacementRecordToText(PlacementRecord(SW_NORMAL_STATE, stored))};
    std::unique_ptr<QObject> container(
        ObjectEditorClass()->CreateFormContainer(QStringLiteral("TSheetOptions_Editor")));
    auto* form = qobject_cast<TKivForm*>(container.get());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->PlacementApplied());
    ObjectEditorClass()->MakeObjectView(&TSheetOptions::staticMetaObject, form, nullptr);
    EXPECT_EQ(form->frameGeometry().size(), stored.size());
    EXPECT_EQ(form->MinimumClientSize(), QSize(RequiredWidth(form, false), RequiredHeight(form)));
    EXPECT_LT(form->MinimumClientSize().height(), stored.height());
}

#include "Kiv.ObjectEditor.Vcl.Test.moc"
