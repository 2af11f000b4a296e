/*
 * Checks the functions that quote, unquote, split, join and compare SQL identifiers, first on text
 * alone and then against a live database engine. Many of the text checks are table driven: a small
 * struct pairs an input with its expected result and feeds a parameterized test. The engine tests
 * create tables under awkward names and read them back from the schema table, which confirms the
 * quoting by the engine's own parser. The quote style is shared state that the other tests expect
 * to be brackets, so the test that switches it must switch it back.
 */
#include "Kiv.Data.Identifier.h"

#include "TestEngine.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// --- Single identifiers ---------------------------------------------------------

struct TTextCase
{
    QString In;
    QString Out;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the struct; failures then show the texts instead of raw bytes.
void PrintTo(const TTextCase& c, std::ostream* os)
{
    *os << '{' << c.In.toStdString() << " -> " << c.Out.toStdString() << '}';
}

class QuoteIdentifierTest : public ::testing::TestWithParam<TTextCase>
{};

TEST_P(QuoteIdentifierTest, QuotesOnlyWhatIsNotQuoted)
{
    EXPECT_EQ(QuoteIdentifier(GetParam().In), GetParam().Out);
}

// Brackets are the first choice, but they have no escape for "]", so a]b becomes "a]b" in double
// quotes. An opening bracket has the same effect: x[y"z becomes "x[y""z" with the inner quote
// doubled. Text counts as quoted only if its inside is well formed: [a]b] has a stray "]" and is
// quoted whole, as is "a"b" with its single inner quote. A star passes through bare, even with
// spaces around it.
INSTANTIATE_TEST_SUITE_P(Cases, QuoteIdentifierTest,
                         ::testing::Values(TTextCase{"Customers", "[Customers]"},
                                           TTextCase{"my table", "[my table]"},
                                           TTextCase{"[my table]", "[my table]"}, TTextCase{"\"x\"", "\"x\""},
                                           TTextCase{"*", "*"}, TTextCase{" * ", " * "},
                                           TTextCase{"a]b", "\"a]b\""}, TTextCase{"a\"b", "[a\"b]"},
                                           TTextCase{"x[y\"z", "\"x[y\"\"z\""}, TTextCase{"", "[]"},
                                           TTextCase{"[a]b]", "\"[a]b]\""}, TTextCase{"`a`", "`a`"},
                                           TTextCase{"'a'", "'a'"}, TTextCase{"\"a\"b\"", "[\"a\"b\"]"}));

// Appending in place writes exactly what QuoteIdentifier writes, or leaves the text alone
// for QuoteIdentifier to handle: names taken as quoted, "*", brackets, line breaks, lone
// and paired surrogates, and the double-quote style.
TEST(AppendBracketQuoted, AppendsWhatQuoteIdentifierWritesOrNothing)
{
    const QString names[] = {"Customers",
                             "my table",
                             "",
                             "[my table]",
                             "\"x\"",
                             "*",
                             " * ",
                             "a*b",
                             "a]b",
                             "a\"b",
                             "`a`",
                             "'a'",
                             "\"a\"b\"",
                             "a\r\nb",
                             QString(QChar(0xD800)) + "x",
                             QStringLiteral("\U0001F600")};
    for (const TIdentifierQuoteStyle style :
         {TIdentifierQuoteStyle::Brackets, TIdentifierQuoteStyle::DoubleQuotes}) {
        SetIdentifierQuoteStyle(style);
        for (const QString& name : names) {
            // The existing text "x " shows both that appending keeps what was there and that a
            // refusal leaves nothing half written.
            QString out = QStringLiteral("x ");
            if (AppendBracketQuoted(out, name))
                EXPECT_EQ(out, "x " + QuoteIdentifier(name)) << name.toStdString();
            else
                EXPECT_EQ(out, "x ") << name.toStdString();
        }
        QString plain;
        // The same name into an empty string: it is appended in place under the bracket style and
        // declined under the double-quote style, where the caller has to use QuoteIdentifier.
        EXPECT_EQ(AppendBracketQuoted(plain, u"my table"), style == TIdentifierQuoteStyle::Brackets);
    }
    // Later tests in the same process expect brackets. The EXPECT checks above do not leave the
    // function on failure, so this line is still reached after a mismatch.
    SetIdentifierQuoteStyle(TIdentifierQuoteStyle::Brackets);
}

class UnquoteIdentifierTest : public ::testing::TestWithParam<TTextCase>
{};

TEST_P(UnquoteIdentifierTest, RemovesOneLevelOfQuoting)
{
    EXPECT_EQ(UnquoteIdentifier(GetParam().In), GetParam().Out);
}

// Doubled marks collapse to one for double quotes, backticks and single quotes, but not for
// brackets. So [a]] is not a quoted form of "a]"; it is taken as unquoted and comes back whole, as
// does a name with an opening quote and no closing one.
INSTANTIATE_TEST_SUITE_P(Cases, UnquoteIdentifierTest,
                         ::testing::Values(TTextCase{"[a b]", "a b"}, TTextCase{"\"a\"\"b\"", "a\"b"},
                                           TTextCase{"`a``b`", "a`b"}, TTextCase{"'it''s'", "it's"},
                                           TTextCase{"[a]]", "[a]]"}, TTextCase{"\"\"", ""},
                                           TTextCase{"[]", ""}, TTextCase{"plain", "plain"},
                                           TTextCase{"\"open", "\"open"}, TTextCase{"[a]", "a"}));

class QuoteIdentifierIfNeededTest : public ::testing::TestWithParam<TTextCase>
{};

TEST_P(QuoteIdentifierIfNeededTest, QuotesOnlyNamesThatAreNotPlain)
{
    EXPECT_EQ(QuoteIdentifierIfNeeded(GetParam().In), GetParam().Out);
}

// Quotes come off first and go back only if the bare name needs them, so [abc] becomes abc.
// Keywords are not looked up, hence select stays bare, and a caller that may meet keywords needs
// QuoteIdentifier. An empty name needs quotes to be visible at all and becomes [].
INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteIdentifierIfNeededTest,
    ::testing::Values(TTextCase{"abc_1", "abc_1"}, TTextCase{"1abc", "[1abc]"}, TTextCase{"[abc]", "abc"},
                      TTextCase{"select", "select"},
                      TTextCase{QString::fromUtf8("é"), QString::fromUtf8("é")}, TTextCase{"", "[]"},
                      TTextCase{"_", "_"}, TTextCase{"a b", "[a b]"},
                      // Arabic-Indic digits count after the first character, a surrogate never.
                      TTextCase{QString::fromUtf8("x\u0661"), QString::fromUtf8("x\u0661")},
                      TTextCase{QString::fromUtf8("x\U0001F600"), QString::fromUtf8("[x\U0001F600]")}));

