/*
 * Tests the password dialog: when OK is enabled, how the characters are hidden and shown, the
 * layout, and what the caller gets back. Tests of the controls create the form directly, while
 * those of the answer run the modal call with a callback acting as the user. The last test
 * surrounds the dialog with a counting settings store and a recording logger, and then searches
 * the bindings, the settings and the log for the typed key.
 */
#include "Kiv.Dialogs.PasswordInput.h"

#include "Kiv.Binding.Action.h"
#include "Kiv.Binding.PersistedProperties.Intf.h"
#include "Kiv.Binding.Properties.h"
#include "Kiv.Button.h"
#include "Kiv.Edit.h"
#include "Kiv.KeyValueSettings.Intf.h"
#include "Kiv.Labels.h"
#include "Kiv.Panel.h"
#include "Kiv.ToggleSwitch.h"
#include "Kiv.UI.FormPlacement.Intf.h"

#include "DialogTestSupport.h"
#include "RecordingLogger.h"

#include <QFontMetrics>
#include <QMap>
#include <QPointer>
#include <QTest>

namespace {

// The settings stores a form could write to, counting every write.
class TWatchedSettings : public IPersistedProperties, public IKeyValueSettings, public IPlacementSettings
{
public:
    [[nodiscard]] QStringList GetStoredProperties() const override { return StoredProperties; }
    // Counts even when the new list equals the old one, as the other setters here do.
    void SetStoredProperties(const QStringList& value) override
    {
        StoredProperties = value;
        ++Writes;
    }
    // Looks the key up exactly, case included; an unknown key gives an empty text.
    [[nodiscard]] QString GetValues(const QString& key) const override { return KeyValues.value(key); }
    void SetValues(const QString& key, const QString& value) override
    {
        KeyValues.insert(key, value);
        ++Writes;
    }
    [[nodiscard]] QStringList GetPlacements() const override { return Placements; }
    void SetPlacements(const QStringList& value) override
    {
        Placements = value;
        ++Writes;
    }

    QStringList StoredProperties;
    QMap<QString, QString> KeyValues;
    QStringList Placements;
    // One counter for all three stores. Tests fill the fields directly to prepare them, which does
    // not count, so zero means that no setter was called.
    int Writes = 0;
};

// Offers the one store under all three interfaces; the test keeps its own reference and can
// inspect it after the dialog has gone.
class TWatchedSettingsFactory
    : public TServiceFactoryOf<TWatchedSettings, IPersistedProperties, IKeyValueSettings, IPlacementSettings>
{
public:
    explicit TWatchedSettingsFactory(std::shared_ptr<TWatchedSettings> settings)
        : FSettings(std::move(settings))
    {}
    [[nodiscard]] std::shared_ptr<IInterface> CreateService() override { return AsInterface(FSettings); }

private:
    std::shared_ptr<TWatchedSettings> FSettings;
};

class PasswordInputTest : public DialogTest
{};

// Distinctive enough that finding it in a log line or a binding can only come from the typed text;
// its accent and spaces also have to survive the edit.
const QString Key = QStringLiteral("Sésame-ouvre-toi 7");

struct TConfirmCase
{
    const char* Name;
    QString First;
    QString Second;
    bool OkEnabled;
};

// Adds the case parameter to the dialog fixture, for the comparison of the two texts only.
class PasswordConfirmTest : public PasswordInputTest, public ::testing::WithParamInterface<TConfirmCase>
{};

// Two empty texts count as equal and leave OK enabled. "secret" and "secreT" differ in one
// letter's case, so the comparison has to be case-sensitive.
const TConfirmCase ConfirmCases[] = {
    {"BothEmpty", QString(), QString(), true},
    {"Different", QStringLiteral("secret"), QStringLiteral("secreT"), false},
    {"SecondMissing", QStringLiteral("secret"), QString(), false},
    {"Equal", QStringLiteral("secret"), QStringLiteral("secret"), true},
    {"EqualNonAscii", QStringLiteral("ключ €"), QStringLiteral("ключ €"), true},
};

} // namespace

TEST_P(PasswordConfirmTest, OkNeedsTwoEqualTexts)
{
    TfrmPasswordInput form;
    // The last argument asks for the confirmation row; without it there is only one text and
    // nothing to compare.
    form.CreateControls(QStringLiteral("Key:"), QStringLiteral("Confirm key:"), true);
    TypeText(form.edValue, GetParam().First);
    TypeText(form.edConfirmValue, GetParam().Second);
    EXPECT_EQ(form.btnOK->isEnabled(), GetParam().OkEnabled);
}

