/*
 * Reads CSV input one row per call with a small state machine and passes the values to a sink.
 * Characters come one at a time from NextUnit, and the state decides whether each belongs to a
 * value, ends it or ends the row. Dropped text and unclosed quotes give warnings and keep the row,
 * while a stray quote in an unquoted value discards it. A NUL outside quotes ends the input for
 * later calls too.
 */
#include "Kiv.Data.CSVParser.h"

namespace {

// QuoteInQuoted means that a quote was met inside a quoted value; the next character shows whether
// it closed the value or was the first half of a doubled quote.
enum class TCSVState
{
    RowStart,
    FieldStart,
    Quoted,
    Unquoted,
    QuoteInQuoted
};

} // namespace

void TCSVParser::ReadValues(TVariantArray& values)
{
    CollectValues(values);
}

void TCSVParser::ReadRow(TTextRow& row)
{
    CollectRow(row);
}

void TCSVParser::ReadInto(TRowSink& sink, bool bytes)
{
    if (bytes)
        Read<true>(sink);
    else
        Read<false>(sink);
}

template <bool Bytes>
void TCSVParser::Read(TRowSink& sink)
{
    FLastError.clear();
    BeginRow();
    // Once a NUL has ended the input, further calls finish an empty row without reading on.
    FEof = FEndMarkSeen;
    if (FEof)
        return sink.Finish();
    TCSVState state = TCSVState::RowStart;
    bool lineEnd = false;
    bool quoteError = false;
    bool dropping = false; // text after the current value's closing quote is being dropped
    std::int64_t quoteLine = 0;
    std::int64_t quoteColumn = 0;
    const char16_t lineBreak = FLoneCRBreaks ? u'\r' : u'\n';
    const char16_t delimiter = FDelimiter.unicode();
    // An empty value is Null only when nothing (not even quotes) started it.
    const auto add = [&] { sink.Add(state == TCSVState::RowStart || state == TCSVState::FieldStart); };
    char16_t ch = 0;
    for (;;) {
        if constexpr (Bytes) {
            // The plain bytes of a value in one piece.
            if (state == TCSVState::Quoted)
                TakeRun(StopQuoted);
            else if (state == TCSVState::Unquoted)
                TakeRun(StopUnquoted);
        }
        if (!NextUnit<Bytes>(ch)) {
            FEof = true;
            break;
        }
        if (ch == 0 && state != TCSVState::Quoted) {
            FEof = FEndMarkSeen = true;
            StopAtNul();
            break;
        }
        switch (state) {
        case TCSVState::RowStart:
        case TCSVState::FieldStart:
            if (ch == u'\n' || ch == u'\r') {
                // In "a,\n" the line break adds the Null after the comma. In "a\r\n" the \r has
                // already added the value, so the \n adds none. A blank line gives one Null.
                if (state == TCSVState::FieldStart || sink.Empty())
                    add();
                state = TCSVState::RowStart;
                if (ch == lineBreak)
                    lineEnd = true;
            } else if (ch == u'"') {
                sink.ClearValue();
                state = TCSVState::Quoted;
                quoteLine = FLine;
                quoteColumn = FColumn;
                lineEnd = false;
            } else if (ch == delimiter) {
                // add looks at state, so it must run before the change: the second comma of "a,,b"
                // finds FieldStart and adds Null.
                add();
                state = TCSVState::FieldStart;
                lineEnd = false;
            } else {
                AppendUnit<Bytes>(sink, ch);
                state = TCSVState::Unquoted;
                lineEnd = false;
            }
            break;
        case TCSVState::Quoted:
            if (ch == u'"') {
                state = TCSVState::QuoteInQuoted;
            } else {
                AppendUnit<Bytes>(sink, ch);
                lineEnd = false;
            }
            break;
        case TCSVState::Unquoted:
        case TCSVState::QuoteInQuoted:
            if (ch == u'\n' || ch == u'\r') {
                add();
                state = TCSVState::RowStart;
                dropping = false;
                if (ch == lineBreak)
                    lineEnd = true;
            } else if (ch == delimiter) {
                add();
                state = TCSVState::FieldStart;
                dropping = false;
                lineEnd = false;
            } else if (ch == u'"') {
                if (state == TCSVState::Unquoted) {
                    // Reading goes on to the end of the row, so that the next call starts at a row
                    // boundary.
                    quoteError = true;
                } else {
                    // A doubled quote stands for one: "a""b" in quotes gives a"b.
                    AppendUnit<Bytes>(sink, ch);
                    state = TCSVState::Quoted;
                    dropping = false;
                    lineEnd = false;
                }
            } else if (state == TCSVState::Unquoted) {
                AppendUnit<Bytes>(sink, ch);
                lineEnd = false;
            } else if (!dropping) {
                // One warning covers the whole run: for "a"bc the b is reported, the c is dropped
                // silently and the value stays a.
                dropping = true;
                FWarnings.append(
                    Format(QStringLiteral("Line %d, column %d: text after a closing quote was dropped"),
                           {FLine, FColumn}));
            }
            break;
        }
        if (lineEnd && !sink.Empty())
            break;
    }
    if (state == TCSVState::Quoted)
        FWarnings.append(Format(QStringLiteral("Line %d, column %d: a quote opened here is never closed; "
                                               "the rest of the input was read as one value"),
                                {quoteLine, quoteColumn}));
    // Input that stops without a line break still owes its last value; after a line break the
    // state is RowStart and nothing is added.
    if (state != TCSVState::RowStart)
        add();
    if (quoteError) {
        sink.Discard();
        FLastError = QStringLiteral("CSV parser error: unexpected double-quote character.");
    }
    EndRowWarnings();
    sink.Finish();
}
