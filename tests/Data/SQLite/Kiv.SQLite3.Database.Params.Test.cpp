/*
 * Checks how parameters reach SQLite by binding them, storing them and asking the engine for the
 * type and value it kept. One table-driven test feeds named or unnamed parameters into a
 * three-column insert, and separate tests cover a refused type, plain value lists and raw bytes.
 * Each test opens its own database on the system engine, and the results are read back as one
 * string, so type and content are compared together.
 */
#include "Kiv.SQLite3.Database.h"

#include "ConnectionTestSupport.h"

#include "Kiv.System.DataConversion.h"
#include "Kiv.System.GUIDVariant.h"

#include <functional>

namespace {

// A statement with places, the parameters given to it, and what the columns of the row it
// inserted hold: typeof and quote of each, joined by "|".
struct TBindCase
{
    const char* Label;
    // Goes between the parentheses of the VALUES list, so it must supply exactly three
    // expressions.
    const char* Places;
    std::function<void(TParams&)> Fill;
    const char* Row;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the raw
// bytes of the struct.
void PrintTo(const TBindCase& c, std::ostream* os)
{
    *os << c.Label;
}

class BindingTest : public ConnectionTest, public ::testing::WithParamInterface<TBindCase>
{};

TEST_P(BindingTest, BindsAsTheEngineStoresIt)
{
    const TBindCase& c = GetParam();
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    // A missing system engine fails the test here, where the schema tests skip instead.
    ASSERT_TRUE(driver);
    auto db = OpenNew(driver);
    // Columns without a declared type convert nothing on insert, so typeof shows the type that was
    // bound.
    db->Execute(QStringLiteral("create table b(p1, p2, p3)"));
    TParams params;
    c.Fill(params);
    db->Execute(QStringLiteral("insert into b values (%1)").arg(QString::fromUtf8(c.Places)), &params);
    EXPECT_EQ(db->GetStringValue(
                  QStringLiteral("select typeof(p1) || ' ' || quote(p1) || '|' || typeof(p2) || ' ' || "
                                 "quote(p2) || '|' || typeof(p3) || ' ' || quote(p3) from b")),
              QString::fromUtf8(c.Row));
}

// Returns the new parameter by reference so that a case can set its value in the same expression.
// Without a setter it stays null.
TParam& Add(TParams& params, TFieldType type, const char* name)
{
    return params.CreateParam(type, QString::fromUtf8(name), ptInput);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BindingTest,
    ::testing::Values(TBindCase{"names bind by the engine's index", ":a, @b, null",
                                [](TParams& p) {
                                    // Added in the reverse order of the statement. SQLite numbers
                                    // :a as 1 and @b as 2, so binding by position would swap the
                                    // values.
                                    Add(p, ftLargeint, "@b").SetAsLargeInt(2);
                                    Add(p, ftLargeint, ":a").SetAsLargeInt(1);
                                },
                                "integer 1|integer 2|null NULL"},
                      TBindCase{"numbered, bare and unprefixed names", "?, ?, ?3",
                                [](TParams& p) {
                                    // The engine numbers the places 1, 2 and 3. ?3 is found by its
                                    // name although it is the first parameter in the list.
                                    Add(p, ftLargeint, "?3").SetAsLargeInt(3);
                                    // A bare ? goes by its position in the list, here the second,
                                    // so it fills place 2. Nothing fills place 1, which is stored
                                    // as NULL.
                                    Add(p, ftLargeint, "?").SetAsLargeInt(2);
                                    // Matches no name in the statement and is ignored; its 9 does
                                    // not overwrite the 3 in third place.
                                    Add(p, ftLargeint, "plain").SetAsLargeInt(9);
                                },
                                "null NULL|integer 2|integer 3"},
                      TBindCase{"more unnamed parameters than places", "?, ?, null",
                                [](TParams& p) {
                                    // Only the first two values find a place, and the remaining
                                    // three are dropped without an error.
                                    for (int i = 1; i <= 5; ++i)
                                        Add(p, ftLargeint, "").SetAsLargeInt(i);
                                },
                                "integer 1|integer 2|null NULL"},
                      TBindCase{"currency and boolean", "?, ?, null",
                                [](TParams& p) {
                                    // The scaled integer counts ten-thousandths, so 123456 is
                                    // 12.3456, and it is bound as a real.
                                    Add(p, ftCurrency, "").SetValue(TVariant(Currency::FromScaled(123456)));
                                    Add(p, ftBoolean, "").SetValue(TVariant(true));
                                },
                                "real 12.3456|integer 1|null NULL"},
                      TBindCase{"dates and times as text", "?, ?, ?",
                                [](TParams& p) {
                                    // Day 45000 counted from 30 December 1899 is 15 March 2023,
                                    // and the half is noon. The parameter type then picks the
                                    // parts written: both, the date or the time.
                                    const TDateTime when{45000.5};
                                    Add(p, ftDateTime, "").SetValue(TVariant(when));
                                    Add(p, ftDate, "").SetValue(TVariant(when));
                                    Add(p, ftTime, "").SetValue(TVariant(when));
                                },
                                "text '2023-03-15 12:00:00.000'|text '2023-03-15'|text '12:00:00.000'"},
                      TBindCase{"nulls, texts and an empty blob", "?, ?, ?",
                                [](TParams& p) {
                                    Add(p, ftWideString, "");
                                    Add(p, ftWideString, "").SetAsString(QStringLiteral("it's"));
                                    // An empty byte array has to stay a blob of length zero and
                                    // not turn into NULL.
                                    Add(p, ftBlob, "").SetAsBytes(QByteArray());
                                },
                                "null NULL|text 'it''s'|blob X''"},
                      TBindCase{"a GUID as its bytes in memory order", "?, null, null",
                                [](TParams& p) {
                                    // The first three groups are stored with their bytes reversed,
                                    // so 01020304 becomes 04030201, while the last eight bytes
                                    // keep their order.
                                    Add(p, ftGuid, "")
                                        .SetAsString(
                                            QStringLiteral("{01020304-0506-0708-090A-0B0C0D0E0F10}"));
                                },
                                "blob X'0403020106050807090A0B0C0D0E0F10'|null NULL|null NULL"}));

TEST_F(ConnectionTest, AnUnsupportedParameterTypeIsRefusedByName)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    auto db = OpenNew(driver);
    TParams params;
    params.CreateParam(ftBytes, QString(), ptInput).SetAsBytes("ab");
    // The failure comes from binding, so the otherwise valid select never yields a row.
    const ESQLiteException e = ErrorOf([&] { db->Execute(QStringLiteral("select ?"), &params); });
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Unsupported field type in BindParams: ") +
                                       FieldTypeName(ftBytes)))
        << e.Message().toStdString();
}

