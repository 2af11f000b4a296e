#include "Kiv.System.TextBuffers.h"

#include "TestPrinters.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

namespace {

QString ReadAll(QIODevice& stream, const TEncoding& encoding)
{
    TBuffer buffer(stream, encoding);
    QString text;
    QChar c;
    while (buffer.GetChar(c))
        text += c;
    EXPECT_FALSE(buffer.GetChar(c)) << "the end stays the end";
    return text;
}

QString ReadAll(const QByteArray& bytes, const TEncoding& encoding)
{
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    return ReadAll(stream, encoding);
}

// A stream that hands out one byte per read, as a pipe or a slow device may: every
// byte is a piece boundary.
class TOneByteReader : public QIODevice
{
public:
    // endAnswer: what a read past the end answers (0, or -1 as a drained pipe does).
    explicit TOneByteReader(QByteArray bytes, qint64 endAnswer = 0)
        : FBytes(std::move(bytes)), FEndAnswer(endAnswer)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    int Reads = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        ++Reads;
        if (FAt >= FBytes.size() || maxSize < 1)
            return FEndAnswer;
        *data = FBytes[FAt++];
        return 1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FBytes;
    qint64 FEndAnswer;
    qsizetype FAt = 0;
};

struct TDecodeCase
{
    const char* Name;
    int CodePage;
    QByteArray Bytes;
    QString Text;
};

void PrintTo(const TDecodeCase& c, std::ostream* os)
{
    *os << c.Name;
}

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes.append(char(value));
    return bytes;
}

class TextBufferBorders : public ::testing::TestWithParam<TDecodeCase>
{};

// What comes out does not depend on where the reads end: one byte at a time gives the
// same text as one read of everything, and the text a user expects.
TEST_P(TextBufferBorders, DecodeTheSameOneByteAtATime)
{
    const TDecodeCase& c = GetParam();
    const TEncoding encoding = TEncoding::GetEncoding(c.CodePage);
    TOneByteReader reader(c.Bytes);
    EXPECT_EQ(ReadAll(reader, encoding), c.Text);
    EXPECT_GT(reader.Reads, c.Bytes.size()) << "every byte was a read of its own";
    EXPECT_EQ(ReadAll(c.Bytes, encoding), c.Text);
}

