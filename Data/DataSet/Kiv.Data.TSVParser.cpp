/*
 * Cuts text into rows at line ends and into values at tabs, passing each value to the row sink.
 * ReadInto picks the byte or the character form of one shared loop. Its state tells whether a
 * value is still open when a line or the input ends, so a tab in last place yields one more, empty
 * value.
 */
#include "Kiv.Data.TSVParser.h"

TTSVParser::TTSVParser(QIODevice& stream, const TEncoding& encoding) : TTextParser(stream, encoding)
{
    SetDelimiter(u'\t');
}

void TTSVParser::ReadValues(TVariantArray& values)
{
    CollectValues(values);
}

void TTSVParser::ReadRow(TTextRow& row)
{
    CollectRow(row);
}

void TTSVParser::ReadInto(TRowSink& sink, bool bytes)
{
    if (bytes)
        Read<true>(sink);
    else
        Read<false>(sink);
}

template <bool Bytes>
void TTSVParser::Read(TRowSink& sink)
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
    char16_t ch = 0;
    for (;;) {
        if constexpr (Bytes) {
            if (state == TState::InValue)
                TakeRun(StopTsv);
        }
        if (!NextUnit<Bytes>(ch)) {
            if (state != TState::RowStart)
                sink.Add(false);
            FEof = true;
            break;
        }
        switch (ch) {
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
        // CR closes a value even at the start of a row, so a blank CR LF line gives one empty
        // text; the LF behind it then finds RowStart and adds nothing.
        case u'\r':
            sink.Add(false);
            state = TState::RowStart;
            lineEnd = FLoneCRBreaks;
            break;
        default:
            AppendUnit<Bytes>(sink, ch);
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
