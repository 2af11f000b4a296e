/*
 * Tests the planning of a conversion of an SQLite table to STRICT, from survey to rebuilt table.
 * PlanStrictConversion counts the stored values of a table, proposes a type per column and gives
 * the reason when a conversion cannot go ahead. GetStrictConversionSQL then takes the plan and a
 * schema model and fills a list of statements, which the tests run on the same connection. The
 * model here is a small fake, filled by Read before the script is asked for. The last groups
 * compare the plan's predictions with what the engine does, and check the error from an engine
 * without STRICT support.
 */
#include "Kiv.SQLite3.StrictConversion.h"

#include "ConnectionTestSupport.h"

#include "Kiv.Data.Identifier.h"

namespace {

// --- A schema model for the rebuild, read from the connection ---------------------------

struct TFakeColumn
{
    QString Name;
    QString Type;
    int KeyOrder = 0;
};

// A table description made of plain values, so the copy that Clone returns can be given new types
// and the strict flag without touching the description it came from.
class TFakeTableInfo : public IStrictTableInfo
{
public:
    TFakeTableInfo(QString schema, QString name) : FSchema(std::move(schema)), FName(std::move(name)) {}

    QString SchemaName() const override { return FSchema; }
    QString TableName() const override { return FName; }
    std::unique_ptr<IStrictTableInfo> Clone() const override
    {
        return std::make_unique<TFakeTableInfo>(*this);
    }
    void SetStrict(bool value) override { Strict = value; }
    // Matches names without regard to case, as SQLite does for column names. Returns false and
    // changes nothing when the column is not there.
    bool SetColumnType(const QString& column, const QString& type) override
    {
        for (TFakeColumn& c : Columns)
            if (c.Name.compare(column, Qt::CaseInsensitive) == 0) {
                c.Type = type;
                return true;
            }
        return false;
    }

    std::vector<TFakeColumn> Columns;
    // Read does not fill this in, so a table counts as not strict until SetStrict is called,
    // whatever the database says.
    bool Strict = false;

private:
    QString FSchema;
    QString FName;
};

// Its editor always rebuilds: a new table, the rows, the old one dropped, the new renamed,
// all inside a savepoint.
class TFakeSchemaModel : public IStrictSchemaModel
{
public:
    // Adds the tables of one schema to those already read, so a test with an attached database
    // calls it once per schema. The schema is stored as passed, even when empty; DefaultSchemaName
    // is applied only where SQL is built.
    void Read(TDLSQLiteDatabase& db, const QString& schema)
    {
        QStringList names;
        db.GetColumnValues(
            QStringLiteral("select name from %1.sqlite_master where type = 'table' order by rowid")
                .arg(QuoteIdentifier(DefaultSchemaName(schema))),
            names, 0);
        for (const QString& name : names) {
            auto table = std::make_unique<TFakeTableInfo>(schema, name);
            const auto rows =
                db.GetRecordSet(QStringLiteral("select name, type, pk from pragma_table_info('%1', '%2')")
                                    .arg(name, DefaultSchemaName(schema)));
            for (int row = 0; row < rows->RecordCount(); ++row)
                table->Columns.push_back(
                    {rows->GetValue(row, 0), rows->GetValue(row, 1), rows->GetValue(row, 2).toInt()});
            FTables.push_back(std::move(table));
        }
    }

    // The pointers are borrowed from the model and end with it. A later Read does not invalidate
    // them, because the vector holds owning pointers and the tables themselves do not move.
    std::vector<IStrictTableInfo*> Tables() const override
    {
        std::vector<IStrictTableInfo*> tables;
        for (const auto& table : FTables)
            tables.push_back(table.get());
        return tables;
    }

