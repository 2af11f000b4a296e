/*
 * Tests how databases are opened under an alias: the contexts and models behind two prompts, the
 * prompts themselves, and the opening of files that are named directly, dropped with Shift or
 * taken from the recent list. The dialogs are modal and block their caller, so a handler is queued
 * with WhenModal before the call that brings one up. The handler copies the prompt's state into
 * locals and presses a button, and the test checks those locals once the call has returned. Where
 * no question may come up, a guard closes and counts modal dialogs instead. The outcome of an
 * opening is read from the open aliases, the recent list and the recorded messages or caught
 * errors.
 */
#include "Dorvane.PickAlias.h"

#include "Dorvane.MetadataList.h"
#include "Kiv.Button.h"
#include "Kiv.ComboBox.h"
#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.Edit.h"
#include "Kiv.Memo.h"
#include "Kiv.ObjectEditor.PickListProp.h"
#include "Kiv.SQLite3.Driver.Hack.Extensions.h"
#include "Kiv.SQLite3.Metadata.h"

#include "../UI/DialogTestSupport.h"
#include "OpenRoadTestSupport.h"

#include <QFile>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Matches the whole caption and returns the first hit, or null if the dialog has no such button.
TKivButton* Button(QWidget* dialog, const QString& caption)
{
    for (TKivButton* button : dialog->findChildren<TKivButton*>())
        if (button->Caption() == caption)
            return button;
    return nullptr;
}

// The validator's text, empty while it is hidden.
QString ValidatorText(QWidget* dialog)
{
    auto* memo = dialog->findChild<TKivMemo*>(QStringLiteral("mmoValidator"));
    // isHidden asks about the memo itself, whereas isVisible would also be false while a parent is
    // not shown. A missing memo gives an empty text as well.
    return memo && !memo->isHidden() ? memo->toPlainText() : QString();
}

// Any modal dialog that comes up is cancelled and counted, so a call that must not ask
// cannot hang the test.
class TNoDialogGuard
{
public:
    TNoDialogGuard()
    {
        // A modal dialog runs its own event loop inside the blocked call, and the timer keeps
        // firing there; that is how the dialog gets closed.
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // Counts closings, not distinct dialogs: one still visible at the next tick is counted
            // again. Tests therefore compare Shown with 0.
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
                ++Shown;
                modal->close();
            }
        });
        FTimer.start();
    }
    int Shown = 0;

private:
    QTimer FTimer;
};

// Gives each test its own main form and registers it with UxGuide for the length of the test.
class OpenRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!F.EngineLoaded())
            GTEST_SKIP() << "the system engine cannot be loaded here";
        FMainForm.setFont(DialogTestFont());
        UxGuide()->SetMainForm(&FMainForm);
    }
    // UxGuide was given the address of a member, so it has to let go before the fixture is
    // destroyed. This also runs after a skipped SetUp.
    void TearDown() override { UxGuide()->SetMainForm(nullptr); }

    // The alias prompt's state when it comes up, then typed is entered and OK (true) or
    // Cancel pressed.
    struct TSeen
    {
        QString Title, Text;
        bool OkEnabled = false;
    };
    // Queues the answer and returns before any dialog exists, so it must be called ahead of the
    // prompting call. seen is held by reference and has to live until the dialog is answered;
    // typed and ok are copied.
    static void AnswerAlias(TSeen& seen, const QString& typed, bool ok)
    {
        WhenModal([&seen, typed, ok](QWidget* dialog) {
            auto* edit = dialog->findChild<TKivEdit*>();
            ASSERT_NE(edit, nullptr);
            seen.Title = dialog->windowTitle();
            seen.Text = edit->text();
            // Read before anything is typed, so the three values describe the untouched proposal.
            seen.OkEnabled = Button(dialog, QStringLiteral("OK"))->isEnabled();
            // A null string keeps the proposal; an empty but non-null one would be typed as a
            // blank alias.
            if (!typed.isNull())
                edit->SetText(typed);
            Button(dialog, ok ? QStringLiteral("OK") : QStringLiteral("Cancel"))->click();
        });
    }
    // The newest entry comes first.
    QStringList Recent() const { return F.Settings().GetRecentDatabases(); }

    TOpenRoad F;
    QWidget FMainForm;
};

} // namespace

