/*
 * Checks how encryption keys are masked with *** before SQL text, engine messages and file names
 * are shown. Tables of input and expected output feed two parameterized tests, one for whole
 * scripts and one for messages. The message test first collects the secrets of a statement and
 * then hides them in the message that statement caused. A small test covers URI file names by
 * themselves, and a last one crosses many prefixes with many key statements and runs one very long
 * script. The tables compare complete strings, so a key left in and ordinary text lost both fail.
 */
#include "Kiv.Parser.KeyRedaction.h"

#include "TestPrinters.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A text with its NUL characters kept.
template <std::size_t N>
QString WithNul(const char16_t (&text)[N])
{
    // N counts the terminating NUL of the literal, so N - 1 is the length of the text. The length
    // has to be passed: without it fromUtf16 stops at the first NUL, and u"SELECT 1;\0PRAGMA
    // key='k'" would shrink to "SELECT 1;", leaving no key to test.
    return QString::fromUtf16(text, N - 1);
}

// One script and the exact text expected for it. Where nothing is to be hidden the two are the
// same string, which makes the case a check against hiding too much.
struct TRedactCase
{
    QString Sql;
    QString Redacted;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. The braces show blanks at either end of the script and make an empty one visible as {}.
void PrintTo(const TRedactCase& c, std::ostream* os)
{
    *os << '{' << c.Sql.toStdString() << '}';
}

// Holds no state; it exists to bind the parameter type, so that the tables below can all feed one
// test body. The tables pass no name generator, so cases are named by index, and inserting one in
// the middle renumbers those after it.
class RedactEncryptionKeysTest : public ::testing::TestWithParam<TRedactCase>
{};

// Equality of the whole text also pins what surrounds a key: letter case, line breaks, comments
// and later statements have to come back unchanged.
TEST_P(RedactEncryptionKeysTest, HidesEveryKeyAndNothingElse)
{
    EXPECT_EQ(RedactEncryptionKeys(GetParam().Sql), GetParam().Redacted);
}

// The whole key expression gives way to a single quoted '***', whatever its form: 'k1' || 'k2'
// becomes one mask, x'01AB' loses its x, and an unterminated string gets a closed mask. The mask
// starts at the first token of the value, so a comment between KEY and the value stays, and it
// ends before the ';' so that the next statement survives.
INSTANTIATE_TEST_SUITE_P(
    Attach, RedactEncryptionKeysTest,
    ::testing::Values(
        TRedactCase{"ATTACH 'a.db' AS [other] KEY x'01AB'", "ATTACH 'a.db' AS [other] KEY '***'"},
        TRedactCase{"attach database 'a.db' as o key 'pass''word'", "attach database 'a.db' as o key '***'"},
        TRedactCase{"ATTACH 'a.db' AS o KEY :key", "ATTACH 'a.db' AS o KEY '***'"},
        TRedactCase{"ATTACH 'a.db' AS o\r\n  KEY 'k1' || 'k2'", "ATTACH 'a.db' AS o\r\n  KEY '***'"},
        TRedactCase{"ATTACH 'a.db' AS o KEY /* note */ 'k'; SELECT 1",
                    "ATTACH 'a.db' AS o KEY /* note */ '***'; SELECT 1"},
        // A schema called key is no key clause; one after it is.
        TRedactCase{"ATTACH 'a.db' AS key", "ATTACH 'a.db' AS key"},
        TRedactCase{"ATTACH 'a.db' AS key KEY 'k'", "ATTACH 'a.db' AS key KEY '***'"},
        TRedactCase{"ATTACH CAST('a.db' AS TEXT) AS o KEY 'k'", "ATTACH CAST('a.db' AS TEXT) AS o KEY '***'"},
        // Words and texts that only look like a key clause stay.
        TRedactCase{"ATTACH 'key.db' AS o", "ATTACH 'key.db' AS o"},
        TRedactCase{"ATTACH 'a.db' AS o -- KEY 'k' is set later",
                    "ATTACH 'a.db' AS o -- KEY 'k' is set later"},
        TRedactCase{"SELECT key FROM t WHERE key = 'k'", "SELECT key FROM t WHERE key = 'k'"},
        // Incomplete text still loses its key.
        TRedactCase{"ATTACH 'a.db' AS o KEY 'unterminated", "ATTACH 'a.db' AS o KEY '***'"},
        TRedactCase{"EXPLAIN ATTACH 'a.db' AS o KEY 'k'", "EXPLAIN ATTACH 'a.db' AS o KEY '***'"}));

INSTANTIATE_TEST_SUITE_P(
    Pragma, RedactEncryptionKeysTest,
    ::testing::Values(TRedactCase{"PRAGMA key = 'secret'", "PRAGMA key = '***'"},
                      TRedactCase{"pragma KEY='secret';", "pragma KEY='***';"},
                      TRedactCase{"PRAGMA main.rekey = x'00FF'", "PRAGMA main.rekey = '***'"},
                      TRedactCase{"PRAGMA [aux].\"hexkey\"('2DD29CA8')", "PRAGMA [aux].\"hexkey\"('***')"},
                      TRedactCase{"PRAGMA hexrekey = \"abc\"", "PRAGMA hexrekey = '***'"},
                      TRedactCase{"PRAGMA textkey = 'a'; PRAGMA textrekey = 'b'",
                                  "PRAGMA textkey = '***'; PRAGMA textrekey = '***'"},
                      TRedactCase{"PRAGMA key secret words", "PRAGMA key '***'"},
                      TRedactCase{"PRAGMA key", "PRAGMA key"},
                      TRedactCase{"PRAGMA key_list = 1", "PRAGMA key_list = 1"},
                      TRedactCase{"PRAGMA foreign_keys = ON", "PRAGMA foreign_keys = ON"},
                      TRedactCase{"PRAGMA main.table_info([my t])", "PRAGMA main.table_info([my t])"},
                      TRedactCase{"PRAGMA integrity_check; PRAGMA key", "PRAGMA integrity_check; PRAGMA key"},
                      TRedactCase{"PRAGMA cipher_page_size = 4096", "PRAGMA cipher_page_size = 4096"}));

INSTANTIATE_TEST_SUITE_P(
    Scripts, RedactEncryptionKeysTest,
    ::testing::Values(
        TRedactCase{"", ""},
        TRedactCase{"SELECT ';PRAGMA key=1'; PRAGMA key = 'k'", "SELECT ';PRAGMA key=1'; PRAGMA key = '***'"},
        TRedactCase{"CREATE TABLE t(a);\nPRAGMA key = 'k';\nINSERT INTO t VALUES ('key')",
                    "CREATE TABLE t(a);\nPRAGMA key = '***';\nINSERT INTO t VALUES ('key')"},
        // A NUL character in an earlier statement does not hide a later key.
        TRedactCase{WithNul(u"SELECT 'a\0b'; PRAGMA key = 'k'"),
                    WithNul(u"SELECT 'a\0b'; PRAGMA key = '***'")},
        TRedactCase{QString::fromUtf8("PRAGMA key = '\u00e9\U0001F511'"), "PRAGMA key = '***'"}));

INSTANTIATE_TEST_SUITE_P(
    Hostile, RedactEncryptionKeysTest,
    ::testing::Values(
        // Characters the engine takes for blanks, or reads into one unknown name.
        TRedactCase{u"\uFEFFPRAGMA key = 'k'"_qs, u"\uFEFFPRAGMA key = '***'"_qs},
        TRedactCase{u"PRAGMA main.\uFEFFkey = 'k'"_qs, u"PRAGMA '***'"_qs},
        TRedactCase{u"PRAGMA\uFEFFkey = 'k'"_qs, u"PRAGMA'***'"_qs},
        TRedactCase{u"PRAGMA \u200Bkey = 'k'"_qs, u"PRAGMA '***'"_qs},
        TRedactCase{u"PRAGMA key\u00A0= 'k'"_qs, u"PRAGMA '***'"_qs},
        TRedactCase{u"PRAGMA \uFEFFmain.key = 'k'"_qs, u"PRAGMA \uFEFFmain.key = '***'"_qs},
        TRedactCase{u"ATTACH 'a.db' AS o K\u200BEY 'k'"_qs, u"ATTACH 'a.db' AS o '***'"_qs},
        TRedactCase{u"ATTACH 'a.db' A\u200BS o KEY 'k'"_qs, u"ATTACH 'a.db' A\u200BS o KEY '***'"_qs},
        // Unknown names before the statement word make it invalid, and it is reported.
        TRedactCase{u"\uFFFD ATTACH 'a.db' AS o KEY 'k'"_qs, u"\uFFFD ATTACH 'a.db' AS o KEY '***'"_qs},
        TRedactCase{"oops PRAGMA key = 'k'", "oops PRAGMA key = '***'"},
        TRedactCase{"SELECT pragma, key FROM t", "SELECT pragma, key FROM t"},
        // A pragma that cannot be classified keeps nothing after PRAGMA.
        TRedactCase{"PRAGMA (key) = 'k'", "PRAGMA '***'"},
        TRedactCase{"pragma[x] \"textkey\" = 'k'", "pragma'***'"},
        TRedactCase{"PRAGMA x(key = 'k')", "PRAGMA '***'"},
        TRedactCase{u"ATTACH 'a.db' AS o KEY \u200B$v(;)||'k'"_qs, u"ATTACH 'a.db' AS o KEY '***'"_qs},
        TRedactCase{"PRAGMA key = ('k'; SELECT 1", "PRAGMA key = '***'"},
        TRedactCase{"ATTACH DATABASE 'a.db' (AS o KEY 'k'", "ATTACH DATABASE 'a.db' (AS o KEY '***'"},
        TRedactCase{"PRAGMA cache_size = -2000; PRAGMA user_version(7)",
                    "PRAGMA cache_size = -2000; PRAGMA user_version(7)"},
        // Where the engine ends such a statement is not known: the rest of the text goes.
        TRedactCase{u"ATTACH 'a.db' AS o KEY$v(;)||'k'; SELECT 1"_qs, u"ATTACH 'a.db' AS o '***'"_qs},
        TRedactCase{u"PRAGMA\u200Bkey = 'k'; SELECT 1"_qs, u"PRAGMA'***'"_qs},
        // The engine reads $v(;) as one parameter: the statement does not end there.
        TRedactCase{"ATTACH 'a.db' AS o KEY $v(;)||'k'", "ATTACH 'a.db' AS o KEY '***'"},
        TRedactCase{"PRAGMA key = $v(;)||'k'; SELECT 1", "PRAGMA key = '***'; SELECT 1"},
        // Key parameters of URI file names, in the text or after a NUL.
        TRedactCase{"ATTACH 'file:a.db?mode=ro&key=k&cache=shared' AS o",
                    "ATTACH 'file:a.db?mode=ro&key=***&cache=shared' AS o"},
        TRedactCase{"ATTACH \"FILE:a.db?hexkey=6b#frag\" AS o", "ATTACH \"FILE:a.db?hexkey=***#frag\" AS o"},
        TRedactCase{"ATTACH 'file:a.db?%6Bey=k' AS o", "ATTACH 'file:a.db?%6Bey=***' AS o"},
        TRedactCase{"SELECT 'file:a.db?keys=1'", "SELECT 'file:a.db?keys=1'"},
        TRedactCase{WithNul(u"SELECT 1;\0PRAGMA key='k'"), WithNul(u"SELECT 1;\0PRAGMA key='***'")},
        // A key joined on to a URI name that ends in "key=".
        TRedactCase{"ATTACH 'file:a.db?key=' || 'k' AS o", "ATTACH 'file:a.db?key=' || '***' AS o"},
        TRedactCase{"ATTACH 'file:a.db?mode=ro&HexKey=' || ('6b') AS o",
                    "ATTACH 'file:a.db?mode=ro&HexKey=' || ('***') AS o"},
        TRedactCase{"ATTACH 'file:a.db?key=&mode=ro' || 'x' AS o",
                    "ATTACH 'file:a.db?key=&mode=ro' || 'x' AS o"}));

INSTANTIATE_TEST_SUITE_P(
    MissingSemicolon, RedactEncryptionKeysTest,
    ::testing::Values(
        // The engine reads PRAGMA or ATTACH as a column alias and fails on what follows.
        TRedactCase{"SELECT 1\nPRAGMA key = 'k'", "SELECT 1\nPRAGMA key = '***'"},
        TRedactCase{"SELECT 1 PRAGMA main.hexkey = x'6b'", "SELECT 1 PRAGMA main.hexkey = '***'"},
        TRedactCase{"UPDATE t SET a = 1 PRAGMA [rekey]('k')", "UPDATE t SET a = 1 PRAGMA [rekey]('***')"},
        TRedactCase{"SELECT 1\nATTACH 'a.db' AS o KEY 'k'", "SELECT 1\nATTACH 'a.db' AS o KEY '***'"},
        TRedactCase{u"SELECT 1 PRAGMA\u200Bkey = 'k'"_qs, u"SELECT 1 PRAGMA'***'"_qs},
        // A column named pragma or attach is no key statement.
        TRedactCase{"SELECT a AS pragma FROM keys", "SELECT a AS pragma FROM keys"},
        TRedactCase{"SELECT attach FROM t", "SELECT attach FROM t"},
        TRedactCase{"SELECT pragma FROM t WHERE b = 'k'", "SELECT pragma FROM t WHERE b = 'k'"},
        // A name that starts with the word is a name.
        TRedactCase{"oops FROM pragma_table_list WHERE name = 't'",
                    "oops FROM pragma_table_list WHERE name = 't'"},
        TRedactCase{"oops PRAGMAkey = 'k'", "oops PRAGMA'***'"},
        // Unless a key word follows it: a missing blank is reported with the whole text.
        TRedactCase{"PRAGMAmain.rekey(:k || 'k')", "PRAGMA'***'"},
        TRedactCase{"SELECT 1; PRAGMAx key = 'k'", "SELECT 1; PRAGMA'***'"}));

INSTANTIATE_TEST_SUITE_P(Blobs, RedactEncryptionKeysTest,
                         ::testing::Values(TRedactCase{"PRAGMA key = x'ABC'", "PRAGMA key = '***'"},
                                           TRedactCase{"PRAGMA key = x'AB", "PRAGMA key = '***'"},
                                           TRedactCase{"PRAGMA cipher_salt = x'0011'",
                                                       "PRAGMA cipher_salt = x'0011'"}));

// A message, the statement it is about and the message expected after masking. An empty Sql
// supplies no secrets, so whatever is hidden then has to be found in the message itself.
struct TMessageCase
{
    QString Message;
    QString Sql; // the statement whose secrets the message may hold
    QString Redacted;
};

void PrintTo(const TMessageCase& c, std::ostream* os)
{
    *os << '{' << c.Message.toStdString() << '}';
}

// A fixture of its own, since a parameterized fixture has one parameter type and these cases carry
// a statement besides the text.
class RedactKeysInMessageTest : public ::testing::TestWithParam<TMessageCase>
{};

// Works in two steps: EncryptionKeySecrets gathers the secrets from the statement, and
// RedactKeysInMessage replaces them wherever the message repeats them.
TEST_P(RedactKeysInMessageTest, HidesWhatTheStatementHid)
{
    EXPECT_EQ(RedactKeysInMessage(GetParam().Message, EncryptionKeySecrets(GetParam().Sql)),
              GetParam().Redacted);
}

// Here the mask is a bare ***, since quotes around the secret belong to the message and stay:
// "'Zq9Secret" becomes "'***" with its unclosed quote. URI names are masked in mid-message even
// with no statement given. The secret ab goes from near "ab" but not from abc, because replacing
// so short a text inside longer words would garble the message. The last cases have no key and
// must come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Messages, RedactKeysInMessageTest,
    ::testing::Values(TMessageCase{"unrecognized token: \"'Zq9Secret\"", "PRAGMA key = 'Zq9Secret",
                                   "unrecognized token: \"'***\""},
                      TMessageCase{"unrecognized token: \"x'5A713'\"", "PRAGMA key = x'5A713'",
                                   "unrecognized token: \"x'***'\""},
                      TMessageCase{"unable to open database: file:/x/o.db?mode=ro&key=Zq9Secret", "",
                                   "unable to open database: file:/x/o.db?mode=ro&key=***"},
                      TMessageCase{"unable to open database: FILE:o.db?k%65y=Zq9Secret#f", "",
                                   "unable to open database: FILE:o.db?k%65y=***#f"},
                      TMessageCase{"unable to open database: file:o.db?key=Zq9Secret",
                                   "ATTACH 'file:o.db?key=' || 'Zq9Secret' AS o",
                                   "unable to open database: file:o.db?key=***"},
                      // The secret by value, in hexadecimal either case and in Base64.
                      TMessageCase{"bad key 5a7139536563726574 / 5A7139536563726574 / WnE5U2VjcmV0",
                                   "PRAGMA key = 'Zq9Secret'", "bad key *** / *** / ***"},
                      // A hexadecimal secret also as the text it encodes.
                      TMessageCase{"bad key Zq9Secret", "PRAGMA key = x'5A7139536563726574'", "bad key ***"},
                      // A short secret only where it stands alone.
                      TMessageCase{"near \"ab\": syntax error in table abc", "PRAGMA key = 'ab' ab",
                                   "near \"***\": syntax error in table abc"},
                      TMessageCase{"no such table: main.keys", "SELECT * FROM keys",
                                   "no such table: main.keys"},
                      TMessageCase{"no such table: pragma_table_list", "selec 1 from pragma_table_list",
                                   "no such table: pragma_table_list"},
                      TMessageCase{"cannot ATTACH database within transaction", "ATTACH 'a.db' AS o",
                                   "cannot ATTACH database within transaction"}));

