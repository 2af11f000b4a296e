// The radio, command, font and memo editors on real sheets.
#include "Kiv.ObjectEditor.CommandProp.h"
#include "Kiv.ObjectEditor.PickListProp.h"
#include "Kiv.ObjectEditor.StringProp.h"
#include "Kiv.ObjectEditor.Vcl.CommandProp.h"
#include "Kiv.ObjectEditor.Vcl.FontProp.h"
#include "Kiv.ObjectEditor.Vcl.MemoProp.h"
#include "Kiv.ObjectEditor.Vcl.RadioProp.h"
#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.Button.h"
#include "Kiv.Edit.h"
#include "Kiv.Graphics.Font.h"
#include "Kiv.Memo.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include "EditedOptions.h"
#include "WrapperTestModules.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The object edited in these tests, with a property for each editor under test. Setters announce
// changes, while the public fields let a test change a value without any announcement.
class TEditorOptions : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(TEditedOptions::TDisplay Display READ Display WRITE SetDisplay)
    Q_PROPERTY(QString Engine READ Engine WRITE SetEngine)
    Q_PROPERTY(QString Path READ Path WRITE SetPath)
    Q_PROPERTY(TFont* Font READ Font WRITE SetFont)
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
    Q_PROPERTY(QString Notes READ Notes WRITE SetNotes)

public:
    // Gives the font fixed values that the font test compares with: the caption "DejaVu Sans, 10"
    // and the colour 0x0000FF.
    Q_INVOKABLE TEditorOptions() : FFont(new TFont)
    {
        FFont->SetName(QStringLiteral("DejaVu Sans"));
        FFont->SetSize(10);
        FFont->SetColor(0x0000FF);
    }

    TEditedOptions::TDisplay Display() const { return FDisplay; }
    void SetDisplay(TEditedOptions::TDisplay v) { SetAndNotify(FDisplay, v, QStringLiteral("Display")); }
    QString Engine() const { return FEngine; }
    void SetEngine(const QString& v) { SetAndNotify(FEngine, v, QStringLiteral("Engine")); }
    QString Path() const { return FPath; }
    void SetPath(const QString& v) { SetAndNotify(FPath, v, QStringLiteral("Path")); }
    TFont* Font() const { return FFont.get(); }
    // Copies the values into the font this object owns, so the pointer from Font() stays the same
    // and the caller keeps its own font. Null, or the owned font itself, is ignored and nothing is
    // announced.
    void SetFont(TFont* v)
    {
        if (v && v != FFont.get()) {
            FFont->Assign(*v);
            NotifyPropertyChanged(QStringLiteral("Font"));
        }
    }
    QStringList Lines() const { return FLines; }
    void SetLines(const QStringList& v) { SetAndNotify(FLines, v, QStringLiteral("Lines")); }
    QString Notes() const { return FNotes; }
    void SetNotes(const QString& v) { SetAndNotify(FNotes, v, QStringLiteral("Notes")); }

    TEditedOptions::TDisplay FDisplay = TEditedOptions::dText;
    QString FEngine = QStringLiteral("Stock");
    QString FPath = QStringLiteral("/tmp/a");
    TOwned<TFont> FFont;
    // The second line has a non-ASCII letter, so a memo that damaged the encoding would fail the
    // comparison.
    QStringList FLines{QStringLiteral("one"), QStringLiteral("zwei ü")};
    QString FNotes = QStringLiteral("first\r\nsecond");
};

// A sheet of one descriptor, made by the test.
class TOneContext : public TObjectEditorContext
{
public:
    // Must be set before a sheet is built, as calling an empty std::function throws.
    std::function<void(TObjectViewModel&)> Fill;
    TOwned<TObjectViewModel> CreateViewModel(const QMetaObject*) override
    {
        TOwned<TObjectViewModel> model(new TObjectViewModel);
        Fill(*model);
        return model;
    }
};

