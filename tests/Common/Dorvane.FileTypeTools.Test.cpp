/*
 * Tests helpers for files and text: building the open dialog's filter, recognising database and
 * script files, keeping a recent list, turning SQL literals into variants, searching while
 * ignoring whitespace differences, and detecting a BEGIN statement in a script file. They are free
 * functions, so most cases just compare results with fixed values, two of the groups as parameter
 * tables. Only the BEGIN cases need a fixture, which supplies the parser units and a temporary
 * folder. Cases that depend on number formats set the default locale for their own scope.
 */
#include "Dorvane.FileTypeTools.h"

#include "Kiv.Parser.Modules.h"
#include "Kiv.System.TextEncoding.h"
#include "Kiv.System.TextFiles.h"

#include "ModuleScope.h"
#include "VariantPrinters.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QStringList FiveDefaults{QStringLiteral(".db"), QStringLiteral(".db3"), QStringLiteral(".dbsqlite"),
                               QStringLiteral(".sqlite"), QStringLiteral(".sqlite3")};

// A function with a return value cannot use ASSERT_TRUE, hence EXPECT_TRUE. The local QFile closes
// on return, so callers find the complete file.
QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString fileName = dir.filePath(name);
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return fileName;
}

// Restores the default locale after a case that changes it.
class TLocaleScope
{
public:
    // FOld is default-constructed before this body runs and so holds the previous default locale;
    // only then is the new one set.
    explicit TLocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TLocaleScope() { QLocale::setDefault(FOld); }

private:
    QLocale FOld;
};

struct TLiteralCase
{
    const char* Text;
    TVariant Expected;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside the
// type. It makes a failure show the SQL text.
void PrintTo(const TLiteralCase& c, std::ostream* os)
{
    *os << c.Text;
}

class Literals : public ::testing::TestWithParam<TLiteralCase>
{};

// Positions count from 1 and MatchEnd is inclusive. PatternPos is a position in the pattern, and
// TextPos is where it lands in the text; 0 means that none was asked for.
struct TFindCase
{
    const char* Text;
    const char* Pattern;
    int StartPos;
    int PatternPos;
    TWhitespaceMatch Expected;
};

void PrintTo(const TFindCase& c, std::ostream* os)
{
    *os << '"' << c.Pattern << "\" in \"" << c.Text << '"';
}

class WhitespaceSearch : public ::testing::TestWithParam<TFindCase>
{};

class ScriptBegin : public ::testing::Test
{
protected:
    TModuleScope FParser{DlParserModules(),
                         {"Kiv.Parser.Keywords", "Kiv.Parser.ScriptSplitter", "Kiv.SQLite3.SQLClasses",
                          "Kiv.SQLite3.BaseParser", "Kiv.SQLite3.Parser"}};
    QTemporaryDir FDir;
};

} // namespace

TEST(FileTypeTools, FilterOfTheFiveDefaultsIsExact)
{
    EXPECT_EQ(
        BuildDatabaseFileFilter({}, FiveDefaults),
        QStringLiteral("SQLite database files (*.db *.db3 *.dbsqlite *.sqlite *.sqlite3);;All files (*)"));
    // The associated .DB and the default .db are the same extension and appear once, in the
    // associated spelling.
    EXPECT_EQ(BuildDatabaseFileFilter({QStringLiteral(".mydb"), QStringLiteral(".DB")}, FiveDefaults),
              QStringLiteral(
                  "SQLite database files (*.DB *.db3 *.dbsqlite *.mydb *.sqlite *.sqlite3);;All files (*)"));
}

TEST(FileTypeTools, DatabaseFileByExtensionAssociationOrHeader)
{
    QTemporaryDir dir;
    // Builds 15 characters, a NUL and 84 more zero bytes, which is the 100-byte header of a SQLite
    // 3 file. The NUL is appended separately because construction from a C string stops at it.
    QByteArray header("SQLite format 3");
    header.append('\0');
    header.append(QByteArray(84, '\0'));
    const QString database = Write(dir, QStringLiteral("real.bin"), header);
    const QString text = Write(dir, QStringLiteral("notes.txt"), "SQLite format 2 is not this");
    const QStringList associated{QStringLiteral(".mydb")};
    // These names do not exist on disk, so the extension alone decides, without regard to case.
    EXPECT_TRUE(IsSQLiteDatabaseFile(dir.filePath(QStringLiteral("missing.DB3")), {}));
    EXPECT_TRUE(IsSQLiteDatabaseFile(dir.filePath(QStringLiteral("missing.Sqlite")), {}));
    EXPECT_FALSE(IsSQLiteDatabaseFile(dir.filePath(QStringLiteral("missing.mydb")), {}));
    EXPECT_TRUE(IsSQLiteDatabaseFile(dir.filePath(QStringLiteral("missing.MYDB")), associated));
    EXPECT_TRUE(IsSQLiteDatabaseFile(database, {}));
    EXPECT_FALSE(IsSQLiteDatabaseFile(text, associated));
    EXPECT_TRUE(IsSQLScriptFile(QStringLiteral("/a/b.SQL")));
    // The dot belongs to the folder, so the file itself has no extension.
    EXPECT_FALSE(IsSQLScriptFile(QStringLiteral("/a.sql/b")));
}