INSTANTIATE_TEST_SUITE_P(Cases, PasswordConfirmTest, ::testing::ValuesIn(ConfirmCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PasswordInputTest, OkFollowsEditsAsTheyChange)
{
    TfrmPasswordInput form;
    form.CreateControls(QStringLiteral("Key:"), QStringLiteral("Confirm key:"), true);
    TypeText(form.edValue, QStringLiteral("ab"));
    // At this point "ab" stands against an empty confirmation.
    EXPECT_FALSE(form.btnOK->isEnabled());
    TypeText(form.edConfirmValue, QStringLiteral("ab"));
    EXPECT_TRUE(form.btnOK->isEnabled());
    // Shortens the first text to "a" while the confirmation stays "ab", so OK must be disabled
    // again. An edit of either field has to trigger the comparison, not only one of the second.
    QTest::keyClick(form.edValue, Qt::Key_Backspace);
    EXPECT_FALSE(form.btnOK->isEnabled());
}

TEST_F(PasswordInputTest, WithoutConfirmTheRowIsHiddenAndOkEnabled)
{
    TfrmPasswordInput form;
    form.CreateControls(QStringLiteral("Key:"), QStringLiteral("Confirm key:"), false);
    form.show();
    // The layout has to be settled before visibility and heights are read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.pnlConfirmValue->isVisible());
    TypeText(form.edValue, QStringLiteral("only one"));
    // The hidden confirmation is still empty and must not be compared, or OK would be disabled
    // here.
    EXPECT_TRUE(form.btnOK->isEnabled());
    // The hidden row takes no space: the button panel moves up directly below the first row.
    EXPECT_EQ(form.height(), form.pnlValue->height() + form.pnlBottom->height());
    EXPECT_EQ(form.pnlBottom->y(), form.pnlValue->height());
}

TEST_F(PasswordInputTest, CharactersStartHiddenAndTheSwitchShowsBoth)
{
    TfrmPasswordInput form;
    form.CreateControls(QStringLiteral("Key:"), QStringLiteral("Confirm key:"), true);
    EXPECT_FALSE(form.cbShowChars->Checked());
    EXPECT_EQ(form.cbShowChars->Caption(), QStringLiteral("Show characters"));
    EXPECT_EQ(form.edValue->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.edConfirmValue->echoMode(), QLineEdit::Password);
    // One switch acts on both edits, and the second click below checks that it also hides the
    // characters again.
    form.cbShowChars->click();
    EXPECT_EQ(form.edValue->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(form.edConfirmValue->echoMode(), QLineEdit::Normal);
    form.cbShowChars->click();
    EXPECT_EQ(form.edValue->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.edConfirmValue->echoMode(), QLineEdit::Password);
}

TEST_F(PasswordInputTest, LayoutFollowsTheMetrics)
{
    const QString prompt = QStringLiteral("Encryption key:");
    const QString confirm = QStringLiteral("Confirm:");
    TfrmPasswordInput form;
    form.CreateControls(prompt, confirm, true);
    form.show();
    QCoreApplication::processEvents();
    const QFontMetrics metrics(form.font());
    // Both labels get the width of the wider prompt, measured with a trailing space, so that the
    // two edits start at the same x.
    const int labelWidth =
        std::max(metrics.horizontalAdvance(prompt + u' '), metrics.horizontalAdvance(confirm + u' '));
    const int marginV = Guide->GetSpacingDialogBoxMarginVert();
    EXPECT_EQ(form.width(), 60 * Guide->GetHorzBaseUnits());
    EXPECT_EQ(form.lblPrompt->width(), labelWidth);
    EXPECT_EQ(form.lblConfirmPrompt->width(), labelWidth);
    EXPECT_EQ(form.edValue->x(), form.edConfirmValue->x());
    EXPECT_EQ(form.pnlValue->height(), Guide->GetTextBoxHeight() + marginV);
    // The rows are stacked without gaps, so the form's height is the sum of its three panels.
    EXPECT_EQ(form.pnlConfirmValue->y(), form.pnlValue->height());
    EXPECT_EQ(form.pnlBottom->height(),
              Guide->GetCommandButtonHeight() + Guide->GetSpacingUnrelatedControlsVert() + marginV);
    EXPECT_EQ(form.height(),
              form.pnlValue->height() + form.pnlConfirmValue->height() + form.pnlBottom->height());
    EXPECT_EQ(form.cbShowChars->x(), Guide->GetSpacingDialogBoxMarginHorz());
    EXPECT_TRUE(form.btnOK->isDefault());
    EXPECT_TRUE(form.btnCancel->Cancel());
}

TEST_F(PasswordInputTest, OkAnswersTheFirstEditAndNeverShowsTheIncomingValue)
{
    WhenModal([](QWidget* modal) {
        auto* form = qobject_cast<TfrmPasswordInput*>(modal);
        ASSERT_NE(form, nullptr);
        // The value passed in is "previous key", yet both edits open empty; an existing key is not
        // put on the screen even in hidden form.
        EXPECT_TRUE(form->edValue->text().isEmpty());
        EXPECT_TRUE(form->edConfirmValue->text().isEmpty());
        TypeText(form->edValue, Key);
        TypeText(form->edConfirmValue, Key);
        form->btnOK->click();
    });
    QString value = QStringLiteral("previous key");
    EXPECT_TRUE(ShowPasswordInputDialog(QStringLiteral("Database key"), QStringLiteral("Key:"),
                                        QStringLiteral("Confirm:"), value, true));
    // The answer replaces the incoming value completely.
    EXPECT_EQ(value, Key);
}

TEST_F(PasswordInputTest, CancelKeepsTheValue)
{
    WhenModal([](QWidget* modal) {
        auto* form = qobject_cast<TfrmPasswordInput*>(modal);
        ASSERT_NE(form, nullptr);
        // With a key typed, Esc has something to discard, so an unchanged value proves that the
        // edit was not copied back.
        TypeText(form->edValue, Key);
        QTest::keyClick(form, Qt::Key_Escape);
    });
    QString value = QStringLiteral("previous key");
    EXPECT_FALSE(
        ShowPasswordInputDialog(QStringLiteral("c"), QStringLiteral("Key:"), QString(), value, false));
    EXPECT_EQ(value, QStringLiteral("previous key"));
}

// After a key is typed and confirmed, nothing of it is left in the bindings, the
// settings or the log, and the edits are emptied before the form goes.
TEST_F(PasswordInputTest, TheKeyLeavesNoTrace)
{
    // Registered before the dialog opens, so that any settings it asks the service locator for
    // come from this store.
    const auto settings = std::make_shared<TWatchedSettings>();
    RegisterServiceFactory(
        std::unique_ptr<TServiceFactory, TObjectDeleter>(new TWatchedSettingsFactory(settings)));
    // Written to the fields directly, so Writes is still zero when the dialog starts. The stores
    // are not empty, which lets the test notice entries that are lost as well as ones that are
    // added.
    settings->StoredProperties = QStringList{QStringLiteral("ObjectEditorListWidth=200")};
    settings->KeyValues.insert(QStringLiteral("LastFolder"), QStringLiteral("/tmp"));
    // Copies taken by value; later changes to the store do not reach them.
    const QStringList storedBefore = settings->StoredProperties;
    const auto valuesBefore = settings->KeyValues;
    // Created before the dialog, so lines logged while it opens, runs and closes are all recorded.
    TRecordedLogging logging;

    // Preset to a text that is not empty: the check for empty texts at the end fails if the edits
    // never report a change.
    QStringList lastTexts{QStringLiteral("unset"), QStringLiteral("unset")};
    bool boundWhileOpen = false;
    WhenModal([&](QWidget* modal) {
        auto* form = qobject_cast<TfrmPasswordInput*>(modal);
        ASSERT_NE(form, nullptr);
        // Records the latest text of each edit, including a change made while the dialog closes.
        // The test can then check the final state without touching the edits after the call.
        QObject::connect(form->edValue, &QLineEdit::textChanged, form->edValue,
                         [&lastTexts](const QString& text) { lastTexts[0] = text; });
        QObject::connect(form->edConfirmValue, &QLineEdit::textChanged, form->edConfirmValue,
                         [&lastTexts](const QString& text) { lastTexts[1] = text; });
        TypeText(form->edValue, Key);
        TypeText(form->edConfirmValue, Key);
        // Shows the characters before looking for traces, so the visible mode is covered as well.
        form->cbShowChars->click();
        // Asked while the dialog is open, since the edits are its controls. The flag gathers all
        // four answers: two edits, each looked up in the property and the action bindings.
        for (QObject* edit :
             {static_cast<QObject*>(form->edValue), static_cast<QObject*>(form->edConfirmValue)})
            boundWhileOpen = boundWhileOpen || PropertyBinding()->Names(edit) || ActionBinding()->Names(edit);
        form->btnOK->click();
    });
    QString value;
    // These two checks stop the test on failure: unless the key really went through the dialog,
    // finding no trace of it would prove nothing.
    ASSERT_TRUE(ShowPasswordInputDialog(QStringLiteral("Database key"), QStringLiteral("Key:"),
                                        QStringLiteral("Confirm:"), value, true));
    ASSERT_EQ(value, Key);

    EXPECT_FALSE(boundWhileOpen);
    // The last change each edit reported has to be the one that emptied it.
    EXPECT_EQ(lastTexts, (QStringList{QString(), QString()}));
    EXPECT_EQ(settings->StoredProperties, storedBefore);
    // Catches a write that stored the same content again, which the comparison with the copy would
    // miss.
    EXPECT_EQ(settings->Writes, 0);
    EXPECT_TRUE(settings->Placements.isEmpty());
    EXPECT_EQ(settings->KeyValues, valuesBefore);
    // Joined into one text, so a single search covers every entry of the list.
    EXPECT_FALSE(PropertyBinding()->PersistedPropertiesList().join(u'\n').contains(Key));
    for (const QString& line : logging.Logger->Lines())
        EXPECT_FALSE(line.contains(Key)) << line.toStdString();
}
