// Running a script in an SQL tab: pieces are statements or dot-command lines, run in
// order on the current connection. Parameters come from .SET PARAM lines or from a prompt;
// only the last statement with rows fills the result; the first error ends the run and is
// marked in the text.

#include "Dorvane.SQLViewModel.h"

#include "Dorvane.FileTypeTools.h"
#include "Dorvane.MetadataList.h"
#include "Kiv.Data.Params.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.Parser.ScriptSplitter.h"
#include "Kiv.Parser.Tokenizer.h"
#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.SQLite3.Types.h"
#include "Kiv.System.Logging.h"
#include "Kiv.UI.Dialogs.Intf.h"

#include <QLocale>

#include <charconv>
#include <cmath>

namespace {

// Time between two progress texts, in milliseconds of the run's stopwatch.
constexpr std::int64_t ProgressInterval = 100;

// ExecuteScript's loop shows an ESQLUserError in a dialog and ends the run there, so a bad
// dot-command does not reach the caller as an exception.
[[noreturn]] void RaiseExtendedSyntaxError()
{
    throw ESQLUserError(QStringLiteral("Extended syntax error"));
}

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Where the line that starts at pos ends (its line break not included).
qsizetype LineEnd(const QString& text, qsizetype pos)
{
    while (pos < text.size() && !IsLineBreak(text[pos]))
        ++pos;
    return pos;
}

// Whether the line starting at pos is a dot-command line: its first character above a
// blank is ".".
bool IsDotCommandLine(const QString& text, qsizetype pos)
{
    // Stopping at the line break keeps a blank line from counting as a dot-command line just
    // because the next line begins with a dot.
    while (pos < text.size() && !IsLineBreak(text[pos]) && text[pos] <= u' ')
        ++pos;
    return pos < text.size() && text[pos] == u'.';
}

void AppendStatements(const QString& block, QStringList& pieces)
{
    if (block.isEmpty())
        return;
    // The splitter fills a list of its own, so the pieces gathered so far do not depend on how it
    // treats its output list.
    QStringList statements;
    SplitSQLScript(block, statements);
    pieces.append(statements);
}

// What a piece is at the point the scanner stands: whether a dot at a line start there
// would begin a dot-command line.
enum class TLexState
{
    Code,
    SingleQuote,
    DoubleQuote,
    BackQuote,
    Bracket,
    BlockComment,
    LineComment,
};

// A 64-bit integer as typed: an optional sign and decimal digits only.
bool ParseInt64(const QString& text, std::int64_t& value)
{
    const QByteArray ascii = text.toLatin1(); // other characters become '?', no digit
    const char* first = ascii.constData();
    const char* const last = first + ascii.size();
    const char* digits = first;
    if (digits != last && (*digits == '+' || *digits == '-'))
        ++digits;
    if (digits == last)
        return false;
    for (const char* p = digits; p != last; ++p)
        if (*p < '0' || *p > '9')
            return false;
    // std::from_chars accepts a minus sign but no plus, so "+5" is read from the 5 on.
    if (*first == '+')
        first = digits;
    // A value outside the 64-bit range is an error here: 9223372036854775808 answers false, and
    // SetParamValueFromText goes on to try it as a floating-point number.
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

// A number token of a dot-command, read with "." whatever the locale.
double ParseDotCommandNumber(QStringView token)
{
    const QByteArray ascii = token.toLatin1();
    if (ascii.size() > 2 && ascii[0] == '0' && (ascii[1] == 'x' || ascii[1] == 'X')) {
        bool ok = false;
        const qulonglong hex = ascii.mid(2).toULongLong(&ok, 16);
        if (!ok)
            RaiseExtendedSyntaxError();
        // The 64 bits are taken as a signed integer before the conversion, so 0xFFFFFFFFFFFFFFFF
        // gives -1. More than 64 bits of value fail in toULongLong and raise the syntax error.
        return double(static_cast<std::int64_t>(hex));
    }
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
    // The whole token must be used up. A bare "0x" is too short for the hex branch and fails here,
    // because reading stops at the x.
    if (error != std::errc() || end != ascii.constData() + ascii.size())
        RaiseExtendedSyntaxError();
    return value;
}

// Where a piece stands in the script: 1-based first and last character, 0 when the
// search did not find it.
struct TPieceSpan
{
    int Start = 0;
    int End = 0;
};

// Pieces carry no offsets, so their place is found by searching the script again. All pieces up to
// index are looked up in turn, each search starting after the previous match; in "select 1; select
// 1" index 1 therefore finds the second statement, not the first.
TPieceSpan LocatePiece(const QString& script, const QStringList& pieces, int index)
{
    int searchPos = 1;
    int misses = 0;
    for (int i = 0; i <= index && i < pieces.size(); ++i) {
        const TWhitespaceMatch match = FindTextIgnoringWhitespace(script, pieces[i], searchPos, 0);
        if (match.Found) {
            searchPos = match.MatchEnd + 1;
            misses = 0;
            if (i == index)
                return {match.MatchStart, match.MatchEnd};
        } else if (++misses == 3) {
            // A piece that is not found leaves searchPos where it was, so the next one can still
            // match. Three misses in a row end the search, and the caller gets the zero span.
            break;
        }
    }
    return {};
}

} // namespace

// --- Cutting the script -------------------------------------------------------------------

void SplitScriptWithDotCommands(const QString& script, QStringList& pieces)
{
    // One pass over the script tracks quotes and comments. The text between blockStart and a
    // dot-command line goes to SplitSQLScript as one block, and the dot line becomes a piece of
    // its own, so pieces keep the script's order. Blank pieces may remain; RunScript trims and
    // drops them.
    pieces.clear();
    TLexState state = TLexState::Code;
    qsizetype blockStart = 0;
    qsizetype pos = 0;
    bool lineStart = true;
    const qsizetype size = script.size();
    while (pos < size) {
        // A dot line also ends the SQL before it when no semicolon does, as that block is handed
        // over on its own. Inside a string, quoted name or block comment a leading dot is ordinary
        // text, hence the test for Code.
        if (lineStart && state == TLexState::Code && IsDotCommandLine(script, pos)) {
            const qsizetype end = LineEnd(script, pos);
            AppendStatements(script.mid(blockStart, pos - blockStart), pieces);
            pieces.append(script.mid(pos, end - pos));
            // The scan resumes on the line break that ended the dot line. That break cannot match
            // as a dot line again, and it passes through the code below, which sets lineStart for
            // the following line.
            blockStart = end;
            pos = end;
            continue;
        }
        const QChar c = script[pos];
        const QChar next = pos + 1 < size ? script[pos + 1] : QChar();
        lineStart = false;
        switch (state) {
        case TLexState::Code:
            if (c == u'\'')
                state = TLexState::SingleQuote;
            else if (c == u'"')
                state = TLexState::DoubleQuote;
            else if (c == u'`')
                state = TLexState::BackQuote;
            else if (c == u'[')
                state = TLexState::Bracket;
            else if (c == u'/' && next == u'*') {
                state = TLexState::BlockComment;
                ++pos;
            } else if (c == u'-' && next == u'-') {
                state = TLexState::LineComment;
                ++pos;
            }
            break;
        case TLexState::SingleQuote:
            if (c == u'\'')
                state = TLexState::Code; // a doubled quote leaves and enters again
            break;
        case TLexState::DoubleQuote:
            if (c == u'"')
                state = TLexState::Code;
            break;
        case TLexState::BackQuote:
            if (c == u'`')
                state = TLexState::Code;
            break;
        case TLexState::Bracket:
            if (c == u']')
                state = TLexState::Code;
            break;
        case TLexState::BlockComment:
            if (c == u'*' && next == u'/') {
                state = TLexState::Code;
                ++pos;
            }
            break;
        case TLexState::LineComment:
            // The break that ends the comment also sets lineStart below, so a dot-command on the
            // very next line is recognised.
            if (IsLineBreak(c))
                state = TLexState::Code;
            break;
        }
        if (IsLineBreak(c)) {
            // CR LF is one line break; a lone CR or LF is one too.
            if (c == u'\r' && next == u'\n') {
                // For CR LF the LF is skipped here, and the step at the end of the loop then moves
                // past the pair.
                ++pos;
            }
            lineStart = true;
        }
        ++pos;
    }
    // Takes what follows the last dot line, or the whole script if there was none. An unclosed
    // quote or comment hides later dot lines, so they end up in this block too.
    AppendStatements(script.mid(blockStart), pieces);
}

// The first telling character decides: a letter, underscore, star, minus or slash means SQL, a dot
// means a dot-command. Minus and slash are there for pieces that open with a comment. Other
// characters, such as blanks, digits and brackets, are skipped, and a piece with no telling
// character counts as SQL.
bool IsSQLStatement(const QString& piece)
{
    for (const QChar c : piece) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_' || u == u'*' || u == u'-' ||
            u == u'/')
            return true;
        if (u == u'.')
            return false;
    }
    return true;
}

