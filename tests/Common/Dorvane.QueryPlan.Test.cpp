/*
 * Checks how TQueryPlanBuilder turns the engine's explain rows into a tree of classified nodes,
 * and those into findings a user can act on. The parameterized cases hand single detail texts to
 * Classify and need no database; the QueryPlanTest cases run Build on a real file and look at
 * statements, error messages, line numbers, findings and proposed SQL. OldPlanTest runs Build on
 * SQLCipher's engine, whose plans arrive flat and in older wording, and skips when that engine is
 * absent. Build takes the database, the script and the line number its first line has, and only
 * explains: several tests check that the script left the database as it was.
 */
#include "Dorvane.QueryPlan.h"

#include "Kiv.SQLite3.DatabaseExt.h"

#include <QFileInfo>

#include "OpenDatabasesTestSupport.h"
#include "SuiteEngineDrivers.h"

namespace {

// A detail text and what classifying it gives.
struct TClassifyCase
{
    // The raw text of one plan row as the engine words it. The fields after it are what Classify
    // must store in the node for that text.
    const char* Detail;
    TQueryPlanNodeKind Kind;
    const char* Object;
    const char* Index;
    const char* Note;
};

class PlanNodeClassification : public ::testing::TestWithParam<TClassifyCase>
{};

// Classify works on the node in place, reading only its detail text, so each case is a plain
// comparison of the four values it fills in.
TEST_P(PlanNodeClassification, ReadsKindObjectIndexAndNote)
{
    TQueryPlanNode node(1, 0, QString::fromUtf8(GetParam().Detail));
    TQueryPlanBuilder::Classify(node);
    EXPECT_EQ(node.Kind(), GetParam().Kind);
    EXPECT_EQ(node.ObjectName(), QString::fromUtf8(GetParam().Object));
    EXPECT_EQ(node.IndexName(), QString::fromUtf8(GetParam().Index));
    EXPECT_EQ(node.Note(), QString::fromUtf8(GetParam().Note));
}

// Several rows differ by a word or two, which fixes the order of the tests inside the classifier.
// "USING AUTOMATIC COVERING INDEX" must win over both the plain SEARCH and the covering index
// reading, or the temporary index would be missed. A scan through an index is still a scan but
// loses the "full scan" note. "INTEGER PRIMARY KEY" and "VIRTUAL TABLE INDEX 0:" mention a key or
// an index, yet must not yield an index name.
const TClassifyCase ClassifyCases[] = {
    {"SCAN t", pnkScan, "t", "", "full scan"},
    {"  SCAN t  ", pnkScan, "t", "", "full scan"},
    {"SCAN t USING COVERING INDEX t_a", pnkScan, "t", "t_a", "covering index"},
    {"SCAN t USING INDEX t_a", pnkScan, "t", "t_a", ""},
    {"SEARCH t USING INDEX t_a (a=?)", pnkSearch, "t", "t_a", ""},
    {"SEARCH t USING INTEGER PRIMARY KEY (rowid=?)", pnkSearch, "t", "", ""},
    {"SEARCH u USING AUTOMATIC COVERING INDEX (x=?)", pnkAutomaticIndex, "u", "", "temporary index"},
    {"SCAN docs VIRTUAL TABLE INDEX 0:", pnkScan, "docs", "", "full scan"},
    {"SCAN CONSTANT ROW", pnkScan, "CONSTANT ROW", "", "full scan"},
    {"USE TEMP B-TREE FOR ORDER BY", pnkTempBTree, "", "", "ORDER BY"},
    {"USE TEMP B-TREE FOR GROUP BY", pnkTempBTree, "", "", "GROUP BY"},
    {"CORRELATED SCALAR SUBQUERY 1", pnkSubquery, "", "", "runs once per row"},
    {"SCALAR SUBQUERY 2", pnkSubquery, "", "", ""},
    {"MATERIALIZE v", pnkMaterialize, "", "", ""},
    {"CO-ROUTINE s", pnkMaterialize, "", "", ""},
    {"COMPOUND QUERY", pnkCompound, "", "", ""},
    {"UNION USING TEMP B-TREE", pnkCompound, "", "", "temporary b-tree"},
    {"LEFT-MOST SUBQUERY", pnkSubquery, "", "", ""},
    {"MULTI-INDEX OR", pnkOther, "", "", ""},
    // The wording of engines before 3.24 (and "TABLE" before 3.36).
    {"SCAN TABLE t", pnkScan, "t", "", "full scan"},
    {"SEARCH TABLE u USING AUTOMATIC COVERING INDEX (x=?)", pnkAutomaticIndex, "u", "", "temporary index"},
    {"EXECUTE CORRELATED SCALAR SUBQUERY 1", pnkSubquery, "", "", "runs once per row"},
    {"EXECUTE SCALAR SUBQUERY 1", pnkSubquery, "", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlanNodeClassification, ::testing::ValuesIn(ClassifyCases));

// Keeps the findings in the order the plan holds them, so a comparison with an expected list also
// checks order and dropped repeats.
QStringList Texts(const TQueryPlan& plan)
{
    QStringList texts;
    for (const TOwned<TQueryPlanFinding>& finding : plan.Findings())
        texts.append(finding->Text());
    return texts;
}
// Returns the first finding of that kind, or null when there is none. The pointer is borrowed from
// the plan and ends with it, so the plan has to stay in a variable while the result is used.
const TQueryPlanFinding* FindingOf(const TQueryPlan& plan, TQueryPlanFindingKind kind)
{
    for (const TOwned<TQueryPlanFinding>& finding : plan.Findings())
        if (finding->Kind() == kind)
            return finding.get();
    return nullptr;
}

// Neither table has an index or a declared key. That is what forces a full scan, a sort for "order
// by b" and a temporary index for a join on u.x; an index added here would change most expected
// findings below.
const QString PlanSchema = QStringLiteral("create table t(a, b, c); create table u(x, y);");

class QueryPlanTest : public OpenDatabasesTest
{
protected:
    // File name and alias are fixed, so each test calls this once. The reference is to the
    // connection held by the opened metadata, and the test does not own it.
    TDLSQLiteDatabase& Use(const QString& sql = PlanSchema)
    {
        return *Open(MakeFile(QStringLiteral("plan.db"), sql), QStringLiteral("plan"))->GetDatabase();
    }
};

// The one place for the full scan wording, shared by the tests on both engines. %1 is replaced by
// the object name, which appears in double quotes.
QString FullScanText(const QString& object)
{
    return QStringLiteral(
               "Full scan of \"%1\" -- every row is read. The right plan for a small table, or one the "
               "query does not filter.")
        .arg(object);
}

// The "(ORDER BY)" in this text is the same clause that Classify extracts as the note of "USE TEMP
// B-TREE FOR ORDER BY".
const QString TempBTreeText = QStringLiteral("The result is sorted in a temporary b-tree (ORDER BY). An "
                                             "index on those columns would let SQLite read them "
                                             "in order.");
const QString CorrelatedText =
    QStringLiteral("A correlated subquery runs once for every row of the outer query.");

} // namespace

// White space alone is not a failed statement: there is nothing to list, no plan and no error.
TEST_F(QueryPlanTest, BlankTextHasNoStatements)
{
    TDLSQLiteDatabase& db = Use();
    const TOwned<TQueryPlan> plan = TQueryPlanBuilder::Build(db, QStringLiteral(" \n\t"), 1);
    EXPECT_TRUE(plan->Statements().empty());
    EXPECT_FALSE(plan->HasPlan());
    EXPECT_EQ(plan->ErrorMessage(), QString());
}

// One good statement followed by two kinds of failure: text that does not parse, and a table that
// does not exist. Build must go on past a failure, so all three statements are listed and each
// failed one keeps its own message.
TEST_F(QueryPlanTest, AStatementThatCannotBeExplainedKeepsTheEngineMessage)
{
    TDLSQLiteDatabase& db = Use();
    const TOwned<TQueryPlan> plan = TQueryPlanBuilder::Build(
        db, QStringLiteral("select * from t;\nselect * fro u;\nselect * from nowhere;"), 1);
    ASSERT_EQ(plan->Statements().size(), 3u);
    EXPECT_TRUE(plan->Statements()[1]->Roots().empty());
    EXPECT_TRUE(
        plan->Statements()[1]->ErrorMessage().startsWith(QStringLiteral("near \"fro\": syntax error")));
    EXPECT_TRUE(plan->Statements()[2]->ErrorMessage().startsWith(QStringLiteral("no such table: nowhere")));
    // With two failures, the message of the plan as a whole is the first one's. HasPlan still
    // holds, because the first statement was explained.
    EXPECT_EQ(plan->ErrorMessage(), plan->Statements()[1]->ErrorMessage());
    EXPECT_TRUE(plan->HasPlan());
}

TEST_F(QueryPlanTest, PragmasAreNotExplainedSoTheyChangeNothing)
{
    TDLSQLiteDatabase& db = Use();
    // The starting value has to be 1, or the later check that "foreign_keys=0" had no effect would
    // prove nothing.
    ASSERT_EQ(db.GetStringValue(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
    const TOwned<TQueryPlan> plan = TQueryPlanBuilder::Build(
        db, QStringLiteral("pragma foreign_keys=0;\n/* c */ PRAGMA writable_schema = 1;\nselect * from t;"),
        1);
    EXPECT_EQ(db.GetStringValue(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
    EXPECT_EQ(db.GetStringValue(QStringLiteral("pragma writable_schema")), QStringLiteral("0"));
    ASSERT_EQ(plan->Statements().size(), 3u);
    EXPECT_EQ(plan->Statements()[0]->ErrorMessage(),
              QStringLiteral("PRAGMA statements are not explained: SQLite applies them while preparing."));
    EXPECT_EQ(plan->Statements()[1]->ErrorMessage(), plan->Statements()[0]->ErrorMessage());
    EXPECT_FALSE(plan->Statements()[2]->Roots().empty());
}

// Four statements that cover nesting, repeats and a scan that reads no table, all explained by the
// engine in use and not from prepared texts.
TEST_F(QueryPlanTest, RealPlansGiveTheirFindings)
{
    TDLSQLiteDatabase& db = Use();
    const TOwned<TQueryPlan> plan =
        TQueryPlanBuilder::Build(db,
                                 QStringLiteral("select * from t order by b;\n"
                                                "select (select count(*) from u where "
                                                "u.x = t.a) from t;\n"
                                                "select 1;\n"
                                                "select * from (select * from t limit 1);"),
                                 1);
    ASSERT_EQ(plan->Statements().size(), 4u);
    // Statement 1 gives the full scan of t and the sort. Statement 2 scans t again, which is
    // dropped as a repeat, and adds the correlated subquery and the scan of u. Statement 3 adds
    // nothing and statement 4 only scans t once more, so four findings remain.
    EXPECT_EQ(Texts(*plan), (QStringList{FullScanText(QStringLiteral("t")), TempBTreeText, CorrelatedText,
                                         FullScanText(QStringLiteral("u"))}));
    const TQueryPlanStatement& correlated = *plan->Statements()[1];
    // The roots are the scan of t and the subquery. The scan of u hangs below the subquery, so it
    // must not appear as a third root.
    ASSERT_EQ(correlated.Roots().size(), 2u);
    EXPECT_EQ(correlated.Roots()[1]->Kind(), pnkSubquery);
    ASSERT_EQ(correlated.Roots()[1]->Children().size(), 1u) << "the subquery's scan is its child";
    EXPECT_EQ(correlated.Roots()[1]->Children()[0]->ObjectName(), QStringLiteral("u"));
    // The row is classified as a scan with the "full scan" note, but it reads no table, so the
    // list above has no finding for it.
    const TQueryPlanStatement& constant = *plan->Statements()[2];
    ASSERT_EQ(constant.Roots().size(), 1u);
    EXPECT_EQ(constant.Roots()[0]->Detail(), QStringLiteral("SCAN CONSTANT ROW"));
    EXPECT_FALSE(FindingOf(*plan, pfkFullScan)->IsWarning());
    EXPECT_TRUE(FindingOf(*plan, pfkTempBTree)->IsWarning());
    EXPECT_EQ(FindingOf(*plan, pfkFullScan)->Line(), 1) << "the first statement's line is kept";
}

// The natural name for an index on u(x) is idx_u_x. Here it is already taken by an index on
// another table, and index names are unique within a schema, so the proposal has to count upwards:
// idx_u_x_2 in the first round, idx_u_x_3 in the second.
TEST_F(QueryPlanTest, AnAutomaticIndexIsProposedUnderAFreeName)
{
    TDLSQLiteDatabase& db = Use(PlanSchema + QStringLiteral("create index idx_u_x on t(c);"));
    const QString join = QStringLiteral("select * from t join u on u.x = t.a;");
    const QString texts[] = {QStringLiteral("idx_u_x_2"), QStringLiteral("idx_u_x_3")};
    for (const QString& expected : texts) {
        const TOwned<TQueryPlan> plan = TQueryPlanBuilder::Build(db, join + u'\n' + join, 3);
        const TQueryPlanFinding* finding = FindingOf(*plan, pfkAutomaticIndex);
        ASSERT_NE(finding, nullptr);
        EXPECT_EQ(finding->Text(),
                  QStringLiteral("SQLite built a temporary index on u for this query, thrown away "
                                 "when the query ends and rebuilt on every run."));
        EXPECT_EQ(finding->Line(), 3);
        EXPECT_EQ(plan->Findings().size(), 2u) << "one full scan, one index: repeats are dropped";
        EXPECT_TRUE(finding->SQL().contains(expected)) << finding->SQL().toStdString();
        // Preparing the proposal against the live schema would fail if its name were taken or its
        // column did not exist.
        EXPECT_TRUE(db.IsPreparableSQL(finding->SQL())) << finding->SQL().toStdString();
        // Takes the name just proposed, in capitals, so the next round also shows that names are
        // compared without regard to case. The index is on t(b) and not on u(x): a real index on
        // u(x) would serve the join, and there would be no automatic index left to report.
        db.Execute(QStringLiteral("create index %1 on t(b)").arg(expected.toUpper()));
    }
}

// In each query the temporary index is still reported, but without SQL to create a lasting one.
// The first table has a name that needs quoting, the second exists only in the attached file, and
// the third has a namesake in main, where an index would land on the wrong table.
TEST_F(QueryPlanTest, AnIndexOnlyForAPlainTableOfMain)
{
    TDLSQLiteDatabase& db = Use(PlanSchema + QStringLiteral("create table [my table](x, y);"));
    MakeFile(QStringLiteral("aux.db"), QStringLiteral("create table v(x, y); create table u(x, y);"));
    db.Execute(QStringLiteral("attach database '%1' as aux").arg(Path(QStringLiteral("aux.db"))));
    const QString queries[] = {
        QStringLiteral("select * from t join [my table] on [my table].x = t.a"),
        QStringLiteral("select * from t join aux.v on v.x = t.a"),
        QStringLiteral("select * from t join aux.u on u.x = t.a"),
    };
    for (const QString& query : queries) {
        const TOwned<TQueryPlan> plan = TQueryPlanBuilder::Build(db, query, 1);
        const TQueryPlanFinding* finding = FindingOf(*plan, pfkAutomaticIndex);
        ASSERT_NE(finding, nullptr) << query.toStdString();
        EXPECT_EQ(finding->SQL(), QString()) << query.toStdString();
        // The opening quote after "on" tells this wording from the one for a plain table, which
        // reads "on u for this query".
        EXPECT_TRUE(finding->Text().startsWith(QStringLiteral("SQLite built a temporary index on \"")))
            << query.toStdString();
    }
}

TEST_F(QueryPlanTest, LinesCountFromTheFirstLine)
{
    TDLSQLiteDatabase& db = Use();
    const QString scripts[] = {
        QStringLiteral("\n\nselect * from t;\n\nselect * from u;"),
        QStringLiteral(
            "\r\n\r\ncreate trigger tr after insert on t begin select 1; end;\r\n\r\nselect * from u;"),
        QStringLiteral("\n\n-- first, its own line\nselect 1;\nselect 2;"),
    };
    for (const QString& script : scripts) {
        const TOwned<TQueryPlan> plan = TQueryPlanBuilder::Build(db, script, 5);
        ASSERT_EQ(plan->Statements().size(), 2u) << script.toStdString();
        EXPECT_EQ(plan->Statements()[0]->Line(), 7) << script.toStdString();
        EXPECT_EQ(plan->Statements()[1]->Line(), 9) << script.toStdString();
    }
    // The trigger was explained and not created.
    EXPECT_EQ(db.GetStringValue(QStringLiteral("select count(*) from sqlite_master where type = 'trigger'")),
              QStringLiteral("0"));
}

// GetText writes each statement's first line, then its plan rows with two spaces of indent per
// level, or the error message when there is no plan. A blank line closes each statement, and the
// findings follow at the end.
TEST_F(QueryPlanTest, PlanAsText)
{
    TDLSQLiteDatabase& db = Use();
    const TOwned<TQueryPlan> plan = TQueryPlanBuilder::Build(
        db,
        QStringLiteral(
            "select * from t order by b;\nselect (select count(*) from u where u.x = t.a)\n  from t;\n"
            "select * fro t;"),
        1);
    // The list starts with an entry to show that GetText appends and does not clear.
    QStringList lines{QStringLiteral("kept")};
    plan->GetText(lines);
    // The second statement spans two lines, so its heading is the first line plus " ...". The
    // repeated scan of t appears under its statement but only once among the findings.
    const QStringList expected{
        QStringLiteral("kept"),
        QStringLiteral("select * from t order by b;"),
        QStringLiteral("SCAN t"),
        QStringLiteral("USE TEMP B-TREE FOR ORDER BY"),
        QString(),
        QStringLiteral("select (select count(*) from u where u.x = t.a) ..."),
        QStringLiteral("SCAN t"),
        QStringLiteral("CORRELATED SCALAR SUBQUERY 1"),
        QStringLiteral("  SCAN u"),
        QString(),
        QStringLiteral("select * fro t;"),
        plan->Statements()[2]->ErrorMessage(),
        QString(),
        QStringLiteral("Findings:"),
        QStringLiteral("- ") + FullScanText(QStringLiteral("t")),
        QStringLiteral("- ") + TempBTreeText,
        QStringLiteral("- ") + CorrelatedText,
        QStringLiteral("- ") + FullScanText(QStringLiteral("u")),
    };
    EXPECT_EQ(lines, expected);
}

// --- The engine before 3.24 -----------------------------------------------------------------

class OldPlanTest : public OpenDatabasesTest
{
protected:
    // A connection on SQLCipher's engine to a file of this test; null when it is absent.
    TDLSQLiteDatabaseExt* CipherConnection(const QString& name, const QByteArray& key)
    {
        // The driver is looked up by library name and may be null; the tests turn the null result
        // into a skip.
        TSQLite3Driver* cipher = TSuiteEngineDrivers::Get(QStringLiteral("libsqlcipher.so.0"));
        if (!cipher)
            return nullptr;
        // Replaces the connection of an earlier call, so a pointer returned before is no longer
        // valid after this line.
        FCipher.reset(new TDLSQLiteDatabaseExt);
        FCipher->SetSQLite3Driver(cipher);
        FCipher->SetFileName(Path(name));
        // The first call for a name creates the file with the key, and a later call opens the same
        // file with whatever key it is given. The key has to be set before connecting, since the
        // engine needs it to read the first page.
        if (QFileInfo::exists(Path(name))) {
            FCipher->SetEncryptionKeys(QStringLiteral("main"), key);
            FCipher->SetConnected(true);
        } else {
            FCipher->CreateDatabase(0, 4096, QStringLiteral("UTF-8"), key);
        }
        return FCipher.get();
    }
    // Holds the one connection of a test. Resetting it is how a test closes the file before
    // opening it again.
    TOwned<TDLSQLiteDatabaseExt> FCipher;
};

// This engine's plan rows do not say which row is their parent, so each one becomes a root. The
// wording also differs, yet kinds, object names and findings must come out as on the newer engine.
TEST_F(OldPlanTest, EveryRowIsARootAndTheOldWordingIsRead)
{
    TDLSQLiteDatabaseExt* db = CipherConnection(QStringLiteral("old.db"), QByteArray());
    if (!db)
        GTEST_SKIP() << "SQLCipher's engine is not installed here";
    db->Execute(PlanSchema);
    const TOwned<TQueryPlan> plan = TQueryPlanBuilder::Build(
        *db,
        QStringLiteral(
            "select * from t join u on u.x = t.a;\nselect (select count(*) from u where u.x = t.a) from t;"),
        1);
    ASSERT_EQ(plan->Statements().size(), 2u);
    const TQueryPlanStatement& join = *plan->Statements()[0];
    ASSERT_EQ(join.Roots().size(), 2u);
    EXPECT_EQ(join.Roots()[1]->Kind(), pnkAutomaticIndex);
    EXPECT_EQ(join.Roots()[1]->ObjectName(), QStringLiteral("u"));
    ASSERT_NE(FindingOf(*plan, pfkAutomaticIndex), nullptr);
    EXPECT_TRUE(FindingOf(*plan, pfkAutomaticIndex)->SQL().contains(QStringLiteral("idx_u_x")));
    ASSERT_NE(FindingOf(*plan, pfkFullScan), nullptr);
    EXPECT_EQ(FindingOf(*plan, pfkFullScan)->Text(), FullScanText(QStringLiteral("t")));
    ASSERT_NE(FindingOf(*plan, pfkCorrelatedSubquery), nullptr);
    // Scan of t, subquery and scan of u are three roots here; the newer engine gives two roots,
    // with the scan of u as a child.
    EXPECT_EQ(plan->Statements()[1]->Roots().size(), 3u);
}

// A rekey that took effect during the explain would encrypt the file anew and lock its owner out.
// The test proves the opposite from both sides: the old key still reads the row, and the new key
// does not.
TEST_F(OldPlanTest, ExplainingARekeyLeavesTheOldKey)
{
    TDLSQLiteDatabaseExt* db = CipherConnection(QStringLiteral("keyed.db"), QByteArrayLiteral("old"));
    if (!db)
        GTEST_SKIP() << "SQLCipher's engine is not installed here";
    db->Execute(QStringLiteral("create table t(a); insert into t values (1);"));
    const TOwned<TQueryPlan> plan = TQueryPlanBuilder::Build(*db, QStringLiteral("pragma rekey='x';"), 1);
    EXPECT_EQ(plan->ErrorMessage(), PragmaNotExplainedMessage());
    // Closes the connection, so the next opening reads the file from disk with the key it is
    // given.
    FCipher.reset();

    EXPECT_EQ(CipherConnection(QStringLiteral("keyed.db"), QByteArrayLiteral("old"))
                  ->GetStringValue(QStringLiteral("select count(*) from t")),
              QStringLiteral("1"));
    FCipher.reset();
    bool opened = false;
    // A wrong key may show itself as an exception or as a result other than "1". Both count as not
    // opened.
    try {
        TDLSQLiteDatabaseExt* other = CipherConnection(QStringLiteral("keyed.db"), QByteArrayLiteral("x"));
        opened =
            other && other->GetStringValue(QStringLiteral("select count(*) from t")) == QStringLiteral("1");
    } catch (const std::exception&) {
        opened = false;
    }
    EXPECT_FALSE(opened) << "the new key must not open the file";
}