const TDecodeCase DecodeCases[] = {
    {"InvalidByteThenAscii", 65001,
     "a\xFF"
     "b,c",
     QStringLiteral("a\uFFFDb,c")},
    {"InvalidByteThenDelimiter", 65001, "x\x80;y", QStringLiteral("x\uFFFD;y")},
    {"CutSequenceThenAscii", 65001,
     "\xE2\x82"
     "x",
     QStringLiteral("\uFFFDx")},
    {"LeadByteThenLeadByte", 65001, "\xC3\xC3\xA9", QStringLiteral("\uFFFD\u00E9")},
    {"OverlongAndSurrogateForms", 65001, "\xE0\x80\xAF\xED\xA0\x80", QString(6, QChar(0xFFFD))},
    {"PastTheLastCodePoint", 65001, "\xF4\x90\x80\x80!", QString(4, QChar(0xFFFD)) + u'!'},
    {"FourByteCharacter", 65001, "\xF0\x9F\x98\x80", QStringLiteral("\U0001F600")},
    {"BomSplitOverReads", 65001, "\xEF\xBB\xBFhi", QStringLiteral("hi")},
    {"OnlyTheBom", 65001, "\xEF\xBB\xBF", QString()},
    {"SecondBomIsText", 65001, "\xEF\xBB\xBF\xEF\xBB\xBF", QStringLiteral("\uFEFF")},
    {"CutBomIsReplaced", 65001, "\xEF\xBB", QStringLiteral("\uFFFD")},
    {"TrailingCutCharacter", 65001, "ab\xF0\x9F\x98", QStringLiteral("ab\uFFFD")},
    {"Utf16BomAndOddByte", 1200, Bytes({0xFF, 0xFE, 'a', 0, 'b'}), QStringLiteral("a\uFFFD")},
    {"Utf16LoneSurrogateKept", 1200, Bytes({0x3D, 0xD8, 'x', 0}), QString(QChar(0xD83D)) + u'x'},
    {"Utf16BigEndianPair", 1201, Bytes({0xD8, 0x3D, 0xDE, 0x00}), QStringLiteral("\U0001F600")},
    {"Utf32PastTheLastCodePoint", 12000, Bytes({0, 0, 0x11, 0, 'z', 0, 0, 0}), QStringLiteral("\uFFFDz")},
    {"Utf32Surrogate", 12000, Bytes({0, 0xD8, 0, 0}), QStringLiteral("\uFFFD")},
    {"Utf32Pair", 12000, Bytes({0, 0xF6, 0x01, 0}), QStringLiteral("\U0001F600")},
    {"Utf32BigEndianBomAndCutUnit", 12001, Bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, 'q', 0, 0}),
     QStringLiteral("q\uFFFD")},
    {"ShiftJisThroughQt", 932, "\x93\xFA\x96\x7B", QStringLiteral("\u65E5\u672C")},
    {"Windows1252ThroughQt", 1252, "caf\xE9", QStringLiteral("caf\u00E9")},
};
INSTANTIATE_TEST_SUITE_P(Cases, TextBufferBorders, ::testing::ValuesIn(DecodeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

TEST(TextBufferPreamble, SkippedAtTheStartForTheEncodingThatHasIt)
{
    EXPECT_EQ(ReadAll(QByteArray("\xEF\xBB\xBFhi"), TEncoding::UTF8()), QStringLiteral("hi"));
    EXPECT_EQ(ReadAll(QByteArray("\xFF\xFEh\0i\0", 6), TEncoding::Unicode()), QStringLiteral("hi"));
    EXPECT_EQ(ReadAll(QByteArray("\xEF\xBB\xBFhi"), TEncoding::GetEncoding(1252)),
              QStringLiteral("\u00EF\u00BB\u00BFhi"));
    EXPECT_EQ(ReadAll(QByteArray("\xEF\xBB\xBF"), TEncoding::UTF8()), QString());
}

TEST(TextBufferPreamble, KeptWhenReadingStartsInsideTheStream)
{
    QBuffer stream;
    stream.setData(QByteArray("x\xEF\xBB\xBFy"));
    stream.open(QIODevice::ReadOnly);
    stream.seek(1);
    EXPECT_EQ(ReadAll(stream, TEncoding::UTF8()), QStringLiteral("\uFEFFy"));
}

TEST(TextBufferChunks, CharactersAcrossChunkEdgesAreNeitherLostNorDoubled)
{
    // Three- and four-byte characters after one ASCII byte straddle every 1 MiB edge.
    const QString unit = QStringLiteral("a\u20AC\U0001F600");
    QString text;
    while (text.toUtf8().size() < 3 * TBuffer::ChunkSize + 100)
        text += unit.repeated(4096);
    EXPECT_EQ(ReadAll(text.toUtf8(), TEncoding::UTF8()), text);
}

// A sequence that ends one read and cannot be completed must not take the next
// character with it: a delimiter there would be lost and two fields merged. The reads
// end after the first chunk, after the doubled second one, and at a full chunk.
class CutSequenceAtAChunkEdge : public ::testing::TestWithParam<qsizetype>
{};

TEST_P(CutSequenceAtAChunkEdge, KeepsTheNextCharacter)
{
    QByteArray bytes(GetParam() - 2, 'a');
    bytes += "\xE2\x82;b";
    const QString text = ReadAll(bytes, TEncoding::UTF8());
    EXPECT_EQ(text.size(), GetParam() + 1);
    EXPECT_EQ(text.right(3), QStringLiteral("\uFFFD;b"));
}

// Where the first read of a full chunk ends, the growing ones before it included.
qsizetype FirstFullChunkEnd()
{
    qsizetype end = 0;
    for (qsizetype size = TBuffer::FirstChunkSize; size < TBuffer::ChunkSize; size *= 2)
        end += size;
    return end + TBuffer::ChunkSize;
}

INSTANTIATE_TEST_SUITE_P(Edges, CutSequenceAtAChunkEdge,
                         ::testing::Values(TBuffer::FirstChunkSize, 3 * TBuffer::FirstChunkSize,
                                           FirstFullChunkEnd()));

TEST(TextBufferChunks, UnicodeAndShiftJisAcrossChunkEdges)
{
    QString text = QStringLiteral("x");
    while (text.size() < TBuffer::ChunkSize + 10)
        text += QStringLiteral("\u65E5\u672C\u8A9Ea");
    const TEncoding sjis = TEncoding::GetEncoding(932);
    EXPECT_EQ(ReadAll(sjis.GetBytes(text), sjis), text);
    const TEncoding utf16 = TEncoding::Unicode();
    EXPECT_EQ(ReadAll(utf16.GetBytes(text), utf16), text);
}

TEST(TextBufferInvalid, BadBytesBecomeReplacementCharactersAndTheTextGoesOn)
{
    EXPECT_EQ(ReadAll(QByteArray("ab\xFF\xFE"
                                 "cd"),
                      TEncoding::UTF8()),
              QStringLiteral("ab\uFFFD\uFFFDcd"));
    // A character cut off by the end of the text.
    EXPECT_EQ(ReadAll(QByteArray("ab\xE2\x82"), TEncoding::UTF8()), QStringLiteral("ab\uFFFD"));
    EXPECT_EQ(ReadAll(QByteArray("a\0b", 3), TEncoding::Unicode()), QStringLiteral("a\uFFFD"));
}

TEST(TextBufferInvalid, EmptyStreamEndsAtOnce)
{
    EXPECT_EQ(ReadAll(QByteArray(), TEncoding::UTF8()), QString());
}

TEST(TextBufferInvalid, UnreadableStreamRaises)
{
    QBuffer closed;
    TBuffer buffer(closed, TEncoding::UTF8());
    QChar c;
    try {
        buffer.GetChar(c);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream read error"));
    }
}

// A drained pipe answers -1: the text ends there, with every character read.
TEST(TextBufferEnd, ADrainedPipeEndsTheText)
{
    TOneByteReader pipe(QByteArray("a,\xC3\xA9\nb"), -1);
    EXPECT_EQ(ReadAll(pipe, TEncoding::UTF8()), QStringLiteral("a,\u00E9\nb"));
    QProcess process;
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("printf 'x,y\\n\\303\\251'")});
    if (!process.waitForFinished(10000))
        GTEST_SKIP() << "/bin/sh cannot be run here";
    process.closeWriteChannel();
    EXPECT_EQ(ReadAll(process, TEncoding::UTF8()), QStringLiteral("x,y\n\u00E9"));
}