TEST_F(OpenRoadTest, AliasChecksKeepTheProposalAndRefuseOtherAliasesInUseWhateverTheirCase)
{
    // An empty Error means the alias is accepted. The "ÜNÏ" row demands that case is ignored
    // beyond ASCII, where a plain A to Z comparison would let it through.
    struct
    {
        const char* Typed;
        const char* Error;
    } const cases[] = {
        {"db2", ""},
        {"DB2", ""}, // the proposal itself, in another case
        {"shop", "Alias already exists"},
        {"SHOP", "Alias already exists"},
        {"ünï", "Alias already exists"},
        {"ÜNÏ", "Alias already exists"},
        {"", "Alias is blank"},
        {" \t ", "Alias is blank"},
        {"new one", ""},
    };
    TPickAliasContext context;
    context.Aliases = {QStringLiteral("db2"), QStringLiteral("shop"), QStringLiteral("ünï")};
    context.DefaultAlias = QStringLiteral("db2");
    for (const auto& c : cases) {
        TPickAlias pick;
        pick.SetAlias(QString::fromUtf8(c.Typed));
        // Starts with an old entry to prove that Validate replaces the list's content: an accepted
        // alias must leave it empty, a refused one must leave just its own message.
        QStringList errors{QStringLiteral("stale")};
        context.Validate(&pick, errors);
        const QString expected = QString::fromUtf8(c.Error);
        EXPECT_EQ(errors, expected.isEmpty() ? QStringList() : QStringList{expected}) << c.Typed;
        // IsValid has to agree with Validate for the same input.
        EXPECT_EQ(context.IsValid(&pick), expected.isEmpty()) << c.Typed;
    }
    EXPECT_EQ(context.GetValidatorRows(), 1);
    TPickAlias pick;
    context.SetDefault(&pick);
    EXPECT_EQ(pick.Alias(), QStringLiteral("db2"));
}