    void GetChangeSQL(const IStrictTableInfo& source, const IStrictTableInfo& dest,
                      QStringList& lines) override
    {
        // The cast is unchecked: dest has to be a TFakeTableInfo, which holds for a table of this
        // model or a clone of one. The source is read through the interface alone.
        const auto& to = static_cast<const TFakeTableInfo&>(dest);
        Source = &source;
        const QString schema = QuoteIdentifier(DefaultSchemaName(to.SchemaName()));
        QStringList definitions;
        QStringList names;
        QStringList key;
        // Definitions and names are built in the same pass and so in the same order. The insert
        // below names no target columns and relies on that order to put each value in its own
        // column.
        for (const TFakeColumn& column : to.Columns) {
            definitions.append(QuoteIdentifier(column.Name) + u' ' + column.Type);
            names.append(QuoteIdentifier(column.Name));
            if (column.KeyOrder > 0)
                key.append(QuoteIdentifier(column.Name));
        }
        // The key is written as a table constraint because a key of several columns cannot be
        // given in the column definitions. A single INTEGER column named this way is still the
        // rowid alias.
        if (!key.isEmpty())
            definitions.append(QStringLiteral("primary key (%1)").arg(key.join(u", ")));
        // A fixed name is enough, since the script renames the table before it ends and the tests
        // convert one table at a time.
        const QString temp = QStringLiteral("_dorvane_temp_table_1");
        // The old table is dropped before the rename because its name must be free by then. If a
        // statement fails, the release is not reached and the savepoint stays open, so whoever
        // runs the script has to roll back to it and release it. The arg calls with several
        // arguments substitute in one pass, so a percent sign in a column name is not taken for a
        // placeholder.
        lines << QStringLiteral("savepoint dorvane_object;")
              << QStringLiteral("create table %1.%2 (%3)%4;")
                     .arg(schema, temp, definitions.join(u", "),
                          to.Strict ? QStringLiteral(" strict") : QString())
              << QStringLiteral("insert into %1.%2 select %3 from %1.%4;")
                     .arg(schema, temp, names.join(u", "), QuoteIdentifier(source.TableName()))
              << QStringLiteral("drop table %1.%2;").arg(schema, QuoteIdentifier(source.TableName()))
              << QStringLiteral("alter table %1.%2 rename to %3;")
                     .arg(schema, temp, QuoteIdentifier(to.TableName()))
              << QStringLiteral("release dorvane_object;");
    }

    // Borrowed, and null until GetChangeSQL has run. Tests use it to see which of two tables with
    // the same name was chosen.
    const IStrictTableInfo* Source = nullptr; // the table the last script was built from

private:
    std::vector<std::unique_ptr<TFakeTableInfo>> FTables;
};

// --- The survey on the system engine --------------------------------------------------

class StrictSurvey : public ConnectionTest
{
protected:
    // Leaves a table s of six rows with mixed storage classes. Column a is created without a type,
    // so 1, 2 and 3 stay integers; under VARCHAR(30) they would have become text on insert. The
    // other columns need no such trick: INT keeps 1.5 as a real, REAL keeps 'x' as text, and a
    // TEXT primary key in an ordinary table accepts several nulls. The edited definition must keep
    // the number and order of the columns, because stored rows are read by position.
    void SetUp() override
    {
        FDriver = EngineDriver(SystemEngine);
        if (!FDriver)
            GTEST_SKIP() << "the system engine cannot be loaded here";
        FDb = NewConnection(FDriver, Path(QStringLiteral("s.db")));
        FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        // Values a column of that declared type would not hold today come from a table
        // whose declared types changed later, as they do when a schema is edited by hand.
        FDb->Execute(QStringLiteral(
            "create table s(a, b INT, c REAL, code TEXT PRIMARY KEY, n NUMERIC);"
            "insert into s values ('x', 1, 1.0, 'k1', 2.5), ('y', 2, 2.5, 'k2', 9007199254740993), "
            "('z', 1.5, 'x', 'k3', null), (1, 4, 0.5, 'k4', 0.5), (2, 5, null, null, 1.25), "
            "(3, 6, 3.0, null, 3.75);"
            "pragma writable_schema = on;"
            "update sqlite_master set sql = 'CREATE TABLE s(a VARCHAR(30), b INT, c REAL, code TEXT PRIMARY "
            "KEY, "
            "n NUMERIC)' where name = 's';"
            "pragma writable_schema = off;"));
        // The connection keeps the schema it parsed earlier, and an update of sqlite_master does
        // not change that. Reconnecting makes it read the edited definition.
        FDb->SetConnected(false);
        FDb->SetConnected(true);
    }