// A pipe that fills every read it is asked for, and remembers the largest: counting what
// is left of it must read into the buffer it has, which is still far below a full chunk
// after one small first read.
class TFillingPipe : public QIODevice
{
public:
    explicit TFillingPipe(qint64 size) : FLeft(size) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 LargestRead = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        LargestRead = std::max(LargestRead, maxSize);
        const qint64 n = std::min(maxSize, FLeft);
        std::fill_n(data, n, 'a');
        FLeft -= n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 FLeft;
};

TEST(TextBufferEnd, TheBytesLeftOfAPipeAreCountedInTheBufferItHas)
{
    TFillingPipe pipe(3 * TBuffer::ChunkSize);
    TBuffer buffer(pipe, TEncoding::UTF8());
    QChar c;
    ASSERT_TRUE(buffer.GetChar(c));
    EXPECT_EQ(buffer.BytesLeft(), 3 * TBuffer::ChunkSize - 1);
    EXPECT_LE(pipe.LargestRead, 2 * TBuffer::FirstChunkSize);
}

// A file that cannot be read is an error, not an empty text.
TEST(TextBufferEnd, AFileNotOpenForReadingRaises)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("out.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    TBuffer buffer(file, TEncoding::UTF8());
    QChar c;
    EXPECT_THROW((void)buffer.GetChar(c), EReadError);
}

TEST(StringBufferBlocks, AnswersHowManyCharactersWereStored)
{
    QBuffer stream;
    stream.setData(QByteArray(100, 'z'));
    stream.open(QIODevice::ReadOnly);
    TStringBuffer buffer(stream, TEncoding::UTF8());
    QString block(262144, u'.');
    EXPECT_EQ(buffer.ReadBuffer(block), 100);
    EXPECT_EQ(block.left(101), QString(100, u'z') + u'.');
    EXPECT_EQ(buffer.ReadBuffer(block), 0);
}