TEST_F(OpenRoadTest, SheetModelsDescribeOneAliasFieldEach)
{
    TPickAliasContext pickContext;
    pickContext.Aliases = {QStringLiteral("a"), QStringLiteral("b")};
    // A context builds a model for its own class and returns null for the other prompt's class;
    // the same is checked the other way round below.
    EXPECT_EQ(pickContext.CreateViewModel(&TSelectAttachedDatabase::staticMetaObject), nullptr);
    const TOwned<TObjectViewModel> pickModel = pickContext.CreateViewModel(&TPickAlias::staticMetaObject);
    ASSERT_NE(pickModel, nullptr);
    EXPECT_EQ(pickModel->Title(), QStringLiteral("Select Alias"));
    EXPECT_FALSE(pickModel->ShowApplyButton);
    ASSERT_EQ(pickModel->Properties().size(), 1u);
    TProperty* alias = pickModel->Properties()[0].get();
    // Comparing meta-objects demands exactly TProperty; a qobject_cast would accept subclasses
    // too.
    EXPECT_EQ(alias->metaObject(), &TProperty::staticMetaObject);
    EXPECT_EQ(alias->Attributes(), QStringList{QStringLiteral("Label=Alias")});
    QStringList items;
    ASSERT_TRUE(alias->OnGetItems().Assigned());
    // The handler fills the list although its first two arguments are null, so it must not depend
    // on them.
    alias->OnGetItems()(nullptr, nullptr, items);
    EXPECT_EQ(items, pickContext.Aliases);

    TSelectAttachedDatabaseContext attachedContext;
    attachedContext.Aliases = {QStringLiteral("aux"), QStringLiteral("cold")};
    EXPECT_EQ(attachedContext.CreateViewModel(&TPickAlias::staticMetaObject), nullptr);
    const TOwned<TObjectViewModel> attachedModel =
        attachedContext.CreateViewModel(&TSelectAttachedDatabase::staticMetaObject);
    ASSERT_NE(attachedModel, nullptr);
    EXPECT_EQ(attachedModel->Title(), QStringLiteral("Select Attached Database"));
    EXPECT_FALSE(attachedModel->ShowApplyButton);
    ASSERT_EQ(attachedModel->Properties().size(), 1u);
    // Here the property has to be a pick list that holds the choices itself, unlike the alias
    // property, which hands them out through OnGetItems.
    auto* list = qobject_cast<TPickListProperty*>(attachedModel->Properties()[0].get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->EditorType(), TPickListProperty::plDropDownList);
    EXPECT_EQ(list->Items(), attachedContext.Aliases);
    EXPECT_EQ(list->GetValue(QStringLiteral("Label")), QStringLiteral("Alias"));

    // Both models are what the registry offers for their classes.
    EXPECT_EQ(FindObjectViewModelClass(&TPickAlias::staticMetaObject),
              &TPickAliasViewModel::staticMetaObject);
    EXPECT_EQ(FindObjectViewModelClass(&TSelectAttachedDatabase::staticMetaObject),
              &TSelectAttachedDatabaseViewModel::staticMetaObject);

    // "Alias" is announced for a different text only, letter case counting.
    TPickAlias pick;
    // Of the three texts set below, the first "shop" is a change, the second is not, and "Shop"
    // differs in case, which makes 2 notices.
    int notices = 0;
    struct TCounter : TObject
    {
        int* Count;
        void Changed(TObject*, const QString& name) { *Count += name == u"Alias"; }
    } counter;
    counter.Count = &notices;
    pick.AddObserver(TPropertyChangedEvent(&counter, &TCounter::Changed));
    for (const char* text : {"shop", "shop", "Shop"})
        pick.SetAlias(QLatin1String(text));
    // The counter is a local, so it must be taken off before pick and counter go out of scope.
    pick.RemoveObserver(TPropertyChangedEvent(&counter, &TCounter::Changed));
    EXPECT_EQ(notices, 2);
}

TEST_F(OpenRoadTest, AliasPromptShowsWhyOkIsRefusedAndAnswersOnlyOnOk)
{
    struct TStep
    {
        const char* Typed;
        bool Ok;
    };
    std::vector<TStep> steps;
    // Starts as the opposite of what is expected, so a handler that did not run fails the test.
    bool okAtOpen = false;
    QString title, text;
    WhenModal([&](QWidget* dialog) {
        auto* edit = dialog->findChild<TKivEdit*>();
        TKivButton* ok = Button(dialog, QStringLiteral("OK"));
        ASSERT_TRUE(edit && ok);
        title = dialog->windowTitle();
        text = edit->text();
        okAtOpen = ok->isEnabled();
        // The texts go into the same open dialog one after the other, so the last step also proves
        // that the error text disappears and OK comes back after two refusals.
        for (const char* typed : {"shop", "   ", "DB2"}) {
            edit->SetText(QString::fromUtf8(typed));
            steps.push_back({typed, ok->isEnabled()});
            // string_view compares characters; comparing the const char pointers directly would
            // compare addresses.
            EXPECT_EQ(ValidatorText(dialog),
                      QString::fromLatin1(typed == std::string_view("shop")  ? "Alias already exists"
                                          : typed == std::string_view("   ") ? "Alias is blank"
                                                                             : ""))
                << typed;
        }
        ok->click();
    });
    QString alias = QStringLiteral("db2");
    // alias carries the proposal in and the answer out. The list includes the proposal itself,
    // which must not count as taken.
    EXPECT_TRUE(TDorvaneMainViewModel::PickAlias(alias, {QStringLiteral("db2"), QStringLiteral("shop")}));
    EXPECT_EQ(title, QStringLiteral("Select Alias"));
    EXPECT_EQ(text, QStringLiteral("db2"));
    EXPECT_TRUE(okAtOpen) << "the proposal is accepted unchanged";
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_FALSE(steps[0].Ok);
    EXPECT_FALSE(steps[1].Ok);
    EXPECT_TRUE(steps[2].Ok);
    // The answer keeps the case that was typed and is not turned back into "db2".
    EXPECT_EQ(alias, QStringLiteral("DB2"));

    TSeen seen;
    AnswerAlias(seen, QStringLiteral("other"), false);
    alias = QStringLiteral("db2");
    // "other" was typed before Cancel, so both the false result and the unchanged alias show that
    // the typed text is dropped.
    EXPECT_FALSE(TDorvaneMainViewModel::PickAlias(alias, {}));
    EXPECT_EQ(alias, QStringLiteral("db2"));
}

