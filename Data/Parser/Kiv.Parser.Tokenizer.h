// A fast, grammar-free SQL tokenizer: cuts any text, complete or not, into a flat list
// of typed tokens with UTF-16 positions. It never fails. The script splitter, the token
// re-join and the token classifier for code completion are built on it.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QString>

#include <cstdint>
#include <vector>

enum class TTokenType : std::uint8_t
{
    ttUnknown,    // a word, a quoted identifier, an unterminated quoted text
    ttPredicate,  // a run of < = > |, or a single /
    ttNumber,     // decimal, with decimals and exponent, or hexadecimal
    ttComma,      // ,
    ttDot,        // . not followed by a digit
    ttOpenParen,  // (
    ttCloseParen, // )
    ttSemicolon,  // ;
    ttParam,      // a word that began with $ : ? or @
    ttLiteral,    // a string in single quotes
};

class TTokenizer;

// One token: its lexical class, whether it was quoted, its exact source text and where
// it stands (1-based UTF-16 start, UTF-16 length).
class TToken : public TObject
{
public:
    TToken() = default;

    [[nodiscard]] TTokenType TokenType() const noexcept { return FTokenType; }
    // True for quoted identifiers ("..." `...` [...]) and string literals '...'.
    [[nodiscard]] bool IsIdent() const noexcept { return FIsIdent; }
    [[nodiscard]] const QString& Value() const noexcept { return FValue; }
    [[nodiscard]] std::int32_t StartPos() const noexcept { return FStartPos; }
    [[nodiscard]] std::int32_t Size() const noexcept { return FSize; }

protected:
    friend class TTokenizer;

    TTokenType FTokenType = TTokenType::ttUnknown;
    bool FIsIdent = false;
    QString FValue;
    std::int32_t FStartPos = 0;
    std::int32_t FSize = 0;
};

// Owning list of tokens; deleting or clearing frees them.
class TTokenList
{
public:
    TTokenList() = default;
    TTokenList(const TTokenList&) = delete;
    TTokenList& operator=(const TTokenList&) = delete;

    [[nodiscard]] int Count() const noexcept { return static_cast<int>(FItems.size()); }
    // Throws Exception "List index out of bounds (%d)" for an index out of range.
    [[nodiscard]] TToken* GetToken(int index) const;
    // Replaces (and frees) the token at index; same index error.
    void SetToken(int index, TOwned<TToken> token);
    void Add(TOwned<TToken> token);
    void Delete(int index);
    void Clear() noexcept { FItems.clear(); }

private:
    void CheckIndex(int index) const;

    std::vector<TOwned<TToken>> FItems;
};

// Tokenizes Text lazily: setting the text costs nothing, the first read of TokenCount
// or GetTokens scans. One thread at a time; tokens live until the text changes or the
// tokenizer is freed.
class TTokenizer : public TObject
{
public:
    TTokenizer();
    ~TTokenizer() override;

    [[nodiscard]] const QString& Text() const noexcept { return FText; }
    // Only a text that differs (exactly) invalidates the tokens.
    void SetText(const QString& value);

    [[nodiscard]] int TokenCount();
    // The token at a 0-based index; throws the list's index error when out of range.
    [[nodiscard]] TToken* GetTokens(int index);
    void CheckInitialized();
    // Removes and frees one token.
    void DeleteToken(int index);

protected:
    // Scans FText into FTokens; called with FInitialized already set.
    virtual void Tokenize();
    virtual TOwned<TToken> CreateToken();
    virtual void Invalidate();

    void Initialize();

    // Access for derived classifiers that rewrite tokens in place.
    static void SetTokenSpan(TToken& token, const QString& value, std::int32_t size)
    {
        token.FValue = value;
        token.FSize = size;
    }

    QString FText;
    bool FInitialized = false;
    TTokenList FTokens;
};
