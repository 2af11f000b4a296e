/*
 * Runs open and save requests against a scripted dialog and checks the overwrite question, the
 * options and the chosen name. A request comes from GetService, takes its properties, and Execute
 * hands them as a TFileDialogState to the runner that TFakeRunner installed; the answer comes back
 * through GetFileName. The overwrite question goes to TRecordedMessages instead of the runner, so
 * a test scripts both sides. The fixture supplies real files and links, because the question
 * depends on what is on disk. The last part converts filter strings to Qt name filters without a
 * dialog.
 */
#include "Kiv.UI.OpenDialog.Vcl.h"

#include "DialogTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace {

// Stands in for the toolkit's dialog: each run answers the next scripted name (an empty
// one cancels) and records what the dialog was given.
class TFakeRunner
{
public:
    // Keeps the runner it replaces, which the destructor puts back. The lambda holds this, so the
    // object must stay at one address while installed; copying would break that.
    explicit TFakeRunner(QStringList answers) : FAnswers(std::move(answers))
    {
        FPrevious = SetFileDialogRunner([this](TFileDialogState& state) {
            // Recorded before the raise and before the answer is written, so Shown holds what the
            // dialog was opened with, not what was chosen.
            Shown.push_back(state);
            if (Raise)
                throw Exception(QStringLiteral("dialog failed"));
            // A script that has run out cancels too, so an unexpected extra run ends Execute
            // instead of repeating it.
            const QString answer = FAnswers.isEmpty() ? QString() : FAnswers.takeFirst();
            if (answer.isEmpty())
                return false;
            state.FileName = answer;
            return true;
        });
    }
    ~TFakeRunner() { SetFileDialogRunner(std::move(FPrevious)); }
    TFakeRunner(const TFakeRunner&) = delete;
    TFakeRunner& operator=(const TFakeRunner&) = delete;

    std::vector<TFileDialogState> Shown;
    bool Raise = false;

private:
    QStringList FAnswers;
    TFileDialogRunner FPrevious;
};

class OpenDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QFile file(Existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("SQLite format 3");
        file.close();
        // This link resolves to a real file; the next one points at a name that is never created.
        ASSERT_TRUE(QFile::link(Existing, Link));
        ASSERT_TRUE(QFile::link(Dir.filePath(QStringLiteral("gone.db")), Dangling));
    }

    // Sets the mode before the other properties, since touching a property makes the dialog and
    // the mode can't change after that.
    [[nodiscard]] std::shared_ptr<IOpenDialog> SaveDialog(TOpenOptions options) const
    {
        const auto dialog = GetService<IOpenDialog>();
        dialog->SetIsSaveDialog(true);
        dialog->SetFileName(QStringLiteral("backup.db"));
        dialog->SetOptions(options);
        return dialog;
    }

    TWrapperTestModules Modules;
    // Must stay above the paths below: members are initialised in this order and each path calls
    // Dir.filePath.
    QTemporaryDir Dir;
    const QString Existing = Dir.filePath(QStringLiteral("exists.db"));
    const QString Link = Dir.filePath(QStringLiteral("link.db"));
    const QString Dangling = Dir.filePath(QStringLiteral("dangling.db"));
    const QString Fresh = Dir.filePath(QStringLiteral("fresh.db"));
};

} // namespace

// Each target takes two rounds. The first run answers target and the question gets mrNo, which
// opens the dialog again; the second answers target and gets mrYes, which ends Execute with true.
// A link to an existing file is asked about just like the file itself.
TEST_F(OpenDialogTest, OverwriteIsAskedOncePerChoiceUntilYes)
{
    for (const QString& target : {Existing, Link}) {
        TFakeRunner runner({target, target});
        TRecordedMessages messages({mrNo, mrYes});
        const auto dialog = SaveDialog(ofOverwritePrompt | ofPathMustExist);
        ASSERT_TRUE(dialog->Execute());
        EXPECT_EQ(dialog->GetFileName(), target);
        EXPECT_EQ(messages.Messages, (QStringList{QStringLiteral("Overwrite existing file?"),
                                                  QStringLiteral("Overwrite existing file?")}));
        EXPECT_EQ(messages.Types, (std::vector<TMsgDlgType>{mtWarning, mtWarning}));
        EXPECT_EQ(messages.Buttons.front(), (TMsgDlgButtons{mbYes, mbNo}));
        ASSERT_EQ(runner.Shown.size(), 2u);
        // The toolkit never asks itself, and No shows the last choice again.
        EXPECT_FALSE(runner.Shown[0].Options.testFlag(ofOverwritePrompt));
        EXPECT_TRUE(runner.Shown[0].Options.testFlag(ofPathMustExist));
        EXPECT_EQ(runner.Shown[0].FileName, QStringLiteral("backup.db"));
        EXPECT_EQ(runner.Shown[1].FileName, target);
        // The prompt flag was withheld from the runner, yet the caller still reads back the
        // options it set.
        EXPECT_EQ(dialog->GetOptions(), ofOverwritePrompt | ofPathMustExist);
    }
}

