// The TSV reader: values separated by TAB, rows by LF or CR LF, no quoting and no
// errors; every value is text (an empty field is the empty text, never Null).
#pragma once

#include "Kiv.Data.TextParser.h"

class TTSVParser : public TTextParser
{
public:
    // The delimiter is TAB.
    TTSVParser(QIODevice& stream, const TEncoding& encoding);

    // Fields are split at TAB only; Delimiter() is ignored. A file whose lines end in CR
    // alone has its rows ended by CR. A blank line is kept as one empty text in a CR LF
    // file and dropped in an LF file. NUL is an ordinary character.
    void ReadValues(TVariantArray& values) override;
    void ReadRow(TTextRow& row) override;

protected:
    void ReadInto(TRowSink& sink, bool bytes) override;

private:
    template <bool Bytes>
    void Read(TRowSink& sink);
};