    TOwned<TStrictTablePlan> Plan(const QString& table, const QString& schema = QString())
    {
        return PlanStrictConversion(*FDb, schema, table);
    }
    // Compares names exactly, unlike the model, and throws when none matches, so a mistyped name
    // fails the test. The reference points into the plan: SetProposed on it changes what the plan
    // answers next, and it must not outlive the plan.
    static TStrictColumnPlan& Column(TStrictTablePlan& plan, const char* name)
    {
        for (const auto& column : plan.Columns())
            if (column->ColumnName() == QLatin1String(name))
                return *column;
        throw Exception(QStringLiteral("no column ") + QLatin1String(name));
    }

    TSQLite3Driver* FDriver = nullptr;
    TOwned<TDLSQLiteDatabase> FDb;
};

// Checks the untouched plan for s, column by column in declared order, and then its verdict on the
// whole table.
TEST_F(StrictSurvey, ProposesAnyWhereValuesWouldChangeAndTheCleanTypeElsewhere)
{
    auto plan = Plan(QStringLiteral("s"));
    EXPECT_EQ(plan->Rows(), 6);
    EXPECT_FALSE(plan->AlreadyStrict());
    ASSERT_EQ(plan->Columns().size(), 5u);
    struct TExpected
    {
        const char* name;
        const char* declared;
        TSQLiteAffinity affinity;
        bool key;
        TSQLiteStrictType proposed;
    };
    // Four columns get ANY because their own type would refuse or change a value: TEXT would turn
    // the integers of a into text, INTEGER would refuse 1.5 in b, REAL would refuse 'x' in c, and
    // n mixes fractions with a large integer. The column code holds texts and nulls, so TEXT fits.
    const TExpected expected[] = {
        {"a", "VARCHAR(30)", afText, false, stAny}, {"b", "INT", afInteger, false, stAny},
        {"c", "REAL", afReal, false, stAny},        {"code", "TEXT", afText, true, stText},
        {"n", "NUMERIC", afNumeric, false, stAny},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TStrictColumnPlan& column = *plan->Columns()[i];
        EXPECT_EQ(column.ColumnName(), QLatin1String(expected[i].name));
        EXPECT_EQ(column.DeclaredType(), QLatin1String(expected[i].declared));
        EXPECT_EQ(column.Affinity(), expected[i].affinity) << expected[i].name;
        EXPECT_EQ(column.IsPrimaryKey(), expected[i].key) << expected[i].name;
        EXPECT_EQ(column.Proposed(), expected[i].proposed) << expected[i].name;
    }
    // Nulls do not spoil a column's outcome. The two nulls in code stop the conversion through the
    // plan's separate rule for primary keys.
    EXPECT_TRUE(Column(*plan, "code").Outcome().Clean());
    EXPECT_EQ(plan->Reason(),
              QStringLiteral("code is part of the primary key and holds 2 null(s); a primary key "
                             "cannot be null in a STRICT table."));
    EXPECT_FALSE(plan->CanConvert());
    EXPECT_EQ(plan->ConvertedRows(), 0);
}

TEST_F(StrictSurvey, CountsEachStorageClassPerColumn)
{
    auto plan = Plan(QStringLiteral("s"));
    // Column a holds 'x', 'y', 'z' and the integers 1, 2, 3. None of the texts looks like a
    // number, hence no NumericTexts.
    const TStrictColumnCounts a = Column(*plan, "a").Counts();
    EXPECT_EQ(a.Texts, 3);
    EXPECT_EQ(a.Integers, 3);
    EXPECT_EQ(a.NumericTexts, 0);
    // Of the reals 1.0, 2.5, 0.5 and 3.0, two are whole. WholeReals is therefore a part of Reals,
    // not a class beside it, and 4 reals, 1 text and 1 null make up the six rows.
    const TStrictColumnCounts c = Column(*plan, "c").Counts();
    EXPECT_EQ(c.Reals, 4);
    EXPECT_EQ(c.WholeReals, 2);
    EXPECT_EQ(c.Texts, 1);
    EXPECT_EQ(c.Nulls, 1);
    // The integer 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. It counts both
    // as an integer and as a big one, so 4 reals, 1 integer and 1 null again give 6 rows.
    const TStrictColumnCounts n = Column(*plan, "n").Counts();
    EXPECT_EQ(n.Reals, 4);
    EXPECT_EQ(n.WholeReals, 0);
    EXPECT_EQ(n.Integers, 1);
    EXPECT_EQ(n.BigIntegers, 1);
    EXPECT_EQ(n.Nulls, 1);
    EXPECT_EQ(n.Rows, 6);
}

// One column of s forced to a type, with the reason and the two row counts the plan must then
// give.
struct TForcedCase
{
    const char* column;
    TSQLiteStrictType type;
    const char* reason; // empty: the key column, which comes first, still decides
    std::int64_t converted;
    std::int64_t damaged;
};

class StrictForcedType : public StrictSurvey, public ::testing::WithParamInterface<TForcedCase>
{};

// The type is changed after the survey, so Reason and the counts must follow the current proposal.
// The reason comes from the first troubled column in declared order: forcing b to INTEGER names b,
// which stands before code, while forcing n, which stands after it, leaves the key's reason in
// place. With a as TEXT the 3 integers are converted; with n as REAL the one big integer is
// damaged.
TEST_P(StrictForcedType, ChangesTheReasonAndTheCounts)
{
    auto plan = Plan(QStringLiteral("s"));
    Column(*plan, GetParam().column).SetProposed(GetParam().type);
    const QString pkReason = QStringLiteral("code is part of the primary key and holds 2 null(s); a primary "
                                            "key cannot be null in a STRICT table.");
    EXPECT_EQ(plan->Reason(), *GetParam().reason ? QString::fromUtf8(GetParam().reason) : pkReason);
    EXPECT_EQ(plan->ConvertedRows(), GetParam().converted);
    EXPECT_EQ(plan->DamagedRows(), GetParam().damaged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictForcedType,
    ::testing::Values(TForcedCase{"a", stText, "", 3, 0},
                      TForcedCase{"b", stInt, "b holds 1 value(s) that INTEGER would refuse.", 0, 0},
                      TForcedCase{"n", stReal, "", 0, 1},
                      TForcedCase{"c", stReal, "c holds 1 value(s) that REAL would refuse.", 0, 0},
                      TForcedCase{"a", stBlob, "a holds 6 value(s) that BLOB would refuse.", 0, 0},
                      TForcedCase{"n", stInt, "", 0, 0}));

// Builds a column of 2 texts and 3 integers under a VARCHAR declaration. The type is removed, the
// integers go in unconverted, and the type is put back.
TEST_F(StrictSurvey, ForcedTextOnTextsAndIntegersCanConvert)
{
    FDb->Execute(QStringLiteral("create table v(a VARCHAR(30)); insert into v values ('x'), ('y');"
                                "pragma writable_schema = on;"
                                "update sqlite_master set sql = 'CREATE TABLE v(a)' where name = 'v';"
                                "pragma writable_schema = off;"));
    // Without this reconnect the insert would still see VARCHAR(30) and store 1, 2 and 3 as text,
    // leaving nothing to convert.
    FDb->SetConnected(false);
    FDb->SetConnected(true);
    FDb->Execute(QStringLiteral("insert into v values (1), (2), (3)"));
    FDb->Execute(
        QStringLiteral("pragma writable_schema = on;"
                       "update sqlite_master set sql = 'CREATE TABLE v(a VARCHAR(30))' where name = 'v';"
                       "pragma writable_schema = off;"));
    FDb->SetConnected(false);
    FDb->SetConnected(true);
    auto plan = Plan(QStringLiteral("v"));
    EXPECT_EQ(Column(*plan, "a").Proposed(), stAny);
    // TEXT refuses none of the five values and merely rewrites the 3 integers, so the conversion
    // stays possible. ANY was proposed because it leaves them as they are.
    Column(*plan, "a").SetProposed(stText);
    EXPECT_EQ(plan->ConvertedRows(), 3);
    EXPECT_TRUE(plan->CanConvert());
}

struct TStopperCase
{
    const char* create;
    const char* reason;
};

// Runs with tables whose very form rules a conversion out, whatever they hold. The fts5 table
// qualifies through the hidden columns that such a table has beside body.
class StrictStopper : public StrictSurvey, public ::testing::WithParamInterface<TStopperCase>
{};

TEST_P(StrictStopper, IsTheReason)
{
    FDb->Execute(QString::fromUtf8(GetParam().create));
    auto plan = Plan(QStringLiteral("g"));
    EXPECT_EQ(plan->Reason(), QString::fromUtf8(GetParam().reason));
    EXPECT_FALSE(plan->CanConvert());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictStopper,
    ::testing::Values(
        TStopperCase{"create table g(a int, b int as (a * 2))",
                     "This table has generated or hidden columns, which a conversion cannot carry across."},
        TStopperCase{"create virtual table g using fts5(body)",
                     "This table has generated or hidden columns, which a conversion cannot carry across."},
        TStopperCase{"create table g(a integer) strict", "This table is already STRICT."}));

// The table has two rows, yet Rows is 0: a table that is ruled out by its form is not counted. The
// generated column b is also absent from the plan's columns, which leaves a alone.
TEST_F(StrictSurvey, AStopperComesWithoutCounts)
{
    FDb->Execute(
        QStringLiteral("create table g(a int, b int as (a * 2)); insert into g(a) values (1), (2);"));
    auto plan = Plan(QStringLiteral("g"));
    EXPECT_EQ(plan->Rows(), 0);
    ASSERT_EQ(plan->Columns().size(), 1u);
    EXPECT_EQ(plan->Columns()[0]->Counts().Rows, 0);
}

TEST_F(StrictSurvey, IsOneStatementOverTheWholeTable)
{
    TEventLog log;
    // The log has to be attached before the plan is made, or it would miss the statements prepared
    // for it.
    log.Attach(*FDb);
    auto plan = Plan(QStringLiteral("s"));
    QStringList surveys;
    for (const QString& sql : log.BeforePrepare)
        if (sql.startsWith(QLatin1String("select count(*)")))
            surveys.append(sql);
    ASSERT_EQ(surveys.size(), 1);
    // Builds the expected statement from the same helpers and compares the whole text. The pieces
    // are joined without a separator, so StrictCountExpressions has to bring its own leading
    // comma.
    QString expected = QStringLiteral("select count(*)");
    for (const char* column : {"a", "b", "c", "code", "n"})
        expected += StrictCountExpressions(QuoteIdentifier(QString::fromLatin1(column)));
    EXPECT_EQ(surveys[0],
              expected + QStringLiteral(" from ") + JoinSchemaAndName(QString(), QStringLiteral("s")));
}

// Both main and aux have a table s, with different columns, so a lookup that ignored the schema
// would show up at once: main.s has five columns and six rows, aux.s two columns and one row.
TEST_F(StrictSurvey, AnAttachedTableIsSurveyedAndRebuiltFromItsOwnDefinition)
{
    const QString aux = CreateFile(FDriver, QStringLiteral("aux.db"));
    FDb->Attach(aux, QStringLiteral("aux"));
    FDb->Execute(QStringLiteral("create table aux.s(q text, r integer); insert into aux.s values ('a', 1);"));
    auto plan = Plan(QStringLiteral("s"), QStringLiteral("aux"));
    EXPECT_EQ(plan->Rows(), 1);
    ASSERT_EQ(plan->Columns().size(), 2u);
    EXPECT_TRUE(plan->CanConvert());

    TFakeSchemaModel model;
    // Main is read first, so its s comes before the one from aux in the model and a search by name
    // alone would meet the wrong table.
    model.Read(*FDb, QString());
    model.Read(*FDb, QStringLiteral("aux"));
    QStringList lines;
    ASSERT_TRUE(GetStrictConversionSQL(model, *plan, lines));
    ASSERT_TRUE(model.Source);
    EXPECT_EQ(model.Source->SchemaName(), QStringLiteral("aux"));
    FDb->Execute(lines.join(u'\n'));
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select strict from pragma_table_list where name = 's' and "
                                                 "schema = 'aux'")),
              QStringLiteral("1"));
    // The table of the same name in main must be left as it was.
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select strict from pragma_table_list where name = 's' and "
                                                 "schema = 'main'")),
              QStringLiteral("0"));
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select q || r from aux.s")), QStringLiteral("a1"));
}

