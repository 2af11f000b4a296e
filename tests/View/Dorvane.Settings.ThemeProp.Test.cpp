// The options' skin editor and the settings as the object editor edits them: a sheet over
// a settings object with the theme list, its preview and the Reset button, the sheet of a
// file association, and the skin preparation the settings ask for.
#include "Dorvane.Settings.ThemeProp.h"

#include "Dorvane.FileAssociations.ViewModel.h"
#include "Dorvane.Skins.h"
#include "Dorvane.Views.Modules.h"

#include "Kiv.ObjectEditor.PickListProp.h"

#include "Kiv.Binding.Modules.h"
#include "Kiv.Binding.Properties.h"
#include "Kiv.Edit.h"
#include "Kiv.ToggleSwitch.h"
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.ViewForm.Vcl.h"
#include "Kiv.UI.Views.Modules.h"

#include "SettingsTestSupport.h"

#include <QApplication>

#include <optional>

namespace {

// A sheet of two settings: the light theme through the skin editor and a Boolean.
class TThemeSheetContext : public TObjectEditorContext
{
public:
    // The class asked for is ignored: any object shown with this context gets the same two
    // properties. Leaving out the rest of the settings keeps one combo box and one toggle on the
    // form, which Control's search by type relies on.
    TOwned<TObjectViewModel> CreateViewModel(const QMetaObject*) override
    {
        TOwned<TObjectViewModel> model(new TObjectViewModel);
        model->ShowApplyButton = false;
        // The reset test asserts that the sheet has this button before it clicks it.
        model->ShowResetButton = true;
        // Add hands back a general property pointer, so the cast holds only while the class passed
        // here is TPickListProperty itself. The options are one comma-separated string: with
        // ReadOnly set it becomes "Label=Light theme,ReadOnly=True".
        auto* theme = static_cast<TPickListProperty*>(model->Add(
            &TPickListProperty::staticMetaObject, QStringLiteral("LightTheme"),
            QStringLiteral("Label=Light theme") + (ReadOnly ? QStringLiteral(",ReadOnly=True") : QString())));
        // A stored name outside these two, such as "Caramel", takes the path for unlisted names.
        theme->SetItems({QStringLiteral("DeepWhite"), QStringLiteral("Standard")});
        theme->SetEditorClass(&TVclThemePropertyEditor::staticMetaObject);
        model->Add(&TProperty::staticMetaObject, QStringLiteral("ShowToolbar"),
                   QStringLiteral("Label=Toolbar"));
        return model;
    }
    // Read when the view model is built, so set it before the context is handed to Sheet.
    bool ReadOnly = false;
};

// Builds one sheet at a time on a form it owns and answers message boxes by a handler, so no test
// waits for a user. A test makes the sheet with Sheet, finds its controls by type with Control and
// compares the working copy, reached through Buffer, with the object being edited.
class SettingsSheet : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // After the base has cleared the settings' hooks, so the skins' hook stays.
        FViews.emplace(DorvaneViewsModules(), std::initializer_list<std::string_view>{
                                                  "Dorvane.Skins", "Dorvane.Settings.ThemeProp"});
        FMainForm.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        UxGuide()->SetMainForm(&FMainForm);
        // The previous handler is kept because this one captures the fixture: left in place, it
        // would point to a destroyed object once the test is over.
        FOldDialogs = SetMessageDialogHandler(
            [this](const QString& msg, TMsgDlgType, TMsgDlgButtons, int, int, int, const QString&) {
                Questions.append(msg);
                return Answer;
            });
    }
    // Undoes SetUp in reverse. The form goes first, while the handler, the guide and the view
    // modules are still there for its controls, and the base fixture comes last.
    void TearDown() override
    {
        FForm.reset();
        SetMessageDialogHandler(FOldDialogs);
        // The guide was given the address of a member, which ends with the fixture.
        UxGuide()->SetMainForm(nullptr);
        FViews.reset();
        SettingsTest::TearDown();
    }

    // The view is chosen by the object's run-time class, so settings and file association rows
    // take the same route. A second call replaces the form, so pointers to the earlier sheet and
    // its controls must not be used after it.
    TVclHelper* Sheet(QObject* source, const TObjectEditorContextRef& context)
    {
        FForm = std::make_unique<TViewForm>();
        auto* sheet = static_cast<TVclHelper*>(
            ObjectEditorClass()->MakeObjectView(source->metaObject(), FForm.get(), context));
        sheet->SetSource(source);
        return sheet;
    }
    // Searches the whole tree below the form and gives null when no T is there. Ask only for a
    // type the sheet holds once, since nothing here picks between two controls of one type.
    template <class T>
    T* Control() const
    {
        return FForm->findChild<T*>();
    }

    // Grows by one text for each message box and is not emptied between clicks, so its size is the
    // number of questions so far.
    QStringList Questions;
    // As the reset test shows, 7 declines the question and 6 accepts it. Declining is the default.
    int Answer = 7;
    std::unique_ptr<TViewForm> FForm;