// --- Dot-commands and parameter values ----------------------------------------------------

void ExecuteDotCommand(const QString& line, TParams& params)
{
    TTokenizer tokenizer;
    tokenizer.SetText(line);
    // The span does not own the tokens, so the tokenizer has to live as long as they are used.
    const std::span<const TToken> tokens = tokenizer.Tokens();
    if (tokens.empty() || tokens.front().TokenType() != TTokenType::ttDot)
        RaiseExtendedSyntaxError();
    // One closing semicolon is left out of the count. The dot is a token itself, so ".RESET
    // PARAMS;" counts 3 and ".SET PARAM :a = 5" counts 6; other counts raise the syntax error.
    std::size_t count = tokens.size();
    if (tokens.back().TokenType() == TTokenType::ttSemicolon)
        --count;
    if (count == 3) {
        if (!tokens[1].IsWord(QLatin1StringView("RESET")) || !tokens[2].IsWord(QLatin1StringView("PARAMS")))
            RaiseExtendedSyntaxError();
        params.Clear();
        return;
    }
    if (count != 6)
        RaiseExtendedSyntaxError();
    const TToken& value = tokens[5];
    const bool isNull = value.TokenType() == TTokenType::ttUnknown && !value.IsIdent() &&
                        value.IsWord(QLatin1StringView("NULL"));
    if (!tokens[1].IsWord(QLatin1StringView("SET")) || !tokens[2].IsWord(QLatin1StringView("PARAM")) ||
        tokens[3].TokenType() != TTokenType::ttParam || tokens[4].ValueView() != u"=" ||
        (value.TokenType() != TTokenType::ttNumber && value.TokenType() != TTokenType::ttLiteral && !isNull))
        return;
    const QString name = tokens[3].Value();
    // An existing parameter is reused, so a later .SET PARAM for the same name replaces the
    // earlier value.
    TParam* param = params.FindParam(name);
    if (!param)
        param = &params.CreateParam(ftUnknown, name, ptInput);
    if (isNull) {
        param->Clear();
    } else if (value.TokenType() == TTokenType::ttLiteral) {
        SetParamValueFromText(value.Value(), *param);
    } else {
        // A number on a dot line is stored as a double, so 5 becomes 5.0, whereas 5 typed at the
        // prompt goes through SetParamValueFromText and becomes a 64-bit integer.
        param->SetAsFloat(ParseDotCommandNumber(value.ValueView()));
        param->SetDataType(ftFloat);
    }
}

