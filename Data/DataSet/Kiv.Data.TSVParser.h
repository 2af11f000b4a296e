// The TSV reader: values separated by TAB, rows by LF or CR LF, no quoting and no
// errors; every value is text (an empty field is the empty text, never Null).
#pragma once

#include "Kiv.Data.TextParser.h"

class TTSVParser : public TTextParser
{
public:
    // The delimiter is TAB.
    TTSVParser(QIODevice& stream, const TEncoding& encoding);

    // TAB always separates, whatever Delimiter() holds. In a file of lone CR line ends CR
    // ends the row. With CR LF line ends an empty line
    // gives a row of one empty text; with LF line ends it is skipped. NUL is data.
    void ReadValues(TVariantArray& values) override;
    void ReadRow(TTextRow& row) override;

private:
    template <class TSink>
    void Read(TSink& sink);
};