TEST(QuoteIdentifierIfNeededKeepEmpty, KeepsEmptyNamesEmpty)
{
    // Differs from QuoteIdentifierIfNeeded only for names that are empty once unquoted: "" and []
    // both give "" here, where the other form writes [] for "".
    EXPECT_EQ(QuoteIdentifierIfNeededKeepEmpty(""), "");
    EXPECT_EQ(QuoteIdentifierIfNeededKeepEmpty("[]"), "");
    EXPECT_EQ(QuoteIdentifierIfNeededKeepEmpty("[a b]"), "[a b]");
    EXPECT_EQ(QuoteIdentifierIfNeededKeepEmpty("\"ab\""), "ab");
}

TEST(IsPlainIdentifier, FirstCharacterMayNotBeADigit)
{
    EXPECT_FALSE(IsPlainIdentifier(""));
    EXPECT_FALSE(IsPlainIdentifier("1a"));
    EXPECT_TRUE(IsPlainIdentifier("a1"));
    EXPECT_FALSE(IsPlainIdentifier("a-b"));
    EXPECT_FALSE(IsPlainIdentifier("a$"));
}

TEST(EncloseIdentifier, DoublesOnlyWhenBothCharactersAreEqual)
{
    // The second argument holds the opening and the closing mark. With two equal marks an inner
    // one is doubled; with different marks the text goes in as it is, so the bracket pair suits
    // only text without "]".
    EXPECT_EQ(EncloseIdentifier("a'b", "''"), "'a''b'");
    EXPECT_EQ(EncloseIdentifier("a]b", "[]"), "[a]b]");
    // The forced form takes [x] as a literal three-character name instead of an already quoted x,
    // and the "]" in it calls for double quotes.
    EXPECT_EQ(ForceQuoteIdentifier("[x]"), "\"[x]\"");
}

// --- Qualified names ------------------------------------------------------------

struct TSplitCase
{
    QString Name;
    QString Schema;
    QString Object;
};

void PrintTo(const TSplitCase& c, std::ostream* os)
{
    *os << '{' << c.Name.toStdString() << " -> " << c.Schema.toStdString() << " | " << c.Object.toStdString()
        << '}';
}

