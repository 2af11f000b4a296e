#include "Kiv.System.TextBuffers.h"

#include <algorithm>

TBuffer::TBuffer(QIODevice& stream, const TEncoding& encoding)
    : FStream(stream), FEncoding(encoding), FDecoder(encoding.MakeDecoder()),
      FBytes(FirstChunkSize, Qt::Uninitialized), FAtStart(stream.pos() == 0)
{}

bool TBuffer::LoadChunk()
{
    while (FCurrent >= FChars.size()) {
        qint64 read = FStream.read(FBytes.data(), FBytes.size());
        // A pipe or socket answers -1 once it is drained and closed: that is its end, not
        // a fault. Elsewhere (a file, a device not open for reading) -1 is an error.
        if (read < 0 && FStream.isSequential() && FStream.isReadable())
            read = 0;
        if (read < 0)
            throw EReadError(QStringLiteral("Stream read error"));
        FCurrent = 0;
        // At the end, the bytes of a character cut off give one replacement character.
        FChars = read == 0 ? FDecoder.Finish() : FDecoder.Decode(QByteArrayView(FBytes.constData(), read));
        FReplaced = FDecoder.Replaced();
        FNextReplaced = 0;
        // The preamble is dropped once its character is whole, however short the first
        // reads were: U+FEFF first in the stream can only come from the preamble's bytes.
        if (FAtStart && !FChars.isEmpty()) {
            FAtStart = false;
            if (!FEncoding.GetPreamble().isEmpty() && FChars.front() == QChar::ByteOrderMark)
                FCurrent = 1;
        }
        if (read == FBytes.size() && FBytes.size() < ChunkSize)
            FBytes = QByteArray(std::min(2 * FBytes.size(), ChunkSize), Qt::Uninitialized);
        if (read == 0)
            return FCurrent < FChars.size();
    }
    return true;
}

bool TBuffer::LastCharReplaced() noexcept
{
    const qsizetype at = FCurrent - 1;
    while (FNextReplaced < FReplaced.size() && FReplaced[FNextReplaced] < at)
        ++FNextReplaced;
    return FNextReplaced < FReplaced.size() && FReplaced[FNextReplaced] == at;
}

std::int64_t TBuffer::BytesLeft()
{
    std::int64_t left = 0;
    if (FCurrent < FChars.size())
        left += FEncoding.GetBytes(QStringView(FChars).mid(FCurrent).toString()).size();
    if (!FStream.isSequential())
        return left + std::max<std::int64_t>(0, FStream.size() - FStream.pos());
    for (;;) {
        const qint64 read = FStream.read(FBytes.data(), FBytes.size());
        if (read <= 0)
            return left;
        left += read;
    }
}

qsizetype TStringBuffer::ReadBuffer(QString& buffer)
{
    QChar* out = buffer.data();
    const qsizetype size = buffer.size();
    qsizetype count = 0;
    QChar c;
    while (count < size && GetChar(c))
        out[count++] = c;
    return count;
}
