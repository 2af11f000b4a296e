/*
 * Checks how the SQL view model runs a script: it cuts the text into statements and dot commands,
 * asks for missing parameter values, executes piece by piece and reports through status texts,
 * dialogs and marks. Most tests call ExecuteScript once and then look at the shown result, the
 * recorded dialogs and events, and the data itself. A run stops at the first failure and keeps
 * what was done before it, and its start and stop events stay paired on each path tested. Further
 * cases test the splitter alone, and the last ones cover long scripts, progress and stopping, and
 * an engine that cannot say where an error is.
 */
#include "Dorvane.SQLViewModel.h"

#include "Kiv.Data.Params.h"
#include "Kiv.SQLite3.DatabaseExt.h"

#include "SQLViewModelTestSupport.h"
#include "SuiteEngineDrivers.h"

#include <QRegularExpression>

namespace {

// Ids 1 and 2 are taken, so an insert without an id gets 3, which several tests count on.
const QString People = QStringLiteral("create table t(id integer primary key, name text);"
                                      "insert into t values (1, 'Ann'), (2, 'Bob');");

class ScriptRunner : public SQLViewModelTest
{
protected:
    // The result's column values of its current row, in column order.
    QStringList ResultRow() const
    {
        // Reads the data set the model shows, as text, so numbers appear as SQLite formats them: a
        // real 5 is "5.0".
        QStringList values;
        TDLQuery* query = FModel->DataSet();
        for (int i = 0; i < query->FieldCount(); ++i)
            values.append(query->Fields(i)->AsString());
        return values;
    }
    // The statement whose rows are on display, which need not be the last one that ran.
    [[nodiscard]] QString ResultSQL() const { return FModel->DataSet()->SQL().join(u'\n'); }
    // The texts of all dialogs shown so far, in order, for comparing or for a failure message.
    [[nodiscard]] QStringList MessageTexts() const
    {
        QStringList texts;
        for (const TShownMessage& message : FDialogs.Messages)
            texts.append(message.Text);
        return texts;
    }
};

} // namespace

TEST_F(ScriptRunner, ShowsOnlyTheLastRowsAndCountsChangesInBothForms)
{
    UseDatabase(People);
    // The inserts of the schema already count as changes on this connection, so the expected
    // totals are relative to this value.
    const qint64 total = Database().GetTotalChanges();
    FModel->ExecuteScript(QStringLiteral("select 1;\nselect 2 as two;"));
    EXPECT_EQ(ResultSQL(), QStringLiteral("select 2 as two;"));
    EXPECT_EQ(ResultRow(), QStringList{QStringLiteral("2")});
    EXPECT_EQ(FModel->RowsAffectedStatus(), QStringLiteral("0 rows affected, %1 total").arg(total));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Query executed in \\d+ ms$"))
                    .match(FModel->QueryStatus())
                    .hasMatch())
        << FModel->QueryStatus().toStdString();

    // No rows come back from an insert, so the earlier result must stay open and visible. The
    // status uses the singular for one row.
    FModel->ExecuteScript(QStringLiteral("insert into t(name) values ('Cy')"));
    EXPECT_EQ(ResultSQL(), QStringLiteral("select 2 as two;")) << "a run without rows keeps the result";
    EXPECT_TRUE(FModel->DataSet()->Active());
    EXPECT_EQ(FModel->RowsAffectedStatus(), QStringLiteral("1 row affected, %1 total").arg(total + 1));

    FModel->ExecuteScript(QStringLiteral("delete from t"));
    // Two original rows and the inserted one make 3, and the total grows by 1 + 3 = 4 since the
    // start.
    EXPECT_EQ(FModel->RowsAffectedStatus(), QStringLiteral("3 rows affected, %1 total").arg(total + 4));
    EXPECT_EQ(FEvents->StartedCount, 3);
    EXPECT_EQ(FEvents->StoppedCount, 3);
    EXPECT_TRUE(FDialogs.Messages.empty());
}

