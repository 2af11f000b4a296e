#include "Kiv.Parser.Tokenizer.h"

#include <functional>

TToken* TTokenList::GetToken(int index) const
{
    CheckIndex(index);
    return FItems[static_cast<std::size_t>(index)].get();
}

void TTokenList::SetToken(int index, TOwned<TToken> token)
{
    CheckIndex(index);
    FItems[static_cast<std::size_t>(index)] = std::move(token);
}

void TTokenList::Add(TOwned<TToken> token)
{
    FItems.push_back(std::move(token));
}

void TTokenList::Delete(int index)
{
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

void TTokenList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw Exception(Format(QStringLiteral("List index out of bounds (%d)"), {index}));
}

TTokenizer::TTokenizer()
{
    TTokenizer::Invalidate();
}

TTokenizer::~TTokenizer() = default;

void TTokenizer::SetText(const QString& value)
{
    if (value == FText)
        return;
    FText = value;
    Invalidate();
}

int TTokenizer::TokenCount()
{
    CheckInitialized();
    return FTokens.Count();
}

TToken* TTokenizer::GetTokens(int index)
{
    CheckInitialized();
    return FTokens.GetToken(index);
}

void TTokenizer::CheckInitialized()
{
    if (!FInitialized)
        Initialize();
}

void TTokenizer::DeleteToken(int index)
{
    CheckInitialized();
    FTokens.Delete(index);
}

TOwned<TToken> TTokenizer::CreateToken()
{
    return TOwned<TToken>(new TToken);
}

void TTokenizer::Invalidate()
{
    FInitialized = false;
}

void TTokenizer::Initialize()
{
    FTokens.Clear();
    FInitialized = true;
    if (!FText.isEmpty())
        Tokenize();
}