// Turns typed text into a typed value; the first rule that fits wins, from NULL through quoted
// text, blob, integer and floating point down to plain text. It serves both the prompt and
// literals on .SET PARAM lines.
void SetParamValueFromText(const QString& text, TParam& param)
{
    // Only the bare word means null. 'NULL' in quotes fails this comparison and is stored as text
    // by the next rule.
    if (text.compare(QLatin1StringView("NULL"), Qt::CaseInsensitive) == 0) {
        param.Clear();
        return;
    }
    // The length test keeps a lone quote from serving as both opening and closing quote. '' gives
    // an empty string, and 'it''s' gives it's.
    if (text.size() >= 2 && text.front() == u'\'' && text.back() == u'\'') {
        QString inner = text.mid(1, text.size() - 2);
        inner.replace(QStringLiteral("''"), QStringLiteral("'"));
        param.SetAsString(inner);
        param.SetDataType(ftWideString);
        return;
    }
    // In the two characters x' the same quote would be both second and last, so at least three are
    // required; x'' is the shortest text that passes.
    if (text.size() > 2 && (text.front() == u'x' || text.front() == u'X') && text[1] == u'\'' &&
        text.back() == u'\'') {
        param.SetAsBytes(SQLLiteralToBytes(text));
        param.SetDataType(ftBlob);
        return;
    }
    // Text flagged by StartsWithLeadingZero skips both number readings and is stored unchanged as
    // a string.
    if (!StartsWithLeadingZero(text)) {
        std::int64_t integer = 0;
        // Integers are tried before doubles because a double cannot hold every 64-bit value
        // exactly.
        if (ParseInt64(text, integer)) {
            param.SetAsLargeInt(integer);
            param.SetDataType(ftLargeint);
            return;
        }
        bool ok = false;
        // The prompt follows the user's locale, so "1,5" is 1.5 where the comma is the decimal
        // mark. Numbers on dot lines take a point instead.
        const double number = QLocale::system().toDouble(text, &ok);
        // "inf" and "nan" are words a user means as text, not numbers.
        if (ok && std::isfinite(number)) {
            param.SetAsFloat(number);
            param.SetDataType(ftFloat);
            return;
        }
    }
    // An empty answer also ends here, as an empty string and not as null.
    param.SetAsString(text);
    param.SetDataType(ftWideString);
}

