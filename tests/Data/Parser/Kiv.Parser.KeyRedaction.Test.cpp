#include "Kiv.Parser.KeyRedaction.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A text with its NUL characters kept.
template <std::size_t N>
QString WithNul(const char16_t (&text)[N])
{
    return QString::fromUtf16(text, N - 1);
}

struct TRedactCase
{
    QString Sql;
    QString Redacted;
};

void PrintTo(const TRedactCase& c, std::ostream* os)
{
    *os << '{' << c.Sql.toStdString() << '}';
}

class RedactEncryptionKeysTest : public ::testing::TestWithParam<TRedactCase>
{};

TEST_P(RedactEncryptionKeysTest, HidesEveryKeyAndNothingElse)
{
    EXPECT_EQ(RedactEncryptionKeys(GetParam().Sql), GetParam().Redacted);
}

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

} // namespace