// Runs the whole path on 500 rows: survey, script, execution and a check of the result. The plan
// is asked for T while the table is named t, so the lookups must ignore case.
TEST_F(StrictSurvey, TheScriptMakesAStrictTableWithTheSameRows)
{
    FDb->Execute(
        QStringLiteral("create table t(id integer primary key, name varchar(20), price real, note);"
                       "with recursive c(i) as (select 1 union all select i + 1 from c where i < 500) "
                       "insert into t select i, 'item ' || i, i / 8.0, x'00ff' from c;"));
    auto plan = Plan(QStringLiteral("T"));
    EXPECT_TRUE(plan->CanConvert()) << plan->Reason().toStdString();
    TFakeSchemaModel model;
    model.Read(*FDb, QString());
    // Found without regard to case.
    EXPECT_EQ(FindSQLiteTableInfo(model, QString(), QStringLiteral("T")),
              FindSQLiteTableInfo(model, QStringLiteral("main"), QStringLiteral("t")));
    QStringList lines;
    ASSERT_TRUE(GetStrictConversionSQL(model, *plan, lines));
    // The type varchar(20) becomes TEXT, and the column without a type, filled with blobs, becomes
    // ANY.
    EXPECT_TRUE(lines.join(u' ').contains(QStringLiteral("%1 TEXT, %2 REAL, %3 ANY")
                                              .arg(QuoteIdentifier(QStringLiteral("name")),
                                                   QuoteIdentifier(QStringLiteral("price")),
                                                   QuoteIdentifier(QStringLiteral("note")))))
        << lines.join(u' ').toStdString();
    FDb->Execute(lines.join(u'\n'));
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select strict from pragma_table_list where name = 't'")),
              QStringLiteral("1"));
    // The sum of i / 8.0 for i from 1 to 500 is 125250 / 8 = 15656.25. Eighths are exact in
    // binary, so the comparison as text is not upset by rounding.
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select count(*) || ' ' || sum(price) from t")),
              QStringLiteral("500 15656.25"));
}