TEST(FileTypeTools, RecentListMovesToFrontKeepsTenAndComparesExactly)
{
    QStringList list;
    // Counting down leaves f1 in front and f10 at the end, because each addition goes to the
    // front.
    for (int i = 10; i >= 1; --i)
        AddToRecentList(QStringLiteral("/f%1.db").arg(i), list);
    ASSERT_EQ(list.size(), 10);
    AddToRecentList(QStringLiteral("/f3.db"), list);
    EXPECT_EQ(list.size(), 10);
    EXPECT_EQ(list.mid(0, 4), (QStringList{QStringLiteral("/f3.db"), QStringLiteral("/f1.db"),
                                           QStringLiteral("/f2.db"), QStringLiteral("/f4.db")}));
    // Only the case differs, so this is a new entry: it pushes out f10, and f9 becomes the last.
    AddToRecentList(QStringLiteral("/F3.db"), list);
    EXPECT_EQ(list.size(), 10);
    EXPECT_EQ(list.mid(0, 2), (QStringList{QStringLiteral("/F3.db"), QStringLiteral("/f3.db")}));
    EXPECT_EQ(list.last(), QStringLiteral("/f9.db"));
    AddToRecentList(QString(), list);
    EXPECT_EQ(list.first(), QStringLiteral("/F3.db"));
}

TEST_P(Literals, BecomeTheirValues)
{
    EXPECT_EQ(SQLLiteralToVariant(QString::fromUtf8(GetParam().Text)), GetParam().Expected);
}

// Text that is no clean literal comes back unchanged: a leading zero is kept as in "0123", an
// unclosed quote stays in place, and nan does not become a number. Doubled quotes collapse to one,
// and 12345678901 exceeds 32 bits and needs qint64. "1,5" stays text here but becomes a number
// under the German locale below.
INSTANTIATE_TEST_SUITE_P(
    Cases, Literals,
    ::testing::Values(TLiteralCase{"null", TVariant::Null()}, TLiteralCase{"NuLL", TVariant::Null()},
                      TLiteralCase{"'abc'", TVariant(QStringLiteral("abc"))},
                      TLiteralCase{"'it''s'", TVariant(QStringLiteral("it's"))},
                      TLiteralCase{"''", TVariant(QString())},
                      TLiteralCase{"x'0A0B'", TVariant::FromBytes(QByteArray("\x0A\x0B", 2))},
                      TLiteralCase{"0123", TVariant(QStringLiteral("0123"))}, TLiteralCase{"0", TVariant(0)},
                      TLiteralCase{"-7", TVariant(-7)},
                      TLiteralCase{"12345678901", TVariant(qint64(12345678901))},
                      TLiteralCase{"1e3", TVariant(1000.0)}, TLiteralCase{"0.5", TVariant(0.5)},
                      TLiteralCase{"1,5", TVariant(QStringLiteral("1,5"))},
                      TLiteralCase{"nan", TVariant(QStringLiteral("nan"))},
                      TLiteralCase{"'unclosed", TVariant(QStringLiteral("'unclosed"))},
                      TLiteralCase{"Grüße", TVariant(QStringLiteral("Grüße"))}));

TEST(FileTypeTools, LiteralsUnderAGermanLocale)
{
    const TLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    // The dot groups thousands in German, yet 1.5 must not turn into 15 or text: both separators
    // are accepted as decimal.
    EXPECT_EQ(SQLLiteralToVariant(QStringLiteral("1.5")), TVariant(1.5));
    EXPECT_EQ(SQLLiteralToVariant(QStringLiteral("0.5")), TVariant(0.5));
    EXPECT_EQ(SQLLiteralToVariant(QStringLiteral("1,5")), TVariant(1.5));
    EXPECT_EQ(SQLLiteralToVariant(QStringLiteral("0,5")), TVariant(0.5));
    EXPECT_EQ(SQLLiteralToVariant(QStringLiteral("0123")), TVariant(QStringLiteral("0123")));
    // A zero directly before a decimal separator is not a leading zero; one before another digit
    // is.
    EXPECT_FALSE(StartsWithLeadingZero(QStringLiteral("0,25")));
    EXPECT_FALSE(StartsWithLeadingZero(QStringLiteral("0.25")));
    EXPECT_TRUE(StartsWithLeadingZero(QStringLiteral("007")));
}