// The first insert stays, the second fails to parse and the third is not reached, which leaves ids
// 1, 2 and 3. There is no rollback of what already ran.
TEST_F(ScriptRunner, StopsAtTheFirstEngineErrorAndMarksItsToken)
{
    UseDatabase(People);
    const QString script = QStringLiteral("insert into t values (3, 'a');\n"
                                          "insert into t values (4, 'b') oops;\n"
                                          "insert into t values (5, 'c');");
    FModel->ExecuteScript(script);
    EXPECT_EQ(Value(QStringLiteral("select group_concat(id) from t")), QStringLiteral("1,2,3"));
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_TRUE(FDialogs.Messages[0].Text.startsWith(QStringLiteral("near \"oops\": syntax error")))
        << FDialogs.Messages[0].Text.toStdString();
    EXPECT_EQ(FDialogs.Messages[0].Type, mtError);
    EXPECT_EQ(FDialogs.Messages[0].Buttons, (TMsgDlgButtons{mbOK}));
    ASSERT_EQ(FEvents->Marks.size(), 1u);
    EXPECT_EQ(FEvents->Marks[0].SQL, script);
    // Position counts from 1 over the whole script and QString::mid counts from 0, hence the
    // subtraction.
    EXPECT_EQ(script.mid(FEvents->Marks[0].Position - 1, FEvents->Marks[0].Length), QStringLiteral("oops"));
    EXPECT_TRUE(FModel->QueryStatus().startsWith(QStringLiteral("Query executed in ")));
    EXPECT_EQ(FEvents->StoppedCount, 1);
}

// A violated constraint appears only when the statement runs, and the engine names no place in the
// text for it. The mark then covers the statement from its first word to its semicolon, without
// the line break and spaces before it.
TEST_F(ScriptRunner, AConstraintErrorMarksItsWholeStatement)
{
    UseDatabase(People);
    const QString script = QStringLiteral("select 1;\n  insert into t values (1, 'again');\nselect 2;");
    FModel->ExecuteScript(script);
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_TRUE(FDialogs.Messages[0].Text.contains(QStringLiteral("UNIQUE constraint failed: t.id")));
    ASSERT_EQ(FEvents->Marks.size(), 1u);
    EXPECT_EQ(script.mid(FEvents->Marks[0].Position - 1, FEvents->Marks[0].Length),
              QStringLiteral("insert into t values (1, 'again');"));
}

// Each answer typed into the prompt and the value the statement then sees.
struct TAnswerCase
{
    // The text as typed; Type and Quoted are what SQLite's typeof() and quote() return for the
    // value that was bound.
    const char* Answer;
    const char* Type;
    const char* Quoted;
};

class ScriptRunnerAnswers : public ScriptRunner, public ::testing::WithParamInterface<TAnswerCase>
{};

// :v occurs twice in the statement but is asked for once, and both places see the same value.
TEST_P(ScriptRunnerAnswers, BindsTheTypedValue)
{
    UseDatabase();
    FDialogs.Answers.push_back(QString::fromUtf8(GetParam().Answer));
    FModel->ExecuteScript(QStringLiteral("select typeof(:v), quote(:v)"));
    ASSERT_EQ(FDialogs.Prompts.size(), 1u);
    EXPECT_EQ(FDialogs.Prompts[0].Caption, QStringLiteral("Missing parameter value"));
    EXPECT_EQ(FDialogs.Prompts[0].Prompt, QStringLiteral("Please enter the value for :v:"));
    EXPECT_EQ(ResultRow(),
              (QStringList{QString::fromUtf8(GetParam().Type), QString::fromUtf8(GetParam().Quoted)}));
}

