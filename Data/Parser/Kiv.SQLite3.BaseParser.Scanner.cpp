// The scanner of the SQL grammar: token shapes, keywords and comments.
#include "Kiv.SQLite3.BaseParser.h"

#include "Kiv.SQLite3.BaseParser_p.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

bool IsDigit(char16_t c) noexcept
{
    return c >= u'0' && c <= u'9';
}

bool IsHexDigit(char16_t c) noexcept
{
    return IsDigit(c) || (c >= u'A' && c <= u'F');
}

// Letters arrive upper-cased, so only A to Z need testing.
bool IsIdentChar(char16_t c) noexcept
{
    if (c >= 127)
        return true;
    if (IsDigit(c) || (c >= u'A' && c <= u'Z'))
        return true;
    switch (c) {
    case u'!':
    case u'#':
    case u'$':
    case u'@':
    case u'\\':
    case u'^':
    case u'_':
    case u'{':
    case u'}':
        return true;
    default:
        return false;
    }
}

// A character the engine continues a bare name with (letters arrive upper-cased).
bool IsNameLetter(char16_t c) noexcept
{
    return c >= 128 || IsDigit(c) || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$';
}

// The first character of a parameter name: an identifier character but no digit, $, @ or !.
bool IsParamNameStart(char16_t c) noexcept
{
    return IsIdentChar(c) && !IsDigit(c) && c != u'$' && c != u'@' && c != u'!';
}

QString UpperAscii(QStringView text)
{
    QString result(text.size(), Qt::Uninitialized);
    QChar* out = result.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        *out++ = (u >= u'a' && u <= u'z') ? QChar(char16_t(u - 32)) : c;
    }
    return result;
}

// The keyword terminals sorted by text, for a lookup that allocates nothing.
struct TKeywordEntry
{
    std::string_view Text;
    int Kind;
};

constexpr std::size_t LongestKeyword = 17; // CURRENT_TIMESTAMP
static_assert([] {
    for (int kind = Sym::Semicolon; kind < SymbolCount; ++kind) {
        if (IsKeywordSymbol(kind) &&
            std::string_view(TerminalTexts[std::size_t(kind)]).size() > LongestKeyword)
            return false;
    }
    return true;
}());

const std::vector<TKeywordEntry>& KeywordEntries()
{
    static const std::vector<TKeywordEntry> entries = [] {
        std::vector<TKeywordEntry> words;
        for (int kind = Sym::Semicolon; kind < SymbolCount; ++kind) {
            if (IsKeywordSymbol(kind))
                words.push_back({TerminalTexts[std::size_t(kind)], kind});
        }
        std::sort(words.begin(), words.end(),
                  [](const TKeywordEntry& a, const TKeywordEntry& b) { return a.Text < b.Text; });
        return words;
    }();
    return entries;
}

// The terminal of a word that is a keyword in any ASCII letter case, else -1.
int LookUpKeyword(QStringView word) noexcept
{
    if (word.size() < 2 || std::size_t(word.size()) > LongestKeyword)
        return -1;
    std::array<char, LongestKeyword> upper{};
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        if (c >= 128)
            return -1;
        upper[std::size_t(i)] = char((c >= u'a' && c <= u'z') ? c - 32 : c);
    }
    const std::string_view text(upper.data(), std::size_t(word.size()));
    const std::vector<TKeywordEntry>& entries = KeywordEntries();
    const auto it = std::lower_bound(entries.begin(), entries.end(), text,
                                     [](const TKeywordEntry& e, std::string_view t) { return e.Text < t; });
    return it != entries.end() && it->Text == text ? it->Kind : -1;
}

} // namespace

TSQLiteBaseParserScanner::TSQLiteBaseParserScanner()
{
    SetSource({});
}

int TSQLiteBaseParserScanner::KeywordSymbol(const QString& word)
{
    return LookUpKeyword(word);
}

void TSQLiteBaseParserScanner::SetSource(const QString& source)
{
    FSource = source;
    FPos = 0;
    FLine = 1;
    FLineStart = 0;
    FCh = CharAt(0);
    FNextSymbol = {};
    FLastCommentList.clear();
}