class SplitQualifiedNameTest : public ::testing::TestWithParam<TSplitCase>
{};

TEST_P(SplitQualifiedNameTest, SplitsIntoUnquotedParts)
{
    // The preset values show that both outputs are overwritten, even when the name has no schema
    // or is empty.
    QString schema = "stale", object = "stale";
    SplitQualifiedName(GetParam().Name, schema, object);
    EXPECT_EQ(schema, GetParam().Schema);
    EXPECT_EQ(object, GetParam().Object);
}

// Parts are taken from the left and a third is dropped: a.b.c gives a and b. A single non-empty
// part is the object, not the schema, so "main." yields the object main. Dots inside quotes do not
// split, and a doubled mark does not end the quoted part: `a``.b`.c gives a`.b and c.
INSTANTIATE_TEST_SUITE_P(Cases, SplitQualifiedNameTest,
                         ::testing::Values(TSplitCase{"main.t", "main", "t"}, TSplitCase{"t", "", "t"},
                                           TSplitCase{"a.b.c", "a", "b"}, TSplitCase{"main.", "", "main"},
                                           TSplitCase{".t", "", "t"}, TSplitCase{"", "", ""},
                                           TSplitCase{"[my.db].[a.b].x", "my.db", "a.b"},
                                           TSplitCase{"\"s.1\".'t.2'", "s.1", "t.2"},
                                           TSplitCase{"`a``.b`.c", "a`.b", "c"}));

TEST(SplitQualifiedColumnName, LastPartIsAlwaysTheColumn)
{
    QString schema, table, column;
    SplitQualifiedColumnName("[my.db].[a.b].x", schema, table, column);
    EXPECT_EQ(schema, "my.db");
    EXPECT_EQ(table, "a.b");
    EXPECT_EQ(column, "x");
    // The variables still hold the parts of the three-part name, so this also shows that missing
    // leading parts are cleared. Parts are assigned from the right: column, then table, then
    // schema.
    SplitQualifiedColumnName("t.c", schema, table, column);
    EXPECT_EQ(schema, "");
    EXPECT_EQ(table, "t");
    EXPECT_EQ(column, "c");
    SplitQualifiedColumnName("c", schema, table, column);
    EXPECT_EQ(schema, "");
    EXPECT_EQ(table, "");
    EXPECT_EQ(column, "c");
}

TEST(JoinQualifiedName, LeavesEmptySchemaOut)
{
    EXPECT_EQ(JoinQualifiedName("main", "t"), "[main].[t]");
    EXPECT_EQ(JoinQualifiedName("", "t"), "[t]");
    // A quoted empty schema counts as no schema, so neither [] nor "" may leave a leading dot.
    EXPECT_EQ(JoinQualifiedName("[]", "t"), "[t]");
    EXPECT_EQ(JoinQualifiedName("\"\"", "t"), "[t]");
    EXPECT_EQ(JoinQualifiedName("temp", "*"), "[temp].*");
    // Each part chooses its own quoting: "a]" needs double quotes while b stays in brackets.
    EXPECT_EQ(JoinSchemaAndName("a]", "b"), "\"a]\".[b]");
    // An empty table drops out together with its dot, so the result looks just like a table and
    // column pair.
    EXPECT_EQ(JoinQualifiedColumnName("s", "", "c"), "[s].[c]");
    EXPECT_EQ(JoinQualifiedColumnName("", "t", "c"), "[t].[c]");
    EXPECT_EQ(JoinQualifiedColumnName("s", "t", "c"), "[s].[t].[c]");
    EXPECT_EQ(JoinQualifiedNameIfNeeded("main", "my t"), "main.[my t]");
}

TEST_P(QuoteIdentifierTest, JoinedNameSplitsBackToItsParts)
{
    // Expected outputs are used because unquoting them gives the raw names. For the case [] the
    // name is empty, and the joined [s.x].[] must still split into s.x and an empty object, unlike
    // "main.", where nothing follows the dot.
    const QString name = UnquoteIdentifier(GetParam().Out);
    QString schema, object;
    SplitQualifiedName(JoinQualifiedName("s.x", name), schema, object);
    EXPECT_EQ(schema, "s.x");
    EXPECT_EQ(object, name);
}

