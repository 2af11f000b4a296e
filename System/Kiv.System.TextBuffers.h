// Character sources over a byte stream of any size: bytes are decoded in chunks that
// start at 4 KiB and double up to 1 MiB while the stream keeps filling them, in a given
// encoding and handed out one character (or one block) at a time. The
// delimited-text readers and the script readers read through them. One reader each.
#pragma once

#include "Kiv.System.SysUtils.h"
#include "Kiv.System.TextEncoding.h"

#include <QByteArray>
#include <QChar>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <vector>

// Decoding is streamed through one stateful decoder, so a character split between
// chunks is joined without seeking, and undecodable bytes become U+FFFD instead of
// ending the text. The encoding's preamble is skipped at the start of the stream.
class TBuffer : public TObject
{
public:
    // A short text costs no more than its own size; a long one is read in the largest
    // chunks after a few reads.
    static constexpr qsizetype FirstChunkSize = 4096;
    static constexpr qsizetype ChunkSize = 1048576;

    // Reading starts at the stream's current position. The stream must outlive the buffer.
    TBuffer(QIODevice& stream, const TEncoding& encoding);

    // The next character, or false at the end of the text (again false after that,
    // unless the stream grows). Stream read errors raise EReadError.
    bool GetChar(QChar& c)
    {
        if (FCurrent >= FChars.size() && !LoadChunk())
            return false;
        c = FChars[FCurrent++];
        return true;
    }
    // Whether the character GetChar handed out last stands for bytes that could not be
    // decoded (the decoder's own U+FFFD, not one the bytes spelled out). Worth asking
    // only for a U+FFFD.
    [[nodiscard]] bool LastCharReplaced() noexcept;
    // The bytes of the stream after the character handed out last; a sequential stream
    // is read to its end to count them.
    [[nodiscard]] std::int64_t BytesLeft();

private:
    bool LoadChunk();

    QIODevice& FStream;
    TEncoding FEncoding;
    TStreamDecoder FDecoder;
    QString FChars;    // the decoded current chunk
    QByteArray FBytes; // the raw chunk, FirstChunkSize up to ChunkSize long
    qsizetype FCurrent = 0;
    std::vector<qsizetype> FReplaced; // the decoder's U+FFFD in FChars, ascending
    std::size_t FNextReplaced = 0;    // the first of them not passed yet
    bool FAtStart;                    // the stream was at position 0 and no character was decoded yet
};

class TStringBuffer : public TBuffer
{
public:
    using TBuffer::TBuffer;

    // Fills buffer, whose length the caller has set, from its first position on; answers
    // how many characters were stored (the rest keeps what it held).
    qsizetype ReadBuffer(QString& buffer);
};

// A stream that could not be read.
class EReadError : public Exception
{
public:
    using Exception::Exception;
};