// Builds real sheets over FOptions. FForm is declared last and therefore destroyed first, while
// the options and the modules it relies on still exist.
class EditorSheet : public ::testing::Test
{
protected:
    EditorSheet()
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        FMainForm.setFont(font);
        // The guide is given a pointer to a member of this fixture, so the destructor has to clear
        // it before that member goes away.
        UxGuide()->SetMainForm(&FMainForm);
    }
    ~EditorSheet() override { UxGuide()->SetMainForm(nullptr); }

    // Builds a sheet on a new form and then sets the source. A second call replaces FForm and
    // destroys the earlier form, so sheets and controls obtained from it must not be used any
    // more.
    TVclHelper* Sheet(std::function<void(TObjectViewModel&)> fill)
    {
        auto context = std::make_shared<TOneContext>();
        context->Fill = std::move(fill);
        FForm = std::make_unique<TViewForm>();
        auto* sheet = static_cast<TVclHelper*>(
            ObjectEditorClass()->MakeObjectView(&TEditorOptions::staticMetaObject, FForm.get(), context));
        sheet->SetSource(&FOptions);
        return sheet;
    }
    TEditorOptions& Buffer(TVclHelper* sheet) { return *static_cast<TEditorOptions*>(sheet->Buffer()); }
    template <class T>
    T* Find() const
    {
        return FForm->findChild<T*>();
    }
    // Returns the buttons of all groups in one list. With Display's three items before Engine's
    // two, indexes 0 to 2 belong to Display and 3 to 4 to Engine.
    QList<TKivRadioButton*> Radios() const { return FForm->findChildren<TKivRadioButton*>(); }
    // Returns the first button with exactly this caption, or null, which callers check before
    // clicking.
    TKivButton* ButtonCaptioned(const QString& caption) const
    {
        for (TKivButton* button : FForm->findChildren<TKivButton*>())
            if (button->Caption() == caption)
                return button;
        return nullptr;
    }

    TWrapperTestModules FModules;
    QWidget FMainForm;
    TEditorOptions FOptions;
    std::unique_ptr<TViewForm> FForm;
};

// The cast is valid because the model is asked for a TPickListProperty. The items are set
// afterwards, separately from the attribute text.
TPickListProperty* AddPickList(TObjectViewModel& model, const QString& name, const QStringList& items)
{
    auto* prop = static_cast<TPickListProperty*>(
        model.Add(&TPickListProperty::staticMetaObject, name, QStringLiteral("Label=") + name));
    prop->SetItems(items);
    return prop;
}

// Owns the items a descriptor's refresh hands out.
class TRefresher : public QObject, public TObject
{
public:
    QStringList Next;
    int Calls = 0;
    // Replaces the whole item list with Next, which a test fills before each click on the refresh
    // button.
    void Refresh(TProperty* prop)
    {
        ++Calls;
        static_cast<TPickListProperty*>(prop)->SetItems(Next);
    }
};

// Counts announced changes and records the command's sender.
class TRecorder : public QObject, public TObject
{
public:
    int Writes = 0;
    QObject* Seen = nullptr;
    void Changed(TObject*, const QString&) { ++Writes; }
    // Casts across from TObject to the QObject side of the sender. It writes the field and not the
    // setter, so no change is announced and an editor can show the new path only by reading it
    // again.
    void Execute(TObject* sender)
    {
        Seen = dynamic_cast<QObject*>(sender);
        static_cast<TEditorOptions*>(Seen)->FPath = QStringLiteral("/changed/silently");
    }
};

} // namespace

TEST_F(EditorSheet, RadioBindsEnumerationsByOrdinalAndTextsByItem)
{
    TVclHelper* sheet = Sheet([](TObjectViewModel& model) {
        AddPickList(model, QStringLiteral("Display"), {"In grid", "As text", "As lines"});
        AddPickList(model, QStringLiteral("Engine"), {"Stock", "Cipher"});
    });
    const QList<TKivRadioButton*> radios = Radios();
    ASSERT_EQ(radios.size(), 5);
    // An enumeration is matched by position, since captions such as "As text" have nothing in
    // common with the key names. Engine, being a text, is matched by the item itself.
    EXPECT_TRUE(radios[1]->isChecked()) << "dText is ordinal 1";
    EXPECT_TRUE(radios[3]->isChecked());
    radios[2]->click();
    EXPECT_EQ(Buffer(sheet).Display(), TEditedOptions::dLines);
    radios[4]->click();
    EXPECT_EQ(Buffer(sheet).Engine(), QStringLiteral("Cipher"));
    // Checks the other direction: a change announced by the buffer moves the check back to the
    // first Engine button.
    Buffer(sheet).SetEngine(QStringLiteral("Stock"));
    EXPECT_TRUE(radios[3]->isChecked());
}