private:
    // These scopes are built in the order of declaration before SetUp runs and are destroyed in
    // reverse after TearDown, so keep a module's prerequisites above it.
    TModuleScope FBinding{KivBindingModules(), {"Kiv.Binding.Converters", "Kiv.Binding.Properties"}};
    TModuleScope FUI{KivUIModules(),
                     {"Kiv.ObjectEditor.Base", "Kiv.ObjectEditor.StringProp", "Kiv.ObjectEditor.BaseListProp",
                      "Kiv.ObjectEditor.PickListProp"}};
    TModuleScope FUIViews{KivUIViewsModules(),
                          {"Kiv.UI.UxGuide.Vcl", "Kiv.UI.SkinPainter", "Kiv.UI.DX", "Kiv.ObjectEditor.Vcl",
                           "Kiv.ObjectEditor.Vcl.BoolProp", "Kiv.ObjectEditor.Vcl.StringProp"}};
    TModuleScope FCommonViewModels{DorvaneCommonModules(), {"Dorvane.FileAssociations.ViewModel"}};
    // Optional so that it can start in the middle of SetUp, after the base fixture, instead of at
    // construction like the scopes above.
    std::optional<TModuleScope> FViews;
    QWidget FMainForm;
    TMessageDialogHandler FOldDialogs;
};

// The cast fits sheets over TDorvaneSettings; the file association sheet holds another class and
// must not go through here.
TDorvaneSettings& Buffer(TVclHelper* sheet)
{
    return *static_cast<TDorvaneSettings*>(sheet->Buffer());
}

} // namespace

