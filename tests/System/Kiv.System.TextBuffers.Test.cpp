#include "Kiv.System.TextBuffers.h"

#include "TestPrinters.h"

#include <QBuffer>

#include <gtest/gtest.h>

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