TEST_F(EditorSheet, RadioTextOutsideTheItemsChecksTheFirstButton)
{
    // Set before the sheet is built, so the editor meets the unknown text on its first read.
    FOptions.FEngine = QStringLiteral("Unknown");
    TVclHelper* sheet = Sheet([](TObjectViewModel& model) {
        AddPickList(model, QStringLiteral("Engine"), {"Stock", "Cipher"});
    });
    auto* controller = sheet->findChild<TRadioGroupHelper*>();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(Radios()[0]->isChecked());
    EXPECT_EQ(controller->Value(), QStringLiteral("Stock"));

    // An index out of range is brought to the nearest end. With two items, -5 becomes 0 and 99
    // becomes 1.
    struct
    {
        int In;
        int Checked;
    } const cases[] = {{-5, 0}, {1, 1}, {99, 1}};
    for (const auto& c : cases) {
        controller->SetIndex(c.In);
        EXPECT_EQ(controller->Index(), c.Checked) << c.In;
    }
}

TEST_F(EditorSheet, RadioRefreshKeepsAnOfferedTextAndWritesNothing)
{
    TRefresher refresher;
    TPickListProperty* engine = nullptr;
    TVclHelper* sheet = Sheet([&](TObjectViewModel& model) {
        engine = AddPickList(model, QStringLiteral("Engine"), {"Stock", "Cipher"});
        engine->SetOnRefreshItems(TRefreshItemsEvent(&refresher, &TRefresher::Refresh));
    });
    const TVclRadioPropertyEditor editor;
    EXPECT_EQ(editor.GetHeightUnits(engine), 4) << "two items and the refresh button";
    TKivButton* refresh = ButtonCaptioned(QStringLiteral("Refresh"));
    ASSERT_NE(refresh, nullptr);
    Radios()[1]->click();
    ASSERT_EQ(Buffer(sheet).Engine(), QStringLiteral("Cipher"));

    refresher.Next = {"Other", "Cipher", "Third"};
    refresh->click();
    // The buttons are looked up again after each refresh, because their number changes with the
    // items, here from two to three.
    QList<TKivRadioButton*> radios = Radios();
    ASSERT_EQ(radios.size(), 3);
    EXPECT_TRUE(radios[1]->isChecked()) << "Cipher is still offered";
    // Climbs three parents from the refresh button to the widget that carries the height, so it
    // depends on how the editor nests its widgets. Three items give 5 where two gave 4.
    EXPECT_EQ(refresh->parentWidget()->parentWidget()->parentWidget()->property("KivHeightUnits").toInt(), 5);

    // Watches both the source and the buffer, so a write to either during the refresh would be
    // counted.
    TRecorder recorder;
    FOptions.AddObserver(TPropertyChangedEvent(&recorder, &TRecorder::Changed));
    Buffer(sheet).AddObserver(TPropertyChangedEvent(&recorder, &TRecorder::Changed));
    // Neither item is the chosen "Cipher". The first button is checked for display only: the
    // buffer keeps "Cipher" and no write is announced.
    refresher.Next = {"New", "Newer"};
    refresh->click();
    radios = Radios();
    ASSERT_EQ(radios.size(), 2);
    EXPECT_TRUE(radios[0]->isChecked()) << "the chosen text is gone";
    EXPECT_EQ(Buffer(sheet).Engine(), QStringLiteral("Cipher"));
    EXPECT_EQ(recorder.Writes, 0);
    EXPECT_EQ(refresher.Calls, 2);
    // The recorder is local while FOptions belongs to the fixture, so the observers are removed
    // before the recorder is gone.
    FOptions.RemoveObserver(TPropertyChangedEvent(&recorder, &TRecorder::Changed));
    Buffer(sheet).RemoveObserver(TPropertyChangedEvent(&recorder, &TRecorder::Changed));
}

