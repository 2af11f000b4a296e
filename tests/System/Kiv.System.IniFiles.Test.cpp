/*
 * Tests of TIniFile against real files in temporary folders: what it reads from given bytes, what
 * it writes back and what it refuses to store. The Write calls change what the instance holds, and
 * reads on that instance see the change at once; UpdateFile then puts it on disk, so the write
 * tests compare bytes after that call. Sections and keys are found without letter case, and the
 * first of a repeated name wins. Lines that were not written to keep their text, but go out with
 * CR LF.
 */
#include "Kiv.System.IniFiles.h"

#include "DiagnosticsTestSupport.h"
#include "Kiv.System.SysUtils.h"
#include "TestPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes the bytes as given, since the file is not opened in text mode, and returns the path. The
// file is closed when the function ends, so a TIniFile made from the path finds the whole content.
QString WriteIni(const QTemporaryDir& dir, const QByteArray& content)
{
    const QString path = dir.filePath(QStringLiteral("test.ini"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// The text after Level= and the number that ReadInteger must give for it.
struct TIntegerCase
{
    const char* Value;
    int Expected;
};

void PrintTo(const TIntegerCase& c, std::ostream* os)
{
    *os << "Level=" << c.Value << " -> " << c.Expected;
}

class IniReadInteger : public ::testing::TestWithParam<TIntegerCase>
{};

} // namespace

TEST_P(IniReadInteger, TakesWhatIsAnIntegerAndDefaultsTheRest)
{
    QTemporaryDir dir;
    const QString path = WriteIni(dir, QByteArray("[Debug]\r\nLevel=") + GetParam().Value + "\r\n");
    // The default of -99 is a number that no valid case gives, so a fallback cannot pass for a
    // value that was read.
    EXPECT_EQ(TIniFile(path).ReadInteger(QStringLiteral("Debug"), QStringLiteral("Level"), -99),
              GetParam().Expected);
}

// Blanks around a number are ignored, and $ or 0x begins a hexadecimal one: $1F is 16 + 15 = 31.
// An empty text, a fraction and 99999999999, which does not fit into 32 bits, give the default and
// not a shortened number.
INSTANTIATE_TEST_SUITE_P(Cases, IniReadInteger,
                         ::testing::Values(TIntegerCase{"7", 7}, TIntegerCase{"-1", -1},
                                           TIntegerCase{"  2  ", 2}, TIntegerCase{"abc", -99},
                                           TIntegerCase{"", -99}, TIntegerCase{"1.5", -99},
                                           TIntegerCase{"$1F", 31}, TIntegerCase{"0x10", 16},
                                           TIntegerCase{"99999999999", -99}));

TEST(IniRead, FindsSectionsAndKeysWithoutCaseAndKeepsValuesLiterally)
{
    QTemporaryDir dir;
    // Begins with a UTF-8 byte order mark and ends its lines with a bare LF. The Path value holds
    // a backslash, quotes and a second equals sign: the line is parted at the first one, and the
    // rest is kept as it stands.
    const QString path = WriteIni(dir, "\xEF\xBB\xBF; comment\n[settings]\nPORTABLE = 1\nPath=C:\\a \"b\"=c\n"
                                       "[Other]\nPortable=0\n");
    const TIniFile ini(path);
    // Portable is 0 in [Other], so a search that ran past the end of [settings] would not be
    // noticed by the key alone but by the value.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Settings"), QStringLiteral("Portable"), false));
    EXPECT_EQ(ini.ReadString(QStringLiteral("SETTINGS"), QStringLiteral("path"), QString()),
              QStringLiteral("C:\\a \"b\"=c"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("Missing"), QStringLiteral("d")),
              QStringLiteral("d"));
    // The key exists in other sections, but a missing section gives the default.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Nowhere"), QStringLiteral("Portable"), QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST(IniRead, MissingFileGivesDefaults)
{
    // A file that does not exist is no error when reading; it acts like an empty one.
    const TIniFile ini(QStringLiteral("/nonexistent/folder/none.ini"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Debug"), QStringLiteral("Level"), 1), 1);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Debug"), QStringLiteral("On"), true));
}

TEST(IniRead, BooleansTakeIntegersAndTrueFalse)
{
    QTemporaryDir dir;
    const QString path = WriteIni(dir, "[S]\na=0\nb=2\nc=TRUE\nd=false\ne=yes\n");
    const TIniFile ini(path);
    const QString s = QStringLiteral("S");
    EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("a"), true));
    // 2 counts as true, not just 1.
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("b"), false));
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("c"), false));
    EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("d"), true));
    // yes is neither an integer nor true or false. Asking once with each default shows that the
    // default comes back and the text is not interpreted.
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("e"), true));
    EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("e"), false));
}

TEST(IniWrite, ReplacesAddsAndKeepsEverythingElse)
{
    QTemporaryDir dir;
    const QString path = WriteIni(dir, "; keep me\r\n[Debug]\r\nLevel=1\r\nOther=x\r\n\r\n[Next]\r\nA=1\r\n");
    TIniFile ini(path);
    // Finds [Debug] and Level=1 in spite of the letter case. The header keeps its spelling, while
    // the key line takes that of the call: LEVEL=2.
    ini.WriteInteger(QStringLiteral("debug"), QStringLiteral("LEVEL"), 2);
    ini.WriteString(QStringLiteral("Next"), QStringLiteral("B"), QStringLiteral("two words"));
    ini.WriteBool(QStringLiteral("New"), QStringLiteral("On"), true);
    ini.UpdateFile();
    // B goes to the end of [Next], and the unknown section New is added at the end of the file,
    // with true stored as 1.
    EXPECT_EQ(ReadWholeFile(path),
              QByteArray("; keep me\r\n[Debug]\r\nLEVEL=2\r\nOther=x\r\n\r\n[Next]\r\nA=1\r\n"
                         "B=two words\r\n[New]\r\nOn=1\r\n"));
    EXPECT_EQ(TIniFile(path).ReadInteger(QStringLiteral("Debug"), QStringLiteral("Level"), 0), 2);
}