// Answers the 1-based position of the piece's first character, or 0 when it was not found.
int LocateStatementInScript(const QString& script, const QStringList& pieces, int index)
{
    return LocatePiece(script, pieces, index).Start;
}

// --- The run ---------------------------------------------------------------------------------

void TDorvaneSQLViewModel::ExecuteScript(const QString& script)
{
    // Cleared first, or an abort of the previous run would stop this one before its first piece.
    FQueryAborted = false;
    if (OnQueryStarted.Assigned())
        OnQueryStarted(this);
    try {
        RunScript(script);
    } catch (...) {
        // Both ways out of RunScript clear the progress text and then raise OnQueryStopped, so a
        // listener that saw the start also sees the end, even for an empty script or an exception.
        SetScriptProgress(QString());
        if (OnQueryStopped.Assigned())
            OnQueryStopped(this);
        throw;
    }
    SetScriptProgress(QString());
    if (OnQueryStopped.Assigned())
        OnQueryStopped(this);
}

void TDorvaneSQLViewModel::RunScript(const QString& script)
{
    TDLSQLiteMetadata* const metadata = FMetadata.data();
    // These checks come before BeginUpdate, so returning here leaves no update open.
    if (script.trimmed().isEmpty() || !metadata || !metadata->GetDatabase())
        return;
    TDLSQLiteDatabase& database = *metadata->GetDatabase();
    metadata->BeginUpdate();
    SetQueryStatus(QStringLiteral("Executing query..."));
    FTimer.Start();
    // The counter covers more than this run, so its starting value is kept. With 120 before and
    // 123 after, finish reports "3 rows affected, 123 total".
    const std::int64_t startChanges = database.GetTotalChanges();

    // The status and the schema bracket are settled however the loop ends.
    const auto finish = [&] {
        if (FQueryAborted || FQuery->Aborted())
            SetQueryStatus(QStringLiteral("Query aborted after ") + FormatMilliseconds(FTimer.Elapsed()));
        else
            SetQueryStatus(QStringLiteral("Query executed in ") + FormatMilliseconds(FTimer.Elapsed()));
        const std::int64_t now = database.GetTotalChanges();
        const std::int64_t difference = now - startChanges;
        SetRowsAffectedStatus(Format(difference == 1 ? QStringLiteral("%d row affected, %d total")
                                                     : QStringLiteral("%d rows affected, %d total"),
                                     {difference, now}));
    };
    try {
        FQuery->SetDatabase(&database);
        QStringList pieces;
        SplitScriptWithDotCommands(script, pieces);
        // Going backwards lets removeAt drop a blank piece without shifting those still to be
        // visited.
        for (qsizetype i = pieces.size() - 1; i >= 0; --i) {
            pieces[i] = pieces[i].trimmed();
            if (pieces[i].isEmpty())
                pieces.removeAt(i);
        }
        // Searches from the end for the last statement with a cursor. If none is found the index
        // stays -1, which matches no piece, and the previous result in FQuery is not reopened.
        int resultIndex = -1;
        for (qsizetype i = pieces.size() - 1; i >= 0 && resultIndex < 0; --i) {
            if (IsSQLStatement(pieces[i]) && database.HasSQLCursor(pieces[i]))
                resultIndex = int(i);
        }
        // Lives for one run only, so values from .SET PARAM lines do not carry over to the next
        // script.
        TParams scriptParams;
        bool cancelled = false;
        std::int64_t lastReport = 0;
        for (int i = 0; i < pieces.size(); ++i) {
            if (FQueryAborted || cancelled)
                break;
            ReportProgress(i, int(pieces.size()), lastReport);
            // Tested again because the flag may have been set while the progress text was being
            // shown.
            if (FQueryAborted)
                break;
            try {
                if (IsSQLStatement(pieces[i]))
                    ExecuteStatement(database, pieces[i], scriptParams, i == resultIndex, cancelled);
                else
                    ExecuteDotCommand(pieces[i], scriptParams);
            } catch (const std::exception& e) {
                // The position is reported before the dialog opens, so the failing text can
                // already be marked while the user reads the message.
                ReportErrorPosition(e, script, pieces, i);
                // Engine and user errors are dealt with here and end the loop normally. Anything
                // else goes to the outer handler and on to the caller. This test is also what
                // makes the static_cast to Exception below valid.
                if (!dynamic_cast<const ESQLiteException*>(&e) && !dynamic_cast<const ESQLUserError*>(&e))
                    throw;
                // The stopwatch stands still while the dialog is open, so the reported time leaves
                // out the user's reading time.
                FTimer.Pause();
                ShowMessageDialog(static_cast<const Exception&>(e).Message(), mtError, {mbOK}, 0);
                FTimer.Resume();
                break;
            }
        }
    } catch (...) {
        finish();
        try {
            // A failure of EndUpdate is only logged here, since throwing it would replace the
            // exception already on its way. On the normal path below it is allowed to reach the
            // caller.
            metadata->EndUpdate();
        } catch (const std::exception& e) {
            TLogging::Log(QStringLiteral("Schema refresh after a script failed"),
                          QString::fromUtf8(e.what()));
        }
        throw;
    }
    finish();
    metadata->EndUpdate();
}

