#include "Kiv.System.TextBuffers.h"

TBuffer::TBuffer(QIODevice& stream, const TEncoding& encoding)
    : FStream(stream), FEncoding(encoding), FDecoder(encoding.MakeDecoder()),
      FBytes(ChunkSize, Qt::Uninitialized), FAtStart(stream.pos() == 0)
{}

bool TBuffer::LoadChunk()
{
    while (FCurrent >= FChars.size()) {
        const qint64 read = FStream.read(FBytes.data(), ChunkSize);
        if (read < 0)
            throw EReadError(QStringLiteral("Stream read error"));
        FCurrent = 0;
        if (read == 0) {
            FChars.clear();
            // Bytes left over from a character cut off by the end of the text.
            if (!FDecoder.HasPendingBytes())
                return false;
            FDecoder.ResetState();
            FChars = QString(QChar::ReplacementCharacter);
            return true;
        }
        const QByteArrayView bytes(FBytes.constData(), read);
        FChars = FDecoder.decode(bytes);
        if (FAtStart) {
            FAtStart = false;
            const QByteArray preamble = FEncoding.GetPreamble();
            if (!preamble.isEmpty() && bytes.startsWith(preamble) && FChars.startsWith(QChar::ByteOrderMark))
                FCurrent = 1;
        }
    }
    return true;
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