TEST_F(OpenRoadTest, AttachedDatabasePromptNeedsAChoiceFromItsList)
{
    // Choose is an index into Offered, and -1 leaves the box alone. The first case has nothing to
    // offer and can only be cancelled; the second picks "cold".
    struct
    {
        QStringList Offered;
        int Choose;
        bool Accepted;
    } const cases[] = {{{}, -1, false}, {{QStringLiteral("aux"), QStringLiteral("cold")}, 1, true}};
    for (const auto& c : cases) {
        // okAtOpen starts true although false is expected, so the check cannot pass without the
        // handler.
        bool okAtOpen = true, okAfter = false;
        QStringList shown;
        WhenModal([&](QWidget* dialog) {
            auto* combo = dialog->findChild<TKivComboBox*>();
            TKivButton* ok = Button(dialog, QStringLiteral("OK"));
            ASSERT_TRUE(combo && ok);
            okAtOpen = ok->isEnabled();
            shown = combo->Items();
            if (c.Choose >= 0)
                combo->setCurrentIndex(c.Choose);
            okAfter = ok->isEnabled();
            // OK is pressed if it is enabled and Cancel otherwise, so the dialog closes in both
            // cases.
            Button(dialog, okAfter ? QStringLiteral("OK") : QStringLiteral("Cancel"))->click();
        });
        auto context = std::make_shared<TSelectAttachedDatabaseContext>();
        context->Aliases = c.Offered;
        TSelectAttachedDatabase pick;
        EXPECT_EQ(ObjectEditorClass()->EditObject(&pick, context), c.Accepted);
        EXPECT_FALSE(okAtOpen) << "nothing is chosen yet";
        EXPECT_EQ(shown, c.Offered);
        EXPECT_EQ(okAfter, c.Accepted);
        // The index is evaluated for the accepted case alone, so -1 is not used as a subscript.
        // After Cancel the object keeps its empty alias.
        EXPECT_EQ(pick.Alias(), c.Accepted ? c.Offered[c.Choose] : QString());
    }
}

