#include "Kiv.Data.TSVParser.h"

TTSVParser::TTSVParser(QIODevice& stream, const TEncoding& encoding) : TTextParser(stream, encoding)
{
    SetDelimiter(u'\t');
}

void TTSVParser::ReadValues(TVariantArray& values)
{
    enum class TState
    {
        RowStart,
        AfterTab,
        InValue
    };
    values.clear();
    FLastError.clear();
    BeginRow();
    FEof = false;
    TState state = TState::RowStart;
    bool lineEnd = false;
    QChar c;
    for (;;) {
        if (!NextChar(c)) {
            if (state != TState::RowStart)
                AddValue(values, false);
            FEof = true;
            break;
        }
        switch (c.unicode()) {
        case u'\t':
            AddValue(values, false);
            state = TState::AfterTab;
            lineEnd = false;
            break;
        case u'\n':
            if (state != TState::RowStart)
                AddValue(values, false);
            state = TState::RowStart;
            lineEnd = true;
            break;
        case u'\r':
            AddValue(values, false);
            state = TState::RowStart;
            lineEnd = FLoneCRBreaks;
            break;
        default:
            FValue.AppendChar(c);
            state = TState::InValue;
            lineEnd = false;
            break;
        }
        if (lineEnd && !values.empty())
            break;
    }
    EndRow(values);
}