TEST_F(EditorSheet, CommandRunsWithTheSourceThenShowsThePropertyAgain)
{
    // An empty caption falls back to "...", any other is shown as given.
    struct
    {
        QString Caption;
        QString Expected;
    } const cases[] = {{QString(), QStringLiteral("...")}, {QStringLiteral("Open"), QStringLiteral("Open")}};
    for (const auto& c : cases) {
        TRecorder recorder;
        TVclHelper* sheet = Sheet([&](TObjectViewModel& model) {
            auto* prop = static_cast<TCommandProperty*>(model.Add(
                &TCommandProperty::staticMetaObject, QStringLiteral("Path"), QStringLiteral("Label=Path")));
            prop->SetValue(QStringLiteral("ButtonCaption"), c.Caption);
            prop->SetOnExecute(TNotifyEvent(&recorder, &TRecorder::Execute));
        });
        TKivButton* button = ButtonCaptioned(c.Expected);
        ASSERT_NE(button, nullptr) << c.Expected.toStdString();
        auto* edit = Find<TKivEdit>();
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(edit->text(), QStringLiteral("/tmp/a"));
        button->click();
        // The sender is the sheet's buffer, not the button and not FOptions, so a command sees
        // edits that have not been applied yet.
        EXPECT_EQ(recorder.Seen, sheet->Buffer());
        EXPECT_EQ(edit->text(), QStringLiteral("/changed/silently")) << "read again, not announced";
    }
}