TEST_F(OpenRoadTest, WithoutTheDefaultAliasEveryNewFileAsksAndCancelOpensNothing)
{
    F.Settings().SetUseDefaultAlias(false);
    const QString shop = F.MakeFile(QStringLiteral("shop.db"), QStringLiteral("create table t(a)"));
    // The same file name in another folder, so both files lead to the proposal "shop".
    const QString other = F.MakeFile(QStringLiteral("other/shop.db"));

    TSeen seen;
    AnswerAlias(seen, QString(), false);
    F.VM().OpenDatabaseFile(shop);
    EXPECT_EQ(seen.Title, QStringLiteral("Select Alias"));
    EXPECT_EQ(seen.Text, QStringLiteral("shop"));
    EXPECT_TRUE(seen.OkEnabled);
    EXPECT_TRUE(F.Aliases().isEmpty());
    EXPECT_TRUE(Recent().isEmpty()) << "a cancelled open is not recent";

    // The cancelled attempt left nothing behind, so the same file asks again and can now get a
    // name of its own.
    AnswerAlias(seen, QStringLiteral("Läden"), true);
    F.VM().OpenDatabaseFile(shop);
    EXPECT_EQ(F.AliasOf(shop), QStringLiteral("Läden"));
    EXPECT_EQ(Recent().value(0), shop);

    // Another file of the same name: its own proposal; an alias in use in another case is
    // refused, so only Cancel is left.
    bool okForTaken = true;
    QString proposed, why;
    WhenModal([&](QWidget* dialog) {
        auto* edit = dialog->findChild<TKivEdit*>();
        ASSERT_NE(edit, nullptr);
        proposed = edit->text();
        edit->SetText(QStringLiteral("LÄDEN"));
        okForTaken = Button(dialog, QStringLiteral("OK"))->isEnabled();
        why = ValidatorText(dialog);
        Button(dialog, QStringLiteral("Cancel"))->click();
    });
    F.VM().OpenDatabaseFile(other);
    // "shop" is free because the first file was opened as "Läden"; otherwise this file would need
    // another proposal.
    EXPECT_EQ(proposed, QStringLiteral("shop"));
    EXPECT_FALSE(okForTaken);
    EXPECT_EQ(why, QStringLiteral("Alias already exists"));
    EXPECT_EQ(F.Aliases(), QStringList{QStringLiteral("Läden")});

    // An open file is selected without a question and moves to the front again.
    AnswerAlias(seen, QString(), true);
    F.VM().OpenDatabaseFile(other);
    EXPECT_EQ(F.AliasOf(other), QStringLiteral("shop"));
    EXPECT_EQ(Recent().value(0), other);
    {
        // The guard lives in its own block so that its timer is gone before the next prompt, which
        // has to be answered and not closed.
        TNoDialogGuard guard;
        F.VM().OpenDatabaseFile(shop);
        EXPECT_EQ(guard.Shown, 0);
    }
    EXPECT_EQ(F.VM().MetadataList()->GetCurrentMetadata(), F.VM().MetadataList()->GetMetadata(shop));
    // Before this opening the order was other, shop; selecting the open file moves it to the front
    // without adding a second entry.
    EXPECT_EQ(Recent().mid(0, 2), (QStringList{shop, other}));

    // ":memory:" always asks.
    AnswerAlias(seen, QString(), true);
    F.VM().OpenDatabaseFile(QStringLiteral(":memory:"));
    EXPECT_EQ(seen.Text, QStringLiteral("memory"));
    EXPECT_EQ(F.Aliases(),
              (QStringList{QStringLiteral("Läden"), QStringLiteral("shop"), QStringLiteral("memory")}));
}

TEST_F(OpenRoadTest, DefaultAliasesNeedNoQuestionAndEveryOpenedNameIsRecent)
{
    // The other openings rely on this default, so a changed default shows up here and not as an
    // unexpected dialog.
    ASSERT_TRUE(F.Settings().GetUseDefaultAlias());
    const QString shop = F.MakeFile(QStringLiteral("shop.db"));
    // Differs from the first file in case and extension. Its alias still collides with "shop",
    // hence "SHOP(1)", which keeps the file's own case.
    const QString again = F.MakeFile(QStringLiteral("b/SHOP.db3"));
    TNoDialogGuard guard;
    F.VM().OpenDatabaseFile(shop);
    F.VM().OpenDatabaseFile(again);
    F.VM().OpenDatabaseFile(QStringLiteral(":memory:"));
    EXPECT_EQ(guard.Shown, 0);
    EXPECT_EQ(F.Aliases(),
              (QStringList{QStringLiteral("shop"), QStringLiteral("SHOP(1)"), QStringLiteral("memory")}));
    // A recent entry of ":memory:" opens a new in-memory database, so it is listed too.
    EXPECT_EQ(Recent(), (QStringList{QStringLiteral(":memory:"), again, shop}));
}

