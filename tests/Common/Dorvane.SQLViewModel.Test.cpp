/*
 * Checks an SQL script model, FModel, from two sides, each with its own fixture built on
 * SQLViewModelTest. The document side opens, edits, saves and closes scripts on disk, compares the
 * written bytes, and scripts the user's part in advance through queued file names and message box
 * answers. The result side keeps a query open on a small table, changes the data or the settings,
 * and then steps time by hand: FAsync->Tick() polls and may queue a refresh, and RunQueued()
 * carries it out. Answers must be queued before the call that asks for them.
 */
#include "Dorvane.SQLViewModel.h"

#include "Dorvane.AppFolders.h"
#include "Dorvane.BaseSettings.Intf.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.DataSet.Data.h"
#include "Kiv.KeyValueSettings.Intf.h"
#include "Kiv.System.Encoding.Uchardet.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.UI.OpenDialog.Intf.h"

#include "FileSizeLimitScope.h"
#include "SQLViewModelTestSupport.h"

#include <QDir>
#include <QFile>

namespace {

// The file dialog as a recorder: answers the file the test chose, or cancels.
class TFakeOpenDialog : public IOpenDialog
{
public:
    // The state of the dialog at the moment it was shown, copied so that later setter calls cannot
    // alter what a test inspects.
    struct TShown
    {
        bool Save;
        TOpenOptions Options;
        QString DefaultExt, Filter, InitialDir, FileName;
    };
    // Static, because the dialog is made through the service factory and a test holds no pointer
    // to it. The list grows with each Execute, so a second dialog within one test is Shown[1].
    static inline std::vector<TShown> Shown;
    static inline std::deque<QString> Answers; // an empty text cancels

    [[nodiscard]] QString GetDefaultExt() const override { return FDefaultExt; }
    [[nodiscard]] TKivFileName GetFileName() const override { return FFileName; }
    [[nodiscard]] QString GetFilter() const override { return FFilter; }
    [[nodiscard]] QString GetInitialDir() const override { return FInitialDir; }
    [[nodiscard]] TOpenOptions GetOptions() const override { return FOptions; }
    [[nodiscard]] QString GetTitle() const override { return QString(); }
    void SetDefaultExt(const QString& value) override { FDefaultExt = value; }
    void SetFileName(const TKivFileName& value) override { FFileName = value; }
    void SetFilter(const QString& value) override { FFilter = value; }
    void SetInitialDir(const QString& value) override { FInitialDir = value; }
    void SetOptions(TOpenOptions value) override { FOptions = value; }
    void SetTitle(const QString&) override {}
    [[nodiscard]] bool GetIsSaveDialog() const override { return FSave; }
    void SetIsSaveDialog(bool value) override { FSave = value; }
    [[nodiscard]] TOpenOptionsEx GetOptionsEx() const override { return {}; }
    void SetOptionsEx(TOpenOptionsEx) override {}
    bool Execute() override
    {
        // Recorded before the answer is applied, so FileName is the name the caller proposed and
        // not the one chosen.
        Shown.push_back({FSave, FOptions, FDefaultExt, FFilter, FInitialDir, FFileName});
        // A queue that has run dry reads as an empty text and so cancels too. A queued empty text
        // is still popped, so each cancel uses up one entry.
        const QString answer = Answers.empty() ? QString() : Answers.front();
        if (!Answers.empty())
            Answers.pop_front();
        if (answer.isEmpty())
            return false;
        FFileName = answer;
        return true;
    }

private:
    bool FSave = false;
    TOpenOptions FOptions;
    QString FDefaultExt, FFilter, FInitialDir, FFileName;
};

class SQLDocument : public SQLViewModelTest
{
protected:
    void SetUp() override
    {
        SQLViewModelTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so this one has to stop
        // by itself.
        if (IsSkipped())
            return;
        // The statics outlive a test, and leftovers would shift both the Shown indexes and the
        // answers of the next one.
        TFakeOpenDialog::Shown.clear();
        TFakeOpenDialog::Answers.clear();
        RegisterServiceFactory(MakeOwned<TServiceFactoryOf<TFakeOpenDialog, IOpenDialog>>());
    }