TEST(RedactUriKeys, HidesTheKeyParametersOfAFileUri)
{
    // The value ends at the next '&' or '#', and each key parameter is masked separately.
    EXPECT_EQ(RedactUriKeys("file:/tmp/a.db?key=secret&textkey=x"), "file:/tmp/a.db?key=***&textkey=***");
    EXPECT_EQ(RedactUriKeys("file:a.db?vfs=unix&REKEY=s#x"), "file:a.db?vfs=unix&REKEY=***#x");
    // Without the file: scheme this is a plain file name, in which '?' starts no parameters.
    EXPECT_EQ(RedactUriKeys("/tmp/a.db?key=not-a-uri"), "/tmp/a.db?key=not-a-uri");
    // An empty value gets no mask, so a reader can tell that no key was given there.
    EXPECT_EQ(RedactUriKeys("file:a.db?key="), "file:a.db?key=");
}

// The key never comes out, whatever the statement around it and however it is
// disguised; a script of many key statements is handled in one pass.
TEST(RedactEncryptionKeysForms, NeverLetTheKeyThrough)
{
    const QString key = QStringLiteral("S3cr3tK3y");
    // The line comments end with a line break; otherwise the statement appended to them would
    // become part of the comment.
    const QStringList prefixes{"",       "\uFEFF", "EXPLAIN ",   "  \r\n",         "/* c */ ",
                               "-- x\n", "\u200B", "SELECT 1\n", "SELECT 1 -- c\n"};
    // QString::arg fills the lowest-numbered marker, so in k%65y=%1 it replaces %1 and leaves %65
    // as the percent escape it is meant to be. A template without %1 would have its %65 replaced
    // instead.
    const QStringList statements{"PRAGMA key = '%1'",
                                 "PRAGMA main.key = '%1'",
                                 "PRAGMA main.\uFEFFkey = '%1'",
                                 "PRAGMA\u200Bkey = '%1'",
                                 "PRAGMA \uFEFF rekey('%1')",
                                 "pragma HEXKEY = \"%1\"",
                                 "PRAGMA [textkey] = %1",
                                 "ATTACH 'a.db' AS o KEY '%1'",
                                 "ATTACH 'a.db' AS o KEY $v(;)||'%1'",
                                 "ATTACH 'a.db' AS o \uFEFFKEY '%1'",
                                 "ATTACH 'file:a.db?key=%1' AS o",
                                 "ATTACH 'file:a.db?hexkey=%1' AS o KEY x'00'",
                                 "ATTACH 'a.db' AS [o] KEY :k || '%1'",
                                 "PRAGMA key = '%1",
                                 "ATTACH 'file:a.db?k%65y=%1' AS o",
                                 "ATTACH 'file:a.db?key=' || '%1' AS o"};
    for (const QString& prefix : prefixes) {
        for (const QString& statement : statements) {
            // The marker is filled before the prefix is joined on, so nothing in a prefix can be
            // taken for a marker.
            const QString redacted = RedactEncryptionKeys(prefix + statement.arg(key));
            // Looks just for the key, since how much is hidden around it differs with prefix and
            // statement; the tables above pin the exact results. The text is streamed because a
            // failed EXPECT_FALSE would not show it.
            EXPECT_FALSE(redacted.contains(key)) << redacted.toStdString();
        }
    }
    // Forty thousand key statements in one script, each hidden and nothing else lost.
    const QString pair = QStringLiteral("PRAGMA key = '%1';\nATTACH 'a.db' AS o KEY '%1';\n").arg(key);
    // One arg call has already filled both %1 markers of the pair, so each repetition holds two
    // statements with the key.
    const QString many = pair.repeated(20000);
    const QString redacted = RedactEncryptionKeys(many);
    // Comparing the complete script catches a lost line break or a skipped statement anywhere in
    // it. No time limit is set here: a scan that starts over for each statement would show up as a
    // slow run, not as a failure.
    EXPECT_EQ(redacted,
              QStringLiteral("PRAGMA key = '***';\nATTACH 'a.db' AS o KEY '***';\n").repeated(20000));
}

} // namespace