TEST(QualifiedNameForms, NormaliseSchemaAndQuoting)
{
    EXPECT_EQ(QuoteQualifiedNameIfNeeded("main.my table"), "main.[my table]");
    EXPECT_EQ(QuoteQualifiedName("main.my table"), "[main].[my table]");
    EXPECT_EQ(QuoteSchemaAndName("t"), "[t]");
    // Adds main where the schema is missing and quotes only where needed, so [temp].[t] loses its
    // brackets.
    EXPECT_EQ(FullyQualifiedName("t"), "main.t");
    EXPECT_EQ(FullyQualifiedName("[temp].[t]"), "temp.t");
    // The schema is matched without regard to case.
    EXPECT_EQ(StripMainSchema("MAIN.t"), "t");
    EXPECT_EQ(StripMainSchema("main.[a b]"), "[a b]");
    EXPECT_EQ(StripMainSchema("temp.t"), "temp.t");
    EXPECT_EQ(DefaultSchemaName(""), "main");
    // Only a truly empty schema is replaced; a blank is kept as a name, not trimmed.
    EXPECT_EQ(DefaultSchemaName(" "), " ");
    EXPECT_EQ(DefaultSchemaName("temp"), "temp");
}

TEST(IsQualifiedName, NeedsATablePart)
{
    EXPECT_TRUE(IsQualifiedName("a.b"));
    EXPECT_FALSE(IsQualifiedName("a"));
    // The dot lies inside the brackets, so this is one part.
    EXPECT_FALSE(IsQualifiedName("[a.b]"));
    EXPECT_FALSE(IsQualifiedName("a..b"));
}

// --- Comparison -----------------------------------------------------------------

TEST(SameIdentifier, FoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(SameIdentifier("[Name]", "NAME"));
    EXPECT_TRUE(SameIdentifier("\"a b\"", "[A B]"));
    // Like SQLite, which folds only ASCII letters in names, the comparison keeps accented capitals
    // and small letters apart.
    EXPECT_FALSE(SameIdentifier(QString::fromUtf8("É"), QString::fromUtf8("é")));
    EXPECT_FALSE(SameTextAscii("ab", "abc"));
    // "[" is 0x5B and "{" is 0x7B. They differ by 0x20 just as "A" and "a" do, so folding by that
    // bit without checking for a letter would make them equal.
    EXPECT_FALSE(SameTextAscii("[", "{"));
}

TEST(SameQualifiedName, IgnoresQuotingAndOptionallyCase)
{
    // The last argument turns case sensitivity on; quoting is ignored either way.
    EXPECT_FALSE(SameQualifiedName("main.t", "main.T", true));
    EXPECT_TRUE(SameQualifiedName("main.t", "main.T", false));
    EXPECT_TRUE(SameQualifiedName("main.t", "[main].\"t\"", true));
    // No default schema is filled in: a bare t is not the same object as main.t.
    EXPECT_FALSE(SameObjectName("t", "main.t"));
    EXPECT_TRUE(SameObjectName("[Main].t", "main.T"));
}

TEST(IdentifierInList, MatchesAnyQuotingForm)
{
    const QStringList list{"a", "[b c]", "main.t"};
    EXPECT_TRUE(IdentifierInList(list, "\"B C\""));
    // Items are compared whole, so b does not match the item "b c".
    EXPECT_FALSE(IdentifierInList(list, "b"));
    EXPECT_TRUE(ObjectNameInList(list, "[main].[T]"));
    EXPECT_FALSE(ObjectNameInList(list, "temp.t"));
}

// --- Delimited lists ------------------------------------------------------------

struct TListCase
{
    QString Text;
    QChar Delimiter;
    QStringList Items;
};

void PrintTo(const TListCase& c, std::ostream* os)
{
    *os << '{' << c.Text.toStdString() << " by '" << QString(c.Delimiter).toStdString() << "'}";
}

class SplitIdentifierListTest : public ::testing::TestWithParam<TListCase>
{};

TEST_P(SplitIdentifierListTest, KeepsQuotedDelimiters)
{
    // The old item must be gone afterwards, also for empty text, which gives an empty list.
    QStringList list{"stale"};
    SplitIdentifierList(GetParam().Text, list, GetParam().Delimiter);
    EXPECT_EQ(list, GetParam().Items);
}

// Items are trimmed and unquoted. A trailing delimiter adds no empty item, whereas a leading one
// does. In [x[y]z];w the inner "]" keeps the first item from counting as quoted, so its outer
// brackets stay.
INSTANTIATE_TEST_SUITE_P(Cases, SplitIdentifierListTest,
                         ::testing::Values(TListCase{"a, [b,c], \"d\"", u',', {"a", "b,c", "d"}},
                                           TListCase{"a,", u',', {"a"}}, TListCase{",a", u',', {"", "a"}},
                                           TListCase{"", u',', {}}, TListCase{"a;b", u';', {"a", "b"}},
                                           TListCase{"a;b", u',', {"a;b"}},
                                           TListCase{"[x[y]z];w", u';', {"[x[y]z]", "w"}},
                                           TListCase{"\"p;q\";r", u';', {"p;q", "r"}}));