// Follows a name along each path: from the settings to the controls, from the combo box to the
// working copy, from the working copy back to the controls, and on OK into the settings.
TEST_F(SettingsSheet, ThemeEditorKeepsAnUnlistedStoredNameAndWritesEveryChoice)
{
    TDorvaneSettings settings;
    settings.SetLightTheme(QStringLiteral("Caramel"));
    TVclHelper* sheet = Sheet(&settings, std::make_shared<TThemeSheetContext>());
    auto* combo = Control<TKivComboBox>();
    auto* preview = Control<TThemePreview>();
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(combo->Items(), (QStringList{QStringLiteral("DeepWhite"), QStringLiteral("Standard"),
                                           QStringLiteral("Caramel")}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Caramel"));
    // A drop-down list takes no typed text, so an unlisted name can be shown only by being added
    // as an item.
    EXPECT_EQ(combo->Style(), TKivComboBox::csDropDownList);
    EXPECT_EQ(combo->maxVisibleItems(), 20);
    EXPECT_EQ(combo->height(), UxGuide()->GetTextBoxHeight());
    EXPECT_EQ(preview->ThemeName(), QStringLiteral("Caramel"));
    EXPECT_EQ(Buffer(sheet).GetLightTheme(), QStringLiteral("Caramel")) << "showing it changes nothing";
    EXPECT_FALSE(sheet->OkButton()->isEnabled()) << "nothing differs yet";

    // The items are DeepWhite, Standard and Caramel, so index 1 is Standard.
    combo->setCurrentIndex(1);
    EXPECT_EQ(Buffer(sheet).GetLightTheme(), QStringLiteral("Standard"));
    EXPECT_EQ(preview->ThemeName(), QStringLiteral("Standard"));
    EXPECT_EQ(settings.GetLightTheme(), QStringLiteral("Caramel")) << "only OK writes the settings";
    // The added name stays after another one is chosen, so the user can still return to it: two
    // listed names and one extra.
    EXPECT_EQ(combo->count(), 3);

    // Writes past the combo box, so the two checks below hold only if the editor follows changes
    // of the working copy.
    Buffer(sheet).SetLightTheme(QStringLiteral("DeepWhite"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("DeepWhite"));
    EXPECT_EQ(preview->ThemeName(), QStringLiteral("DeepWhite"));

    sheet->OkButton()->click();
    EXPECT_EQ(settings.GetLightTheme(), QStringLiteral("DeepWhite"));
}

TEST_F(SettingsSheet, ThemeEditorIsSevenRowsHighAndOnlyWhereNamed)
{
    const TVclThemePropertyEditor& editor = static_cast<const TVclThemePropertyEditor&>(
        PropertyEditorOf(&TVclThemePropertyEditor::staticMetaObject));
    EXPECT_EQ(editor.GetHeightUnits(nullptr), 7);
    const QMetaObject& meta = TDorvaneSettings::staticMetaObject;
    const QMetaProperty dark = meta.property(meta.indexOfProperty("DarkTheme"));
    // Looks up a sibling setting by its declaration alone. The skin editor must not turn up there,
    // because the sheet gets it through SetEditorClass.
    EXPECT_NE(TObjectEditor::FindPropertyEditor(dark, nullptr), &TVclThemePropertyEditor::staticMetaObject);

    auto context = std::make_shared<TThemeSheetContext>();
    context->ReadOnly = true;
    TDorvaneSettings settings;
    Sheet(&settings, context);
    EXPECT_FALSE(Control<TKivComboBox>()->isEnabled());
}

// Clicks Reset twice on one sheet, first declining and then accepting. The declined click must
// leave the values as they were, so that the accepted one starts from the same non-default state.
TEST_F(SettingsSheet, ResetAsksThenShowsEveryDefaultAndKeepsWhatIsNotReset)
{
    TDorvaneSettings settings;
    settings.SetLightTheme(QStringLiteral("Standard"));
    settings.SetShowToolbar(false);
    // This setting is not on the sheet. It gets a value of its own so that a reset reaching beyond
    // the sheet's properties would show.
    settings.SetHorzAlignment(taRightJustify);
    TVclHelper* sheet = Sheet(&settings, std::make_shared<TThemeSheetContext>());
    ASSERT_NE(sheet->ResetButton(), nullptr);
    auto* combo = Control<TKivComboBox>();
    auto* toggle = Control<TKivToggleSwitch>();
    ASSERT_NE(toggle, nullptr);

    Answer = 7;
    sheet->ResetButton()->click();
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Reset to default values?")});
    EXPECT_EQ(Buffer(sheet).GetLightTheme(), QStringLiteral("Standard")) << "No changes nothing";
    EXPECT_FALSE(Buffer(sheet).GetShowToolbar());

    Answer = 6;
    sheet->ResetButton()->click();
    EXPECT_EQ(Questions.size(), 2);
    EXPECT_EQ(Buffer(sheet).GetLightTheme(), QStringLiteral("DeepWhite"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("DeepWhite"))
        << "a default stored without a notice shows too";
    EXPECT_TRUE(Buffer(sheet).GetShowToolbar());
    EXPECT_TRUE(toggle->Checked());
    EXPECT_EQ(Buffer(sheet).GetHorzAlignment(), taRightJustify) << "not reset";
    // The working copy now says DeepWhite while the settings still say Standard, and that
    // difference enables OK.
    EXPECT_TRUE(sheet->OkButton()->isEnabled());
    EXPECT_EQ(settings.GetLightTheme(), QStringLiteral("Standard")) << "the working copy was reset";
}

// Checks first the view model that the editor makes for the class without a context, then a sheet
// over one row, edited and confirmed with OK.
TEST_F(SettingsSheet, FileAssociationRowsHaveTheirOwnSheet)
{
    TOwned<TObjectViewModel> model =
        TObjectEditor::CreateViewModel(&TFileAssociation::staticMetaObject, nullptr);
    auto* rows = qobject_cast<TFileAssociationViewModel*>(model.get());
    // Null here would mean that the editor made some other view model than the one meant for file
    // associations.
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->Title(), QStringLiteral("File associations"));
    EXPECT_FALSE(rows->ShowApplyButton);
    // An ASSERT, because the loop below indexes both entries.
    ASSERT_EQ(rows->Properties().size(), 2u);
    const struct
    {
        const char* Name;
    } expected[] = {{"Selected"}, {"Extension"}};
    for (size_t i = 0; i < 2; ++i) {
        const QString name = QString::fromLatin1(expected[i].Name);
        const TProperty* prop = rows->Properties()[i].get();
        EXPECT_EQ(prop->Name(), name);
        EXPECT_EQ(prop->GetValue(QStringLiteral("ColumnTitle")), name);
        EXPECT_EQ(prop->GetValue(QStringLiteral("Label")), name);
    }

    TFileAssociation row(QStringLiteral(".db3"), false);
    // The plain context does not replace the view model as TThemeSheetContext does. The missing
    // Apply button therefore agrees with ShowApplyButton being false above.
    TVclHelper* sheet = Sheet(&row, std::make_shared<TObjectEditorContext>());
    EXPECT_EQ(sheet->ApplyButton(), nullptr);
    auto* toggle = Control<TKivToggleSwitch>();
    auto* edit = Control<TKivEdit>();
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral(".db3"));
    toggle->SetChecked(true);
    edit->SetText(QStringLiteral(".mydb"));
    sheet->OkButton()->click();
    EXPECT_TRUE(row.Selected());
    EXPECT_EQ(row.Extension(), QStringLiteral(".mydb"));
}

// Setting the look is enough to prepare the skin: the settings call the hook and the skins module
// puts the colours in.
TEST_F(SettingsSheet, ChosenBuiltInSkinIsPreparedThroughTheSkinsHook)
{
    ASSERT_TRUE(SettingsHooks().EnsureSkinLoaded) << "the skins fill the settings' hook at start-up";
    const TOurSkinPainter* black = FindOurSkinPainter(QStringLiteral("DeepBlack"));
    ASSERT_NE(black, nullptr);
    EXPECT_NE(black->Colors().ScrollContentColor, 0x1A1A1A) << "not prepared before it is chosen";
    TDorvaneSettings settings;
    settings.SetLookAndFeel(QStringLiteral("DeepBlack"));
    // The painter was looked up before the change and is read again through the same pointer, so
    // the overrides are written into the existing painter.
    EXPECT_EQ(black->Colors().ScrollContentColor, 0x1A1A1A);
    EXPECT_EQ(black->Colors().DefaultContentColor, 0x000000);
}