// After No, the empty second answer cancels, so Execute gives false with one question asked: a
// cancelled run leads to no question.
TEST_F(OpenDialogTest, CancelAfterNoAnswersFalse)
{
    TFakeRunner runner({Existing, QString()});
    TRecordedMessages messages({mrNo});
    const auto dialog = SaveDialog(ofOverwritePrompt);
    EXPECT_FALSE(dialog->Execute());
    EXPECT_EQ(messages.Messages.size(), 1);
    EXPECT_EQ(dialog->GetOptions(), TOpenOptions(ofOverwritePrompt));
}

// One row in which no overwrite question may appear. UseExisting picks exists.db, otherwise the
// target is fresh.db, which is not created.
struct TNoQuestionCase
{
    const char* Name;
    bool Save;
    TOpenOptions Options;
    bool UseExisting;
};

class OpenDialogNoQuestionTest : public OpenDialogTest, public ::testing::WithParamInterface<TNoQuestionCase>
{};

// Each row lacks one condition for the question: the prompt option, the save mode, or a file
// already there.
const TNoQuestionCase NoQuestionCases[] = {
    {"SaveWithEmptyOptions", true, {}, true},
    {"OpenWithOverwritePrompt", false, ofOverwritePrompt, true},
    {"SaveOfANewName", true, ofOverwritePrompt, false},
};

