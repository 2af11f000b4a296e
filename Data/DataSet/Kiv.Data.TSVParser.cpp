#include "Kiv.Data.TSVParser.h"

TTSVParser::TTSVParser(QIODevice& stream, const TEncoding& encoding) : TTextParser(stream, encoding)
{
    SetDelimiter(u'\t');
}

void TTSVParser::ReadValues(TVariantArray& values)
{
    TVariantSink sink(*this, values);
    Read(sink);
}

void TTSVParser::ReadRow(TTextRow& row)
{
    TRowSink sink(*this, row);
    Read(sink);
}

template <class TSink>
void TTSVParser::Read(TSink& sink)
{
    enum class TState
    {
        RowStart,
        AfterTab,
        InValue
    };
    FLastError.clear();
    BeginRow();
    FEof = false;
    TState state = TState::RowStart;
    bool lineEnd = false;
    QChar c;
    for (;;) {
        if (!NextChar(c)) {
            if (state != TState::RowStart)
                sink.Add(false);
            FEof = true;
            break;
        }
        switch (c.unicode()) {
        case u'\t':
            sink.Add(false);
            state = TState::AfterTab;
            lineEnd = false;
            break;
        case u'\n':
            if (state != TState::RowStart)
                sink.Add(false);
            state = TState::RowStart;
            lineEnd = true;
            break;
        case u'\r':
            sink.Add(false);
            state = TState::RowStart;
            lineEnd = FLoneCRBreaks;
            break;
        default:
            sink.Append(c);
            state = TState::InValue;
            lineEnd = false;
            break;
        }
        if (lineEnd && !sink.Empty())
            break;
    }
    EndRowWarnings();
    sink.Finish();
}