namespace {

constexpr bool IsBlank(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

constexpr bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

constexpr bool IsHexPart(char16_t c)
{
    return c == u'.' || IsDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

constexpr bool IsPredicateChar(char16_t c)
{
    return c == u'<' || c == u'=' || c == u'>' || c == u'|';
}

// One scan over a text; positions are 0-based indices into it, the character past the
// end reads as code 0, which stops the scan like an embedded code 0 does.
class TScanner
{
public:
    TScanner(const QString& text, const std::function<void(int, int, TTokenType, bool)>& append)
        : FData(reinterpret_cast<const char16_t*>(text.utf16())), FLength(static_cast<int>(text.size())),
          FAppend(append)
    {}

    void Run();

private:
    [[nodiscard]] char16_t At(int i) const { return i < FLength ? FData[i] : u'\0'; }
    // Steps over one character; a surrogate pair counts as one.
    [[nodiscard]] int Next(int i) const
    {
        return QChar::isHighSurrogate(At(i)) && QChar::isLowSurrogate(At(i + 1)) ? i + 2 : i + 1;
    }
    void Emit(int start, int end, TTokenType type, bool isIdent)
    {
        FAppend(start, end, FParam ? TTokenType::ttParam : type, isIdent);
        FWordStart = -1;
        FParam = false;
    }
    void EndWord()
    {
        if (FWordStart >= 0)
            Emit(FWordStart, FPos, TTokenType::ttUnknown, false);
    }
    void StartWord()
    {
        if (FWordStart < 0) {
            FWordStart = FPos;
            FParam = false;
        }
    }
    void TakeExponent()
    {
        if (At(FPos) != u'E' && At(FPos) != u'e')
            return;
        ++FPos;
        if (At(FPos) == u'+' || At(FPos) == u'-')
            ++FPos;
        while (IsDigit(At(FPos)))
            ++FPos;
    }
    void Quoted(char16_t close, TTokenType type);

    const char16_t* FData;
    int FLength;
    const std::function<void(int, int, TTokenType, bool)>& FAppend;
    int FPos = 0;
    int FWordStart = -1;
    bool FParam = false;
};

// A quoted name, string or bracket runs to its closing character (a doubled quote
// continues it; brackets have no escape). Without one, the opening character becomes
// the start of an ordinary word and scanning resumes right after it.
void TScanner::Quoted(char16_t close, TTokenType type)
{
    EndWord();
    const int start = FPos;
    const bool doubles = close != u']';
    int i = FPos + 1;
    for (;;) {
        const char16_t c = At(i);
        if (c == u'\0') {
            FWordStart = start;
            FParam = false;
            FPos = start + 1;
            return;
        }
        if (c == close) {
            if (doubles && At(i + 1) == close) {
                i += 2;
                continue;
            }
            FPos = i + 1;
            Emit(start, FPos, type, true);
            return;
        }
        i = Next(i);
    }
}

void TScanner::Run()
{
    for (;;) {
        const char16_t c = At(FPos);
        if (c == u'\0') {
            EndWord();
            return;
        }
        if (IsBlank(c)) {
            EndWord();
            while (IsBlank(At(FPos)))
                ++FPos;
            continue;
        }
        switch (c) {
        case u'"':
        case u'`':
            Quoted(c, TTokenType::ttUnknown);
            continue;
        case u'\'':
            Quoted(c, TTokenType::ttLiteral);
            continue;
        case u'[':
            Quoted(u']', TTokenType::ttUnknown);
            continue;
        case u'$':
        case u':':
        case u'?':
        case u'@':
            if (FWordStart < 0) {
                StartWord();
                FParam = true;
            }
            ++FPos;
            continue;
        case u'(':
        case u')':
        case u',':
        case u';': {
            EndWord();
            constexpr TTokenType Types[] = {TTokenType::ttOpenParen, TTokenType::ttCloseParen,
                                            TTokenType::ttComma, TTokenType::ttSemicolon};
            const int kind = c == u'(' ? 0 : c == u')' ? 1 : c == u',' ? 2 : 3;
            Emit(FPos, FPos + 1, Types[kind], false);
            ++FPos;
            continue;
        }
        case u'-':
            EndWord();
            if (At(FPos + 1) == u'-') {
                // Like the engine, a line comment ends only at LF: neither a TAB nor a
                // lone CR ends it, so no separator hides in it.
                while (At(FPos) != u'\0' && At(FPos) != u'\n')
                    ++FPos;
                continue;
            }
            StartWord();
            ++FPos;
            continue;
        case u'.':
            EndWord();
            if (IsDigit(At(FPos + 1))) {
                const int start = FPos;
                while (IsDigit(At(FPos)) || At(FPos) == u'.')
                    ++FPos;
                Emit(start, FPos, TTokenType::ttNumber, false);
                continue;
            }
            Emit(FPos, FPos + 1, TTokenType::ttDot, false);
            ++FPos;
            continue;
        case u'/':
            EndWord();
            if (At(FPos + 1) == u'*') {
                FPos += 2;
                while (At(FPos) != u'\0' && !(At(FPos) == u'*' && At(FPos + 1) == u'/'))
                    ++FPos;
                if (At(FPos) != u'\0')
                    FPos += 2;
                continue;
            }
            // "//" is no comment for the engine, so it is two operators here too.
            Emit(FPos, FPos + 1, TTokenType::ttPredicate, false);
            ++FPos;
            continue;
        default:
            break;
        }
        if (IsDigit(c)) {
            if (FWordStart >= 0) {
                ++FPos;
                continue;
            }
            const int start = FPos;
            ++FPos;
            if (c == u'0' && (At(FPos) == u'X' || At(FPos) == u'x')) {
                ++FPos;
                while (IsHexPart(At(FPos)))
                    ++FPos;
            } else {
                while (IsDigit(At(FPos)) || At(FPos) == u'.')
                    ++FPos;
                TakeExponent();
            }
            Emit(start, FPos, TTokenType::ttNumber, false);
            continue;
        }
        if (IsPredicateChar(c)) {
            EndWord();
            const int start = FPos;
            while (IsPredicateChar(At(FPos)))
                ++FPos;
            Emit(start, FPos, TTokenType::ttPredicate, false);
            continue;
        }
        StartWord();
        FPos = Next(FPos);
    }
}

} // namespace

void TTokenizer::Tokenize()
{
    const std::function<void(int, int, TTokenType, bool)> append = [this](int start, int end, TTokenType type,
                                                                          bool isIdent) {
        TOwned<TToken> token = CreateToken();
        token->FTokenType = type;
        token->FIsIdent = isIdent;
        token->FValue = FText.mid(start, end - start);
        token->FStartPos = start + 1;
        token->FSize = end - start;
        FTokens.Add(std::move(token));
    };
    TScanner(FText, append).Run();
}
