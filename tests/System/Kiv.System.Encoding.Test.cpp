/*
 * Checks how the encoding of unknown bytes is guessed, and how a detector is registered for the
 * process. The registration tests go through DetectBytesEncoding, which asks whichever detector is
 * in place, and they need InitializeEncoding before the plug-in is added. The remaining tests call
 * the Uchardet detector or its helper functions directly and so do not depend on registration.
 * Results are compared as code page numbers: 65001 is UTF-8, 1200 is UTF-16 with the low byte
 * first, 932 is Shift-JIS.
 */
#include "Kiv.System.Encoding.Uchardet.h"
#include "Kiv.System.Encoding.h"

#include "TestPrinters.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Leaves the process with no registered detector, as before the modules start.
class DetectorRegistration : public ::testing::Test
{
protected:
    // Finalizing both before and after guards against a detector left by another test and leaves
    // none for the next.
    void SetUp() override { FinalizeEncoding(); }
    void TearDown() override { FinalizeEncoding(); }
};

// Writes the low byte first on any machine, so "a" becomes 61 00. A character outside the basic
// plane is two QChars and comes out as a surrogate pair.
QByteArray Utf16Le(const QString& text, bool withMark)
{
    QByteArray bytes = withMark ? QByteArray("\xFF\xFE") : QByteArray();
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace

TEST_F(DetectorRegistration, BaseAnswersUtf8UntilThePlugInReplacesIt)
{
    // Accented letters are single bytes above 7F here, which is not valid UTF-8, so an answer of
    // 65001 can only be the fallback.
    const QByteArray cp1252 = TEncoding::GetEncoding(1252).GetBytes(QStringLiteral(
        "Caf\u00E9 cr\u00E8me br\u00FBl\u00E9e, \u00E0 la fran\u00E7aise, tr\u00E8s r\u00E9ussie."));
    EXPECT_EQ(DetectBytesEncoding(cp1252).CodePage(), 65001);
    InitializeEncoding();
    EXPECT_EQ(DetectBytesEncoding(cp1252).CodePage(), 65001);
    InitializeEncodingUchardet();
    // Asks just for a different answer; the exact code pages are checked in DetectCases.
    EXPECT_NE(DetectBytesEncoding(cp1252).CodePage(), 65001);
}

TEST_F(DetectorRegistration, ASecondPlugInIsRefused)
{
    InitializeEncoding();
    InitializeEncodingUchardet();
    try {
        InitializeEncodingUchardet();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Encoding detector already assigned"));
    }
    try {
        // Even the base detector is refused once a plug-in is in place.
        RegisterEncodingDetector(TEncodingDetector::Base());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Encoding detector already assigned"));
    }
}

struct TDetectCase
{
    const char* Name;
    QByteArray Bytes;
    int CodePage;
};

void PrintTo(const TDetectCase& c, std::ostream* os)
{
    *os << c.Name;
}

class UchardetBytes : public ::testing::TestWithParam<TDetectCase>
{};

TEST_P(UchardetBytes, DetectsTheCodePage)
{
    EXPECT_EQ(TEncodingDetectorUchardet::Instance().GetBytesEncoding(GetParam().Bytes).CodePage(),
              GetParam().CodePage);
}

const QString Japanese =
    QStringLiteral("\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3067\u3059\u3002\u3053\u308C\u306F"
                   "\u6587\u5B57\u30B3\u30FC\u30C9\u306E\u5224\u5B9A\u3092\u8A66\u3059"
                   "\u305F\u3081\u306E\u3082\u306E\u3067\u3059\u3002");
// The oe ligature and the long dash exist in Windows-1252 but not in ISO 8859-1.
const QString French =
    QStringLiteral("Le c\u0153ur a ses raisons que la raison ne conna\u00EEt point. "
                   "\u00C0 l'\u00E9t\u00E9, la for\u00EAt \u00E9tait tr\u00E8s "
                   "d\u00E9licieuse et ensoleill\u00E9e \u2014 \u00AB voil\u00E0 \u00BB.\r\n");

// Built during static initialization from Japanese and French, so it has to stay below them:
// objects in one source file are initialized in order of definition.
const TDetectCase DetectCases[] = {
    {"Empty", QByteArray(), 65001},
    {"Ascii", QByteArray("plain,ascii\r\ntext,only\r\n"), 65001},
    {"Utf8", French.toUtf8(), 65001},
    {"Utf16WithMark", Utf16Le(French, true), 1200},
    {"Windows1252", TEncoding::GetEncoding(1252).GetBytes(French), 1252},
    {"ShiftJis", TEncoding::GetEncoding(932).GetBytes(Japanese + Japanese), 932},
    // The mark says UTF-16, the carriage returns after letters say single-byte text.
    {"MarkOverSingleByteLines",
     QByteArray("\xFF\xFE") + QByteArray("abc;def\r\nghi;jkl\r\nmno;pqr\r\nstu;vwx\r\n").repeated(20), 1252},
};

// The names become part of the test names, so they must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, UchardetBytes, ::testing::ValuesIn(DetectCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(UchardetLineBreaks, CountsCarriageReturnsAfterZeroAndAsciiBytes)
{
    // In UTF-16 with the low byte first, the byte before a carriage return is the zero half of the
    // previous letter; in single-byte text it is the letter itself.
    const QByteArray utf16 = Utf16Le(QStringLiteral("ab\r\ncd\r\n"), false);
    EXPECT_FALSE(HasSingleByteLineBreaks(utf16.constData(), utf16.size()));
    const QByteArray single("ab\r\ncd\r\n");
    EXPECT_TRUE(HasSingleByteLineBreaks(single.constData(), single.size()));
    // The byte before each carriage return is neither zero nor ASCII, so it speaks for neither
    // side and the answer stays false.
    const QByteArray highOnly("\xE9\r\n\xE8\r\n");
    EXPECT_FALSE(HasSingleByteLineBreaks(highOnly.constData(), highOnly.size()));
    // A carriage return at the very start has no byte before it to judge by.
    EXPECT_FALSE(HasSingleByteLineBreaks("\r", 1));
}

TEST(UchardetCodePage, UnknownCodePageGivesTheAnsiEncoding)
{
    EXPECT_EQ(EncodingFromCodePage(-1), TEncoding::ANSI());
    EXPECT_EQ(EncodingFromCodePage(1252).CodePage(), 1252);
    // A null pointer answers UTF-8 even when the length claims five bytes.
    EXPECT_EQ(DetectCharsetInfo(nullptr, 5), 65001);
}

TEST(UchardetFiles, MissingFileAndEmptyStreamAnswerUtf8)
{
    // A file that cannot be opened gives the default answer and no exception.
    EXPECT_EQ(TEncodingDetectorUchardet::Instance()
                  .GetFileEncoding(QStringLiteral("/nonexistent/x.csv"))
                  .CodePage(),
              65001);
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    EXPECT_EQ(TEncodingDetectorUchardet::Instance().GetStreamEncoding(empty).CodePage(), 65001);
}

TEST(UchardetFiles, DetectsAFileFromItsBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("jp.txt"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TEncoding::GetEncoding(932).GetBytes(Japanese.repeated(3)));
    // Closing flushes the buffered bytes, so the detector, which opens the file by name, sees all
    // of them.
    file.close();
    EXPECT_EQ(TEncodingDetectorUchardet::Instance().GetFileEncoding(name).CodePage(), 932);
}
