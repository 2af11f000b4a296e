// A fast, grammar-free SQL tokenizer: cuts any text, complete or not, into a flat list
// of typed tokens with UTF-16 positions. It never fails. The script splitter, the token
// re-join and the token classifier for code completion are built on it.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>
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

template <class TTokenT>
class TBasicTokenizer;

// One token: its lexical class, whether it was quoted, its source text and where it
// stands (1-based UTF-16 start, UTF-16 length). A token is a small value in its
// tokenizer's contiguous list; its text is read from the text it was cut from, so making
// one allocates nothing. It is valid while its tokenizer keeps its tokens.
class TToken
{
public:
    TToken() = default;

    [[nodiscard]] TTokenType TokenType() const noexcept { return FTokenType; }
    // True for quoted identifiers ("..." `...` [...]) and string literals '...'.
    [[nodiscard]] bool IsIdent() const noexcept { return FIsIdent; }
    // The exact source text (a merged run of words reads them joined by single blanks).
    // Builds a string; ValueView reads the same text without copying.
    [[nodiscard]] QString Value() const { return ValueView().toString(); }
    [[nodiscard]] QStringView ValueView() const noexcept { return QStringView(FValue, FValueSize); }
    [[nodiscard]] std::int32_t StartPos() const noexcept { return FStartPos; }
    [[nodiscard]] std::int32_t Size() const noexcept { return FSize; }
    // The value equals word with ASCII letters compared without case (no other folding,
    // as the engine reads its keywords).
    [[nodiscard]] bool IsWord(QLatin1StringView word) const noexcept;

private:
    template <class>
    friend class TBasicTokenizer;
    friend class TTokenStream;

    const QChar* FValue = nullptr; // into the tokenizer's text or one of its rewritten values
    std::int32_t FValueSize = 0;
    std::int32_t FStartPos = 0;
    std::int32_t FSize = 0;
    TTokenType FTokenType = TTokenType::ttUnknown;
    bool FIsIdent = false;
};

// Storage for token arrays. A script of many megabytes makes a token array of hundreds
// of megabytes, written once from start to end: blocks from 4 MiB up come straight from
// the system with transparent huge pages advised, which spares most of the first-touch
// page faults that otherwise cost more than the scan; smaller ones use operator new.
// Throws std::bad_alloc when the system has no memory.
[[nodiscard]] void* AllocateTokenStorage(std::size_t bytes);
void FreeTokenStorage(void* block, std::size_t bytes) noexcept;

template <class T>
struct TTokenAllocator
{
    using value_type = T;