void TDorvaneSQLViewModel::ReportProgress(int index, int count, std::int64_t& lastReport)
{
    const std::int64_t elapsed = FTimer.Elapsed();
    // lastReport starts at 0, so a script that finishes within 100 ms shows no progress text at
    // all. Time spent in dialogs does not count, as the stopwatch is paused then.
    if (elapsed - lastReport < ProgressInterval)
        return;
    lastReport = elapsed;
    SetScriptProgress(Format(QStringLiteral("Executing statement %d of %d..."), {index + 1, count}));
}

void TDorvaneSQLViewModel::ExecuteStatement(TDLSQLiteDatabase& database, const QString& statement,
                                            const TParams& scriptParams, bool openAsResult, bool& cancelled)
{
    TParams params;
    database.CreateParams(statement, params);
    // Values set by the script are copied in and marked bound, which is what keeps the loop below
    // from asking for them.
    for (int i = 0; i < params.Count(); ++i) {
        if (const TParam* given = scriptParams.FindParam(params[i].Name())) {
            params[i].SetDataType(given->DataType());
            params[i].SetValue(given->Value());
            params[i].SetBound(true);
        }
    }
    // An EXPLAIN statement is not prompted for; it runs with whatever parameters the script has
    // set.
    if (params.Count() > 0 && !TSQLiteParser::GetParser(statement)->IsExplainSQL()) {
        for (int i = 0; i < params.Count(); ++i) {
            TParam& param = params[i];
            if (param.Bound())
                continue;
            FTimer.Pause();
            QString answer;
            if (!ShowInputQuery(QStringLiteral("Missing parameter value"),
                                QStringLiteral("Please enter the value for ") + param.Name() + u':', answer,
                                CachedParamValue(param.Name()), true, false, true)) {
                // Cancelling leaves this statement unrun and makes RunScript stop before the next
                // piece, without an error message.
                cancelled = true;
                FTimer.Resume();
                return;
            }
            SetParamValueFromText(answer, param);
            param.SetBound(true);
            // The raw answer is kept, not the converted value, so quotes reappear at the next
            // prompt. Answers are not added to scriptParams: a later statement with the same name
            // asks again, with this text passed to the prompt.
            CacheParamValue(param.Name(), answer);
            FTimer.Resume();
        }
    }
    if (openAsResult) {
        // A filter left from the previous result would otherwise be applied to the new rows.
        FQuery->SetFilterText(QString());
        FQuery->SetFiltered(false);
        FQuery->SetSQL(statement);
        FQuery->Params().Assign(params);
        OpenResult();
        return;
    }
    // Earlier statements with rows come through here as well; they are executed, but their rows
    // are not shown.
    database.Execute(statement, &params);
}