TEST(ExtractListItem, AdvancesPastTheDelimiter)
{
    // The position is both input and output. In " a ;b" the delimiter is at index 3, so the first
    // call leaves 4, the start of the next item; the last call leaves 5, the length of the text,
    // which is how a loop can tell the end.
    qsizetype pos = 0;
    EXPECT_EQ(ExtractListItem(" a ;b", pos, u';'), "a");
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(ExtractListItem(" a ;b", pos, u';'), "b");
    EXPECT_EQ(pos, 5);
}

TEST(JoinIdentifierList, QuotesAndSpacesCommas)
{
    // A comma is followed by a space, other delimiters are not. The flag chooses between quoting
    // every item and quoting only those that need it.
    EXPECT_EQ(JoinIdentifierList({"a", "b c"}, false, u','), "a, [b c]");
    EXPECT_EQ(JoinIdentifierList({"a", "b c"}, false, u';'), "a;[b c]");
    EXPECT_EQ(JoinIdentifierList({"a", "[b]"}, true, u','), "[a], [b]");
    const QStringList source{"x y"};
    EXPECT_EQ(JoinIdentifierList(source, true, u','), "[x y]");
    EXPECT_EQ(source, QStringList{"x y"});
}

TEST(IdentifierListsInPlace, ApplyToEveryItem)
{
    // Each call works on the result of the one before: [d] is not quoted twice, then loses its
    // brackets as a plain name, while "b c" keeps them until the last step.
    QStringList list{"a", "b c", "[d]"};
    QuoteIdentifierList(list);
    EXPECT_EQ(list, (QStringList{"[a]", "[b c]", "[d]"}));
    QuoteIdentifierListIfNeeded(list);
    EXPECT_EQ(list, (QStringList{"a", "[b c]", "d"}));
    UnquoteIdentifierList(list);
    EXPECT_EQ(list, (QStringList{"a", "b c", "d"}));
}

TEST(CompareIdentifierItems, OrdersUnquotedWithoutAsciiCase)
{
    // Indexes below refer to this list. Item 0 compares as b and item 3 as ab, so b sorts after A,
    // and a sorts before ab because it is a prefix of it.
    const QStringList list{"[b]", "A", "a", "\"ab\"", "_"};
    EXPECT_GT(CompareIdentifierItems(list, 0, 1), 0);
    EXPECT_EQ(CompareIdentifierItems(list, 1, 2), 0);
    EXPECT_LT(CompareIdentifierItems(list, 2, 3), 0);
    // "_" sorts after the letters, which fold to upper case.
    EXPECT_GT(CompareIdentifierItems(list, 4, 1), 0);
}

// --- Against the real engine ----------------------------------------------------

class QuotedNameRoundTrip : public ::testing::TestWithParam<QString>
{
protected:
    // Skipping here keeps the test body from running, so the tests can use the database without
    // checking it again.
    void SetUp() override
    {
        if (!FDatabase.Available())
            GTEST_SKIP() << FDatabase.Problem().toStdString();
    }

    // GoogleTest builds a new fixture for each test, so each has its own database object. The
    // checks rely on that, as they expect the schema table to list just the tables they created.
    TEngineDatabase FDatabase;
};

TEST_P(QuotedNameRoundTrip, EngineStoresTheNameUnchanged)
{
    const QString name = GetParam();
    const QString table = QuoteIdentifier(name);
    // The suffix is added before quoting so that it falls inside the quotes.
    const QString column = QuoteIdentifier(name + "_c");
    ASSERT_NO_THROW(FDatabase.Query("CREATE TABLE " + table + " (" + column + " INTEGER)"));
    EXPECT_EQ(FDatabase.Query("SELECT name FROM sqlite_schema WHERE type = 'table'"), QStringList{name});
    // Column 1 of table_info is the column name; column 0 is its number.
    EXPECT_EQ(FDatabase.Query("PRAGMA table_info(" + table + ")", 1), QStringList{name + "_c"});
    // The schema-qualified form names the same table, also after splitting and re-quoting.
    EXPECT_NO_THROW(FDatabase.Query("SELECT " + column + " FROM " + JoinQualifiedName("main", name)));
    // Splitting takes the quotes off and joining puts them back, so a name such as a.b must not
    // fall apart at its own dot.
    EXPECT_NO_THROW(FDatabase.Query("SELECT * FROM " + QuoteQualifiedName(JoinQualifiedName("main", name))));
}

