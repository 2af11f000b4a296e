#include "Kiv.Parser.Tokenizer.h"

#include <array>
#include <new>

#include <sys/mman.h>

bool TToken::IsWord(QLatin1StringView word) const noexcept
{
    if (word.size() != FValueSize)
        return false;
    for (std::int32_t i = 0; i < FValueSize; ++i) {
        const char16_t c = FValue[i].unicode();
        const char16_t w = static_cast<unsigned char>(word[i].toLatin1());
        const auto upper = [](char16_t x) { return x >= u'a' && x <= u'z' ? char16_t(x - 32) : x; };
        if (upper(c) != upper(w))
            return false;
    }
    return true;
}

namespace {

constexpr std::size_t SystemBlockBytes = 4 * 1024 * 1024;

} // namespace

void* AllocateTokenStorage(std::size_t bytes)
{
    if (bytes < SystemBlockBytes)
        return ::operator new(bytes);
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    // Only advice: without huge pages the block works the same, with more faults.
    madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

void FreeTokenStorage(void* block, std::size_t bytes) noexcept
{
    if (bytes < SystemBlockBytes)
        ::operator delete(block);
    else
        munmap(block, bytes);
}

void RaiseTokenIndexError(int index)
{
    throw Exception(Format(QStringLiteral("List index out of bounds (%d)"), {index}));
}

namespace {

// What a character does to the scan. Characters above 127 are all word characters.
enum class TCharClass : std::uint8_t
{
    End,       // code 0
    Blank,     // TAB LF CR and the blank
    Word,      // starts or continues a word
    ParamMark, // $ : ? @ start a parameter word, or join a word
    Digit,     // 1-9
    Zero,      // 0, which may start a hexadecimal number
    Quote,     // " and `
    Apostrophe,
    Bracket, // [
    Single,  // ( ) , ; as one-character tokens
    Minus,
    Dot,
    Slash,
    Predicate, // < = > |
};

constexpr std::array<TCharClass, 128> CharClasses = [] {
    std::array<TCharClass, 128> table{};
    table.fill(TCharClass::Word);
    table[0] = TCharClass::End;
    for (char c : {'\t', '\n', '\r', ' '})
        table[static_cast<std::size_t>(c)] = TCharClass::Blank;
    for (char c : {'$', ':', '?', '@'})
        table[static_cast<std::size_t>(c)] = TCharClass::ParamMark;
    for (char c = '1'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = TCharClass::Digit;
    table['0'] = TCharClass::Zero;
    table['"'] = TCharClass::Quote;
    table['`'] = TCharClass::Quote;
    table['\''] = TCharClass::Apostrophe;
    table['['] = TCharClass::Bracket;
    for (char c : {'(', ')', ',', ';'})
        table[static_cast<std::size_t>(c)] = TCharClass::Single;
    table['-'] = TCharClass::Minus;
    table['.'] = TCharClass::Dot;
    table['/'] = TCharClass::Slash;
    for (char c : {'<', '=', '>', '|'})
        table[static_cast<std::size_t>(c)] = TCharClass::Predicate;
    return table;
}();

// The characters that continue a word once one has begun: word characters, digits and
// the parameter marks (so "t1", "a:b" and "x$y" are single words).
constexpr std::array<bool, 128> JoinsWord = [] {
    std::array<bool, 128> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        const TCharClass k = CharClasses[c];
        table[c] = k == TCharClass::Word || k == TCharClass::ParamMark || k == TCharClass::Digit ||
                   k == TCharClass::Zero;
    }
    return table;
}();

inline TCharClass ClassOf(char16_t c)
{
    return c < 128 ? CharClasses[c] : TCharClass::Word;
}

inline bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

inline bool IsHexPart(char16_t c)
{
    return c == u'.' || IsDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

inline bool IsPredicateChar(char16_t c)
{
    return c == u'<' || c == u'=' || c == u'>' || c == u'|';
}

// Words are taken whole, so a word is never pending when the next character is
// dispatched. Every look ahead happens from a character that is not 0, so the scan never
// reads past the terminating 0. A surrogate pair needs no care: both halves are word
// characters and can close nothing.
const char16_t* SkipWord(const char16_t* p)
{
    while (*p >= 128 || JoinsWord[*p])
        ++p;
    return p;
}

const char16_t* SkipDigitsAndDots(const char16_t* p)
{
    while (IsDigit(*p) || *p == u'.')
        ++p;
    return p;
}

// The optional exponent: E or e, one optional sign, the digits.
const char16_t* SkipExponent(const char16_t* p)
{
    if (*p != u'E' && *p != u'e')
        return p;
    ++p;
    if (*p == u'+' || *p == u'-')
        ++p;
    while (IsDigit(*p))
        ++p;
    return p;
}

// The end of a quoted name, string or bracket that starts at start: just past its
// closing character (a doubled quote continues it; brackets have no escape), or null
// when the text ends first.
const char16_t* QuotedEnd(const char16_t* start, char16_t close)
{
    const bool doubles = close != u']';
    for (const char16_t* p = start + 1; *p != 0; ++p) {
        if (*p != close)
            continue;
        if (doubles && p[1] == close) {
            ++p;
            continue;
        }
        return p + 1;
    }
    return nullptr;
}

} // namespace

TTokenStream::TTokenStream(const QString& text)
    : FBegin(reinterpret_cast<const char16_t*>(text.utf16())), FPos(FBegin)
{}

void TTokenStream::Emit(TToken& token, const char16_t* start, TTokenType type, bool isIdent) const
{
    token.FValue = reinterpret_cast<const QChar*>(start);
    token.FValueSize = static_cast<std::int32_t>(FPos - start);
    token.FStartPos = static_cast<std::int32_t>(start - FBegin) + 1;
    token.FSize = token.FValueSize;
    token.FTokenType = type;
    token.FIsIdent = isIdent;
}

// Without a closing character, the opening one begins an ordinary word and the scan
// resumes right after it.
void TTokenStream::Quoted(TToken& token, char16_t close, TTokenType type)
{
    const char16_t* start = FPos;
    if (const char16_t* end = QuotedEnd(start, close)) {
        FPos = end;
        Emit(token, start, type, true);
        return;
    }
    FPos = SkipWord(start + 1);
    Emit(token, start, TTokenType::ttUnknown, false);
}

bool TTokenStream::Next(TToken& token)
{
    const char16_t*& p = FPos;
    for (;;) {
        const char16_t* start = p;
        switch (ClassOf(*p)) {
        case TCharClass::End:
            return false;
        case TCharClass::Blank:
            ++p;
            while (ClassOf(*p) == TCharClass::Blank)
                ++p;
            continue;
        case TCharClass::Word:
            p = SkipWord(p + 1);
            Emit(token, start, TTokenType::ttUnknown, false);
            return true;
        case TCharClass::ParamMark:
            p = SkipWord(p + 1);
            Emit(token, start, TTokenType::ttParam, false);
            return true;
        case TCharClass::Zero:
            if (p[1] == u'X' || p[1] == u'x') {
                p += 2;
                while (IsHexPart(*p))
                    ++p;
                Emit(token, start, TTokenType::ttNumber, false);
                return true;
            }
            [[fallthrough]];
        case TCharClass::Digit:
            p = SkipExponent(SkipDigitsAndDots(p + 1));
            Emit(token, start, TTokenType::ttNumber, false);
            return true;
        case TCharClass::Quote:
            Quoted(token, *p, TTokenType::ttUnknown);
            return true;
        case TCharClass::Apostrophe:
            Quoted(token, u'\'', TTokenType::ttLiteral);
            return true;
        case TCharClass::Bracket:
            Quoted(token, u']', TTokenType::ttUnknown);
            return true;
        case TCharClass::Single: {
            constexpr TTokenType Types[] = {TTokenType::ttOpenParen, TTokenType::ttCloseParen,
                                            TTokenType::ttComma, TTokenType::ttSemicolon};
            const char16_t c = *p;
            const int kind = c == u'(' ? 0 : c == u')' ? 1 : c == u',' ? 2 : 3;
            ++p;
            Emit(token, start, Types[kind], false);
            return true;
        }
        case TCharClass::Minus:
            if (p[1] == u'-') {
                // Like the engine, a line comment ends only at LF: neither a TAB nor a
                // lone CR ends it, so no separator hides in it.
                p += 2;
                while (*p != 0 && *p != u'\n')
                    ++p;
                continue;
            }
            p = SkipWord(p + 1);
            Emit(token, start, TTokenType::ttUnknown, false);
            return true;
        case TCharClass::Dot:
            ++p;
            if (IsDigit(*p)) {
                p = SkipDigitsAndDots(p);
                Emit(token, start, TTokenType::ttNumber, false);
                return true;
            }
            Emit(token, start, TTokenType::ttDot, false);
            return true;
        case TCharClass::Slash:
            if (p[1] == u'*') {
                p += 2;
                while (*p != 0 && !(*p == u'*' && p[1] == u'/'))
                    ++p;
                if (*p != 0)
                    p += 2;
                continue;
            }
            // "//" is no comment for the engine, so it is two operators here too.
            ++p;
            Emit(token, start, TTokenType::ttPredicate, false);
            return true;
        case TCharClass::Predicate:
            ++p;
            while (IsPredicateChar(*p))
                ++p;
            Emit(token, start, TTokenType::ttPredicate, false);
            return true;
        }
    }
}

void ScanTokens(const QString& text, TTokenVector<TToken>& tokens)
{
    // SQL averages well over four code units a token, so one allocation usually holds
    // them all; a denser text grows the array as usual.
    tokens.reserve(tokens.size() + static_cast<std::size_t>(text.size() / 4) + 16);
    TTokenStream stream(text);
    TToken token;
    while (stream.Next(token))
        tokens.push_back(token);
}