// Marks the failing piece: the engine's token when it reported one, else the whole
// piece (constraint errors, engines without error offsets, dot-command lines).
void TDorvaneSQLViewModel::ReportErrorPosition(const std::exception& error, const QString& script,
                                               const QStringList& pieces, int index)
{
    if (!OnSQLErrorPosition.Assigned())
        return;
    const auto* engineError = dynamic_cast<const ESQLiteException*>(&error);
    if (!engineError && !dynamic_cast<const ESQLUserError*>(&error))
        return;
    const TPieceSpan span = LocatePiece(script, pieces, index);
    // Without a known place in the script nothing is marked; the message dialog still appears.
    if (span.Start == 0)
        return;
    // The engine's offset is 1-based within the piece, hence the -1: a piece starting at 50 with
    // offset 8 is marked at 57. Without an offset, a piece from 50 to 59 is marked over its full
    // length of 10.
    if (engineError && engineError->ErrorOffset() > 0)
        OnSQLErrorPosition(this, script, span.Start + engineError->ErrorOffset() - 1,
                           engineError->ErrorLength());
    else
        OnSQLErrorPosition(this, script, span.Start, span.End - span.Start + 1);
}

QString TDorvaneSQLViewModel::CachedParamValue(const QString& name) const
{
    // Cache lines have the form name=value. Including the equals sign keeps :a from matching the
    // line of :ab, and a value that itself contains "=" comes back whole.
    const QString prefix = name + u'=';
    for (const QString& line : FParamCache)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return QString();
}

// Keeps at most one line per name, ignoring case. An empty value removes the line, so the next
// prompt for that name starts blank.
void TDorvaneSQLViewModel::CacheParamValue(const QString& name, const QString& value)
{
    const QString prefix = name + u'=';
    for (qsizetype i = 0; i < FParamCache.size(); ++i) {
        if (FParamCache[i].startsWith(prefix, Qt::CaseInsensitive)) {
            if (value.isEmpty())
                FParamCache.removeAt(i);
            else
                FParamCache[i] = prefix + value;
            return;
        }
    }
    if (!value.isEmpty())
        FParamCache.append(prefix + value);
}