TEST_F(EditorSheet, FontDialogChangesNameSizeAndStyleButNeverColour)
{
    int dialogs = 0;
    // Replaces the dialog with a scripted one that captures a local counter, so the former handler
    // is restored at the end.
    const TFontDialogHandler previous = SetFontDialogHandler([&](TFont& font) {
        ++dialogs;
        EXPECT_EQ(font.Color(), TFont::clWindowText) << "shown in the window-text colour";
        font.SetName(QStringLiteral("DejaVu Serif"));
        font.SetSize(14);
        font.SetStyle(TFont::fsBold);
        // Set on purpose so that it can be seen to be dropped: the buffer's font must still have
        // 0x0000FF afterwards.
        font.SetColor(0x00FF00);
        return true;
    });
    TVclHelper* sheet = Sheet([](TObjectViewModel& model) {
        model.Add(&TProperty::staticMetaObject, QStringLiteral("Font"), QStringLiteral("Label=Font"));
    });
    auto* controller = sheet->findChild<TFontPropertyHelper*>();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->FontLabel()->Caption(), QStringLiteral("DejaVu Sans, 10"));
    EXPECT_EQ(controller->SampleLabel()->Caption(), QStringLiteral("AaBbYyZz"));

    ButtonCaptioned(QStringLiteral("Modify"))->click();
    const TFont& font = *Buffer(sheet).Font();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(font.Name(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(font.Size(), 14);
    EXPECT_EQ(font.Style(), TFont::TFontStyles(TFont::fsBold));
    EXPECT_EQ(font.Color(), 0x0000FF);
    EXPECT_EQ(controller->FontLabel()->Caption(), QStringLiteral("DejaVu Serif, 14"));

    // Changes the font it is given but returns false. The buffer must keep "DejaVu Serif", so
    // changes may be taken over only when the dialog is accepted.
    SetFontDialogHandler([&](TFont& chosen) {
        chosen.SetName(QStringLiteral("Cancelled"));
        return false;
    });
    ButtonCaptioned(QStringLiteral("Modify"))->click();
    EXPECT_EQ(Buffer(sheet).Font()->Name(), QStringLiteral("DejaVu Serif")) << "cancel changes nothing";
    SetFontDialogHandler(previous);
}

TEST_F(EditorSheet, FontReadOnlyHidesModify)
{
    Sheet([](TObjectViewModel& model) {
        model.Add(&TProperty::staticMetaObject, QStringLiteral("Font"),
                  QStringLiteral("Label=Font,ReadOnly=True"));
    });
    TKivButton* modify = ButtonCaptioned(QStringLiteral("Modify"));
    ASSERT_NE(modify, nullptr);
    // The button is still created, only hidden. isHidden asks about the button itself, whereas
    // isVisible would also depend on the form being shown.
    EXPECT_TRUE(modify->isHidden());
}

TEST_F(EditorSheet, MemoBindsLineListsByLinesAndTextByText)
{
    TVclHelper* sheet = Sheet([](TObjectViewModel& model) {
        model.Add(&TProperty::staticMetaObject, QStringLiteral("Lines"), QStringLiteral("Label=Lines"));
        // A text gets a memo through the MultiLine attribute; the line list above gets one by its
        // type alone.
        model.Add(&TStringProperty::staticMetaObject, QStringLiteral("Notes"),
                  QStringLiteral("Label=Notes,MultiLine=True"));
    });
    const QList<TKivMemo*> memos = FForm->findChildren<TKivMemo*>();
    ASSERT_EQ(memos.size(), 2);
    EXPECT_EQ(memos[0]->Lines(), (QStringList{"one", "zwei ü"}));
    // The final line break ends the third line and does not start a fourth, so the buffer receives
    // three entries.
    memos[0]->SetText(QStringLiteral("a\nb\nc\n"));
    EXPECT_EQ(Buffer(sheet).Lines(), (QStringList{"a", "b", "c"}));
    memos[1]->SetText(QStringLiteral("changed"));
    EXPECT_EQ(Buffer(sheet).Notes(), QStringLiteral("changed"));
}

TEST_F(EditorSheet, EditorsAreChosenByKindAndTableOrder)
{
    // Asks for the editor class from a property and a descriptor directly, so no sheet has to be
    // built.
    const auto editorOf = [](const char* name, TProperty* prop) {
        return TObjectEditor::FindPropertyEditor(
            FindPublishedProperty(&TEditorOptions::staticMetaObject, QString::fromLatin1(name)), prop);
    };
    TObjectViewModel model;
    auto* radio = AddPickList(model, QStringLiteral("Engine"), {"a"});
    auto* dropDown = AddPickList(model, QStringLiteral("Display"), {"a", "b", "c"});
    // Both descriptors are pick lists; this type is what keeps Display from getting the radio
    // editor that Engine gets.
    dropDown->SetEditorType(TPickListProperty::plDropDownList);
    auto* command = model.Add(&TCommandProperty::staticMetaObject, QStringLiteral("Path"), QString());
    auto* multi = model.Add(&TStringProperty::staticMetaObject, QStringLiteral("Notes"),
                            QStringLiteral("MultiLine=True"));
    // Serves for both Lines and Font below. As a plain descriptor it asks for nothing special, so
    // the type of the property decides between memo and font editor.
    auto* plain = model.Add(&TProperty::staticMetaObject, QStringLiteral("Font"), QString());
    EXPECT_EQ(editorOf("Engine", radio), &TVclRadioPropertyEditor::staticMetaObject);
    EXPECT_NE(editorOf("Display", dropDown), &TVclRadioPropertyEditor::staticMetaObject);
    EXPECT_EQ(editorOf("Path", command), &TVclCommandPropertyEditor::staticMetaObject);
    EXPECT_EQ(editorOf("Notes", multi), &TVclMemoPropertyEditor::staticMetaObject);
    EXPECT_EQ(editorOf("Lines", plain), &TVclMemoPropertyEditor::staticMetaObject);
    EXPECT_EQ(editorOf("Font", plain), &TVclFontPropertyEditor::staticMetaObject);
    // By type alone Path is an ordinary text and gets the base list class, so a command has to be
    // named explicitly when the model is filled.
    EXPECT_EQ(TObjectEditor::FindPropertyClass(
                  FindPublishedProperty(&TEditorOptions::staticMetaObject, QStringLiteral("Path"))),
              &TBaseListProperty::staticMetaObject)
        << "the command descriptor is never picked by type";
}

#include "Kiv.ObjectEditor.Vcl.Editors.Test.moc"