TEST_F(OpenRoadTest, AFileAnAutomaticExtensionRefusesOpensWithoutThemAndTheyComeBack)
{
    const QString refused = F.MakeFile(QStringLiteral("refuse.db"), QStringLiteral("create table t(a)"));
    const QString plain = F.MakeFile(QStringLiteral("plain.db"));
    const QString junk = F.Path(QStringLiteral("refuse-junk.db"));
    {
        // The inner block closes the file, so its bytes are written out before the engine opens
        // it. 4096 times 'x' has no SQLite header and is therefore not a database.
        QFile file(junk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    auto* driver = dynamic_cast<TSQLite3DriverHackExtensions*>(SQLite3DriverList()->SQLite3Driver());
    ASSERT_NE(driver, nullptr);
    const QString extension = QString::fromUtf8(DORVANE_TEST_EXTENSION);
    const QString entry = QStringLiteral("sqlite3_dorvanerefuse_init");
    driver->sqlite3drv_auto_load_extension(extension, entry);
    // True if the driver's list holds exactly this one extension with this entry point. It is
    // asked before the first opening and after each refused one, to show that the registration
    // comes back unchanged.
    const auto registered = [driver, &extension, &entry] {
        const TExtensionList& list = driver->AutoExtensions();
        return list.Count() == 1 && list.Items(0)->FileName() == extension &&
               list.Items(0)->EntryPoint() == entry;
    };
    ASSERT_TRUE(registered());

    TRecordedMessages messages;
    // The extension refuses this file, yet the database must end up open: the user gets one
    // message naming the alias and the library, and no exception.
    F.VM().OpenDatabaseFile(refused);
    ASSERT_EQ(F.AliasOf(refused), QStringLiteral("refuse"));
    EXPECT_EQ(messages.Messages, QStringList{QStringLiteral(
                                     "Databases opened without the extensions that could not initialise on "
                                     "them:\r\n\r\nrefuse  ->  libdorvane_test_extension.so\r\n")});
    EXPECT_TRUE(registered()) << "the extensions are registered again";
    EXPECT_EQ(Recent().value(0), refused);

    // A database opened next gets them.
    F.VM().OpenDatabaseFile(plain);
    TDLSQLiteMetadata* model = F.VM().MetadataList()->GetMetadata(plain);
    ASSERT_NE(model, nullptr);
    // The function comes from the extension, so the answer 42 proves that it was loaded for this
    // database.
    EXPECT_EQ(model->GetDatabase()->GetStringValue(QStringLiteral("select dorvane_test_answer()")),
              QStringLiteral("42"));
    // Still the one message from the refused file; a normal opening adds none.
    EXPECT_EQ(messages.Messages.size(), 1);

    // Failing for another reason as well, the user learns the first failure, not the
    // retry's "not a database", and nothing stays open.
    QString error;
    try {
        F.VM().OpenDatabaseFile(junk);
    } catch (...) {
        // Catches whatever type is thrown. If nothing is thrown, error stays empty and the first
        // check below fails.
        error = ExceptionText(std::current_exception());
    }
    EXPECT_TRUE(error.contains(QStringLiteral("refuses this file"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("not a database"))) << error.toStdString();
    EXPECT_EQ(F.VM().MetadataList()->GetMetadata(junk), nullptr);
    EXPECT_TRUE(registered());
    EXPECT_EQ(messages.Messages.size(), 1);
    EXPECT_FALSE(Recent().contains(junk));
    // The extension was registered on the driver and not on a database, so it is taken off here to
    // keep it out of later openings.
    driver->sqlite3drv_reset_auto_extension();
}

TEST_F(OpenRoadTest, ADatabaseFileDroppedWithShiftJoinsTheCurrentDatabase)
{
    const QString shop = F.MakeFile(QStringLiteral("shop.db"));
    const QString aux = F.MakeFile(QStringLiteral("aux.db"), QStringLiteral("create table extra(a)"));
    const QString script = F.Path(QStringLiteral("notes.txt"));
    // A widget has no window handle until its native window exists, and showing the form creates
    // it.
    FMainForm.show();
    QWindow* window = FMainForm.windowHandle();
    ASSERT_NE(window, nullptr);
    // DropFile takes no modifier, so Shift has to come from the application's keyboard state,
    // which the simulated key events set. The release resets it; without that, the later plain
    // drop would count as one with Shift.
    const auto dropWithShift = [&](const QString& file) {
        QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
        F.VM().DropFile(nullptr, file);
        QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);
    };

    // With no database current a dropped file opens, Shift or not.
    dropWithShift(shop);
    ASSERT_EQ(F.Aliases(), QStringList{QStringLiteral("shop")});
    // The alias list stays as it was because the file is attached to the open database. It shows
    // up as the schema "aux" on that connection instead.
    dropWithShift(aux);
    EXPECT_EQ(F.Aliases(), QStringList{QStringLiteral("shop")});
    QStringList schemas;
    F.VM().MetadataList()->GetMetadata(shop)->GetDatabase()->GetDatabaseNames(schemas);
    EXPECT_TRUE(schemas.contains(QStringLiteral("aux"))) << schemas.join(u',').toStdString();

    // A file that is no database is left alone; without Shift a database file opens.
    dropWithShift(script);
    F.VM().DropFile(nullptr, aux);
    // The script added no alias, and the plain drop opened aux.db as a database of its own,
    // although it is also attached to shop.
    EXPECT_EQ(F.Aliases(), (QStringList{QStringLiteral("shop"), QStringLiteral("aux")}));
}

TEST_F(OpenRoadTest, ARecentEntryOpensOrSaysWhyAndStaysInTheList)
{
    const QString shop = F.MakeFile(QStringLiteral("shop.db"), QStringLiteral("create table t(a)"));
    const QString junk = F.Path(QStringLiteral("junk.db"));
    {
        QFile file(junk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    const QString missing = F.Path(QStringLiteral("gone/Ämter.db"));
    // The missing file stands first and the openable entries last, so a changed order or a dropped
    // entry shows in the comparisons below.
    const QStringList recent{missing, junk, shop, QStringLiteral(":memory:")};
    F.Settings().SetRecentDatabases(recent);

    {
        TRecordedMessages messages;
        F.VM().OpenRecentDatabase(nullptr, missing);
        // A missing file is reported as a warning message and not thrown, unlike the refused file
        // further down.
        EXPECT_EQ(messages.Messages, QStringList{QStringLiteral("File not found:\r\n\r\n") + missing});
        ASSERT_EQ(messages.Types.size(), 1U);
        EXPECT_EQ(messages.Types[0], TMsgDlgType::mtWarning);
    }
    EXPECT_TRUE(F.Aliases().isEmpty());
    EXPECT_EQ(Recent(), recent) << "a missing file keeps its entry";

    // A file the engine refuses: without a default key the engine's own error comes out;
    // with one, the error of the keyed attempt does. Nothing opens either way.
    struct TCase
    {
        // Says is a part of the expected error text, not the whole of it.
        QString DefaultKey, Says;
    };
    const TCase cases[] = {
        {QString(), QStringLiteral("not a database")},
        {QStringLiteral("geheim"), QStringLiteral("does not support encryption")},
    };
    for (const TCase& c : cases) {
        // Adds the case's key to failure output, since both cases share the checks below.
        SCOPED_TRACE(c.DefaultKey.toStdString());
        F.Settings().SetDefaultEncryptionKey(c.DefaultKey);
        QString error;
        try {
            F.VM().OpenRecentDatabase(nullptr, junk);
        } catch (...) {
            error = ExceptionText(std::current_exception());
        }
        // An opening that throws nothing leaves error empty and fails here.
        EXPECT_TRUE(error.contains(c.Says)) << error.toStdString();
        EXPECT_TRUE(F.Aliases().isEmpty());
        EXPECT_TRUE(Recent().contains(junk));
    }
    // The key is a setting that lasts beyond the loop, so it is cleared before the normal
    // openings.
    F.Settings().SetDefaultEncryptionKey(QString());

    // An existing file and ":memory:", which exists nowhere on disk, open and come first.
    F.VM().OpenRecentDatabase(nullptr, shop);
    // Written in upper case to show that the in-memory name is recognised whatever its case; it
    // still gets the alias "memory".
    F.VM().OpenRecentDatabase(nullptr, QStringLiteral(":MEMORY:"));
    EXPECT_EQ(F.Aliases(), (QStringList{QStringLiteral("shop"), QStringLiteral("memory")}));
    // shop was opened first and the in-memory database after it, so shop has moved from the front
    // to index 1.
    EXPECT_EQ(Recent().value(1), shop);
    EXPECT_TRUE(Recent().contains(missing));
}