TEST_F(ConnectionTest, ValuesBindByPositionToEveryStatement)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    auto db = OpenNew(driver);
    // Each insert starts again at the first of the four values, so both rows are complete. The
    // create statement has no places and takes none.
    db->Execute(QStringLiteral("create table v(a, b, c, d); insert into v values (?, ?, ?, ?); "
                               "insert into v values (?, ?, ?, ?)"),
                std::vector<TVariant>{TVariant(std::int64_t(7)), TVariant(2.5), TVariant(QStringLiteral("x")),
                                      TVariant(Currency::FromScaled(15000))});
    // Both rows have the same types, so the order in which group_concat visits them does not
    // matter. The currency value, 1.5, counts as real.
    EXPECT_EQ(
        db->GetStringValue(QStringLiteral("select count(*) || ':' || group_concat(typeof(a) || typeof(b) || "
                                          "typeof(c) || typeof(d), ',') from v")),
        QStringLiteral("2:integerrealtextreal,integerrealtextreal"));
}

TEST_F(ConnectionTest, BytesBindAsABlob)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    auto db = OpenNew(driver);
    // The explicit length of 3 is needed because the data begins with a zero byte, which would
    // otherwise end the string at once.
    db->Execute(QStringLiteral("create table v(a); insert into v values (?)"),
                std::vector<TVariant>{TVariant::FromBytes(QByteArray("\x00\x01z", 3))});
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select typeof(a) || ':' || hex(a) from v")),
              QStringLiteral("blob:00017A"));
}

} // namespace