// Keywords are not considered plain-or-not ("select" stays bare), so only names that
// are no keyword go through the if-needed form.
TEST_P(QuotedNameRoundTrip, EngineReadsTheNameAsQuotedIfNeeded)
{
    // The suffix turns select into select_t, which is no keyword, and the empty name into _t.
    // 1abc_t still needs its brackets because of the leading digit.
    const QString name = GetParam() + "_t";
    ASSERT_NO_THROW(FDatabase.Query("CREATE TABLE " + QuoteIdentifierIfNeeded(name) + " (x)"));
    EXPECT_EQ(FDatabase.Query("SELECT name FROM sqlite_schema WHERE type = 'table'"), QStringList{name});
}

// Both tests above run with each name. Names that QuoteIdentifier takes as quoted are kept out,
// since it would not add quotes to them; [a]b] belongs here because its inner "]" makes it a raw
// name.
INSTANTIATE_TEST_SUITE_P(Names, QuotedNameRoundTrip,
                         ::testing::Values(QString("select"), QString("order by"), QString("  lead"),
                                           QString("a\"b"), QString("x[y\"z"), QString("a]b"),
                                           QString("[a]b]"), QString("b`q"), QString("it's"),
                                           QString("tab\there"), QString::fromUtf8("Straße"),
                                           QString::fromUtf8("名前"), QString::fromUtf8("x\U0001F600"),
                                           QString("1abc"), QString("a.b"), QString("")));

// Names that look quoted are real names too: the always-quoting forms address exactly
// the table of that name, where the contract form would take the quotes off.
class StoredNameRoundTrip : public QuotedNameRoundTrip
{};

TEST_P(StoredNameRoundTrip, AlwaysQuotedFormsNameThatTable)
{
    const QString name = GetParam();
    ASSERT_NO_THROW(FDatabase.Query("CREATE TABLE " + ForceQuoteIdentifier(name) + " (a)"));
    // A second table that a wrongly unquoted [x] would reach. It has only column b, so selecting a
    // from it fails instead of passing by accident.
    ASSERT_NO_THROW(FDatabase.Query("CREATE TABLE x (b)"));
    EXPECT_EQ(FDatabase.Query("SELECT name FROM sqlite_schema WHERE name <> 'x'"), QStringList{name});
    EXPECT_NO_THROW(FDatabase.Query("SELECT a FROM " + ForceJoinQualifiedName("main", name)));
    // An empty schema is left out in the forced form too, without a leading dot.
    EXPECT_NO_THROW(FDatabase.Query("SELECT a FROM " + ForceJoinQualifiedName(QString(), name)));
}

// The star is included because QuoteIdentifier would leave it bare; `` and [] would be read as
// quoted empty names.
INSTANTIATE_TEST_SUITE_P(Names, StoredNameRoundTrip,
                         ::testing::Values(QString("[x]"), QString("\"x\""), QString("`x`"), QString("'x'"),
                                           QString("``"), QString("*"), QString("[]")));

// A lone surrogate in a name would make the engine's UTF-16 reader swallow the closing
// quote; every quoting form writes U+FFFD in its place.
TEST(QuotingLoneSurrogates, ReplacesThemInEveryForm)
{
    // 0xD800 is the first half of a surrogate pair with no second half after it.
    const QString name = u"t\xD800"_qs;
    EXPECT_EQ(QuoteIdentifier(name), u"[t\uFFFD]"_qs);
    EXPECT_EQ(ForceQuoteIdentifier(name + u"]"_qs), u"\"t\uFFFD]\""_qs);
    // Text that is already quoted is cleaned as well, here of a lone second half, so being quoted
    // is no way past the replacement.
    EXPECT_EQ(QuoteIdentifier(u"[t\xDC00]"_qs), u"[t\uFFFD]"_qs);
    EXPECT_EQ(EncloseIdentifier(name, u"``"_qs), u"`t\uFFFD`"_qs);
    EXPECT_EQ(JoinQualifiedName(name, name), u"[t\uFFFD].[t\uFFFD]"_qs);
    // A complete pair is one valid character and stays as it is.
    EXPECT_EQ(QuoteIdentifier(u"x\U0001F600"_qs), u"[x\U0001F600]"_qs);
}

} // namespace
