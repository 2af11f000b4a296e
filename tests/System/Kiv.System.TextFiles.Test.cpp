/*
 * Exercises saving, loading and encoding detection on real files in a temporary folder, with an
 * in-memory stream for loads that start at a position. The fixture sets the encoding support up
 * afresh around each test. Saved files are read back as raw bytes where the exact output matters,
 * and raw bytes are written where a test needs content the save function would not produce.
 * Failure cases check the exception's message or that the old file survives. The final test needs
 * neither files nor the fixture.
 */
#include "Kiv.System.TextFiles.h"

#include "Kiv.System.Encoding.Uchardet.h"
#include "Kiv.System.Encoding.h"
#include "Kiv.System.TextBuffers.h"

#include "FileSizeLimitScope.h"
#include "TestPrinters.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TextFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps googletest from running the test body, so no test works on
        // paths in a folder that was never created.
        ASSERT_TRUE(FDir.isValid());
        // The encoding setup is not held by the fixture, so it is cleared first; a test then does
        // not depend on what ran before it.
        FinalizeEncoding();
        InitializeEncoding();
        InitializeEncodingUchardet();
    }
    void TearDown() override { FinalizeEncoding(); }

    QString Path(const char* name) const { return FDir.filePath(QString::fromLatin1(name)); }

    // Uses EXPECT because ASSERT can only return from a void function. If the file does not open,
    // the failure is recorded and an empty array comes back.
    static QByteArray Bytes(const QString& name)
    {
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // The ASSERT leaves only this helper, not the calling test. The QFile closes on return, so the
    // bytes are on disk for the next reader.
    static void Write(const QString& name, const QByteArray& bytes)
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir FDir;
};

// Every character here exists in code page 1252, so the same text can be saved as UTF-16, UTF-8
// and 1252 and compared after each load. The CR LF pairs also show that line ends come back
// unchanged.
const QString Text =
    QStringLiteral("Gr\u00FC\u00DFe aus K\u00F6ln, \u00E0 bient\u00F4t!\r\nZweite Zeile \u00E9t\u00E9 "
                   "\u00FCber \u00C4pfel und Stra\u00DFen.\r\n");

} // namespace

// UTF-8 has a preamble, yet an empty text is saved without it. The existence check is needed
// because FileSizeOf also answers 0 for a missing file.
TEST_F(TextFiles, SavingAnEmptyTextWritesAnEmptyFile)
{
    const TEncoding utf8 = TEncoding::UTF8();
    SaveTextFileWithEncoding(QString(), Path("empty.txt"), &utf8);
    EXPECT_TRUE(QFile::exists(Path("empty.txt")));
    EXPECT_EQ(FileSizeOf(Path("empty.txt")), 0);
}

// A null encoding means UTF-8 with its preamble. The second save replaces the file entirely: one
// byte is left, as 1252 has no preamble.
TEST_F(TextFiles, SavingWritesThePreambleFirst)
{
    SaveTextFileWithEncoding(QStringLiteral("one line"), Path("a.txt"), nullptr);
    EXPECT_EQ(Bytes(Path("a.txt")), QByteArray("\xEF\xBB\xBFone line"));
    const TEncoding ansi = TEncoding::GetEncoding(1252);
    SaveTextFileWithEncoding(QStringLiteral("\u00E9"), Path("a.txt"), &ansi);
    EXPECT_EQ(Bytes(Path("a.txt")), QByteArray("\xE9"));
}

TEST_F(TextFiles, SaveFailingAtItsLastFlushKeepsTheOldFile)
{
    SaveTextFileWithEncoding(QStringLiteral("old"), Path("a.txt"), nullptr);
    {
        // The inner block ends the limit before the old file is read back. The new text needs 4003
        // bytes with its preamble, far above 256.
        const TFileSizeLimitScope limit(256);
        ASSERT_TRUE(limit.Active());
        EXPECT_THROW(SaveTextFileWithEncoding(QString(4000, u'x'), Path("a.txt"), nullptr), EFCreateError);
    }
    EXPECT_EQ(Bytes(Path("a.txt")), QByteArray("\xEF\xBB\xBFold"));
}

