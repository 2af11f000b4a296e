#include "Kiv.Data.CSVParser.h"

namespace {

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
    TVariantSink sink(*this, values);
    Read(sink);
}

void TCSVParser::ReadRow(TTextRow& row)
{
    TRowSink sink(*this, row);
    Read(sink);
}

template <class TSink>
void TCSVParser::Read(TSink& sink)
{
    FLastError.clear();
    BeginRow();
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
    // An empty value is Null only when nothing (not even quotes) started it.
    const auto add = [&] { sink.Add(state == TCSVState::RowStart || state == TCSVState::FieldStart); };
    QChar c;
    for (;;) {
        if (!NextChar(c)) {
            FEof = true;
            break;
        }
        if (c.unicode() == 0 && state != TCSVState::Quoted) {
            FEof = FEndMarkSeen = true;
            StopAtNul();
            break;
        }
        const char16_t ch = c.unicode();
        switch (state) {
        case TCSVState::RowStart:
        case TCSVState::FieldStart:
            if (ch == u'\n' || ch == u'\r') {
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
            } else if (c == FDelimiter) {
                add();
                state = TCSVState::FieldStart;
                lineEnd = false;
            } else {
                sink.Append(c);
                state = TCSVState::Unquoted;
                lineEnd = false;
            }
            break;
        case TCSVState::Quoted:
            if (ch == u'"') {
                state = TCSVState::QuoteInQuoted;
            } else {
                sink.Append(c);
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
            } else if (c == FDelimiter) {
                add();
                state = TCSVState::FieldStart;
                dropping = false;
                lineEnd = false;
            } else if (ch == u'"') {
                if (state == TCSVState::Unquoted) {
                    quoteError = true;
                } else {
                    sink.Append(c);
                    state = TCSVState::Quoted;
                    dropping = false;
                    lineEnd = false;
                }
            } else if (state == TCSVState::Unquoted) {
                sink.Append(c);
                lineEnd = false;
            } else if (!dropping) {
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
    if (state != TCSVState::RowStart)
        add();
    if (quoteError) {
        sink.Discard();
        FLastError = QStringLiteral("CSV parser error: unexpected double-quote character.");
    }
    EndRowWarnings();
    sink.Finish();
}