TEST(FileTypeTools, BadHexLiteralRaisesAClearError)
{
    // G is no hex digit. A blob literal that is closed but malformed raises, whereas an unclosed
    // string literal is returned as text.
    EXPECT_THROW((void)SQLLiteralToVariant(QStringLiteral("x'0G'")), Exception);
}

TEST_P(WhitespaceSearch, Matches)
{
    const TFindCase& c = GetParam();
    const TWhitespaceMatch m = FindTextIgnoringWhitespace(
        QString::fromUtf8(c.Text), QString::fromUtf8(c.Pattern), c.StartPos, c.PatternPos);
    EXPECT_EQ(m.Found, c.Expected.Found);
    EXPECT_EQ(m.MatchStart, c.Expected.MatchStart);
    EXPECT_EQ(m.MatchEnd, c.Expected.MatchEnd);
    EXPECT_EQ(m.TextPos, c.Expected.TextPos);
}

// In the first case the match begins after "x; " at 4 and covers 15 characters, so it ends at 18.
// A blank in the pattern may match nothing, as after the comma in the second. In the fifth,
// leading pattern blanks are ignored, so the match starts at b, and pattern position 5, the c,
// lands on text position 5. Trailing pattern whitespace takes the whole run, giving 3 to 5 in the
// last. Letter case matters, and a blank pattern finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhitespaceSearch,
    ::testing::Values(TFindCase{"x; select a from t;", "select  a\nfrom t", 1, 0, {true, 4, 18, 0}},
                      TFindCase{"select a,b from t", "select a, b from t", 1, 0, {true, 1, 17, 0}},
                      TFindCase{"select a from t", "SELECT a from t", 1, 0, {false, 0, 0, 0}},
                      TFindCase{"select 1; select 2", "select", 2, 0, {true, 11, 16, 0}},
                      TFindCase{"ab  cd", "  b cd", 1, 5, {true, 2, 6, 5}},
                      TFindCase{"abc", "   ", 1, 0, {false, 0, 0, 0}},
                      TFindCase{"", "a", 1, 0, {false, 0, 0, 0}},
                      TFindCase{"a b  ", "b ", 1, 0, {true, 3, 5, 0}}));

TEST_F(ScriptBegin, SmallFileCountsItsLastStatement)
{
    // The final begin has no semicolon, so the rest after the last separator must be examined as a
    // statement too.
    const QString last = Write(FDir, QStringLiteral("last.sql"), "create table t(x);\r\nbegin");
    // The word occurs here only within an identifier, a comment and a string, none of which begins
    // a transaction.
    const QString none =
        Write(FDir, QStringLiteral("none.sql"), "create table begin_x(x);\n-- begin\nselect 'begin';");
    // The literal is split after the byte order mark because the B and E of BEGIN are hex digits
    // and would otherwise extend the \xBF escape.
    const QString first = Write(FDir, QStringLiteral("first.sql"),
                                "\xEF\xBB\xBF"
                                "BEGIN TRANSACTION;\nselect 1;");
    EXPECT_TRUE(ScriptFileHasBegin(last, TEncoding::UTF8()));
    EXPECT_FALSE(ScriptFileHasBegin(none, TEncoding::UTF8()));
    EXPECT_TRUE(ScriptFileHasBegin(first, TEncoding::UTF8()));
}

TEST_F(ScriptBegin, LargeFileFindsBeginInItsLastChunk)
{
    QByteArray script;
    const QByteArray row("insert into t values ('Zeile mit Umlaut \xC3\xA4\nund zweiter Zeile');\n");
    // The loop ends once the script has at least 10485760 bytes, that is 10 MiB. Each row holds a
    // two-byte character and a line break inside a string, so a cut between chunks can fall into
    // either.
    while (script.size() <= 0x9FFFFF)
        script += row;
    const QString without = Write(FDir, QStringLiteral("big.sql"), script);
    EXPECT_FALSE(ScriptFileHasBegin(without, TEncoding::UTF8()));
    const QString with = Write(FDir, QStringLiteral("big-begin.sql"), script + "begin;\nselect 1;");
    EXPECT_TRUE(ScriptFileHasBegin(with, TEncoding::UTF8()));
    // Large files need the same care as small ones: an unterminated begin at the very end still
    // counts.
    const QString tail = Write(FDir, QStringLiteral("big-tail.sql"), script + "begin");
    EXPECT_TRUE(ScriptFileHasBegin(tail, TEncoding::UTF8()));
}

TEST_F(ScriptBegin, MissingFileRaises)
{
    // A missing file raises instead of returning false, so it cannot be mistaken for a script
    // without BEGIN.
    EXPECT_THROW((void)ScriptFileHasBegin(FDir.filePath(QStringLiteral("gone.sql")), TEncoding::UTF8()),
                 EFOpenError);
}