TEST_F(TextFiles, DetectedEncodingsLoadTheSameText)
{
    const TEncoding utf16 = TEncoding::Unicode();
    SaveTextFileWithEncoding(Text, Path("u16.txt"), &utf16);
    EXPECT_TRUE(Bytes(Path("u16.txt")).startsWith("\xFF\xFE"));
    EXPECT_EQ(LoadTextFile(Path("u16.txt")), Text);

    const TEncoding cp1252 = TEncoding::GetEncoding(1252);
    SaveTextFileWithEncoding(Text, Path("ansi.txt"), &cp1252);
    EXPECT_EQ(LoadTextFile(Path("ansi.txt")), Text);

    SaveTextFileWithEncoding(Text, Path("u8.txt"), nullptr);
    EXPECT_EQ(LoadTextFile(Path("u8.txt")), Text);
    // An explicit encoding is taken at its word: the UTF-8 mark is not recognised under 1252 and
    // its three bytes load as three characters.
    EXPECT_EQ(LoadTextFileWithEncoding(Path("u8.txt"), &cp1252).left(3),
              QStringLiteral("\u00EF\u00BB\u00BF"));
}

// The mark claims UTF-16, but the rest has one byte per character. The file is 2 + 30 * 25 = 752
// bytes long, an even number, so its length alone does not rule UTF-16 out. The two mark bytes
// stay in the loaded text as characters.
TEST_F(TextFiles, SingleByteTextBehindAUtf16MarkLoadsAsWindows1252)
{
    const QByteArray lines = QByteArray("caf\xE9;cr\xE8me\r\nbr\xFBl\xE9;na\xEFve\r\n").repeated(30);
    Write(Path("odd.txt"), QByteArray("\xFF\xFE") + lines);
    EXPECT_EQ(DetectFileEncoding(Path("odd.txt")).CodePage(), 1252);
    EXPECT_EQ(LoadTextFile(Path("odd.txt")),
              TEncoding::GetEncoding(1252).GetString(QByteArray("\xFF\xFE") + lines));
}

// The preamble is dropped at the current position even though that is not the start of the stream,
// unlike a TBuffer opened there. The first load leaves the stream at its end, so the second gives
// an empty text, not an error.
TEST_F(TextFiles, LoadFromStreamReadsFromThePosition)
{
    QBuffer stream;
    stream.setData(QByteArray("skip\xEF\xBB\xBFrest"));
    stream.open(QIODevice::ReadOnly);
    stream.seek(4);
    EXPECT_EQ(LoadTextFromStream(stream, TEncoding::UTF8()), QStringLiteral("rest"));
    EXPECT_EQ(LoadTextFromStream(stream, TEncoding::UTF8()), QString());
}

TEST_F(TextFiles, MissingFilesRaiseOrCountZero)
{
    EXPECT_EQ(FileSizeOf(Path("missing.txt")), 0);
    EXPECT_EQ(FileSizeOf(FDir.path()), 0);
    try {
        (void)LoadTextFile(Path("missing.txt"));
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(Path("missing.txt")));
    }
}

TEST_F(TextFiles, UnwritableTargetRaisesWithTheFileName)
{
    const QString badName = Path("no-such-folder/x.txt");
    try {
        SaveTextFileWithEncoding(QStringLiteral("new"), badName, nullptr);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(badName));
    }
    EXPECT_FALSE(QFile::exists(badName));
    Write(Path("size.bin"), QByteArray(1234, 'x'));
    EXPECT_EQ(FileSizeOf(Path("size.bin")), 1234);
}

// Texts a code page cannot hold, and ones it can: a save would write substitutes for the first.
TEST(TextEncodingLosses, CharactersWithoutAFormAreReported)
{
    // Kept is the expected answer. A lone surrogate is lost even in UTF-8, an empty text always
    // fits, and a U+FEFF at the start of a text counts as an ordinary character.
    const struct
    {
        int CodePage;
        QString Text;
        bool Kept;
    } cases[] = {
        {1252, QStringLiteral("a \u2192 b"), false},
        {28591, QStringLiteral("\u20AC"), false},
        {1251, QStringLiteral("\u00E9"), false},
        {932, QStringLiteral("\U0001F600"), false},
        {65001, QString(QChar(0xD800)), false},
        {1252, QStringLiteral("\u20AC\u00E9 caf\u00E9"), true},
        {1252, QString(), true},
        {65001, QStringLiteral("\u00C4\u20AC\U0001F600"), true},
        {1200, QStringLiteral("\uFEFFbom inside"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanEncodeText(c.Text, TEncoding::GetEncoding(c.CodePage)), c.Kept) << "cp" << c.CodePage;
}