char16_t TSQLiteBaseParserScanner::CharAt(qsizetype index) const noexcept
{
    if (index >= FSource.size())
        return 0;
    const char16_t c = FSource.at(index).unicode();
    if (c == 26)
        return 0;
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

void TSQLiteBaseParserScanner::NextCh()
{
    if (FPos >= FSource.size())
        return;
    // at() on purpose: the non-const operator[] would copy the shared source once per parse.
    const char16_t passed = FSource.at(FPos).unicode();
    ++FPos;
    if (passed == u'\r') {
        ++FLine;
        FLineStart = FPos;
    } else if (passed == u'\n') {
        if (FPos < 2 || FSource.at(FPos - 2) != u'\r')
            ++FLine;
        FLineStart = FPos;
    }
    FCh = CharAt(FPos);
}

QString TSQLiteBaseParserScanner::GetTokenText() const
{
    return UpperAscii(QStringView(FSource).mid(FNextSymbol.Pos, FNextSymbol.Len));
}

QString TSQLiteBaseParserScanner::GetTokenString() const
{
    return FSource.mid(FNextSymbol.Pos, FNextSymbol.Len);
}

bool TSQLiteBaseParserScanner::Comment()
{
    TScannerComment comment;
    comment.Line = FLine;
    comment.Col = int(FPos - FLineStart + 1);
    const qsizetype start = FPos;
    bool complete = false;
    if (FCh == u'-') {
        NextCh();
        NextCh();
        while (FCh != 0 && FCh != u'\n')
            NextCh();
        complete = FCh == u'\n';
    } else {
        NextCh();
        NextCh();
        while (FCh != 0 && !(FCh == u'*' && CharAt(FPos + 1) == u'/'))
            NextCh();
        complete = FCh != 0;
        if (complete)
            NextCh();
    }
    // A comment cut short by a NUL ends the text there, as for the engine: nothing past
    // the NUL is read.
    if (complete)
        NextCh();
    comment.Text = FSource.mid(start, FPos - start);
    FLastCommentList.push_back(std::move(comment));
    return complete;
}

int TSQLiteBaseParserScanner::Get()
{
    for (;;) {
        while (IsIgnoredChar(FCh))
            NextCh();
        const char16_t next = CharAt(FPos + 1);
        if ((FCh == u'-' && next == u'-') || (FCh == u'/' && next == u'*')) {
            if (Comment())
                continue;
        }
        break;
    }
    FNextSymbol.Line = FLine;
    FNextSymbol.Col = int(FPos - FLineStart + 1);
    FNextSymbol.Pos = int(FPos);
    const int kind = ScanToken();
    FNextSymbol.Len = int(FPos - FNextSymbol.Pos);
    return kind;
}

int TSQLiteBaseParserScanner::ScanToken()
{
    const char16_t c = FCh;
    const char16_t next = CharAt(FPos + 1);
    // Operators whose second (and third) character chooses the terminal.
    auto takeOperator = [this](int length, int kind) {
        for (int i = 0; i < length; ++i)
            NextCh();
        return kind;
    };
    switch (c) {
    case 0:
        return Sym::Eof;
    case u'!':
        return next == u'=' ? takeOperator(2, Sym::NotEqual) : ScanIdentifier();
    case u'"':
        return ScanDelimited(u'"', true);
    case u'`':
        return ScanDelimited(u'`', true);
    case u'[':
        return ScanDelimited(u']', false);
    case u'$':
    case u':':
    case u'@':
        return ScanNamedParameter();
    case u'#': {
        // "#name" is a parameter to the engine, as "$name" is; so is "#1" to its
        // tokenizer (the grammar refuses it). A "#" with no name is an unknown token, also
        // before "!=", where a rendering's blank would otherwise turn it into one.
        NextCh();
        if (!IsIdentChar(FCh) || FCh == u'#' || (FCh == u'!' && CharAt(FPos + 1) == u'='))
            return Sym::Error;
        while (IsIdentChar(FCh) && FCh != u'#' && !(FCh == u'!' && CharAt(FPos + 1) == u'='))
            NextCh();
        return Sym::BindParam;
    }
    case u'?':
        NextCh();
        while (IsDigit(FCh))
            NextCh();
        return Sym::BindParam;
    case u'\'':
        NextCh();
        for (;;) {
            if (FCh == 0)
                return Sym::Eof;
            if (FCh == u'\'') {
                NextCh();
                if (FCh != u'\'')
                    return Sym::String;
            }
            NextCh();
        }
    case u'X':
        return next == u'\'' ? ScanBlob() : ScanIdentifier();
    case u'.':
        return IsDigit(next) ? ScanNumber() : takeOperator(1, Sym::Dot);
    case u'(':
        return takeOperator(1, Sym::LParen);
    case u')':
        return takeOperator(1, Sym::RParen);
    case u',':
        return takeOperator(1, Sym::Comma);
    case u';':
        return takeOperator(1, Sym::Semicolon);
    case u'*':
        return takeOperator(1, Sym::Star);
    case u'+':
        return takeOperator(1, Sym::Plus);
    case u'%':
        return takeOperator(1, Sym::Percent);
    case u'&':
        return takeOperator(1, Sym::Ampersand);
    case u'/':
        return takeOperator(1, Sym::Slash);
    case u'~':
        return takeOperator(1, Sym::Tilde);
    case u'-':
        if (next == u'>')
            return CharAt(FPos + 2) == u'>' ? takeOperator(3, Sym::Arrow2) : takeOperator(2, Sym::Arrow);
        return takeOperator(1, Sym::Minus);
    case u'=':
        return next == u'=' ? takeOperator(2, Sym::EqualEqual) : takeOperator(1, Sym::Equal);
    case u'<':
        if (next == u'=')
            return takeOperator(2, Sym::LessEqual);
        if (next == u'>')
            return takeOperator(2, Sym::LessGreater);
        if (next == u'<')
            return takeOperator(2, Sym::ShiftLeft);
        return takeOperator(1, Sym::Less);
    case u'>':
        if (next == u'=')
            return takeOperator(2, Sym::GreaterEqual);
        if (next == u'>')
            return takeOperator(2, Sym::ShiftRight);
        return takeOperator(1, Sym::Greater);
    case u'|':
        return next == u'|' ? takeOperator(2, Sym::Concat) : takeOperator(1, Sym::Bar);
    case u']':
        return takeOperator(1, Sym::Error);
    default:
        if (IsDigit(c))
            return ScanNumber();
        return ScanIdentifier();
    }
}

int TSQLiteBaseParserScanner::ScanIdentifier()
{
    const qsizetype start = FPos;
    NextCh();
    // "a!=b" compares a with b: the "!" of "!=" never continues a name.
    while (IsIdentChar(FCh) && !(FCh == u'!' && CharAt(FPos + 1) == u'='))
        NextCh();
    const int keyword = LookUpKeyword(QStringView(FSource).mid(start, FPos - start));
    return keyword >= 0 ? keyword : Sym::Ident;
}

// A quoted name runs to its closing character over line breaks and anything else, as the
// engine reads it; "[[]" is the name "[".
int TSQLiteBaseParserScanner::ScanDelimited(char16_t close, bool doubling)
{
    NextCh();
    for (;;) {
        const char16_t c = FCh;
        if (c == 0)
            return Sym::Eof;
        if (c == close) {
            NextCh();
            // A doubled quote stands for one quote inside the name.
            if (doubling && FCh == close) {
                NextCh();
                continue;
            }
            return Sym::Ident;
        }
        NextCh();
    }
}

int TSQLiteBaseParserScanner::ScanBlob()
{
    NextCh();
    NextCh();
    const qsizetype first = FPos;
    while (IsHexDigit(FCh))
        NextCh();
    // Bytes come in pairs of digits: the engine refuses an odd count as well.
    if (FCh != u'\'' || (FPos - first) % 2 != 0)
        return Sym::Error;
    NextCh();
    return Sym::Blob;
}

int TSQLiteBaseParserScanner::ScanNamedParameter()
{
    NextCh();
    if (!IsParamNameStart(FCh))
        return Sym::Error;
    auto readName = [this] {
        while (IsIdentChar(FCh) && FCh != u'$' && FCh != u'@' && !(FCh == u'!' && CharAt(FPos + 1) == u'='))
            NextCh();
    };
    readName();
    while (FCh == u':' && CharAt(FPos + 1) == u':' && IsParamNameStart(CharAt(FPos + 2))) {
        NextCh();
        NextCh();
        readName();
    }
    if (FCh == u'(') {
        NextCh();
        for (;;) {
            if (FCh == 0)
                return Sym::Eof;
            if (FCh == u'\n')
                return Sym::Error;
            const bool closing = FCh == u')';
            NextCh();
            if (closing)
                break;
        }
    }
    return Sym::BindParam;
}

int TSQLiteBaseParserScanner::ScanNumber()
{
    // Digits where a single "_" may stand between two digits; false when a "_" is not
    // followed by a digit (it is consumed, and the token is in error).
    auto readDigits = [this](bool hex) {
        for (;;) {
            while (hex ? IsHexDigit(FCh) : IsDigit(FCh))
                NextCh();
            if (FCh != u'_')
                return true;
            const char16_t after = CharAt(FPos + 1);
            NextCh();
            if (!(hex ? IsHexDigit(after) : IsDigit(after)))
                return false;
        }
    };
    if (FCh == u'0' && CharAt(FPos + 1) == u'X' && IsHexDigit(CharAt(FPos + 2))) {
        NextCh();
        NextCh();
        return readDigits(true) ? Sym::Integer : Sym::Error;
    }
    bool isFloat = false;
    if (FCh == u'.') {
        NextCh();
        if (!readDigits(false))
            return Sym::Error;
        isFloat = true;
    } else {
        if (!readDigits(false))
            return Sym::Error;
        if (FCh == u'.') {
            NextCh();
            isFloat = true;
            if (FCh == u'_' && IsDigit(CharAt(FPos + 1)))
                NextCh();
            if (!readDigits(false))
                return Sym::Error;
        }
    }
    if (FCh == u'E') {
        NextCh();
        if (FCh == u'+' || FCh == u'-')
            NextCh();
        if (!IsDigit(FCh))
            return Sym::Error;
        if (!readDigits(false))
            return Sym::Error;
        isFloat = true;
    }
    // Letters straight after a decimal number make one unknown token with it, as the
    // engine reads "1abc" (a hexadecimal number ends at its last digit instead).
    if (IsNameLetter(FCh)) {
        while (IsNameLetter(FCh))
            NextCh();
        return Sym::Error;
    }
    return isFloat ? Sym::Float : Sym::Integer;
}