// The model is never read and stays empty. The result must be false and the list of lines
// untouched, although the plan itself is complete.
TEST_F(StrictSurvey, ATableTheModelLacksGivesNoScript)
{
    auto plan = Plan(QStringLiteral("s"));
    TFakeSchemaModel model;
    QStringList lines;
    EXPECT_FALSE(GetStrictConversionSQL(model, *plan, lines));
    EXPECT_TRUE(lines.isEmpty());
}

// The script is produced even when CanConvert is false, so checking the plan first is up to the
// caller. Here the insert fails on 'abc1', after the new table was created and before the old one
// is dropped.
TEST_F(StrictSurvey, TextWithADigitIsRefusedAndAForcedRebuildFailsInsideItsSavepoint)
{
    FDb->Execute(QStringLiteral("create table q(r); insert into q values (1.5), ('abc1');"));
    auto plan = Plan(QStringLiteral("q"));
    Column(*plan, "r").SetProposed(stReal);
    EXPECT_FALSE(plan->CanConvert());
    EXPECT_EQ(plan->Reason(), QStringLiteral("r holds 1 value(s) that REAL would refuse."));
    TFakeSchemaModel model;
    model.Read(*FDb, QString());
    QStringList lines;
    ASSERT_TRUE(GetStrictConversionSQL(model, *plan, lines));
    EXPECT_THROW(FDb->Execute(lines.join(u'\n')), ESQLiteException);
    // Rolling back removes the half-built table but leaves the savepoint itself on the stack, so
    // the release is still needed to end it.
    FDb->Execute(QStringLiteral("rollback to dorvane_object; release dorvane_object;"));
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select group_concat(r, ',') from q")),
              QStringLiteral("1.5,abc1"));
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select strict from pragma_table_list where name = 'q'")),
              QStringLiteral("0"));
}