TEST(IniWrite, AddsAKeyBeforeTheBlankLinesThatEndItsSection)
{
    QTemporaryDir dir;
    const QString path = WriteIni(dir, "[A]\nx=1\n\n[B]\ny=2\n");
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("A"), QStringLiteral("z"), QStringLiteral("3"));
    ini.UpdateFile();
    // z belongs to [A], so it goes above the blank line and not directly before [B].
    EXPECT_EQ(ReadWholeFile(path), QByteArray("[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"));
}

TEST(IniWrite, UnwritableFileRaisesAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/folder/test.ini"));
    TIniFile ini(path);
    // Raises nothing yet: the missing folder matters when UpdateFile writes.
    ini.WriteInteger(QStringLiteral("Debug"), QStringLiteral("Level"), 2);
    try {
        ini.UpdateFile();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The reason after the colon is left open; the path must be named in full.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot write the settings file ") + path + u':'))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
}

// What the file could not give back is refused and changes nothing: a value with a line
// break would otherwise open a section of its own.
TEST(IniWrite, RefusesWhatCannotBeReadBack)
{
    QTemporaryDir dir;
    const QString path = WriteIni(dir, "[S]\r\nA=1\r\n");
    TIniFile ini(path);
    const QString s = QStringLiteral("S");
    // Each row holds a write to refuse and the reason that ends its message. A key with an equals
    // sign would be parted in the wrong place: B=C with value 1 gives the line B=C=1, which reads
    // back as key B with value C=1. A key that begins with a semicolon or a bracket would read as
    // a comment or a section.
    const struct
    {
        QString Section, Key, Value, Reason;
    } cases[] = {
        {s, "A", "x\r\n[Evil]\r\nB=2", "a line break cannot be stored"},
        {s, "A", "x\ny", "a line break cannot be stored"},
        {s, "A", "x\ry", "a line break cannot be stored"},
        {s, "B\r\n[Evil]", "1", "a line break cannot be stored"},
        {"S]\n[Evil", "B", "1", "a line break cannot be stored"},
        {s, "B=C", "1", "the key cannot be read back"},
        {s, " ", "1", "the key cannot be read back"},
        {s, ";B", "1", "the key cannot be read back"},
        {s, "[B]", "1", "the key cannot be read back"},
    };
    for (const auto& c : cases) {
        try {
            ini.WriteString(c.Section, c.Key, c.Value);
            // Unlike FAIL, this does not leave the test, so the remaining rows still run.
            ADD_FAILURE() << "no exception for " << c.Key.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Cannot write the setting [%1] %2 to the settings file %3: %4")
                          .arg(c.Section, c.Key, path, c.Reason));
        }
    }
    // The same instance took all the refused writes; writing it out shows that none left a trace.
    ini.UpdateFile();
    EXPECT_EQ(ReadWholeFile(path), QByteArray("[S]\r\nA=1\r\n"));
}

// The file is indexed once: reads are lookups, and the first section and key of a name
// win as before, also after writes that add lines.
TEST(IniRead, LargeFilesAreIndexedOnce)
{
    QTemporaryDir dir;
    // A section name and, further down, a key within one section are repeated, to show that later
    // ones do not replace the first in the index.
    QByteArray content = "[Dup]\nK=first\n[Dup]\nK=second\n";
    for (int i = 0; i < 3000; ++i)
        content += "[Section" + QByteArray::number(i) + "]\nKey=" + QByteArray::number(i) + "\nKey=again\n\n";
    const QString path = WriteIni(dir, content);
    TIniFile ini(path);
    // Samples 429 of the 3000 sections; ASSERT stops at the first miss instead of reporting each
    // one.
    for (int i = 0; i < 3000; i += 7)
        ASSERT_EQ(ini.ReadInteger(QStringLiteral("section%1").arg(i), QStringLiteral("KEY"), -1), i);
    EXPECT_EQ(ini.ReadString(QStringLiteral("dup"), QStringLiteral("k"), QString()), QStringLiteral("first"));
    // Adds a line in the middle of the file, which moves the lines after it. The read of Section6
    // below shows that the index has followed.
    ini.WriteString(QStringLiteral("Section5"), QStringLiteral("New"), QStringLiteral("v"));
    ini.WriteString(QStringLiteral("Section5"), QStringLiteral("key"), QStringLiteral("55"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Section5"), QStringLiteral("new"), QString()),
              QStringLiteral("v"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Section5"), QStringLiteral("Key"), -1), 55);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Section6"), QStringLiteral("Key"), -1), 6);
    ini.UpdateFile();
    const TIniFile reread(path);
    EXPECT_EQ(reread.ReadString(QStringLiteral("Section5"), QStringLiteral("New"), QString()),
              QStringLiteral("v"));
    // The first Key line was replaced and Key=again left alone; New stands before the blank line
    // that ends the section.
    EXPECT_TRUE(ReadWholeFile(path).contains("[Section5]\r\nkey=55\r\nKey=again\r\nNew=v\r\n\r\n[Section6]"));
}
