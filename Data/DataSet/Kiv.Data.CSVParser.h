// The CSV reader: comma (or any delimiter) separated values with double-quote quoting,
// doubled quotes inside quotes, line breaks inside quotes, and Null for an unquoted
// empty value. Bad input never raises: it is reported through LastError().
#pragma once

#include "Kiv.Data.TextParser.h"

class TCSVParser : public TTextParser
{
public:
    using TTextParser::TTextParser;

    // A row ends at LF or CR LF; a lone CR ends the value but not the row. A double quote
    // inside an unquoted value discards the row (the rest of its line is consumed) and
    // sets LastError() to "CSV parser error: unexpected double-quote character.". An
    // unterminated quoted value at the end is added as read. NUL ends the input, except
    // inside quotes, where it is data.
    void ReadValues(TVariantArray& values) override;
    void ReadRow(TTextRow& row) override;

protected:
    void ReadInto(TRowSink& sink, bool bytes) override;

private:
    template <bool Bytes>
    void Read(TRowSink& sink);

    bool FEndMarkSeen = false; // a NUL outside quotes ended the input for good
};