// Every form a stored value takes, as an SQL literal in a column without type.
const char* const ValueForms[] = {
    "'12'",
    "' 12 '",
    "'+12'",
    "'-12'",
    "'12abc'",
    "'12 abc'",
    "'abc1'",
    "'abc'",
    "''",
    "'   '",
    "'0x1A'",
    "'0X1a'",
    "'1e3'",
    "'1E+3'",
    "'1.5e-3'",
    "'1e'",
    "'1.0'",
    "'1.5'",
    "'.5'",
    "'5.'",
    "'.'",
    "'-0'",
    "'- 1'",
    "'1e999'",
    "'-1e999'",
    "'1e-999'",
    "'nan'",
    "'NaN'",
    "'inf'",
    "'-Infinity'",
    "'9223372036854775807'",
    "'9223372036854775808'",
    "'-9223372036854775808'",
    "'-9223372036854775809'",
    "'99999999999999999999'",
    "'9007199254740993'",
    "'1e18'",
    "'1.0e19'",
    "'9.2233720368547758e18'",
    "'1_000'",
    "'1,5'",
    "char(9) || '12' || char(10)",
    "'１２'",
    "'٣'",
    "x'3132'",
    "x''",
    "1.5",
    "1.0",
    "-0.0",
    "9.2233720368547758e18",
    "-9.2233720368547758e18",
    "9.2233720368547748e18",
    "1e300",
    "42",
    "9007199254740993",
    "-9223372036854775808",
    "null",
};

