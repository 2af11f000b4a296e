/*
 * Checks how the SQLite highlighter cuts lines into tokens and which kind each word gets. Scan
 * reads UTF-16 lines and ScanUtf8 the same lines as bytes, and both must give the token lists in
 * ScanCases. The range left by one line carries open strings and comments into the next, so lines
 * are scanned in order after a ResetRange. Further tests change the table names, function names,
 * dialect, keyword list and shared function list, and check that the next scan or the next
 * highlighter follows.
 */
#include "Kiv.SynHighlighterSQLite.h"

#include "Kiv.Controls.Modules.h"
#include "Kiv.Parser.Keywords.h"
#include "Kiv.Parser.Modules.h"
#include "ModuleScope.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <tuple>
#include <utility>
#include <vector>

namespace {

using enum TKivSynSQLSyn::TtkTokenKind;
using TtkTokenKind = TKivSynSQLSyn::TtkTokenKind;
using TToken = std::pair<QString, TtkTokenKind>;
using TTokens = std::vector<TToken>;

// Every token of the lines in turn, each line starting in the range the one before left.
TTokens Scan(TKivSynSQLSyn& highlighter, const QStringList& lines)
{
    TTokens tokens;
    // Without the reset, a string or comment left open by an earlier scan would colour the first
    // line of this one.
    highlighter.ResetRange();
    for (int i = 0; i < lines.size(); ++i) {
        // SetLine already stands on the first token, so the token is read before Next is called.
        for (highlighter.SetLine(lines.at(i), i); !highlighter.GetEol(); highlighter.Next())
            tokens.emplace_back(highlighter.GetToken(), highlighter.GetTokenID());
        // The marker shows where each line ended. An empty line yields the marker alone, as in
        // StringOverFourLines.
        tokens.emplace_back(QStringLiteral("<eol>"), tkNull);
    }
    return tokens;
}

// The same scan over each line's UTF-8 bytes; every token's position and length must count
// exactly the bytes of its text.
TTokens ScanUtf8(TKivSynSQLSyn& highlighter, const QStringList& lines)
{
    TTokens tokens;
    highlighter.ResetRange();
    for (int i = 0; i < lines.size(); ++i) {
        // The highlighter is given a bare pointer and a length, so the bytes stay in a local for
        // the whole loop.
        const QByteArray bytes = lines.at(i).toUtf8();
        int expectedPos = 0;
        for (highlighter.SetLineUtf8(bytes.constData(), int(bytes.size()), i); !highlighter.GetEol();
             highlighter.Next()) {
            const QString token = highlighter.GetToken();
            EXPECT_EQ(highlighter.GetTokenPos(), expectedPos) << token.toStdString();
            EXPECT_EQ(highlighter.GetTokenLen(), token.toUtf8().size()) << token.toStdString();
            expectedPos += highlighter.GetTokenLen();
            tokens.emplace_back(token, highlighter.GetTokenID());
        }
        // Catches a scan that reports the end of the line before its last byte is consumed.
        EXPECT_EQ(expectedPos, bytes.size());
        tokens.emplace_back(QStringLiteral("<eol>"), tkNull);
    }
    return tokens;
}

class SQLiteHighlighter : public ::testing::Test
{
protected:
    // The scopes are declared before the highlighter, so their modules are up when it is built and
    // go down after it is destroyed.
    TModuleScope FParser{DlParserModules(), {"Kiv.Parser.Keywords"}};
    TModuleScope FControls{KivControlsModules(), {"Kiv.SynHighlighterSQLite"}};
    TKivSynSQLiteSyn FHighlighter;
};

struct TScanCase
{
    const char* Name;
    QStringList Lines;
    TTokens Tokens;
};

// GoogleTest finds this by argument type and prints the case name instead of a raw dump of the
// struct.
void PrintTo(const TScanCase& c, std::ostream* out)
{
    *out << c.Name;
}

class ScanTest : public SQLiteHighlighter, public ::testing::WithParamInterface<TScanCase>
{};

TEST_P(ScanTest, GivesTheTokensOfEachLine)
{
    EXPECT_EQ(Scan(FHighlighter, GetParam().Lines), GetParam().Tokens);
}

TEST_P(ScanTest, GivesTheSameTokensFromUtf8Bytes)
{
    // The byte scan below has meaning only for a highlighter that says it can read UTF-8.
    EXPECT_TRUE(FHighlighter.ScansUtf8());
    EXPECT_EQ(ScanUtf8(FHighlighter, GetParam().Lines), GetParam().Tokens);
}

TToken T(const char* text, TtkTokenKind kind)
{
    // The literal is read as UTF-8, so an escaped sequence such as \xC3\x84 becomes one character,
    // as in the scanned line.
    return {QString::fromUtf8(text), kind};
}

// Defined above ScanCases because objects in one source file are initialised in order, and the
// table copies this one.
const TToken Eol = T("<eol>", tkNull);

const TScanCase ScanCases[] = {
    {"CountQuery",
     {QStringLiteral("SELECT count(*) FROM t")},
     {T("SELECT", tkKey), T(" ", tkSpace), T("count", tkFunction), T("(", tkSymbol), T("*", tkSymbol),
      T(")", tkSymbol), T(" ", tkSpace), T("FROM", tkKey), T(" ", tkSpace), T("t", tkIdentifier), Eol}},
    {"LetterCase",
     {QStringLiteral("Select SELECT select")},
     {T("Select", tkKey), T(" ", tkSpace), T("SELECT", tkKey), T(" ", tkSpace), T("select", tkKey), Eol}},
    {"DataTypeBeforeKeyword",
     {QStringLiteral("integer Text")},
     {T("integer", tkDatatype), T(" ", tkSpace), T("Text", tkDatatype), Eol}},
    {"DelimitedForms",
     {QStringLiteral("\"my col\" [a]]b] `x``y`")},
     {T("\"my col\"", tkDelimitedIdentifier), T(" ", tkSpace), T("[a]]b]", tkDelimitedIdentifier),
      T(" ", tkSpace), T("`x``y`", tkDelimitedIdentifier), Eol}},
    {"UnclosedDelimitedEndsAtLineEnd",
     {QStringLiteral("[open name"), QStringLiteral("x")},
     {T("[open name", tkDelimitedIdentifier), Eol, T("x", tkIdentifier), Eol}},
    {"DoubleSlash",
     {QStringLiteral("a//b")},
     {T("a", tkIdentifier), T("/", tkSymbol), T("/", tkSymbol), T("b", tkIdentifier), Eol}},
    {"RangeIsNumberSymbolsNumber",
     {QStringLiteral("1..5")},
     {T("1", tkNumber), T(".", tkSymbol), T(".", tkSymbol), T("5", tkNumber), Eol}},
    {"ExponentIsAWord", {QStringLiteral("1e5")}, {T("1", tkNumber), T("e5", tkIdentifier), Eol}},
    {"DateIsOneNumber", {QStringLiteral("2024-01-31")}, {T("2024-01-31", tkNumber), Eol}},
    {"Parameters",
     {QStringLiteral(":name ?1 $name @name")},
     {T(":", tkSymbol), T("name", tkIdentifier), T(" ", tkSpace), T("?", tkSymbol), T("1", tkNumber),
      T(" ", tkSpace), T("$", tkUnknown), T("name", tkIdentifier), T(" ", tkSpace), T("@name", tkVariable),
      Eol}},
    {"LetterOutsideAsciiSplitsTheWord",
     {QStringLiteral("caf\u00e9s")},
     {T("caf", tkIdentifier), T("\u00e9", tkUnknown), T("s", tkIdentifier), Eol}},
    {"CharactersOfTwoThreeAndFourBytes",
     {QString::fromUtf8("\xC3\x84x\xE2\x82\xAC_\xF0\x9F\x98\x80\xF0\x9F\x98\x80 'x\xF0\x9F\x98\x80' "
                        "[\xC3\xA9] -- \xE2\x82\xAC")},
     {T("\xC3\x84", tkUnknown), T("x", tkIdentifier), T("\xE2\x82\xAC", tkUnknown), T("_", tkIdentifier),
      T("\xF0\x9F\x98\x80", tkUnknown), T("\xF0\x9F\x98\x80", tkUnknown), T(" ", tkSpace),
      T("'x\xF0\x9F\x98\x80'", tkString), T(" ", tkSpace), T("[\xC3\xA9]", tkDelimitedIdentifier),
      T(" ", tkSpace), T("-- \xE2\x82\xAC", tkComment), Eol}},
    {"CommentEndAfterAStar",
     {QStringLiteral("/* a * b **/ c")},
     {T("/* a * b **/", tkComment), T(" ", tkSpace), T("c", tkIdentifier), Eol}},
    {"SlashStarSlashLeavesTheCommentOpen",
     {QStringLiteral("/*/"), QStringLiteral("x */ y")},
     {T("/*/", tkComment), Eol, T("x */", tkComment), T(" ", tkSpace), T("y", tkIdentifier), Eol}},
    {"StringOverFourLines",
     {QStringLiteral("x 'a -- b"), QString(), QStringLiteral("c"), QStringLiteral("d' y")},
     {T("x", tkIdentifier), T(" ", tkSpace), T("'a -- b", tkString), Eol, Eol, T("c", tkString), Eol,
      T("d'", tkString), T(" ", tkSpace), T("y", tkIdentifier), Eol}},
    {"DoubledQuoteIsTwoStringTokens",
     {QStringLiteral("'it''s'")},
     {T("'it'", tkString), T("'s'", tkString), Eol}},
    {"LineCommentEndsWithItsLine",
     {QStringLiteral("a -- b 'c"), QStringLiteral("d")},
     {T("a", tkIdentifier), T(" ", tkSpace), T("-- b 'c", tkComment), Eol, T("d", tkIdentifier), Eol}},
    {"Operators",
     {QStringLiteral("<> != <<= || -a")},
     {T("<", tkSymbol), T(">", tkSymbol), T(" ", tkSpace), T("!=", tkSymbol), T(" ", tkSpace),
      T("<<=", tkSymbol), T(" ", tkSpace), T("||", tkSymbol), T(" ", tkSpace), T("-", tkSymbol),
      T("a", tkIdentifier), Eol}},
    {"TabsAndBlanksAreOneSpace", {QStringLiteral("\t  #")}, {T("\t  ", tkSpace), T("#", tkUnknown), Eol}},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ScanTest, ::testing::ValuesIn(ScanCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Bytes that are not UTF-8 (a stray continuation byte, a cut sequence, a byte no sequence
// starts with) are tokens of their own and never swallow what follows them.
TEST_F(SQLiteHighlighter, BytesOutsideUtf8AreTokensOfTheirOwn)
{
    const QByteArray bytes("a\x80\xE2\x82x \xFF'\xC3' \xF0\x9F", 13);
    using TSpan = std::tuple<int, int, TtkTokenKind>;
    // Tokens are compared by byte position and length, since decoded text would not show which
    // invalid bytes a token took.
    std::vector<TSpan> spans;
    FHighlighter.ResetRange();
    for (FHighlighter.SetLineUtf8(bytes.constData(), int(bytes.size()), 0); !FHighlighter.GetEol();
         FHighlighter.Next())
        spans.emplace_back(FHighlighter.GetTokenPos(), FHighlighter.GetTokenLen(), FHighlighter.GetTokenID());
    // The cut sequence at 2 takes its two bytes and leaves x alone. The stray lead byte inside the
    // quotes does not hide the closing quote, so the string is bytes 7 to 9. The last token is cut
    // short by the end of the line.
    EXPECT_EQ(spans, (std::vector<TSpan>{{0, 1, tkIdentifier},
                                         {1, 1, tkUnknown},
                                         {2, 2, tkUnknown},
                                         {4, 1, tkIdentifier},
                                         {5, 1, tkSpace},
                                         {6, 1, tkUnknown},
                                         {7, 3, tkString},
                                         {10, 1, tkSpace},
                                         {11, 2, tkUnknown}}));
}

TEST_F(SQLiteHighlighter, FirstKindWinsOverLaterNames)
{
    // The word select is passed as a function name too, yet it must stay a keyword, since keywords
    // come first.
    FHighlighter.SetFunctionNames(
        {QStringLiteral("count"), QStringLiteral("select"), QStringLiteral("my_fn")});
    FHighlighter.SetTableNames({QStringLiteral("abs"), QStringLiteral("Orders"), QStringLiteral("my table")});
    const TTokens tokens = Scan(FHighlighter, {QStringLiteral("count select my_fn abs orders")});
    // The word abs is not among the function names set above but is still a function, so those
    // names add to the built-in ones. It also beats the table name abs, as functions rank above
    // tables.
    EXPECT_EQ(tokens, (TTokens{T("count", tkFunction), T(" ", tkSpace), T("select", tkKey), T(" ", tkSpace),
                               T("my_fn", tkFunction), T(" ", tkSpace), T("abs", tkFunction), T(" ", tkSpace),
                               T("orders", tkTableName), Eol}));
    EXPECT_TRUE(FHighlighter.IsKeyword(QStringLiteral("COUNT")));
    // Functions count as keywords for this query, but table names do not.
    EXPECT_FALSE(FHighlighter.IsKeyword(QStringLiteral("orders")));
}

// Long table names are looked up as the short words are, in either letter case, at the
// length a word still fits the scanner's own room and just past it.
TEST_F(SQLiteHighlighter, LongTableNamesAreFoundInAnyCase)
{
    // The two names are 64 and 65 characters long, one on each side of the limit. The capital at
    // the end makes a lookup that compares case fail.
    const QString fits = QString(63, QLatin1Char('a')) + QLatin1Char('Z');
    const QString longer = fits + QLatin1Char('q');
    FHighlighter.SetTableNames({fits, longer});
    const QStringList lines{fits.toLower() + u' ' + longer.toUpper() + u' ' + longer + u'x'};
    // The last word is the longer name plus one letter. It must stay an identifier, so a match on
    // the first 65 characters is not enough.
    const TTokens expected{{fits.toLower(), tkTableName},   T(" ", tkSpace),
                           {longer.toUpper(), tkTableName}, T(" ", tkSpace),
                           {longer + u'x', tkIdentifier},   Eol};
    EXPECT_EQ(Scan(FHighlighter, lines), expected);
    EXPECT_EQ(ScanUtf8(FHighlighter, lines), expected);
}

// The words follow every change of the names and the dialect, also after lines were
// scanned with the words before.
TEST_F(SQLiteHighlighter, EachChangeOfTheWordsReachesTheNextScan)
{
    // Takes the kind of the first token only, which is enough for a single word.
    const auto kindOf = [this](const char* word) {
        return Scan(FHighlighter, {QString::fromLatin1(word)}).front().second;
    };
    // This scan comes before the first change on purpose: a word table built now and not renewed
    // later would give the old kind below.
    EXPECT_EQ(kindOf("orders"), tkIdentifier);
    FHighlighter.SetTableNames({QStringLiteral("Orders")});
    EXPECT_EQ(kindOf("orders"), tkTableName);
    EXPECT_FALSE(FHighlighter.IsKeyword(QStringLiteral("orders")));
    FHighlighter.SetFunctionNames({QStringLiteral("my_fn")});
    EXPECT_TRUE(FHighlighter.IsKeyword(QStringLiteral("MY_FN")));
    // An empty list takes the earlier names away; it does not leave them in place.
    FHighlighter.SetTableNames({});
    EXPECT_EQ(kindOf("orders"), tkIdentifier);
    FHighlighter.SetSQLDialect(TKivSynSQLSyn::sqlStandard);
    // The standard dialect drops select as a keyword, but the function names set by the caller
    // outlive the change of dialect.
    EXPECT_EQ(kindOf("select"), tkIdentifier);
    EXPECT_EQ(kindOf("my_fn"), tkFunction);
    FHighlighter.SetSQLDialect(TKivSynSQLSyn::sqlSQLite);
    EXPECT_EQ(kindOf("select"), tkKey);
    EXPECT_TRUE(FHighlighter.IsKeyword(QStringLiteral("count")));
}

TEST_F(SQLiteHighlighter, NullTokenPaintsWithNoAttribute)
{
    EXPECT_EQ(FHighlighter.AttributeOfKind(tkNull), nullptr);
    // Unknown characters have a token kind of their own but no attribute of their own, so they are
    // painted as identifiers.
    EXPECT_EQ(FHighlighter.AttributeOfKind(tkUnknown), FHighlighter.GetIdentifierAttri());
    EXPECT_EQ(FHighlighter.GetDefaultAttribute(TSynDefaultAttribute::Whitespace),
              FHighlighter.GetSpaceAttri());
}

TEST_F(SQLiteHighlighter, SampleSourceAndNames)
{
    EXPECT_EQ(FHighlighter.GetSampleSource(),
              QStringLiteral("-- ANSI SQL sample source\r\nSELECT *\r\nFROM "
                             "planets\r\nWHERE diameter < 13000\r\n  AND name <> 'Earth'"));
    EXPECT_EQ(FHighlighter.GetLanguageName(), QStringLiteral("SQL"));
    EXPECT_EQ(FHighlighter.GetDefaultFilter(), QStringLiteral("SQL Files (*.sql)|*.sql"));
    EXPECT_EQ(FHighlighter.GetKeyWords(tkDatatype), QStringLiteral("integer,real,text,blob"));
    // The count is tied to the built-in function list and has to be changed together with it.
    EXPECT_EQ(FHighlighter.GetKeyWords(tkFunction).split(QLatin1Char(',')).size(), 113);
    EXPECT_TRUE(FHighlighter.GetKeyWords(tkTableName).isEmpty());
    // The lambda is called at once, so the list can be filled in a loop and still be const.
    const QStringList storageNames = [this] {
        QStringList names;
        for (int i = 0; i < FHighlighter.AttrCount(); ++i)
            names << FHighlighter.Attribute(i)->Name();
        return names;
    }();
    // Both the names and their order are fixed here. ReservedWord stands between Identifier and
    // Number, so the order is not alphabetical.
    EXPECT_EQ(
        storageNames.join(QLatin1Char(',')),
        QStringLiteral("Comment,ConditionalComment,DataType,DefaultPackages,DelimitedIdentifier,Exception,"
                       "Function,Identifier,ReservedWord,Number,PLSQL-ReservedWord,Space,SQLPlus-Command,"
                       "String,Symbol,TableName,Variable"));
}

// The reserved words follow the keyword list: the built-in words, or what the engine
// reports.
TEST_F(SQLiteHighlighter, ReservedWordsComeFromTheBuiltInList)
{
    // The keyword list is shared and can be rewritten, as the engine test does, so the built-in
    // words are put back first.
    ResetKeywordList();
    ASSERT_EQ(KeywordList().Count(), 147);
    // The fixture's highlighter was built before the list was set up, so a new one is made to read
    // it.
    TKivSynSQLiteSyn highlighter;
    EXPECT_EQ(Scan(highlighter, {QStringLiteral("RETURNING")}), (TTokens{T("RETURNING", tkKey), Eol}));
    EXPECT_EQ(highlighter.GetKeyWords(tkKey).split(QLatin1Char(',')).size(), 147);
}

TEST_F(SQLiteHighlighter, ReservedWordsComeFromTheEngine)
{
    // RTLD_LOCAL keeps the library's symbols out of the global scope, which is why both functions
    // are looked up through the handle.
    void* engine = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!engine)
        GTEST_SKIP() << "the system engine is not installed";
    using TCount = int (*)();
    using TName = int (*)(int, const char**, int*);
    auto count = reinterpret_cast<TCount>(dlsym(engine, "sqlite3_keyword_count"));
    auto name = reinterpret_cast<TName>(dlsym(engine, "sqlite3_keyword_name"));
    ASSERT_TRUE(count && name);
    KeywordList().Clear();
    for (int i = 0; i < count(); ++i) {
        const char* text = nullptr;
        int length = 0;
        // The engine returns 0 on success and gives a word without a terminating zero, so the
        // length must be passed on.
        ASSERT_EQ(name(i, &text, &length), 0);
        KeywordList().Add(QString::fromUtf8(text, length));
    }
    const int engineWords = KeywordList().Count();
    // After this the function pointers and the engine's texts are no longer valid. The words were
    // already copied into strings, and the count was taken from the list.
    dlclose(engine);
    TKivSynSQLiteSyn highlighter;
    EXPECT_EQ(highlighter.GetKeyWords(tkKey).split(QLatin1Char(',')).size(), engineWords);
    EXPECT_EQ(Scan(highlighter, {QStringLiteral("vacuum")}), (TTokens{T("vacuum", tkKey), Eol}));
}

TEST_F(SQLiteHighlighter, FunctionListReachesEveryLiveHighlighter)
{
    TKivSynSQLiteSyn second;
    int repaints = 0;
    QObject::connect(&second, &TSynCustomHighlighter::HighlightChanged, [&repaints] { ++repaints; });
    // Between BeginUpdate and EndUpdate the changes are collected, so replacing the list and
    // adding a name cause one rebuild instead of two.
    SQLiteFunctionList()->BeginUpdate();
    SQLiteFunctionList()->SetCommaText(QStringLiteral("my_fn,binary"));
    SQLiteFunctionList()->Add(QStringLiteral("other_fn"));
    EXPECT_EQ(repaints, 0) << "no rebuild while the update is open";
    SQLiteFunctionList()->EndUpdate();
    EXPECT_EQ(repaints, 1);
    // The fixture's highlighter was not touched directly, so finding other_fn there shows that the
    // shared list informs the existing instances.
    for (TKivSynSQLiteSyn* highlighter : {&FHighlighter, &second})
        EXPECT_EQ(Scan(*highlighter, {QStringLiteral("other_fn")}),
                  (TTokens{T("other_fn", tkFunction), Eol}));
    // A highlighter made after the change gets no notification, so it has to take the names from
    // the shared list when it is constructed.
    TKivSynSQLiteSyn created;
    EXPECT_EQ(created.GetFunctionNames(), SQLiteFunctionList()->Strings());
}

} // namespace