// The type follows from how the answer is written. A bare null in either case is NULL, while in
// quotes it is text. Whole numbers bind as integers down to the 64-bit minimum, but 007 stays
// text, as its zeros would be lost. Quotes are removed and doubled ones halved, so 'it''s' binds
// as it's. Forms such as $10 and nan are not numbers here and stay text.
const TAnswerCase AnswerCases[] = {
    {"NULL", "null", "NULL"},
    {"null", "null", "NULL"},
    {"'NULL'", "text", "'NULL'"},
    {"007", "text", "'007'"},
    {"42", "integer", "42"},
    {"-9223372036854775808", "integer", "-9223372036854775808"},
    {"x'00FF'", "blob", "X'00FF'"},
    {"'it''s'", "text", "'it''s'"},
    {"$10", "text", "'$10'"},
    {"2.5", "real", "2.5"},
    {"", "text", "''"},
    {"Ä€😀", "text", "'Ä€😀'"},
    {"nan", "text", "'nan'"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScriptRunnerAnswers, ::testing::ValuesIn(AnswerCases));

TEST_F(ScriptRunner, OffersTheLastTypedValueAgainAfterParametersAreReset)
{
    UseDatabase();
    FDialogs.Answers = {QStringLiteral("17"), QStringLiteral("18")};
    FModel->ExecuteScript(QStringLiteral("select :id;"));
    FModel->ExecuteScript(QStringLiteral(".SET PARAM :id = 5\n.RESET PARAMS\nselect :ID;"));
    ASSERT_EQ(FDialogs.Prompts.size(), 2u);
    EXPECT_EQ(FDialogs.Prompts[0].Default, QString());
    EXPECT_EQ(FDialogs.Prompts[1].Default, QStringLiteral("17"));
    EXPECT_EQ(ResultRow(), QStringList{QStringLiteral("18")});
}

// Values set in the script are used without asking. A number set this way binds as a real, so 5
// becomes 5.0, unlike a typed 42, which is an integer. Commands and parameter names match in
// either case.
TEST_F(ScriptRunner, ScriptParametersBindWithoutAPrompt)
{
    UseDatabase();
    FModel->ExecuteScript(QStringLiteral(".SET PARAM :id = 5\n.set param :name = 'Bob';\n"
                                         "select typeof(:id), quote(:id), :NAME;"));
    EXPECT_TRUE(FDialogs.Prompts.empty());
    EXPECT_EQ(ResultRow(),
              (QStringList{QStringLiteral("real"), QStringLiteral("5.0"), QStringLiteral("Bob")}));

    // A parameter set to NULL has a value and must not be taken for a missing one.
    FModel->ExecuteScript(QStringLiteral(".SET PARAM :n = NULL\nselect quote(:n);"));
    EXPECT_EQ(ResultRow(), QStringList{QStringLiteral("NULL")});
    EXPECT_TRUE(FDialogs.Prompts.empty());
}

// The plan does not depend on the value, and SQLite treats an unbound parameter as NULL, so a
// prompt would only get in the way.
TEST_F(ScriptRunner, ExplainIsNeverPrompted)
{
    UseDatabase(People);
    FModel->ExecuteScript(QStringLiteral("explain query plan select * from t where id = :id"));
    EXPECT_TRUE(FDialogs.Prompts.empty());
    EXPECT_TRUE(FDialogs.Messages.empty());
    EXPECT_TRUE(FModel->DataSet()->Active());
}

// std::nullopt stands for a cancelled prompt. The first insert stays and the rest is not run,
// giving 1,2,3 without the 9. Cancelling is the user's choice and not an error, so no dialog
// appears.
TEST_F(ScriptRunner, ACancelledPromptStopsQuietlyAfterWhatRan)
{
    UseDatabase(People);
    FDialogs.Answers = {QStringLiteral("3"), std::nullopt};
    FModel->ExecuteScript(QStringLiteral("insert into t(id) values (:a);\ninsert into t(id) values (:b);\n"
                                         "insert into t(id) values (9);"));
    EXPECT_EQ(Value(QStringLiteral("select group_concat(id) from t")), QStringLiteral("1,2,3"));
    EXPECT_EQ(FDialogs.Prompts.size(), 2u);
    EXPECT_TRUE(FDialogs.Messages.empty());
    EXPECT_TRUE(FModel->QueryStatus().startsWith(QStringLiteral("Query executed in ")));
}

// Dot-command lines and what the run says about them.
struct TDotCase
{
    // The line is placed before an insert; Fails tells whether the run must stop at the line.
    const char* Line;
    bool Fails; // "Extended syntax error"
};

class ScriptRunnerDotCommands : public ScriptRunner, public ::testing::WithParamInterface<TDotCase>
{};

// The insert of id 7 after the line shows which way the run went: it is there when the line was
// accepted, and missing when the line ended the run with a message and a mark.
TEST_P(ScriptRunnerDotCommands, AcceptsOnlyTheTwoForms)
{
    UseDatabase(People);
    const QString script =
        QString::fromUtf8(GetParam().Line) + QStringLiteral("\ninsert into t(id) values (7);");
    FModel->ExecuteScript(script);
    if (GetParam().Fails) {
        EXPECT_EQ(MessageTexts(), QStringList{QStringLiteral("Extended syntax error")});
        EXPECT_EQ(Value(QStringLiteral("select count(*) from t where id = 7")), QStringLiteral("0"));
        ASSERT_EQ(FEvents->Marks.size(), 1u);
        // The failing piece: the line, or ("1.5") the statement that begins with it.
        EXPECT_TRUE(script.mid(FEvents->Marks[0].Position - 1, FEvents->Marks[0].Length)
                        .startsWith(QString::fromUtf8(GetParam().Line).trimmed()));
    } else {
        EXPECT_TRUE(FDialogs.Messages.empty());
        EXPECT_EQ(Value(QStringLiteral("select count(*) from t where id = 7")), QStringLiteral("1"));
    }
}

// Setting works with PARAM and PARAMS, but resetting only with PARAMS. The colon before the name,
// the case and a closing semicolon are optional, and a bare word or 0x10 passes as a value. A
// second value, an unfinished number such as 1e and a piece that begins with 1.5 are errors.
const TDotCase DotCases[] = {
    {".SET PARAM :x = 1 2", true},
    {".SET PARAMS :x = 1", false},
    {".RESET PARAMS", false},
    {"  .reset params;", false},
    {".RESET", true},
    {".RESET PARAM", true},
    {".SET PARAM :x = 1;", false},
    {".SET PARAM x = 1", false},
    {".SET PARAM :x = abc", false},
    {"1.5", true},
    {".SET PARAM :x = 1e", true},
    {".SET PARAM :x = 0x10", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScriptRunnerDotCommands, ::testing::ValuesIn(DotCases));

// German writes 2,5, so a parser that followed the default locale would not read 2.5 as intended.
// The result 2.5 * 2 = 5.0 proves the point was understood.
TEST_F(ScriptRunner, DotCommandNumbersReadWithAPointInEveryLocale)
{
    UseDatabase();
    // A default-constructed QLocale is the current default, kept here so it can be put back before
    // the check and later tests are not affected.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German));
    FModel->ExecuteScript(QStringLiteral(".SET PARAM :x = 2.5\nselect quote(:x * 2);"));
    QLocale::setDefault(previous);
    EXPECT_EQ(ResultRow(), QStringList{QStringLiteral("5.0")});
}

// A line that begins with a dot is a command only outside comments and quotes. If the script were
// cut at ".kept", the first piece would be a DELETE without its WHERE, and SQLite accepts a
// comment left open at the end, so all rows would go. The ids start at 10, so the whole statement
// deletes none and 3 remain.
TEST_F(ScriptRunner, ADotInsideACommentOrLiteralStaysInItsStatement)
{
    UseDatabase(QStringLiteral("create table t(id integer primary key);"
                               "insert into t values (10), (11), (12);"));
    FModel->ExecuteScript(QStringLiteral("DELETE FROM t /* old rows\n.kept */ WHERE id < 10;"));
    EXPECT_TRUE(FDialogs.Messages.empty()) << MessageTexts().join(u'|').toStdString();
    EXPECT_EQ(Value(QStringLiteral("select count(*) from t")), QStringLiteral("3"));

    FModel->ExecuteScript(QStringLiteral("insert into t values (13);\nselect 'a\n.b' as v;"));
    EXPECT_TRUE(FDialogs.Messages.empty());
    EXPECT_EQ(ResultRow(), QStringList{QStringLiteral("a\n.b")});
}

// Scripts and the pieces they are cut into.
struct TSplitCase
{
    const char* Script;
    std::vector<const char*> Pieces;
};

class DotCommandSplit : public ::testing::TestWithParam<TSplitCase>
{
protected:
    // The splitter needs these modules to be running. The system scope is declared first, so it
    // starts before the parser's scope and ends after it.
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Services"}};
    TModuleScope FParser{DlParserModules(), {"Kiv.Parser.Keywords", "Kiv.Parser.ScriptSplitter"}};
};

// Calls the splitter directly, so the exact pieces are compared, including white space that a
// script run would not show.
TEST_P(DotCommandSplit, CutsAtDotLinesOutsideQuotesAndComments)
{
    QStringList pieces;
    SplitScriptWithDotCommands(QString::fromUtf8(GetParam().Script), pieces);
    QStringList expected;
    for (const char* piece : GetParam().Pieces)
        expected.append(QString::fromUtf8(piece));
    EXPECT_EQ(pieces, expected);
}

// Joined together, the pieces give back the script character for character, so a place inside a
// piece can be turned into a place in the script. A line break therefore belongs to the next
// piece, or stands alone between a finished statement and a dot line. An unfinished statement
// before a dot line keeps its break, as "select 1\r" does. "\n", "\r\n" and a lone "\r" all count
// as breaks.
const TSplitCase SplitCases[] = {
    {"select 1;\nselect 2;", {"select 1;", "\nselect 2;"}},
    {"select 1;\r\n.RESET PARAMS\r\nselect 2;", {"select 1;", "\r\n", ".RESET PARAMS", "\r\nselect 2;"}},
    {".SET PARAM :a = 1\nselect :a", {".SET PARAM :a = 1", "\nselect :a"}},
    {"DELETE FROM t /* old rows\n.kept */ WHERE id < 10;",
     {"DELETE FROM t /* old rows\n.kept */ WHERE id < 10;"}},
    {"select 'a\n.b';", {"select 'a\n.b';"}},
    {"select \"a\n.b\";", {"select \"a\n.b\";"}},
    {"select [a\n.b];", {"select [a\n.b];"}},
    {"select `a\n.b`;", {"select `a\n.b`;"}},
    {"select 'it''s\n.x';", {"select 'it''s\n.x';"}},
    {"select 1 -- note\n.RESET PARAMS", {"select 1 -- note\n", ".RESET PARAMS"}},
    {"select '.'\n;", {"select '.'\n;"}},
    {"select 1\r.RESET PARAMS", {"select 1\r", ".RESET PARAMS"}},
    {"", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DotCommandSplit, ::testing::ValuesIn(SplitCases));

// A dot counts against a piece only when it comes early and bare: after a comment or a quoted text
// it does not matter. That is why 123 is a statement for the engine to judge, but 1.5 is not,
// which leads to the syntax error expected above. A piece with only a comment passes as a
// statement.
TEST(SQLStatementTest, TellsStatementsFromDotCommands)
{
    const std::pair<const char*, bool> cases[] = {
        {"select 1", true}, {".SET PARAM :a = 1", false}, {"1.5", false},  {"  _x", true}, {"'a'", true},
        {"123", true},      {"-- c\n.x", true},           {"/* */", true}, {"(.", false},  {"", true},
    };
    for (const auto& [piece, statement] : cases)
        EXPECT_EQ(IsSQLStatement(QString::fromUtf8(piece)), statement) << piece;
}

// With the input service removed, the prompt throws something other than an engine error. It has
// to reach the caller, but the run must still stop once, set its status and close its schema
// update, so the table created before the exception becomes visible.
TEST_F(ScriptRunner, AnotherExceptionStillEndsTheRunOnce)
{
    TDLSQLiteMetadata* model = UseDatabase(People);
    FDialogs.RemoveInput();
    EXPECT_THROW(FModel->ExecuteScript(QStringLiteral("create table u(x);\nselect :needs_a_prompt;")),
                 Exception);
    EXPECT_EQ(FEvents->StartedCount, 1);
    EXPECT_EQ(FEvents->StoppedCount, 1);
    EXPECT_TRUE(FModel->QueryStatus().startsWith(QStringLiteral("Query executed in ")));
    EXPECT_FALSE(FModel->RowsAffectedStatus().isEmpty());
    TMetadataBaseItem* item = nullptr;
    EXPECT_TRUE(model->FindObject(QStringLiteral("u"), item)) << "the schema bracket was closed";
    // Balanced: a bracket opened now holds back the refresh until it closes.
    model->BeginUpdate();
    FModel->ExecuteScript(QStringLiteral("create table w(x);"));
    EXPECT_FALSE(model->FindObject(QStringLiteral("w"), item));
    model->EndUpdate();
    // Had the failed run left a bracket open, this EndUpdate would not be the last one and w would
    // stay hidden. Had it closed one too many, w would have shown up in the check before.
    EXPECT_TRUE(model->FindObject(QStringLiteral("w"), item));
}

// The two events still come as a pair, so a listener that reacted to the start is released, and no
// execution time is claimed.
TEST_F(ScriptRunner, WithoutADatabaseNothingRuns)
{
    FModel->ExecuteScript(QStringLiteral("select 1"));
    EXPECT_EQ(FEvents->StartedCount, 1);
    EXPECT_EQ(FEvents->StoppedCount, 1);
    EXPECT_EQ(FModel->QueryStatus(), QString());
}

// --- Long scripts ------------------------------------------------------------------------

namespace {

// statements INSERTs, one per line, joined by lineBreak; statement badAt (1-based) holds
// a literal with non-ASCII characters and then a bad token.
QString InsertScript(int statements, int badAt, const QString& lineBreak)
{
    QStringList lines;
    lines.reserve(statements);
    for (int i = 1; i <= statements; ++i) {
        // Counting starts at 1, so badAt 0 gives a script without an error.
        if (i == badAt)
            lines.append(QStringLiteral("insert into t values (%1, 'Ä€😀') oops;").arg(i));
        else
            lines.append(QStringLiteral("insert into t values (%1, 'row %1');").arg(i));
    }
    return lines.join(lineBreak);
}

} // namespace

class ScriptRunnerLineBreaks : public ScriptRunner, public ::testing::WithParamInterface<const char*>
{};

// The run has to stop exactly at statement 7500 and turn the engine's byte offset into a position
// in the script. In UTF-8 the literal Ä€😀 takes 2 + 3 + 4 = 9 bytes but only 4 UTF-16 units, so an
// offset used as it is would miss the token by 5. The second line break form adds one more unit
// per line.
TEST_P(ScriptRunnerLineBreaks, MarksTheBadTokenOfStatement7500)
{
    UseDatabase(QStringLiteral("create table t(id integer primary key, name text);"));
    // Each insert commits on its own, and not waiting for the disk keeps thousands of commits
    // quick.
    Database().Execute(QStringLiteral("pragma synchronous = off"));
    const QString lineBreak = QString::fromLatin1(GetParam());
    const QString script = InsertScript(10000, 7500, lineBreak);
    FModel->ExecuteScript(script);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from t")), QStringLiteral("7499"));
    // Count and highest id together show that statements 1 to 7499 all ran and none after them.
    EXPECT_EQ(Value(QStringLiteral("select max(id) from t")), QStringLiteral("7499"));
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_TRUE(FDialogs.Messages[0].Text.startsWith(QStringLiteral("near \"oops\": syntax error")));
    ASSERT_EQ(FEvents->Marks.size(), 1u);
    const int position = FEvents->Marks[0].Position;
    EXPECT_EQ(FEvents->Marks[0].Length, 4);
    EXPECT_EQ(script.mid(position - 1, 4), QStringLiteral("oops"));
    // Line 7,500, and the column in UTF-16 units (the emoji counts two).
    const QString before = script.left(position - 1);
    EXPECT_EQ(before.count(u'\n') + 1, 7500);
    const qsizetype lineStart = before.lastIndexOf(u'\n') + 1;
    EXPECT_EQ(position - 1 - lineStart, int(QStringLiteral("insert into t values (7500, 'Ä€😀') ").size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptRunnerLineBreaks, ::testing::Values("\n", "\r\n"));

// Aborts the run at the n-th progress text and keeps the numbers it saw.
class TAbortAtProgress : public TObject
{
public:
    // Listens from construction to destruction, so it has to be created before the run. An abortAt
    // of 2 means the second progress text and not statement 2.
    TAbortAtProgress(TDorvaneSQLViewModel& model, int abortAt) : FModel(model), FAbortAt(abortAt)
    {
        FModel.AddObserver(TPropertyChangedEvent(this, &TAbortAtProgress::Changed));
    }
    // Removes the observer with an event built from the same object and method; without this the
    // model would keep calling an object that is gone.
    ~TAbortAtProgress() override
    {
        FModel.RemoveObserver(TPropertyChangedEvent(this, &TAbortAtProgress::Changed));
    }
    // The statement numbers in the order they were announced. Total is the latest "of" number, and
    // Cleared counts how often the text was emptied.
    std::vector<int> Numbers;
    int Total = 0;
    int Cleared = 0;

private:
    // Hears each property change of the model and picks out the progress text. A text that does
    // not have the expected form must be empty, which is how the model ends the display.
    void Changed(TObject*, const QString& name)
    {
        if (name != QStringLiteral("ScriptProgress"))
            return;
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^Executing statement (\\d+) of (\\d+)\\.\\.\\.$"))
                .match(FModel.ScriptProgress());
        if (!match.hasMatch()) {
            EXPECT_EQ(FModel.ScriptProgress(), QString());
            ++Cleared;
            return;
        }
        Numbers.push_back(match.captured(1).toInt());
        Total = match.captured(2).toInt();
        // Asks for the stop from within the notification, while ExecuteScript is still running.
        // The comparison is for equality, so the request is made once.
        if (int(Numbers.size()) == FAbortAt)
            FModel.QueryAborted(nullptr);
    }
    // A reference, so the model has to outlive the watcher; the destructor still calls it.
    TDorvaneSQLViewModel& FModel;
    int FAbortAt;
};

// Progress is reported by elapsed time and not per statement, so the numbers vary from run to run
// and the checks only use their relation to each other.
TEST_F(ScriptRunner, ProgressRisesAndStopEndsTheRunBeforeTheNextStatement)
{
    UseDatabase(QStringLiteral("create table t(id integer primary key, name text);"));
    const TAbortAtProgress watcher(*FModel, 2);
    FModel->ExecuteScript(InsertScript(10000, 0, QStringLiteral("\n")));
    ASSERT_EQ(watcher.Numbers.size(), 2u) << "each statement commits on its own: 100 ms pass";
    EXPECT_LT(watcher.Numbers[0], watcher.Numbers[1]);
    EXPECT_EQ(watcher.Total, 10000);
    // The announced statement is not run any more. If the second text said "statement 900 of
    // 10000", the table would hold 899 rows.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from t")), QString::number(watcher.Numbers[1] - 1));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Query aborted after \\d+ ms$"))
                    .match(FModel->QueryStatus())
                    .hasMatch())
        << FModel->QueryStatus().toStdString();
    EXPECT_EQ(FEvents->StoppedCount, 1);
    // The progress text is emptied once, at the end, also when the run was aborted.
    EXPECT_EQ(watcher.Cleared, 1);
    EXPECT_EQ(FModel->ScriptProgress(), QString());
}

// --- An engine without error offsets ------------------------------------------------------

TEST_F(ScriptRunner, WithoutErrorOffsetsTheWholeStatementIsMarked)
{
    // This engine reports the same syntax error but no place for it, so the model has to fall back
    // on marking the statement, as it does for a constraint error.
    TSQLite3Driver* cipher = TSuiteEngineDrivers::Get(QStringLiteral("libsqlcipher.so.0"));
    if (!cipher)
        GTEST_SKIP() << "SQLCipher's engine is not installed here";
    // Built by hand, because the database has to run on this driver and not on the one the other
    // tests use.
    TOwned<TDLSQLiteDatabaseExt> db(new TDLSQLiteDatabaseExt);
    db->SetSQLite3Driver(cipher);
    db->SetFileName(Path(QStringLiteral("cipher.db")));
    db->SetAliasName(QStringLiteral("cipher"));
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    TOwned<TDLSQLiteMetadata> model(new TDLSQLiteMetadata);
    model->SetDatabase(db.get());
    db->Execute(QStringLiteral("create table t(id integer primary key)"));
    FModel->SetMetadata(model.get());
    const QString script = QStringLiteral("insert into t values (1);\ninsert into t values (2) oops;");
    FModel->ExecuteScript(script);
    ASSERT_EQ(FEvents->Marks.size(), 1u);
    // The mark begins at the second statement and not at the script's start, and it takes in the
    // whole statement where the other engine would give only "oops".
    EXPECT_EQ(script.mid(FEvents->Marks[0].Position - 1, FEvents->Marks[0].Length),
              QStringLiteral("insert into t values (2) oops;"));
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
    // The model and its data set outlive the two local objects, so both have to let go of them
    // first. The data set holds the database separately from the metadata, hence its own call.
    FModel->SetMetadata(nullptr);
    FModel->DataSet()->SetDatabase(nullptr);
    model->SetDatabase(nullptr);
}