// A strict type as the plan knows it, with the name that stands for it in a create table
// statement.
struct TStrictTarget
{
    TSQLiteStrictType Type;
    const char* Declared;
};

// The type names a STRICT table accepts, apart from INT, which it treats as INTEGER.
const TStrictTarget StrictTargets[] = {
    {stInt, "INTEGER"}, {stReal, "REAL"}, {stText, "TEXT"}, {stBlob, "BLOB"}, {stAny, "ANY"}};

// Takes one SQL literal per test; the test puts it into a column without a type, so the value
// keeps the storage class it was written with.
class StrictPrediction : public StrictSurvey, public ::testing::WithParamInterface<const char*>
{};

// The plan for a one-value column against what the engine does when that value goes into
// a STRICT column of each type: refused exactly when the plan says so, and its storage
// class changed exactly when the plan counts it converted or damaged.
TEST_P(StrictPrediction, SaysWhatTheEngineDoes)
{
    const QString value = QString::fromUtf8(GetParam());
    FDb->Execute(QStringLiteral("create table v(x); insert into v values (%1);").arg(value));
    auto plan = Plan(QStringLiteral("v"));
    ASSERT_EQ(plan->Columns().size(), 1u);
    const TStrictColumnPlan& column = *plan->Columns()[0];
    for (const TStrictTarget& target : StrictTargets) {
        const QString table = QStringLiteral("e_%1").arg(QString::fromLatin1(target.Declared));
        FDb->Execute(
            QStringLiteral("create table %1(x %2) strict").arg(table, QString::fromLatin1(target.Declared)));
        bool refused = false;
        try {
            FDb->Execute(QStringLiteral("insert into %1 select x from v").arg(table));
        } catch (const ESQLiteException& e) {
            refused = true;
            // The low byte of an extended result code is the primary code. A value of the wrong
            // type gives 3091, which is 12 * 256 + 19, and 19 is SQLITE_CONSTRAINT. Another error
            // would mean that the statement failed for some other reason than the value.
            EXPECT_EQ(e.ResultCode() & 0xff, SQLITE_CONSTRAINT) << e.Message().toStdString();
        }
        const TStrictOutcome outcome = column.OutcomeFor(target.Type);
        EXPECT_EQ(outcome.Refused > 0, refused) << target.Declared << " of " << GetParam();
        // After a refusal the target table is empty and its subquery gives null, so there is no
        // storage class to compare.
        if (refused)
            continue;
        // Compares storage classes, not values. The text '12' put into a REAL column becomes 12.0,
        // so typeof goes from text to real and the plan must count it as converted or damaged. A
        // null stays null in all five targets and must not be counted.
        const bool changed =
            FDb->GetStringValue(
                QStringLiteral("select (select typeof(x) from %1) <> (select typeof(x) from v)")
                    .arg(table)) == QLatin1String("1");
        EXPECT_EQ(outcome.Converted + outcome.Damaged > 0, changed)
            << target.Declared << " of " << GetParam();
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, StrictPrediction, ::testing::ValuesIn(ValueForms),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, which rules out the literals themselves. The index is
                             // the position in ValueForms.
                             return "Form" + std::to_string(info.index);
                         });

// --- Engines without STRICT tables ------------------------------------------------------

class StrictSurveyOldEngine : public ConnectionTest
{};

TEST_F(StrictSurveyOldEngine, RaisesTheEnginesError)
{
    TSQLite3Driver* driver = EngineDriver(CipherEngine);
    if (!driver)
        GTEST_SKIP() << "SQLCipher cannot be loaded here";
    auto db = OpenNew(driver);
    const ESQLiteException error =
        ErrorOf([&] { (void)PlanStrictConversion(*db, QString(), QStringLiteral("t")); });
    EXPECT_TRUE(error.Message().startsWith(QLatin1String("no such table: pragma_table_list")))
        << error.Message().toStdString();
}

} // namespace