TEST_P(OpenDialogNoQuestionTest, NeverAsks)
{
    const TNoQuestionCase& c = GetParam();
    const QString target = c.UseExisting ? Existing : Fresh;
    TFakeRunner runner({target});
    TRecordedMessages messages;
    // Built here and not with SaveDialog, which would fix the save mode and propose a file name.
    const auto dialog = GetService<IOpenDialog>();
    dialog->SetIsSaveDialog(c.Save);
    dialog->SetOptions(c.Options);
    EXPECT_TRUE(dialog->Execute());
    EXPECT_EQ(dialog->GetFileName(), target);
    EXPECT_TRUE(messages.Messages.isEmpty());
    ASSERT_EQ(runner.Shown.size(), 1u);
    EXPECT_EQ(runner.Shown[0].IsSaveDialog, c.Save);
    // The toolkit is never left to ask itself either.
    EXPECT_EQ(runner.Shown[0].Options.testFlag(ofOverwritePrompt),
              !c.Save && c.Options.testFlag(ofOverwritePrompt));
    EXPECT_EQ(dialog->GetOptions(), c.Options);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenDialogNoQuestionTest, ::testing::ValuesIn(NoQuestionCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The link itself exists but its target does not, so the check has to follow the link; the choice
// is then accepted at once.
TEST_F(OpenDialogTest, DanglingLinkCountsAsNoFile)
{
    TFakeRunner runner({Dangling});
    TRecordedMessages messages;
    EXPECT_TRUE(SaveDialog(ofOverwritePrompt)->Execute());
    EXPECT_TRUE(messages.Messages.isEmpty());
}

// Leaving Execute by an exception must give back the same options as a normal return, or a later
// run of the same request would lose its overwrite prompt.
TEST_F(OpenDialogTest, OverwriteOptionIsRestoredWhenTheDialogRaises)
{
    TFakeRunner runner({Existing});
    // The lambda reads this on each run, so setting it after construction still takes effect.
    runner.Raise = true;
    const auto dialog = SaveDialog(ofOverwritePrompt);
    EXPECT_THROW((void)dialog->Execute(), Exception);
    EXPECT_EQ(dialog->GetOptions(), TOpenOptions(ofOverwritePrompt));
}

TEST_F(OpenDialogTest, RequestsAreIndependentAndLateSaveModeIsRefused)
{
    const auto first = GetService<IOpenDialog>();
    const auto second = GetService<IOpenDialog>();
    ASSERT_NE(first, second);
    first->SetIsSaveDialog(true);
    first->SetTitle(QStringLiteral("Backup database"));
    first->SetFilter(QStringLiteral("Database files|*.db"));
    EXPECT_TRUE(first->GetIsSaveDialog());
    EXPECT_FALSE(second->GetIsSaveDialog());
    EXPECT_EQ(second->GetTitle(), QString());
    EXPECT_EQ(second->GetFilter(), QString());

    // Reading a property makes the dialog too.
    (void)second->GetFileName();
    EXPECT_THROW(second->SetIsSaveDialog(true), EAssertionFailed);
    // The setters above already made this dialog, so even going back to false is refused and the
    // mode stays true.
    EXPECT_THROW(first->SetIsSaveDialog(false), EAssertionFailed);
    EXPECT_TRUE(first->GetIsSaveDialog());

    TFakeRunner runner({Fresh});
    // No property is touched first, so here it is Execute that makes the dialog and locks the
    // mode.
    const auto late = GetService<IOpenDialog>();
    ASSERT_TRUE(late->Execute());
    EXPECT_THROW(late->SetIsSaveDialog(true), EAssertionFailed);
}

// The text properties get different values, so one passed in another's place would show.
TEST_F(OpenDialogTest, PropertiesReachTheDialogAndTheChoiceComesBack)
{
    TFakeRunner runner({Fresh});
    const auto dialog = GetService<IOpenDialog>();
    dialog->SetIsSaveDialog(true);
    dialog->SetFileName(QStringLiteral("Query_1.sql"));
    dialog->SetInitialDir(Dir.path());
    dialog->SetFilter(QStringLiteral("SQL files|*.sql"));
    dialog->SetDefaultExt(QStringLiteral("sql"));
    dialog->SetTitle(QStringLiteral("Save SQL"));
    dialog->SetOptionsEx(ofExNoPlacesBar);
    ASSERT_TRUE(dialog->Execute());
    ASSERT_EQ(runner.Shown.size(), 1u);
    const TFileDialogState& shown = runner.Shown[0];
    EXPECT_TRUE(shown.IsSaveDialog);
    EXPECT_EQ(shown.FileName, QStringLiteral("Query_1.sql"));
    EXPECT_EQ(shown.InitialDir, Dir.path());
    EXPECT_EQ(shown.Filter, QStringLiteral("SQL files|*.sql"));
    EXPECT_EQ(shown.DefaultExt, QStringLiteral("sql"));
    EXPECT_EQ(shown.Title, QStringLiteral("Save SQL"));
    EXPECT_EQ(shown.OptionsEx, TOpenOptionsEx(ofExNoPlacesBar));
    // The runner wrote Fresh into the state's FileName, replacing the proposed Query_1.sql.
    EXPECT_EQ(dialog->GetFileName(), Fresh);
}

struct TFilterCase
{
    const char* Name;
    QString Filter;
    QStringList NameFilters;
};

class FilterTest : public ::testing::TestWithParam<TFilterCase>
{};

// In SeveralPatterns the bar splits description from patterns, the semicolons split the patterns,
// and these are joined with blanks in brackets: Databases (*.db *.sqlite *.sqlite3). The pattern
// *.* becomes *, since as a Qt wildcard it would demand a dot in the name. A description without
// patterns gets * as well, and an empty filter gives an empty list.
const TFilterCase FilterCases[] = {
    {"Empty", QString(), {}},
    {"OnePair", QStringLiteral("SQL files|*.sql"), {QStringLiteral("SQL files (*.sql)")}},
    {"SeveralPatterns",
     QStringLiteral("Databases|*.db;*.sqlite;*.sqlite3"),
     {QStringLiteral("Databases (*.db *.sqlite *.sqlite3)")}},
    {"AllFilesMatchNamesWithoutADot",
     QStringLiteral("SQL files|*.sql|All files|*.*"),
     {QStringLiteral("SQL files (*.sql)"), QStringLiteral("All files (*)")}},
    {"BlanksAroundPatterns",
     QStringLiteral("Texts | *.txt ; *.csv "),
     {QStringLiteral("Texts (*.txt *.csv)")}},
    {"DescriptionWithoutPatterns", QStringLiteral("Anything"), {QStringLiteral("Anything (*)")}},
    {"NonAsciiDescription", QStringLiteral("Données|*.json"), {QStringLiteral("Données (*.json)")}},
};

TEST_P(FilterTest, BecomesQtNameFilters)
{
    EXPECT_EQ(FilterToNameFilters(GetParam().Filter), GetParam().NameFilters);
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterTest, ::testing::ValuesIn(FilterCases),
                         [](const auto& info) { return std::string(info.param.Name); });