    TTokenAllocator() noexcept = default;
    template <class U>
    TTokenAllocator(const TTokenAllocator<U>&) noexcept
    {}
    [[nodiscard]] T* allocate(std::size_t count)
    {
        return static_cast<T*>(AllocateTokenStorage(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept { FreeTokenStorage(block, count * sizeof(T)); }
    template <class U>
    friend bool operator==(const TTokenAllocator&, const TTokenAllocator<U>&) noexcept
    {
        return true;
    }
};

template <class T>
using TTokenVector = std::vector<T, TTokenAllocator<T>>;

// Tokens addressed by their index from the first token ever added, in one array that
// holds only the latest: a reader moving front to back says which tokens it still needs
// (ReleaseBefore), and once the array is full the tokens before those are dropped by moving
// the rest to its front; it grows only when over half of it is still needed. A long text
// is so read in about twice the memory of its longest stretch, and reading a token is one
// subtraction away from an array read.
inline constexpr unsigned DefaultTokenRoomShift = 14;

template <class T>
class TSlidingTokens
{
public:
    // Room for 2^roomShift tokens at first.
    explicit TSlidingTokens(unsigned roomShift = DefaultTokenRoomShift) : FRoom(std::size_t(1) << roomShift)
    {}
    TSlidingTokens(const TSlidingTokens&) = delete;
    TSlidingTokens& operator=(const TSlidingTokens&) = delete;
    ~TSlidingTokens() { Clear(); }

    // Drops every token and sets the first room.
    void SetRoomShift(unsigned roomShift)
    {
        Clear();
        FRoom = std::size_t(1) << roomShift;
    }

    // Tokens ever added (the next index).
    [[nodiscard]] std::size_t Count() const noexcept { return FCount; }
    // The first index still held.
    [[nodiscard]] std::size_t Base() const noexcept { return FOffset; }

    // Valid for Base() <= index < Count().
    [[nodiscard]] T& operator[](std::size_t index) noexcept { return FData[index - FOffset]; }
    [[nodiscard]] const T& operator[](std::size_t index) const noexcept { return FData[index - FOffset]; }

    void PushBack(const T& token)
    {
        if (FEnd == FLimit) [[unlikely]]
            MakeRoom();
        *FEnd++ = token;
        ++FCount;
    }

    // The tokens before index may go (they stay readable until room is needed).
    void ReleaseBefore(std::size_t index) noexcept
    {
        FKeepFrom = std::max(FKeepFrom, std::min(index, FCount));
    }

    // Drops every token; the next one added has index 0.
    void Clear() noexcept
    {
        if (FData)
            FreeTokenStorage(FData, std::size_t(FLimit - FData) * sizeof(T));
        FData = FEnd = FLimit = nullptr;
        FOffset = FCount = FKeepFrom = 0;
    }

private:
    void MakeRoom()
    {
        const auto capacity = std::size_t(FLimit - FData);
        const std::size_t keep = FCount - FKeepFrom;
        T* const from = FData + (FKeepFrom - FOffset);
        if (FData && keep <= capacity / 2) {
            std::memmove(static_cast<void*>(FData), from, keep * sizeof(T));
        } else {
            const std::size_t grown = FData ? capacity * 2 : FRoom;
            T* const fresh = static_cast<T*>(AllocateTokenStorage(grown * sizeof(T)));
            if (keep)
                std::memcpy(static_cast<void*>(fresh), from, keep * sizeof(T));
            if (FData)
                FreeTokenStorage(FData, capacity * sizeof(T));
            FData = fresh;
            FLimit = fresh + grown;
        }
        FEnd = FData + keep;
        FOffset = FKeepFrom;
    }

    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

    std::size_t FRoom;
    T* FData = nullptr; // the token at FOffset
    T* FEnd = nullptr;  // where the next token goes
    T* FLimit = nullptr;
    std::size_t FOffset = 0;
    std::size_t FCount = 0;
    std::size_t FKeepFrom = 0;
};

// Reads the tokens of a text one at a time, front to back, up to its end or its first
// character code 0, keeping none: for callers that walk a text once. Positions count from
// the text's start and values point into its buffer, so the text must outlive the stream
// and its tokens unchanged (a text made by QString::fromRawData gets its own terminated
// copy first, as QString::utf16() does). Never fails.
class TTokenStream
{
public:
    explicit TTokenStream(const QString& text);

    // Fills token with the next token; false at the end.
    bool Next(TToken& token);

private:
    void Emit(TToken& token, const char16_t* start, TTokenType type, bool isIdent) const;
    void Quoted(TToken& token, char16_t close, TTokenType type);

    const char16_t* FBegin;
    const char16_t* FPos;
};

// Appends all tokens of text, as TTokenStream reads them. Never fails but for memory.
void ScanTokens(const QString& text, TTokenVector<TToken>& tokens);

// Throws Exception "List index out of bounds (%d)".
[[noreturn]] void RaiseTokenIndexError(int index);

// The tokens in one contiguous array; deleting or clearing drops them.
template <class TTokenT>
class TBasicTokenList
{
public:
    [[nodiscard]] int Count() const noexcept { return static_cast<int>(FItems.size()); }
    // Throws Exception "List index out of bounds (%d)" for an index out of range.
    [[nodiscard]] TTokenT* GetToken(int index)
    {
        CheckIndex(index);
        return &FItems[static_cast<std::size_t>(index)];
    }
    // Replaces the token at index; same index error.
    void SetToken(int index, const TTokenT& token)
    {
        CheckIndex(index);
        FItems[static_cast<std::size_t>(index)] = token;
    }
    void Add(const TTokenT& token) { FItems.push_back(token); }
    void Delete(int index)
    {
        CheckIndex(index);
        FItems.erase(FItems.begin() + index);
    }
    void Clear() noexcept { FItems.clear(); }
    [[nodiscard]] std::span<const TTokenT> Items() const noexcept { return FItems; }

private:
    template <class>
    friend class TBasicTokenizer;

    void CheckIndex(int index) const
    {
        if (index < 0 || index >= Count())
            RaiseTokenIndexError(index);
    }

    TTokenVector<TTokenT> FItems;
};

// Tokenizes Text lazily: setting the text costs nothing, the first read of TokenCount,
// GetTokens or Tokens scans. One thread at a time; tokens live until the tokenizer
// re-tokenizes or is freed. A classifier derives from it with a token type of its own
// (derived from TToken, constructible from one) to add per-token fields.
template <class TTokenT>
class TBasicTokenizer : public TObject
{
    static_assert(std::is_base_of_v<TToken, TTokenT>);

public:
    TBasicTokenizer() = default;

    [[nodiscard]] const QString& Text() const noexcept { return FText; }
    // Only a text that differs (exactly) invalidates the tokens.
    void SetText(const QString& value)
    {
        if (value == FText)
            return;
        FText = value;
        Invalidate();
    }

    [[nodiscard]] int TokenCount()
    {
        CheckInitialized();
        return FTokens.Count();
    }
    // The token at a 0-based index; throws the list's index error when out of range.
    [[nodiscard]] TTokenT* GetTokens(int index)
    {
        CheckInitialized();
        return FTokens.GetToken(index);
    }
    // All tokens in text order, for callers that walk them (no index checks).
    [[nodiscard]] std::span<const TTokenT> Tokens()
    {
        CheckInitialized();
        return FTokens.Items();
    }
    void CheckInitialized()
    {
        if (!FInitialized)
            Initialize();
    }
    // Removes one token.
    void DeleteToken(int index)
    {
        CheckInitialized();
        FTokens.Delete(index);
    }

protected:
    // Scans the text into FTokens; called with FInitialized already set.
    virtual void Tokenize()
    {
        if constexpr (std::is_same_v<TTokenT, TToken>) {
            ScanTokens(FTokenString, FTokens.FItems);
        } else {
            TTokenVector<TToken> plain;
            ScanTokens(FTokenString, plain);
            FTokens.FItems.assign(plain.begin(), plain.end());
        }
    }
    virtual void Invalidate() { FInitialized = false; }

    void Initialize()
    {
        FTokens.Clear();
        FRewritten.clear();
        FTokenString = FText;
        FInitialized = true;
        if (!FTokenString.isEmpty())
            Tokenize();
    }

    // For derived classifiers that rewrite tokens in place: the token now reads value
    // and covers size code units from its start.
    void SetTokenSpan(TToken& token, const QString& value, std::int32_t size)
    {
        FRewritten.push_back(value);
        token.FValue = FRewritten.back().constData();
        token.FValueSize = static_cast<std::int32_t>(value.size());
        token.FSize = size;
    }

    QString FText;
    bool FInitialized = false;
    TBasicTokenList<TTokenT> FTokens;

private:
    // The text the tokens were cut from: kept apart from FText so tokens stay readable
    // after a new text is set, until the next scan.
    QString FTokenString;
    // Values of rewritten tokens; a QString keeps its buffer when the vector moves it.
    std::vector<QString> FRewritten;
};

using TTokenList = TBasicTokenList<TToken>;
using TTokenizer = TBasicTokenizer<TToken>;