    // Makes the parent folders first, so a name such as "x/a.sql" works in an empty test folder.
    // The file is closed when the function returns, before a caller can open the path.
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = Path(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray Bytes(const QString& path)
    {
        QFile file(path);
        // The marker text keeps a file that cannot be opened apart from an empty one, so a
        // comparison with empty bytes cannot pass by accident.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    [[nodiscard]] QStringList Recent() const { return DorvaneBaseSettings()->GetRecentSQLScripts(); }
};

} // namespace

TEST_F(SQLDocument, CaptionsFollowTheFileAndTheSavedState)
{
    EXPECT_EQ(FModel->Title(), QStringLiteral("<Untitled>"));
    EXPECT_EQ(FModel->FileNameCaption(), QStringLiteral("<Untitled>"));
    EXPECT_TRUE(FModel->Saved());
    FModel->SetSQL(QStringLiteral("s"));
    EXPECT_EQ(FModel->Title(), QStringLiteral("*<Untitled>"));
    EXPECT_FALSE(FModel->Saved());
    EXPECT_EQ(FModel->SelectedSQL(), QStringLiteral("s")) << "an empty selection takes the text";
    // Text of nothing but white space counts as saved in an untitled script, so the star goes
    // away.
    FModel->SetSQL(QStringLiteral("  \n"));
    EXPECT_EQ(FModel->Title(), QStringLiteral("<Untitled>"));
    EXPECT_EQ(FModel->SelectedSQL(), QStringLiteral("s")) << "a selection is left alone";

    // The caption shows the bare file name while the hint carries the whole path; both take the
    // star once the text differs.
    const QString file = WriteFile(QStringLiteral("x/a.sql"), "select 1;");
    FModel->Open(file);
    EXPECT_EQ(FModel->FileNameCaption(), QStringLiteral("a.sql"));
    EXPECT_EQ(FModel->FileNameHint(), file);
    EXPECT_EQ(FModel->SQL(), QStringLiteral("select 1;"));
    EXPECT_EQ(Recent(), QStringList{file});
    FModel->SetSQL(QStringLiteral("select 2;"));
    EXPECT_EQ(FModel->FileNameCaption(), QStringLiteral("*a.sql"));
    EXPECT_EQ(FModel->FileNameHint(), QStringLiteral("*") + file);
    EXPECT_TRUE(FModel->Save());
    // The file had no byte order mark when it was opened, yet the save adds one: 9 bytes of text
    // become 12. The hex escape ends at "s" because that is no hex digit; a text starting with a
    // digit or a to f would be swallowed by it.
    EXPECT_EQ(Bytes(file), QByteArray("\xEF\xBB\xBFselect 2;")) << "written in the detected encoding, UTF-8";
    EXPECT_EQ(FModel->Title(), QStringLiteral("a.sql"));
    EXPECT_TRUE(TFakeOpenDialog::Shown.empty()) << "a titled script saves in place";
}

TEST_F(SQLDocument, AutosavedFilesComeBackUntitled)
{
    // The autosave folder is not the one Path() gives, as the last IsAutoSaveFile check below
    // shows, so the test has to remove its own file.
    const QString folder = UserDataFolder() + QStringLiteral("Settings/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("Query_1.sql");
    {
        // The inner block closes the file, which flushes it, before the model reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("select 'kept';");
    }
    // Runs on each way out, also when an ASSERT returns early.
    const TScopeExit remove([&]() noexcept { QFile::remove(file); });
    EXPECT_TRUE(IsAutoSaveFile(file));
    // The folder decides, not the name or the existence of the file: "./" is resolved first, a
    // subfolder does not count, and neither does a like-named folder elsewhere.
    EXPECT_TRUE(IsAutoSaveFile(folder + QStringLiteral("./other.sql")));
    EXPECT_FALSE(IsAutoSaveFile(folder + QStringLiteral("sub/Query_1.sql")));
    EXPECT_FALSE(IsAutoSaveFile(Path(QStringLiteral("Settings/Query_1.sql"))));

    // The text is loaded, but the script gets no file name and the recent list stays untouched, so
    // the user never sees the autosave path as a document.
    FModel->Open(file);
    EXPECT_EQ(FModel->SQL(), QStringLiteral("select 'kept';"));
    EXPECT_EQ(FModel->FileName(), QString());
    EXPECT_TRUE(FModel->Saved());
    EXPECT_TRUE(Recent().isEmpty());

    FModel->SetSQL(QStringLiteral("select 'changed';"));
    // Saving to an autosave path clears the changed state but still does not give the script that
    // name, which is why the Save further down has to ask.
    EXPECT_TRUE(FModel->SaveAs(file));
    EXPECT_EQ(FModel->FileName(), QString());
    EXPECT_TRUE(FModel->Saved());
    EXPECT_TRUE(Recent().isEmpty());

    FModel->SetSQL(QStringLiteral("select 3;"));
    TFakeOpenDialog::Answers = {QString()};
    EXPECT_FALSE(FModel->Save()) << "an untitled tab asks for a name";
    ASSERT_EQ(TFakeOpenDialog::Shown.size(), 1u);
    EXPECT_TRUE(TFakeOpenDialog::Shown[0].Save);
}

TEST_F(SQLDocument, TheFileDialogIsSetUpForScriptsAndRemembersTheFolder)
{
    KeyValueSettings()->SetValues(QStringLiteral("LastSQLScriptFolder"), QStringLiteral("/remembered"));
    const QString chosen = Path(QStringLiteral("new/b.sql"));
    TFakeOpenDialog::Answers = {chosen};
    FModel->SetSQL(QStringLiteral("select 1;"));
    // An empty name makes SaveAs open the dialog; a given name, as in the tests around this one,
    // is used directly.
    EXPECT_TRUE(FModel->SaveAs(QString()));
    ASSERT_EQ(TFakeOpenDialog::Shown.size(), 1u);
    const TFakeOpenDialog::TShown& shown = TFakeOpenDialog::Shown[0];
    EXPECT_TRUE(shown.Save);
    EXPECT_TRUE(shown.Options.testFlag(ofOverwritePrompt));
    EXPECT_EQ(shown.DefaultExt, QStringLiteral("*.sql"));
    EXPECT_EQ(shown.Filter, QStringLiteral("SQL files (*.sql)|*.sql|All files (*.*)|*.*"));
    EXPECT_EQ(shown.InitialDir, QStringLiteral("/remembered"));
    EXPECT_EQ(FModel->FileName(), chosen) << "the folder chain was made";
    EXPECT_EQ(Bytes(chosen), QByteArray("\xEF\xBB\xBFselect 1;")) << "new scripts are UTF-8 with a BOM";
    // The remembered folder moves from "/remembered" to the parent of the file just saved.
    EXPECT_EQ(KeyValueSettings()->GetValues(QStringLiteral("LastSQLScriptFolder")),
              Path(QStringLiteral("new")));

    // Passed by reference as both the proposal and the result, so a cancel must leave it as it
    // was. With false the dialog opens a file, and the overwrite prompt has to be off.
    QString fileName = chosen;
    TFakeOpenDialog::Answers = {QString()};
    EXPECT_FALSE(SelectSQLScriptFile(fileName, false));
    EXPECT_EQ(fileName, chosen);
    EXPECT_FALSE(TFakeOpenDialog::Shown[1].Save);
    EXPECT_FALSE(TFakeOpenDialog::Shown[1].Options.testFlag(ofOverwritePrompt));
    EXPECT_EQ(TFakeOpenDialog::Shown[1].InitialDir, Path(QStringLiteral("new")))
        << "an existing file's folder";
}

TEST_F(SQLDocument, CloseAsksAndACancelledSaveKeepsTheTab)
{
    FModel->SetSQL(QStringLiteral("select 1;"));
    FDialogs.MessageAnswers = {6}; // Yes
    TFakeOpenDialog::Answers = {QString()};
    // Yes leads to the file dialog because the script is untitled. Cancelling there has to stop
    // the close as well, or the text would be lost after the user asked to keep it.
    EXPECT_FALSE(FModel->CanClose());
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_EQ(FDialogs.Messages[0].Text, QStringLiteral("Save SQL script?"));
    EXPECT_EQ(FDialogs.Messages[0].Type, mtWarning);
    EXPECT_EQ(FDialogs.Messages[0].Buttons, (TMsgDlgButtons{mbYes, mbNo, mbCancel}));

    FDialogs.MessageAnswers = {7}; // No
    // No allows the close without marking the text as saved, so the next CanClose asks again.
    EXPECT_TRUE(FModel->CanClose());
    FDialogs.MessageAnswers = {2}; // Cancel
    EXPECT_FALSE(FModel->CanClose());
    // An empty untitled script has nothing to save, so this fourth CanClose asks nothing and the
    // count stays at the three messages from Yes, No and Cancel.
    FModel->SetSQL(QString());
    EXPECT_TRUE(FModel->CanClose());
    EXPECT_EQ(FDialogs.Messages.size(), 3u);
}

TEST_F(SQLDocument, AFolderThatCannotBeMadeFailsTheSave)
{
    // A plain file stands where a folder is needed, so creating "plain/sub" fails whatever rights
    // the test runs with.
    const QString blocker = WriteFile(QStringLiteral("plain"), "a file");
    FModel->SetSQL(QStringLiteral("select 1;"));
    const QString target = blocker + QStringLiteral("/sub/c.sql");
    try {
        FModel->SaveAs(target);
        // Reached only if SaveAs did not throw. The catch is written out, in place of
        // EXPECT_THROW, to compare the message.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Failed to create folder: ") + blocker + QStringLiteral("/sub"));
    }
    // The new name is taken over only by a save that succeeds; until then the script stays
    // untitled and changed.
    EXPECT_EQ(FModel->FileName(), QString());
    EXPECT_FALSE(FModel->Saved());
}

// Files in several encodings and the bytes a save writes back.
struct TEncodingCase
{
    const char* Name;
    QByteArray Bytes;
};

class SQLDocumentEncodings : public SQLDocument, public ::testing::WithParamInterface<TEncodingCase>
{
protected:
    // A member, so the detector modules are in place before SetUp runs and stay until the fixture
    // is destroyed.
    TModuleScope FDetector{KivSystemModules(), {"Kiv.System.Encoding", "Kiv.System.Encoding.Uchardet"}};
};

TEST_P(SQLDocumentEncodings, ComeBackByteForByte)
{
    const QString file = WriteFile(QString::fromLatin1(GetParam().Name), GetParam().Bytes);
    FModel->Open(file);
    // The two edits cancel out: the text ends as it was loaded, but the save follows real changes
    // to the script.
    FModel->SetSQL(FModel->SQL() + QStringLiteral(" "));
    FModel->SetSQL(FModel->SQL().chopped(1));
    ASSERT_TRUE(FModel->Save());
    EXPECT_EQ(Bytes(file), GetParam().Bytes);
    // Each encoding can hold the whole text, so the offer to switch to UTF-8 must not appear.
    EXPECT_TRUE(FDialogs.Messages.empty());
}

// The many accented letters give the detector something to work on. Each character also lies in
// Latin-1, so toLatin1() loses nothing and yields the same bytes as code page 1252, for example E9
// for "é". It must stay above EncodingCases, whose initializer reads it.
const QString FrenchText =
    QStringLiteral("-- Élèves et matières : café, crème brûlée, où est la fenêtre ? déjà vu\n"
                   "select 'Noël à la plage, été précoce, garçon, français, hôtel' as texte;\n");

// The UTF-16 case passes a length because its bytes contain zeros, and size() counts 16-bit units,
// hence the doubling. The units are copied in host order, which agrees with the FF FE mark on a
// little-endian machine.
const TEncodingCase EncodingCases[] = {
    {"utf8.sql", QByteArray("\xEF\xBB\xBF") + FrenchText.toUtf8()},
    {"utf16.sql", QByteArray("\xFF\xFE") +
                      QByteArray(reinterpret_cast<const char*>(FrenchText.utf16()), FrenchText.size() * 2)},
    {"cp1252.sql", FrenchText.toLatin1()},
};

INSTANTIATE_TEST_SUITE_P(Cases, SQLDocumentEncodings, ::testing::ValuesIn(EncodingCases));

TEST_F(SQLDocument, ACodePageThatLosesCharactersAsksForUTF8)
{
    const TModuleScope detector{KivSystemModules(), {"Kiv.System.Encoding", "Kiv.System.Encoding.Uchardet"}};
    const QByteArray original = FrenchText.toLatin1();
    const QString file = WriteFile(QStringLiteral("cp1252.sql"), original);
    FModel->Open(file);
    ASSERT_NE(FModel->Encoding(), nullptr);
    // Had the file been taken for UTF-8, the arrow added next could be stored and no question
    // would come up.
    ASSERT_NE(FModel->Encoding()->CodePage(), TEncoding::CodePageUTF8);
    FModel->SetSQL(FModel->SQL() + QStringLiteral("-- a \u2192 b\n"));

    FDialogs.MessageAnswers = {7}; // No
    // No gives up the save: the file keeps its old bytes and the script stays changed, so the user
    // can remove the character and try again.
    EXPECT_FALSE(FModel->Save());
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_EQ(FDialogs.Messages[0].Text,
              QStringLiteral("The script holds characters that %1 cannot store. Save it as UTF-8 instead?")
                  .arg(FModel->Encoding()->EncodingName()));
    EXPECT_EQ(Bytes(file), original);
    EXPECT_FALSE(FModel->Saved());

    FDialogs.MessageAnswers = {6}; // Yes
    EXPECT_TRUE(FModel->Save());
    const QByteArray written = Bytes(file);
    EXPECT_EQ(written, QByteArray("\xEF\xBB\xBF") + FModel->SQL().toUtf8());
    // 1A is the ASCII substitute character, a sign that a character was lost on the way. The arrow
    // is E2 86 92 in UTF-8, and bytes of such sequences are all 80 or above, so a 1A found here
    // could not be part of one.
    EXPECT_FALSE(written.contains('\x1A'));
    // The switch to UTF-8 lasts, so later saves of this script do not ask again for the same
    // reason.
    EXPECT_EQ(FModel->Encoding()->CodePage(), TEncoding::CodePageUTF8);
    EXPECT_TRUE(FModel->Saved());
}

TEST_F(SQLDocument, AFailingWriteKeepsTheOldFileWhole)
{
    const QByteArray original("select 'old';");
    const QString file = WriteFile(QStringLiteral("d.sql"), original);
    FModel->Open(file);
    // 100000 characters need far more than the 4096 bytes allowed below, so the write breaks off
    // partway and not at the start.
    FModel->SetSQL(QString(100000, u'x'));
    {
        // The limit covers the save alone and is lifted before the file is read back.
        const TFileSizeLimitScope limit(4096);
        EXPECT_THROW(FModel->Save(), Exception);
    }
    // Holds only while the new text is written without first emptying the old file.
    EXPECT_EQ(Bytes(file), original);
    EXPECT_FALSE(FModel->Saved());
    EXPECT_EQ(FModel->FileName(), file);
}

TEST_F(SQLDocument, FormatSQLKeepsTextThatDoesNotParse)
{
    // The table name after "from" is missing, so the parser fails, and the text may be replaced
    // only once formatting has succeeded.
    FModel->SetSQL(QStringLiteral("select 1 from"));
    EXPECT_THROW(FModel->FormatSQL(), std::exception);
    EXPECT_EQ(FModel->SQL(), QStringLiteral("select 1 from"));
}

// --- Result refresh ----------------------------------------------------------------------

namespace {

class SQLResultRefresh : public SQLViewModelTest
{
protected:
    void SetUp() override
    {
        SQLViewModelTest::SetUp();
        if (IsSkipped())
            return;
        // Builds ten rows, "(1, 'row 1')" to "(10, 'row 10')"; arg() fills both %1 places with the
        // same number.
        QStringList values;
        for (int i = 1; i <= 10; ++i)
            values.append(QStringLiteral("(%1, 'row %1')").arg(i));
        UseDatabase(
            QStringLiteral("create table t(id integer primary key, name text); insert into t values ") +
            values.join(u',') + u';');
        // Polling needs both this setting and a selected tab, so the tests below start from a
        // state in which a change does queue a refresh.
        DorvaneBaseSettings()->SetAutoRefreshData(true);
        FModel->SetSelected(true);
    }
    void ShowTable()
    {
        FModel->ExecuteScript(QStringLiteral("select * from t"));
        // A failing ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(FModel->DataSet()->Active());
    }
    // A change made behind the model's back, through the same connection.
    void ChangeData() { Database().Execute(QStringLiteral("insert into t(name) values ('new')")); }
    // Counts the rows the data set has loaded, so it stays at 10 after ChangeData until a refresh
    // has run.
    [[nodiscard]] int RowCount() const { return FModel->DataSet()->RecordCount(); }
};

} // namespace

TEST_F(SQLResultRefresh, PollsPrepareNothingWhileNothingChanged)
{
    ShowTable();
    // Created after ShowTable, so the statement prepared for the first display is not counted.
    const TPrepareCounter prepares(Database());
    for (int i = 0; i < 50; ++i)
        FAsync->Tick();
    EXPECT_EQ(prepares.Count, 0);
    EXPECT_EQ(FAsync->QueuedCount(), 0);
}

TEST_F(SQLResultRefresh, AnInsertRefreshesOnceAndKeepsTheRow)
{
    ShowTable();
    // Rows come in insertion order, so record 4 has id 4, which is checked after the refresh to
    // show that the position was kept.
    FModel->DataSet()->SetRecNo(4);
    ChangeData();
    FAsync->Tick();
    // The second poll finds a refresh already waiting and must not add another.
    FAsync->Tick();
    EXPECT_EQ(FAsync->QueuedCount(), 1);
    EXPECT_EQ(FAsync->RunQueued(), 1);
    EXPECT_EQ(RowCount(), 11);
    EXPECT_EQ(FModel->DataSet()->FieldByName(QStringLiteral("id"))->AsString(), QStringLiteral("4"));
    // The refresh has taken the insert into account, so further polls see no change.
    for (int i = 0; i < 5; ++i)
        FAsync->Tick();
    EXPECT_EQ(FAsync->QueuedCount(), 0);
}

TEST_F(SQLResultRefresh, NothingHappensWhileOffOrInAnotherWindowOrDeselected)
{
    ShowTable();
    // One pending change meets three blocked polls in turn: setting off, other window, tab not
    // selected. None of them may use the change up, since the last poll still has to find it.
    ChangeData();
    DorvaneBaseSettings()->SetAutoRefreshData(false);
    FAsync->Tick();
    DorvaneBaseSettings()->SetAutoRefreshData(true);
    Active = TActiveFormKind::Other;
    FAsync->Tick();
    Active = TActiveFormKind::MainForm;
    FModel->SetSelected(false);
    FAsync->Tick();
    EXPECT_EQ(FAsync->QueuedCount(), 0);
    FModel->SetSelected(true);
    FAsync->Tick();
    EXPECT_EQ(FAsync->QueuedCount(), 1);
}

TEST_F(SQLResultRefresh, MirroredSettingsRequeryOnceWhileAResultIsOpen)
{
    FModel->SetNumTimeType(ntUnixTimeSec);
    FModel->SetBooleanValues(QStringLiteral("yes"));
    FModel->SetMaxBlobSize(10);
    EXPECT_EQ(FAsync->QueuedCount(), 0) << "no result";

    ShowTable();
    const TPrepareCounter prepares(Database());
    // Each value differs from the one set above, so these are three real changes, and they still
    // share one queued refresh. The type mapping change joins it as well.
    FModel->SetNumTimeType(ntJulianDay);
    FModel->SetBooleanValues(QStringLiteral("true"));
    FModel->SetMaxBlobSize(20);
    EXPECT_EQ(FAsync->QueuedCount(), 1);
    FModel->TypeMappingsChanged(nullptr);
    EXPECT_EQ(FAsync->QueuedCount(), 1);
    EXPECT_EQ(FAsync->RunQueued(), 1);
    EXPECT_GT(prepares.Count, 0);
    EXPECT_TRUE(FModel->DataSet()->Active());
}

TEST_F(SQLResultRefresh, ImagesAndRecordNumbersRefreshAtOnce)
{
    ShowTable();
    FModel->SetShowRecordNumbers(true);
    ASSERT_TRUE(FModel->DataSet()->Active());
    EXPECT_EQ(FModel->DataSet()->Fields(0)->FieldName(), RecordIndexFieldName.toString());
    EXPECT_EQ(FModel->DataSet()->Fields(0)->DisplayLabel(), QStringLiteral("RecNo"));
    // Starts after the record number column was added, so only the work caused by SetShowImages is
    // counted.
    const TPrepareCounter prepares(Database());
    FModel->SetShowImages(true);
    EXPECT_GT(prepares.Count, 0);
    EXPECT_TRUE(FModel->DataSet()->CacheBlobs());
    EXPECT_EQ(FAsync->QueuedCount(), 0);
}

TEST_F(SQLResultRefresh, ATwoStatementResultNeverRefreshesItself)
{
    // Opens the data set directly, past ExecuteScript, to get a result from two statements.
    // Neither a poll nor a metadata change may then queue a refresh.
    FModel->DataSet()->SetDatabase(&Database());
    FModel->DataSet()->SetSQL(QStringLiteral("select * from t; select * from t"));
    FModel->DataSet()->Open();
    ASSERT_TRUE(FModel->DataSet()->Active());
    ChangeData();
    FAsync->Tick();
    FModel->MetadataChange(FModel->Metadata());
    EXPECT_EQ(FAsync->QueuedCount(), 0);
}

TEST_F(SQLResultRefresh, AStalledRefreshCatchesUpOnceTheDialogCloses)
{
    ShowTable();
    ChangeData();
    FAsync->Tick();
    ASSERT_EQ(FAsync->QueuedCount(), 1);
    Active = TActiveFormKind::Other; // a dialog opened before the refresh ran
    // The queued call runs but reads nothing, because another window is active by now. The change
    // has to stay pending, so that the first poll back in the main form queues it again and the
    // count goes from 10 to 11.
    FAsync->RunQueued();
    EXPECT_EQ(RowCount(), 10);
    FAsync->Tick();
    EXPECT_EQ(FAsync->QueuedCount(), 0) << "nothing while the dialog is open";
    Active = TActiveFormKind::MainForm;
    FAsync->Tick();
    EXPECT_EQ(FAsync->RunQueued(), 1);
    EXPECT_EQ(RowCount(), 11);
    FAsync->Tick();
    EXPECT_EQ(FAsync->QueuedCount(), 0);
}

TEST_F(SQLResultRefresh, TheOptionsDialogMayRefreshTheResult)
{
    ShowTable();
    ChangeData();
    FAsync->Tick();
    // Unlike Other in the test above, this window does not hold back a refresh that is already
    // queued.
    Active = TActiveFormKind::SettingsEditor;
    EXPECT_EQ(FAsync->RunQueued(), 1);
    EXPECT_EQ(RowCount(), 11);
}

TEST_F(SQLResultRefresh, AResultWhoseStatementNoLongerPreparesIsClosed)
{
    ShowTable();
    Database().Execute(QStringLiteral("drop table t"));
    FAsync->Tick();
    // The failed prepare must not escape from the queued call; the result is closed instead of
    // showing rows of a table that is gone.
    EXPECT_EQ(FAsync->RunQueued(), 1);
    EXPECT_FALSE(FModel->DataSet()->Active());
}

TEST_F(SQLResultRefresh, ANewDatabaseTakesNewBaselinesAndClearsTheStatus)
{
    ShowTable();
    EXPECT_FALSE(FModel->QueryStatus().isEmpty());
    // Running the query left a status text, and it must not outlive the database it speaks of.
    FModel->SetMetadata(nullptr);
    EXPECT_EQ(FModel->QueryStatus(), QString());
    EXPECT_EQ(FModel->RowsAffectedStatus(), QString());
}
