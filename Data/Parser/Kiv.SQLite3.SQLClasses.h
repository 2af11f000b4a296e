// The statement object model and the SQL builder: every SQL text the program generates
// is assembled here, with one quoting rule, the user's keyword case and tab width.
// Nodes are built by the parser or in code, changed through their members and rendered by Text().
#pragma once

#include "Kiv.Parser.CompactText.h"
#include "Kiv.System.SysUtils.h"
#include "Kiv.System.Variants.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------
// Rendering settings and the builder
// ---------------------------------------------------------------------------------------

enum TCapitalization : int
{
    cpUpperCase,
    cpLowerCase
};

// Process-wide rendering settings, read at every call; written by the settings on the
// main thread and read there while rendering.
extern TCapitalization KeywordCapitalization;
extern TCapitalization FunctionCapitalization;
extern int IndentWidth;
inline constexpr int MaxIndexLineLength = 80;

// Module start-up: the settings at their start-up values. Finalization also drops the
// registered grammar (see SetSQLParserFactory).
void InitializeSQLClasses();
void FinalizeSQLClasses();

// Assembles SQL text and tracks the column where the next character lands.
class TSQLBuilder : public TObject
{
public:
    TSQLBuilder() = default;

    // A node rendered straight into its parent's builder: while the scope lives,
    // CurrentCol() counts from where the node starts until the node writes a line break,
    // so the node is laid out exactly as in a builder of its own.
    class TNodeScope
    {
    public:
        explicit TNodeScope(TSQLBuilder& builder) noexcept
            : FBuilder(builder), FOrigin(builder.FOrigin), FBroken(builder.FBroken)
        {
            builder.FOrigin = builder.FCurrentCol;
            builder.FBroken = false;
        }
        ~TNodeScope()
        {
            FBuilder.FOrigin = FOrigin;
            FBuilder.FBroken = FBroken || FBuilder.FBroken;
        }
        TNodeScope(const TNodeScope&) = delete;
        TNodeScope& operator=(const TNodeScope&) = delete;

    private:
        TSQLBuilder& FBuilder;
        int FOrigin;
        bool FBroken;
    };

    void Append(const QString& text);
    void AppendIdentifier(const QString& name);
    void AppendObject(const QString& name) { Append(GetAsObject(name)); }
    void AppendKeyword(const QString& text) { Append(GetAsKeyword(text)); }
    void AppendFunction(const QString& text) { Append(GetAsFunction(text)); }

    // Code units appended since the last CR or LF (or since the innermost node scope began).
    [[nodiscard]] int CurrentCol() const noexcept { return FBroken ? FCurrentCol : FCurrentCol - FOrigin; }
    [[nodiscard]] const QString& ToString() const noexcept { return FBuffer; }

    [[nodiscard]] static QString GetAsIdentifier(const QString& name);
    [[nodiscard]] static QString GetAsObject(const QString& name);
    [[nodiscard]] static QString GetAsKeyword(const QString& text);
    [[nodiscard]] static QString GetAsFunction(const QString& text);

private:
    QString FBuffer;
    int FCurrentCol = 0;  // since the last line break or the start
    int FOrigin = 0;      // FCurrentCol where the innermost node scope began
    bool FBroken = false; // a line break was appended since then
};

// Whether text can stand as a name as written (bare, or in one of the four quotings).
[[nodiscard]] bool IsValidSQLName(const QString& text);
[[nodiscard]] bool IsSQLNameChar(QChar c);

// ---------------------------------------------------------------------------------------
// Node base and owning lists
// ---------------------------------------------------------------------------------------

class TSQLBase : public TObject
{
public:
    // Renders the node and its children afresh with the settings in force now.
    [[nodiscard]] virtual QString Text() = 0;
    // Appends Text() to the builder as laid out in a builder of its own. Nodes that render
    // straight into the builder, with no text of their own in between, override it.
    virtual void AppendTo(TSQLBuilder& builder) { builder.Append(Text()); }

    // A parse makes and frees millions of small nodes: they come from per-thread pools of
    // equal-sized blocks, which a node may be freed into from any thread.
    [[nodiscard]] static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;
};

// A part of a node kept out of line, which few nodes have: from the nodes' pools too.
struct TPooledPart
{
    [[nodiscard]] static void* operator new(std::size_t size) { return TSQLBase::operator new(size); }
    static void operator delete(void* block, std::size_t size) noexcept
    {
        TSQLBase::operator delete(block, size);
    }
};

// The part, made empty when first needed.
template <class T>
[[nodiscard]] T& PartOf(std::unique_ptr<T>& part)
{
    if (!part)
        part = std::make_unique<T>();
    return *part;
}

// A text of a part, empty while there is no part.
template <class T>
[[nodiscard]] const TCompactText& PartText(const std::unique_ptr<T>& part, TCompactText T::*text) noexcept
{
    static const TCompactText none;
    return part ? (*part).*text : none;
}

// Sets a text of a part, making the part only for a text that is not empty.
template <class T>
void SetPartText(std::unique_ptr<T>& part, TCompactText T::*text, const QString& value)
{
    if (!value.isEmpty() || part)
        PartOf(part).*text = value;
}

// The array of a list, held in one word: a script's model holds hundreds of thousands of
// lists, most of them empty or short. The elements lie in a block from the nodes' pools;
// an empty array has no block. An element of a word's size (a node's pointer, a name)
// stands alone in the word itself, with no block: most such lists hold one. Arrays of
// larger elements keep two marks of the owner's (see Marks()) in the block pointer's low
// bits, always clear in an aligned block: they stay with the array object when its
// elements move to another. Elements of 4-byte alignment (a list's items) keep the count
// in the word's top bits while it is short, and the block holds the elements alone, its
// room following from the count (see Room()); a longer array's block starts with a header
// of count and room, which the next bit of the word tells. Without a lone element the
// word needs seven bytes only, and the array needs no alignment: it then fits the seven
// spare bytes at the end of a node's base, so an expression is a node of 16 bytes.
template <class T>
class TPoolArray
{
    // A lone element in the word: the word's low bit, clear in every aligned pointer such
    // an element holds, is set while the word holds a block pointer (or none) instead.
    static constexpr bool OneInWord =
        sizeof(T) == sizeof(std::uintptr_t) && alignof(T) == alignof(std::uintptr_t);
    static constexpr std::uintptr_t BlockTag = OneInWord ? 1 : 0;
    static constexpr bool CountInWord = !OneInWord && alignof(T) <= 4;
    static constexpr std::uintptr_t WideBit = CountInWord ? 4 : 0; // the block has the header
    // The count in the word's top bits, above a block address (below 2^47 on the systems
    // the program runs on), up to the largest room of that size.
    static constexpr unsigned CountShift = 47;
    static constexpr std::uintptr_t CountMask = 511;
    static constexpr std::uintptr_t AddressMask = (std::uintptr_t(1) << CountShift) - 1;
    static constexpr std::size_t WordBytes = OneInWord ? sizeof(std::uintptr_t) : 7;
    static_assert(sizeof(std::uintptr_t) == 8 && (WordBytes == 7 || WordBytes == 8),
                  "a block's address is kept in seven bytes");

public:
    // Up to this many elements an array grows one at a time; by half again after.
    static constexpr std::size_t ExactCapacity = 8;
    static constexpr std::uintptr_t MarkBits = OneInWord ? 0 : 3;

    // The room of a block for count elements when the count is in the word: exact up to
    // twice the short size (most item lists are short, and a longer one's spare room costs
    // in every statement), then in steps of a quarter again, so the count alone gives it.
    static constexpr std::size_t ExactRoom = 2 * ExactCapacity;
    [[nodiscard]] static constexpr std::size_t Room(std::size_t count) noexcept
    {
        std::size_t room = ExactRoom;
        if (count <= room)
            return count;
        while (room < count)
            room += room / 4;
        return room;
    }
    // The longest array whose count is in the word.
    static constexpr std::size_t MaxCountInWord = [] {
        std::size_t room = ExactRoom;
        while (room + room / 4 <= CountMask)
            room += room / 4;
        return room;
    }();

    TPoolArray() noexcept { SetWord(BlockTag); }
    TPoolArray(TPoolArray&& other) noexcept { SetWord(other.TakeElements()); }
    TPoolArray& operator=(TPoolArray&& other) noexcept
    {
        if (this != &other) {
            Release();
            SetWord((Word() & MarkBits) | other.TakeElements());
        }
        return *this;
    }
    TPoolArray(const TPoolArray&) = delete;
    TPoolArray& operator=(const TPoolArray&) = delete;
    ~TPoolArray() { Release(); }

    [[nodiscard]] std::size_t size() const noexcept
    {
        if (HoldsOne())
            return 1;
        if (Wide())
            return Block() ? static_cast<const THeader*>(Block())->Size : 0;
        return CountOf(Word());
    }
    [[nodiscard]] std::size_t capacity() const noexcept
    {
        if (HoldsOne())
            return 1;
        if (Wide())
            return Block() ? static_cast<const THeader*>(Block())->Capacity : 0;
        return Room(CountOf(Word()));
    }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    [[nodiscard]] T* data() noexcept
    {
        if (HoldsOne())
            return One();
        return Block() ? Elements(Block(), Wide()) : nullptr;
    }
    [[nodiscard]] const T* data() const noexcept { return const_cast<TPoolArray*>(this)->data(); }
    // The owner's marks, within MarkBits (none for word-sized elements).
    [[nodiscard]] std::uintptr_t Marks() const noexcept { return Word() & MarkBits; }
    void SetMarks(std::uintptr_t marks) noexcept
    {
        static_assert(!OneInWord, "an element alone in the word leaves no room for marks");
        SetWord((Word() & ~MarkBits) | (marks & MarkBits));
    }
    [[nodiscard]] T* begin() noexcept { return data(); }
    [[nodiscard]] T* end() noexcept { return data() + size(); }
    [[nodiscard]] const T* begin() const noexcept { return data(); }
    [[nodiscard]] const T* end() const noexcept { return data() + size(); }
    [[nodiscard]] T& operator[](std::size_t index) noexcept { return data()[index]; }
    [[nodiscard]] const T& operator[](std::size_t index) const noexcept { return data()[index]; }
    // Bounds-checked as std::vector::at.
    [[nodiscard]] T& at(std::size_t index)
    {
        if (index >= size())
            RaiseIndexError();
        return data()[index];
    }
    [[nodiscard]] const T& at(std::size_t index) const
    {
        if (index >= size())
            RaiseIndexError();
        return data()[index];
    }

    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        if (size() == capacity()) {
            // Made before the old block goes: the arguments may be one of its elements.
            T value(std::forward<Args>(args)...);
            if constexpr (OneInWord) {
                if (Word() == BlockTag && !(WordOf(value) & BlockTag)) {
                    return *new (FWord) T(std::move(value));
                }
            }
            Grow(size() + 1);
            return Place(std::move(value));
        }
        return Place(std::forward<Args>(args)...);
    }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    void insert(std::size_t index, T&& value)
    {
        if (index > size())
            RaiseIndexError();
        emplace_back(std::move(value));
        std::rotate(begin() + index, end() - 1, end());
    }
    void erase(std::size_t index)
    {
        const std::size_t count = size();
        if (index >= count)
            RaiseIndexError();
        if (HoldsOne() || count == 1) {
            Release();
            return;
        }
        std::move(begin() + index + 1, end(), begin() + index);
        if (Wide()) {
            std::destroy_at(end() - 1);
            static_cast<THeader*>(Block())->Size = std::uint32_t(count - 1);
        } else if (Room(count - 1) == Room(count)) {
            std::destroy_at(end() - 1);
            SetCount(count - 1);
        } else {
            // The count gives the room: a shorter array moves to a block of its own room.
            Reallocate(Room(count - 1), count - 1, count - 1, false);
        }
    }
    void clear() noexcept
    {
        if (HoldsOne() || !Wide()) {
            Release();
        } else if (void* block = Block()) {
            std::destroy(begin(), end());
            static_cast<THeader*>(block)->Size = 0;
        }
    }
    // Room for count elements in all, exactly.
    void reserve(std::size_t count)
    {
        if (count > capacity())
            Reallocate(count, size(), size(), true);
    }
    // Moves the elements of other to the end of this array, other left empty with its
    // marks; one block at most is made.
    void AppendFrom(TPoolArray& other)
    {
        const std::size_t added = other.size();
        if (added == 0)
            return;
        if (empty()) {
            Release();
            SetWord((Word() & MarkBits) | other.TakeElements());
            return;
        }
        const std::size_t count = size() + added;
        if (count > capacity())
            Reallocate(GrowthFor(count), size(), count, false);
        std::uninitialized_move(other.begin(), other.end(), end());
        SetSizeAfterFill(count);
        other.Release();
    }
    // Swaps the elements; each array keeps its marks.
    void swap(TPoolArray& other) noexcept
    {
        const std::uintptr_t mine = Word();
        const std::uintptr_t theirs = other.Word();
        SetWord((mine & MarkBits) | (theirs & ~MarkBits));
        other.SetWord((theirs & MarkBits) | (mine & ~MarkBits));
    }

private:
    struct THeader
    {
        std::uint32_t Size;
        std::uint32_t Capacity;
    };
    // The pools hand out 8-byte aligned blocks; the elements start right after the header.
    static_assert(alignof(T) <= 8 && sizeof(THeader) % alignof(T) == 0);
    static_assert(!CountInWord || MaxCountInWord <= CountMask);

    [[nodiscard]] std::uintptr_t Word() const noexcept
    {
        std::uintptr_t word = 0;
        if constexpr (WordBytes == sizeof word) {
            std::memcpy(&word, FWord, sizeof word);
        } else if constexpr (std::endian::native == std::endian::little) {
            // Two overlapping 4-byte reads, which agree on the byte they share.
            std::uint32_t low;
            std::uint32_t high;
            std::memcpy(&low, FWord, sizeof low);
            std::memcpy(&high, FWord + 3, sizeof high);
            word = low | (std::uintptr_t(high) << 24);
        } else {
            for (std::size_t i = 0; i < WordBytes; ++i)
                word |= std::uintptr_t(FWord[i]) << (8 * i);
        }
        return word;
    }
    void SetWord(std::uintptr_t word) noexcept
    {
        if constexpr (WordBytes == sizeof word) {
            std::memcpy(FWord, &word, sizeof word);
        } else if constexpr (std::endian::native == std::endian::little) {
            const auto low = std::uint32_t(word);
            const auto high = std::uint32_t(word >> 24);
            std::memcpy(FWord, &low, sizeof low);
            std::memcpy(FWord + 3, &high, sizeof high);
        } else {
            for (std::size_t i = 0; i < WordBytes; ++i)
                FWord[i] = static_cast<unsigned char>(word >> (8 * i));
        }
    }
    [[nodiscard]] static std::uintptr_t WordOf(const T& value) noexcept
    {
        std::uintptr_t word;
        std::memcpy(&word, static_cast<const void*>(&value), sizeof word);
        return word;
    }
    [[nodiscard]] static std::size_t CountOf(std::uintptr_t word) noexcept
    {
        return CountInWord ? std::size_t((word >> CountShift) & CountMask) : 0;
    }
    [[nodiscard]] bool HoldsOne() const noexcept
    {
        if constexpr (OneInWord)
            return !(Word() & BlockTag);
        else
            return false;
    }
    [[nodiscard]] T* One() noexcept { return std::launder(reinterpret_cast<T*>(FWord)); }
    [[nodiscard]] void* Block() const noexcept
    {
        if (HoldsOne())
            return nullptr;
        std::uintptr_t address = Word() & ~(MarkBits | BlockTag | WideBit);
        if constexpr (CountInWord)
            address &= AddressMask;
        return reinterpret_cast<void*>(address);
    }
    [[nodiscard]] bool Wide() const noexcept { return !CountInWord || (Word() & WideBit); }
    // The count in the word, whose room the block has.
    void SetCount(std::size_t count) noexcept
    {
        SetWord((Word() & ~(CountMask << CountShift)) | (std::uintptr_t(count) << CountShift));
    }
    void SetSizeAfterFill(std::size_t count) noexcept
    {
        if (Wide())
            static_cast<THeader*>(Block())->Size = std::uint32_t(count);
        else
            SetCount(count);
    }
    // The elements, leaving this array empty with its marks. A lone element moves by its
    // bits, as the pointers and names held so may.
    [[nodiscard]] std::uintptr_t TakeElements() noexcept
    {
        const std::uintptr_t word = Word();
        SetWord(BlockTag | (word & MarkBits));
        return word & ~MarkBits;
    }

    template <class... Args>
    T& Place(Args&&... args)
    {
        const std::size_t count = size();
        T* slot = new (end()) T(std::forward<Args>(args)...);
        SetSizeAfterFill(count + 1);
        return *slot;
    }
    [[nodiscard]] static T* Elements(void* block, bool wide) noexcept
    {
        return reinterpret_cast<T*>(static_cast<char*>(block) + (wide ? sizeof(THeader) : 0));
    }
    [[nodiscard]] static std::size_t BlockBytes(std::size_t capacity, bool wide) noexcept
    {
        return (wide ? sizeof(THeader) : 0) + capacity * sizeof(T);
    }
    [[noreturn]] static void RaiseIndexError() { throw std::out_of_range("list index out of range"); }

    // The room for count elements as the array grows: exact while short, by half again
    // after, so a long list still costs linear time.
    [[nodiscard]] std::size_t GrowthFor(std::size_t count) const noexcept
    {
        if (CountInWord && count <= MaxCountInWord)
            return Room(count);
        const std::size_t now = capacity();
        return std::max(count, now < ExactCapacity ? now + 1 : now + now / 2);
    }
    void Grow(std::size_t needed) { Reallocate(GrowthFor(needed), size(), needed, false); }
    // Moves the first count elements to a block of room for capacity, which the caller
    // fills to filled elements at once. The count goes in the word when that room is the
    // one the filled count gives, unless wide is asked for.
    void Reallocate(std::size_t capacity, std::size_t count, std::size_t filled, bool wide)
    {
        if (capacity > UINT32_MAX)
            throw std::length_error("list too long");
        wide = wide || !CountInWord || capacity > MaxCountInWord || capacity != Room(filled);
        void* const block = PoolAllocate(BlockBytes(capacity, wide));
        if constexpr (WordBytes < sizeof(std::uintptr_t)) {
            const std::uintptr_t limit = CountInWord ? AddressMask : ~std::uintptr_t(0) >> 8;
            if (std::uintptr_t(block) > limit) [[unlikely]] {
                PoolFree(block, BlockBytes(capacity, wide));
                throw std::bad_alloc();
            }
        }
        if (wide)
            *static_cast<THeader*>(block) = {std::uint32_t(count), std::uint32_t(capacity)};
        if (HoldsOne() || Block()) {
            std::uninitialized_move(begin(), begin() + count, Elements(block, wide));
            Release();
        }
        SetWord(std::uintptr_t(block) | BlockTag | (wide ? WideBit : 0) | (Word() & MarkBits) |
                (wide ? 0 : std::uintptr_t(count) << CountShift));
    }
    void Release() noexcept
    {
        if (HoldsOne()) {
            std::destroy_at(One());
            SetWord(BlockTag);
            return;
        }
        void* const block = Block();
        if (!block)
            return;
        std::destroy(begin(), end());
        PoolFree(block, BlockBytes(capacity(), Wide()));
        SetWord(BlockTag | (Word() & MarkBits));
    }

    [[nodiscard]] static void* PoolAllocate(std::size_t bytes) { return TSQLBase::operator new(bytes); }
    static void PoolFree(void* block, std::size_t bytes) noexcept { TSQLBase::operator delete(block, bytes); }

    // The block's address and the marks, or the lone element itself.
    alignas(OneInWord ? alignof(std::uintptr_t) : 1) unsigned char FWord[WordBytes];
};

// A list of names or words held by a model field in one pointer: most such lists (a type's
// words, the columns of an UPDATE item or a foreign key) hold one or two names that the parse
// shares already. Reads as a QStringList where one is needed.
class TCompactTextList
{
public:
    TCompactTextList() noexcept = default;
    TCompactTextList(const QStringList& texts) { *this = texts; }
    TCompactTextList(std::initializer_list<QString> texts);
    TCompactTextList(const TCompactTextList& other) { *this = other; }
    TCompactTextList(TCompactTextList&& other) noexcept = default;
    TCompactTextList& operator=(const TCompactTextList& other);
    TCompactTextList& operator=(TCompactTextList&& other) noexcept = default;
    TCompactTextList& operator=(const QStringList& texts);

    operator QStringList() const;
    [[nodiscard]] QStringList ToStringList() const { return QStringList(*this); }

    [[nodiscard]] qsizetype size() const noexcept { return qsizetype(FTexts.size()); }
    [[nodiscard]] qsizetype count() const noexcept { return size(); }
    [[nodiscard]] qsizetype length() const noexcept { return size(); }
    [[nodiscard]] bool isEmpty() const noexcept { return FTexts.empty(); }
    [[nodiscard]] bool empty() const noexcept { return FTexts.empty(); }
    [[nodiscard]] const TCompactText& operator[](qsizetype index) const
    {
        return FTexts.at(std::size_t(index));
    }
    [[nodiscard]] QString at(qsizetype index) const { return FTexts.at(std::size_t(index)); }
    [[nodiscard]] QString first() const { return at(0); }
    [[nodiscard]] QString last() const { return at(size() - 1); }
    [[nodiscard]] QString front() const { return first(); }
    [[nodiscard]] QString back() const { return last(); }
    [[nodiscard]] const TCompactText* begin() const noexcept { return FTexts.begin(); }
    [[nodiscard]] const TCompactText* end() const noexcept { return FTexts.end(); }

    void append(const TCompactText& text) { FTexts.emplace_back(text); }
    void append(const QStringList& texts);
    void push_back(const TCompactText& text) { append(text); }
    TCompactTextList& operator<<(const TCompactText& text)
    {
        append(text);
        return *this;
    }
    TCompactTextList& operator<<(const QStringList& texts)
    {
        append(texts);
        return *this;
    }
    void insert(qsizetype index, const TCompactText& text)
    {
        FTexts.insert(std::size_t(index), TCompactText(text));
    }
    void removeAt(qsizetype index) { FTexts.erase(std::size_t(index)); }
    void removeFirst() { removeAt(0); }
    void removeLast() { removeAt(size() - 1); }
    void clear() noexcept { FTexts.clear(); }

    [[nodiscard]] QString join(QStringView separator) const;
    [[nodiscard]] QString join(QChar separator) const { return join(QStringView(&separator, 1)); }
    [[nodiscard]] qsizetype indexOf(QStringView text, qsizetype from = 0) const noexcept;
    [[nodiscard]] bool contains(QStringView text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const noexcept;

    friend bool operator==(const TCompactTextList& a, const TCompactTextList& b) noexcept;
    friend bool operator==(const TCompactTextList& a, const QStringList& b) noexcept;

private:
    TPoolArray<TCompactText> FTexts;
};

// An owning list of model nodes; items are freed through Free(). Observer, when given, is
// a class derived from the list whose Changed() hears every addition and removal.
template <class T, class Observer = void>
class TSQLObjectList
{
public:
    TSQLObjectList() = default;
    TSQLObjectList(const TSQLObjectList&) = delete;
    TSQLObjectList& operator=(const TSQLObjectList&) = delete;

    // A list made on its own (a row of values, an upsert's columns) comes from the nodes'
    // pools too.
    [[nodiscard]] static void* operator new(std::size_t size) { return TSQLBase::operator new(size); }
    static void operator delete(void* block, std::size_t size) noexcept
    {
        TSQLBase::operator delete(block, size);
    }

    [[nodiscard]] qsizetype Count() const noexcept { return qsizetype(FItems.size()); }
    [[nodiscard]] bool IsEmpty() const noexcept { return FItems.empty(); }
    [[nodiscard]] T* operator[](qsizetype index) const { return FItems.at(std::size_t(index)).get(); }
    [[nodiscard]] T* First() const { return (*this)[0]; }
    [[nodiscard]] T* Last() const { return (*this)[Count() - 1]; }

    // Takes ownership of item (null is ignored) and returns it.
    T* Add(TOwned<T> item) { return Insert(Count(), std::move(item)); }
    template <class U>
    U* Add(TOwned<U> item)
    {
        U* raw = item.get();
        Insert(Count(), TOwned<T>(item.release()));
        return raw;
    }
    T* Insert(qsizetype index, TOwned<T> item)
    {
        T* raw = item.get();
        if (raw) {
            FItems.insert(std::size_t(index), std::move(item));
            Changed();
        }
        return raw;
    }
    // Hands the item at index to the caller.
    [[nodiscard]] TOwned<T> Extract(qsizetype index)
    {
        TOwned<T> item = std::move(FItems.at(std::size_t(index)));
        FItems.erase(std::size_t(index));
        Changed();
        return item;
    }
    void Delete(qsizetype index) { (void)Extract(index); }
    void Clear()
    {
        const bool hadItems = !FItems.empty();
        FItems.clear();
        if (hadItems)
            Changed();
    }

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    void Changed()
    {
        if constexpr (!std::is_void_v<Observer>)
            static_cast<Observer*>(this)->Changed();
    }

    TPoolArray<TOwned<T>> FItems;
};

// Constructs a node owned by the returned pointer.
template <class T, class... Args>
[[nodiscard]] TOwned<T> MakeSQL(Args&&... args)
{
    return TOwned<T>(new T(std::forward<Args>(args)...));
}

// ---------------------------------------------------------------------------------------
// Token items, lists and expressions
// ---------------------------------------------------------------------------------------

enum TSQLToken : int
{
    stNone,
    stUnknown,
    stIntegerLiteral,
    stFloatingPointLiteral,
    stStringLiteral,
    stBlobLiteral,
    stKeyword,
    stOperator,
    stNumber,
    stCollateOption,
    stBindParam,
    stIdentifier,
    stDot,
    stOpenParen,
    stCloseParen,
    stComma,
    stFunction,
    stAll,
    // A window name after OVER or at the start of a window definition: the engine matches
    // window names exactly as written, so it is rendered as written, as WINDOW writes it.
    stWindowName,
    // One word of a CAST's type: a type, never a column, written as a column's type is.
    stTypeName
};

class TExpr;

// One item of a list: a token (its kind and text) or a node of its own (a sub-query, a
// window, a raw expression). Held inline in its list in 8 bytes, as a script holds
// millions: a token shares the storage of the string it was given, wherever its text lies
// there (a parse hands out slices of the script itself), and has no heap object. The
// storage is named by a number from a table of the storages items slice, not by address.
class TSQLItem
{
public:
    TSQLItem(TSQLToken kind, const QString& value);
    explicit TSQLItem(TOwned<TSQLBase> node) noexcept;
    TSQLItem(TSQLItem&& other) noexcept;
    TSQLItem& operator=(TSQLItem&& other) noexcept;
    TSQLItem(const TSQLItem&) = delete;
    TSQLItem& operator=(const TSQLItem&) = delete;
    ~TSQLItem();

    [[nodiscard]] bool IsToken() const noexcept { return Tag() != NodeTag; }
    // The token's kind; stNone for a node.
    [[nodiscard]] TSQLToken SQLToken() const noexcept
    {
        switch (Tag()) {
        case NodeTag:
            return stNone;
        case LongTag:
            return LongText()->Kind;
        default:
            return static_cast<TSQLToken>((Word() >> KindShift) & KindMask);
        }
    }
    // The token's text as written; empty for a node.
    [[nodiscard]] QString Value() const;
    [[nodiscard]] QStringView ValueView() const noexcept;
    [[nodiscard]] TSQLBase* Node() const noexcept
    {
        return Tag() == NodeTag ? reinterpret_cast<TSQLBase*>(std::uintptr_t(Word() & ~TagMask)) : nullptr;
    }
    // Hands the node to the caller (null for a token); the item is left a token stNone.
    [[nodiscard]] TOwned<TSQLBase> TakeNode() noexcept;
    // The token with the rendering settings in force, or the node's text.
    [[nodiscard]] QString Text() const;

    // While a scope lives, items made on its thread from slices of its text's storage take
    // that storage's number without the table's lock: a parse makes a million of them.
    class TSourceScope
    {
    public:
        explicit TSourceScope(const QString& text);
        ~TSourceScope();
        TSourceScope(const TSourceScope&) = delete;
        TSourceScope& operator=(const TSourceScope&) = delete;

    private:
        const void* FOuterStorage;
        std::uint32_t FOuterNumber;
        std::int64_t FNumber = -1;
    };

private:
    // A text no slice can describe (too long, too far into its storage, a storage with
    // no number left, or none at all), with the token's kind.
    struct TLongText
    {
        QString Text;
        TSQLToken Kind;
    };

    // The low two bits of the word say what the item holds:
    //   NoTextTag: an empty text, or a null one with NullBit; the kind above the tag.
    //   NodeTag: the rest of the word is the node's address.
    //   LongTag: the rest of the word is the address of a TLongText of the item's own.
    //   SliceTag: the word packs the kind, the storage's number, the text's length and its
    //     offset in the storage.
    static constexpr std::uint64_t NoTextTag = 0;
    static constexpr std::uint64_t NodeTag = 1;
    static constexpr std::uint64_t LongTag = 2;
    static constexpr std::uint64_t SliceTag = 3;
    static constexpr std::uint64_t TagMask = 3;
    static constexpr unsigned KindShift = 2; // 5 bits
    static constexpr std::uint64_t KindMask = 31;
    static constexpr std::uint64_t NullBit = std::uint64_t(1) << 7;
    static constexpr unsigned NumberShift = 7; // 14 bits
    static constexpr std::uint64_t NumberMask = (std::uint64_t(1) << 14) - 1;
    static constexpr unsigned SizeShift = 21; // 13 bits
    static constexpr std::uint64_t MaxSliceSize = (std::uint64_t(1) << 13) - 1;
    static constexpr unsigned OffsetShift = 34; // 30 bits, in UTF-16 units
    static constexpr std::uint64_t MaxSliceOffset = (std::uint64_t(1) << 30) - 1;

    [[nodiscard]] std::uint64_t Word() const noexcept
    {
        std::uint64_t word;
        std::memcpy(&word, FWord, sizeof word);
        return word;
    }
    void SetWord(std::uint64_t word) noexcept { std::memcpy(FWord, &word, sizeof word); }
    [[nodiscard]] std::uint64_t Tag() const noexcept { return Word() & TagMask; }
    // Points the item at text's characters in its storage; false when a slice cannot say
    // where they are.
    bool PlaceSlice(TSQLToken kind, const QString& text);
    [[nodiscard]] void* SliceStorage() const noexcept;
    [[nodiscard]] qsizetype SliceSize() const noexcept
    {
        return qsizetype((Word() >> SizeShift) & MaxSliceSize);
    }
    [[nodiscard]] std::uint32_t SliceOffset() const noexcept { return std::uint32_t(Word() >> OffsetShift); }
    [[nodiscard]] const TLongText* LongText() const noexcept
    {
        return reinterpret_cast<const TLongText*>(std::uintptr_t(Word() & ~TagMask));
    }
    void Release() noexcept;

    // The word in two halves: the item needs 4-byte alignment only, so a list's items
    // follow its 4-byte header with no gap.
    std::uint32_t FWord[2] = {0, 0};
};

// The item sequence of a list; joins its items with the line-breaking rule.
class TSQLBaseItemList
{
public:
    TSQLBaseItemList() = default;
    TSQLBaseItemList(const TSQLBaseItemList&) = delete;
    TSQLBaseItemList& operator=(const TSQLBaseItemList&) = delete;
    ~TSQLBaseItemList();

    [[nodiscard]] qsizetype Count() const noexcept { return qsizetype(FItems.size()); }
    [[nodiscard]] bool IsEmpty() const noexcept { return FItems.empty(); }
    [[nodiscard]] const TSQLItem& operator[](qsizetype index) const { return FItems.at(std::size_t(index)); }

    TSQLItem& Add(TSQLToken kind, const QString& value) { return FItems.emplace_back(kind, value); }
    // Takes ownership of the node (null is ignored) and returns it.
    template <class U>
    U* Add(TOwned<U> node)
    {
        U* raw = node.get();
        return raw && AddNode(TOwned<TSQLBase>(node.release())) ? raw : nullptr;
    }
    // A nested expression's items join this list in its place, as a rendering reads them
    // anyway; one that holds only a raw text stays whole.
    void Add(TOwned<TExpr> expr);
    void Add(TSQLItem item);
    // Hands the item at index to the caller.
    [[nodiscard]] TSQLItem Extract(qsizetype index);
    void Delete(qsizetype index) { (void)Extract(index); }
    void Clear() noexcept { FItems.clear(); }
    // Moves every item of other to the end of this list.
    void Append(TSQLBaseItemList&& other);

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    [[nodiscard]] QString Text() const;

private:
    friend class TExpr;
    // Adds the node, or the items of a nested expression when this list opens them up;
    // false when the node went into the list as its items.
    bool AddNode(TOwned<TSQLBase> node);

    // The marks of FItems: an expression's list opens up nested expressions; the rare
    // expression kept as a raw text has it in a table beside the model, so an expression
    // costs no field for it.
    static constexpr std::uintptr_t OpensMark = 1;
    static constexpr std::uintptr_t RawTextMark = 2;

    [[nodiscard]] bool OpensExpressions() const noexcept { return FItems.Marks() & OpensMark; }
    [[nodiscard]] bool HasRawText() const noexcept { return FItems.Marks() & RawTextMark; }
    // The expression's raw text; empty when it has none.
    [[nodiscard]] QString RawText() const;
    // Sets the raw text (an empty one removes it).
    void SetRawText(const QString& text);

    TPoolArray<TSQLItem> FItems;
};

class TSQLList : public TSQLBase
{
public:
    [[nodiscard]] TSQLBaseItemList& Items() noexcept { return FItems; }
    [[nodiscard]] const TSQLBaseItemList& Items() const noexcept { return FItems; }
    TSQLItem& Add(TSQLToken kind, const QString& value) { return FItems.Add(kind, value); }
    QString Text() override { return FItems.Text(); }

private:
    TSQLBaseItemList FItems;
};

// An expression held as a flat token sequence.
class TExpr : public TSQLList
{
public:
    TExpr() { Items().FItems.SetMarks(TSQLBaseItemList::OpensMark); }
    explicit TExpr(const QString& text) : TExpr() { SetText(text); }

    // The raw text when set, else the items.
    QString Text() override;
    // Parses "SELECT " + text through the registered parser and keeps the items of its
    // single result column; text that does not parse (or no parser) is kept raw.
    void SetText(const QString& value);
    // Whether the expression stands as a sequence of items rather than as its raw text.
    [[nodiscard]] bool IsItemSequence() const noexcept { return !Items().IsEmpty() || !Items().HasRawText(); }
};

class TWindowDefn : public TSQLList
{
public:
    TCompactText Name;
};

class TRaise : public TSQLBase
{
public:
    QString Text() override;

    TCompactText RaiseKind;
    TCompactText ErrorMessage;
};

enum TSQLCommand : int
{
    scUnknown,
    scAlterTable,
    scAnalyze,
    scAttach,
    scBegin,
    scCommit,
    scCreateIndex,
    scCreateTable,
    scCreateTrigger,
    scCreateView,
    scCreateVirtualTable,
    scDelete,
    scDetach,
    scDropIndex,
    scDropTable,
    scDropTrigger,
    scDropView,
    scEnd,
    scExplain,
    scInsert,
    scPragma,
    scReindex,
    scRelease,
    scRollback,
    scSavepoint,
    scSelect,
    scUpdate,
    scVacuum,
    scWith
};

class TSQLStmt : public TSQLBase
{
public:
    explicit TSQLStmt(TSQLCommand kind) : SQLCommand(kind) {}

    TSQLCommand SQLCommand;
};

// Statements of a script or trigger body; a text given to ClearOnChange is emptied at every
// addition and removal (a trigger's raw body, which the statements then replace).
class TSQLStmtList : public TSQLObjectList<TSQLStmt, TSQLStmtList>
{
public:
    // Each statement followed by ";" and CRLF.
    [[nodiscard]] QString Text();
    // text outlives the list, or is given again as null before it goes.
    void ClearOnChange(TCompactText* text) noexcept { FClearedOnChange = text; }

private:
    friend class TSQLObjectList<TSQLStmt, TSQLStmtList>;
    void Changed() noexcept
    {
        if (FClearedOnChange)
            FClearedOnChange->clear();
    }

    TCompactText* FClearedOnChange = nullptr;
};

// ---------------------------------------------------------------------------------------
// Column definitions, type names, constraints and indexed columns
// ---------------------------------------------------------------------------------------

// A part's text as parsed, with the rendering it stood for: the engine keeps some texts as
// written (a declared type, an unnamed check in its message), so such a part renders as
// written while it still renders as it did when parsed.
class TWrittenText
{
public:
    void Set(const QString& text, const QString& rendering)
    {
        FText = text;
        FFor = rendering;
    }
    // The text as written while rendering is the one it stood for, else rendering.
    [[nodiscard]] QString Pick(const QString& rendering) const
    {
        return !FText.isEmpty() && rendering == FFor ? QString(FText) : rendering;
    }
    // Whether a text as written is held, so that Pick needs the rendering to compare.
    [[nodiscard]] bool IsSet() const noexcept { return !FText.isEmpty(); }

private:
    TCompactText FText;
    TCompactText FFor;
};

class TTypeName : public TSQLBase
{
public:
    QString Text() override;
    void AppendTo(TSQLBuilder& builder) override;
    [[nodiscard]] QString Name() const;
    // Name() is not empty: some word holds more than blanks.
    [[nodiscard]] bool HasName() const noexcept;
    // The text as parsed: the rendering while the parts still render as they did then.
    void SetWrittenText(const QString& text);

    TCompactTextList Names;
    // The numbers in parentheses, which few types have: kept out of line.
    [[nodiscard]] const TCompactText& Precision() const noexcept
    {
        return PartText(FParts, &TParts::Precision);
    }
    [[nodiscard]] const TCompactText& Size() const noexcept { return PartText(FParts, &TParts::Size); }
    [[nodiscard]] const TCompactText& Scale() const noexcept { return PartText(FParts, &TParts::Scale); }
    void SetPrecision(const QString& text) { SetPartText(FParts, &TParts::Precision, text); }
    void SetSize(const QString& text) { SetPartText(FParts, &TParts::Size, text); }
    void SetScale(const QString& text) { SetPartText(FParts, &TParts::Scale, text); }

private:
    struct TParts : TPooledPart
    {
        TCompactText Precision;
        TCompactText Size;
        TCompactText Scale;
        // Held only when it differs from the rendering it stood for.
        TWrittenText Written;
    };
    [[nodiscard]] QString PartsText() const;
    void AppendParts(TSQLBuilder& builder) const;

    std::unique_ptr<TParts> FParts;
};

class TConstraint : public TSQLBase
{
public:
    explicit TConstraint(const QString& constraintName = {}) : ConstraintName(constraintName) {}
    QString Text() override;

    TCompactText ConstraintName;

protected:
    // "CONSTRAINT [name] " when a name is set.
    void AppendNamePart(TSQLBuilder& builder) const;
};

class TCheckConstraint : public TConstraint
{
public:
    using TConstraint::TConstraint;
    QString Text() override;
    void AppendTo(TSQLBuilder& builder) override;

    [[nodiscard]] TExpr* Expr() const noexcept { return FExpr.get(); }
    void SetExpr(TOwned<TExpr> expr) { FExpr = std::move(expr); }
    // The expression's text as written: the engine's message names an unnamed check by it,
    // so it is rendered while the expression still renders as when it was set.
    void SetWrittenText(const QString& text);
    // The expression as rendered: as written while it is unchanged (see SetWrittenText).
    [[nodiscard]] QString ExprRendering() const;

    TCompactText ExprText;
    TCompactText ConflictClause;

private:
    TOwned<TExpr> FExpr;
    TWrittenText FWritten;
};

enum TForeignKeyWhen : int
{
    fkwUnknown,
    fkwOnDelete,
    fkwOnUpdate
};

struct TForeignKeyRule
{
    TForeignKeyWhen When = fkwUnknown;
    TCompactText Action;
    TCompactText MatchIdentifier;
};

class TForeignKeyClause : public TSQLBase
{
public:
    QString Text() override;
    void AppendTo(TSQLBuilder& builder) override;
    void ProcessRule(const TForeignKeyRule& rule);

    TCompactTextList ParentColumns;
    TCompactText ParentTable;
    TCompactText Deferrable;
    TCompactText Initially;
    TCompactText MatchIdentifier;
    TCompactText OnUpdateAction;
    TCompactText OnDeleteAction;
};

class TForeignKeyConstraint : public TConstraint
{
public:
    using TConstraint::TConstraint;

    [[nodiscard]] TForeignKeyClause* ForeignKeyClause() const noexcept { return FClause.get(); }
    void SetForeignKeyClause(TOwned<TForeignKeyClause> clause) { FClause = std::move(clause); }

protected:
    void AppendClause(TSQLBuilder& builder) const
    {
        if (FClause)
            FClause->AppendTo(builder);
    }

private:
    TOwned<TForeignKeyClause> FClause;
};

class TForeignKeyColumnConstraint : public TForeignKeyConstraint
{
public:
    using TForeignKeyConstraint::TForeignKeyConstraint;
    QString Text() override;
    void AppendTo(TSQLBuilder& builder) override;
};

class TForeignKeyTableConstraint : public TForeignKeyConstraint
{
public:
    using TForeignKeyConstraint::TForeignKeyConstraint;
    QString Text() override;
    void AppendTo(TSQLBuilder& builder) override;

    TCompactTextList Columns;
};

class TIndexColumn : public TSQLBase
{
public:
    TIndexColumn(TOwned<TExpr> expr, const QString& columnName, const QString& collation = {},
                 const QString& orderDir = {});
    // A copy; the expression is copied through its text.
    explicit TIndexColumn(TIndexColumn& other);
    QString Text() override;
    void AppendTo(TSQLBuilder& builder) override;

    [[nodiscard]] TExpr* Expr() const noexcept { return FExpr.get(); }
    [[nodiscard]] QString ExprText() const;
    // Replaces the expression only when the text differs; an empty text removes it.
    void SetExprText(const QString& value);

    TCompactText Collation;
    TCompactText OrderDir;
    TCompactText ColumnName;

private:
    TOwned<TExpr> FExpr;
};

class TUniqueTableConstraint : public TConstraint
{
public:
    using TConstraint::TConstraint;
    QString Text() override;
    void AppendTo(TSQLBuilder& builder) override;

    TSQLObjectList<TIndexColumn> Columns;
    TCompactText ConflictClause;
};

class TColumnDef : public TSQLBase
{
public:
    // The names, conflict clauses and values of a column's constraints past the flags: most
    // columns of a script have none of them, so they are kept out of line.
    struct TConstraintParts : TPooledPart
    {
        TCompactText PrimaryKeyConflictClause;
        TCompactText PrimaryKeyConstraintName;
        TCompactText PrimaryKeyOrderDir;
        TCompactText NotNullConflictClause;
        TCompactText NotNullConstraintName;
        TCompactText UniqueConflictClause;
        TCompactText UniqueConstraintName;
        TCompactText CollateValue;
        TCompactText CollateConstraintName;
        TVariant DefaultValue; // Unassigned when there is no DEFAULT
        TCompactText DefaultConstraintName;
        TCompactText GeneratedConstraintName;
        TCompactText GeneratedStorage;
        TCompactText GeneratedExpr;
        // A [NOT] DEFERRABLE clause written before any of the column's foreign keys; it
        // applies to a foreign key of an earlier column, so it is written ahead of this one's.
        TCompactText Deferrable;
        TCompactText DeferrableInitially;
    };

    TColumnDef();
    explicit TColumnDef(const QString& columnName) : TColumnDef() { ColumnName = columnName; }
    QString Text() override;
    void AppendTo(TSQLBuilder& builder) override;

    [[nodiscard]] TTypeName& TypeName() noexcept { return *FTypeName; }
    // The parts as set; all empty while none has been.
    [[nodiscard]] const TConstraintParts& Constraints() const noexcept;
    // The parts to set, made when first needed.
    [[nodiscard]] TConstraintParts& EditConstraints() { return PartOf(FConstraints); }

    // The flags first, where they fill the end of the base.
    bool PrimaryKey = false;
    bool PrimaryKeyAutoincrement = false;
    bool Null = false;
    bool NotNull = false;
    bool Unique = false;
    TCompactText ColumnName;
    TSQLObjectList<TForeignKeyColumnConstraint> ForeignKeys;
    TSQLObjectList<TCheckConstraint> CheckConstraints;
    // The kinds of constraint in the order written, one letter each: P primary key, N
    // [NOT] NULL, U unique, D default, L collate, G generated, E a lone deferrable clause,
    // F foreign key, C check.
    TCompactText ConstraintOrder;

private:
    // Appends the constraint of that kind, if any; returns the name it wrote.
    QString AppendColumnConstraint(TSQLBuilder& builder, QChar kind) const;

    TOwned<TTypeName> FTypeName;
    std::unique_ptr<TConstraintParts> FConstraints;
};

// ---------------------------------------------------------------------------------------
// SELECT, joins and common table expressions
// ---------------------------------------------------------------------------------------

class TSingleSource : public TSQLBase
{};

class TJoinConstraint : public TSQLBase
{
public:
    QString Text() override;

    [[nodiscard]] TExpr* Expr() const noexcept { return FExpr.get(); }
    void SetExpr(TOwned<TExpr> expr) { FExpr = std::move(expr); }

    TCompactText Kind;
    TCompactTextList Columns;

private:
    TOwned<TExpr> FExpr;
};

class TJoinItem : public TSQLBase
{
public:
    TJoinItem(const QString& joinOp, TOwned<TSingleSource> source, TOwned<TJoinConstraint> constraint = {})
        : JoinOp(joinOp), FSingleSource(std::move(source)), FJoinConstraint(std::move(constraint))
    {}
    QString Text() override;

    [[nodiscard]] TSingleSource* SingleSource() const noexcept { return FSingleSource.get(); }
    void SetSingleSource(TOwned<TSingleSource> source) { FSingleSource = std::move(source); }
    [[nodiscard]] TJoinConstraint* JoinConstraint() const noexcept { return FJoinConstraint.get(); }
    void SetJoinConstraint(TOwned<TJoinConstraint> constraint) { FJoinConstraint = std::move(constraint); }

    TCompactText JoinOp;

private:
    TOwned<TSingleSource> FSingleSource;
    TOwned<TJoinConstraint> FJoinConstraint;
};

class TJoinSource : public TSQLBase
{
public:
    TJoinSource() = default;
    explicit TJoinSource(TOwned<TSingleSource> source) : FSingleSource(std::move(source)) {}
    QString Text() override;

    [[nodiscard]] TSingleSource* SingleSource() const noexcept { return FSingleSource.get(); }
    // Frees the source held before.
    void SetSingleSource(TOwned<TSingleSource> source) { FSingleSource = std::move(source); }
    // Hands the first source to the caller, leaving none.
    [[nodiscard]] TOwned<TSingleSource> TakeSingleSource() noexcept { return std::move(FSingleSource); }

    TSQLObjectList<TJoinItem> Joins;

private:
    TOwned<TSingleSource> FSingleSource;
};

class TSingleSourceTable : public TSingleSource
{
public:
    explicit TSingleSourceTable(const QString& tableName = {}) : TableName(tableName) {}
    QString Text() override;

    bool NotIndexed = false; // the flags first, where they fill the end of the base
    bool UseAs = false;
    TCompactText TableName;
    TCompactText TableAlias;
    // The schema and index, which few sources name: kept out of line.
    [[nodiscard]] const TCompactText& DatabaseName() const noexcept
    {
        return PartText(FParts, &TParts::DatabaseName);
    }
    void SetDatabaseName(const QString& name) { SetPartText(FParts, &TParts::DatabaseName, name); }
    [[nodiscard]] const TCompactText& IndexedBy() const noexcept
    {
        return PartText(FParts, &TParts::IndexedBy);
    }
    void SetIndexedBy(const QString& name) { SetPartText(FParts, &TParts::IndexedBy, name); }

private:
    struct TParts : TPooledPart
    {
        TCompactText DatabaseName;
        TCompactText IndexedBy;
    };

    std::unique_ptr<TParts> FParts;
};

class TSingleSourceSelect : public TSingleSource
{
public:
    QString Text() override;

    [[nodiscard]] TJoinSource* JoinSource() const noexcept { return FJoinSource.get(); }
    void SetJoinSource(TOwned<TJoinSource> source) { FJoinSource = std::move(source); }
    [[nodiscard]] TSQLStmt* SelectStmt() const noexcept { return FSelectStmt.get(); }
    void SetSelectStmt(TOwned<TSQLStmt> stmt) { FSelectStmt = std::move(stmt); }

    bool UseAs = false;
    TCompactText SelectAlias;

private:
    TOwned<TJoinSource> FJoinSource;
    TOwned<TSQLStmt> FSelectStmt;
};

class TSingleSourceJoin : public TSingleSource
{
public:
    explicit TSingleSourceJoin(TOwned<TJoinSource> source = {}) : FJoinSource(std::move(source)) {}
    QString Text() override;

    [[nodiscard]] TJoinSource* JoinSource() const noexcept { return FJoinSource.get(); }
    void SetJoinSource(TOwned<TJoinSource> source) { FJoinSource = std::move(source); }

private:
    TOwned<TJoinSource> FJoinSource;
};

class TSingleSourceFunction : public TSingleSource
{
public:
    QString Text() override;

    [[nodiscard]] TExpr* Expr() const noexcept { return FExpr.get(); }
    void SetExpr(TOwned<TExpr> expr) { FExpr = std::move(expr); }

    bool UseAs = false;
    TCompactText DatabaseName;
    TCompactText FunctionAlias;

private:
    TOwned<TExpr> FExpr;
};

class TResultColumn : public TSQLBase
{
public:
    QString Text() override;

    [[nodiscard]] TExpr* Expr() const noexcept { return FExpr.get(); }
    void SetExpr(TOwned<TExpr> expr)
    {
        FExpr = std::move(expr);
        WrittenText.clear();
        FWrittenFor.clear();
    }
    [[nodiscard]] TOwned<TExpr> TakeExpr() noexcept
    {
        WrittenText.clear();
        FWrittenFor.clear();
        return std::move(FExpr);
    }
    // Renders WrittenText itself in place of the expression, while the expression renders
    // as now, and adds no alias: for a column whose alias a name elsewhere would find.
    void KeepWrittenText();

    // A column named without an expression ("*", "t.*", or one made in code), and the
    // alias. A parsed column is nearly always an expression, most of them without an
    // alias, so the names are kept out of line.
    [[nodiscard]] const TCompactText& DatabaseName() const noexcept
    {
        return PartText(FNamed, &TNamed::DatabaseName);
    }
    void SetDatabaseName(const QString& name) { SetPartText(FNamed, &TNamed::DatabaseName, name); }
    [[nodiscard]] const TCompactText& TableName() const noexcept
    {
        return PartText(FNamed, &TNamed::TableName);
    }
    void SetTableName(const QString& name) { SetPartText(FNamed, &TNamed::TableName, name); }
    [[nodiscard]] const TCompactText& ColumnName() const noexcept
    {
        return PartText(FNamed, &TNamed::ColumnName);
    }
    void SetColumnName(const QString& name) { SetPartText(FNamed, &TNamed::ColumnName, name); }
    [[nodiscard]] const TCompactText& ColumnAlias() const noexcept
    {
        return PartText(FNamed, &TNamed::ColumnAlias);
    }
    void SetColumnAlias(const QString& name) { SetPartText(FNamed, &TNamed::ColumnAlias, name); }

    // The flags first, where they fill the end of the base: a script holds millions of nodes.
    bool All = false;
    bool UseAs = false;
    // The expression's text as parsed when it has no alias and is not a column: the name
    // the engine gives the result column. Rendered as the alias when the expression's
    // rendering differs from it.
    TCompactText WrittenText;

private:
    struct TNamed : TPooledPart
    {
        TCompactText DatabaseName;
        TCompactText TableName;
        TCompactText ColumnName;
        TCompactText ColumnAlias;
    };

    TOwned<TExpr> FExpr;
    TCompactText FWrittenFor;
    std::unique_ptr<TNamed> FNamed;
};

class TOrderingTerm : public TSQLBase
{
public:
    explicit TOrderingTerm(TOwned<TExpr> expr = MakeSQL<TExpr>()) : FExpr(std::move(expr)) {}
    QString Text() override;

    [[nodiscard]] TExpr* Expr() const noexcept { return FExpr.get(); }
    void SetExpr(TOwned<TExpr> expr) { FExpr = std::move(expr); }

    TCompactText Collate;
    TCompactText OrderDir;
    TCompactText NullsOrder;

private:
    TOwned<TExpr> FExpr;
};

using TExprList = TSQLObjectList<TExpr>;

class TSelectCore : public TSQLBase
{
public:
    QString Text() override;

    [[nodiscard]] TJoinSource* JoinSource() const noexcept { return FJoinSource.get(); }
    void SetJoinSource(TOwned<TJoinSource> source) { FJoinSource = std::move(source); }
    [[nodiscard]] TExpr* Where() const noexcept { return FWhere.get(); }
    void SetWhere(TOwned<TExpr> expr) { FWhere = std::move(expr); }

    // GROUP BY, HAVING and WINDOW, which few cores have, are kept out of line.
    [[nodiscard]] const TExprList& GroupByTerms() const noexcept;
    void AddGroupByTerm(TOwned<TExpr> expr) { Grouping().GroupByTerms.Add(std::move(expr)); }
    [[nodiscard]] TExpr* Having() const noexcept { return FGrouping ? FGrouping->Having.get() : nullptr; }
    void SetHaving(TOwned<TExpr> expr)
    {
        if (expr || FGrouping)
            Grouping().Having = std::move(expr);
    }
    [[nodiscard]] const TSQLObjectList<TWindowDefn>& WindowDefns() const noexcept;
    void AddWindowDefn(TOwned<TWindowDefn> window) { Grouping().WindowDefns.Add(std::move(window)); }

    bool Distinct = false;
    bool All = false;
    TSQLObjectList<TResultColumn> Columns;
    TPoolArray<std::unique_ptr<TExprList>> Values; // rows of a VALUES core

private:
    struct TGrouping : TPooledPart
    {
        TExprList GroupByTerms;
        TOwned<TExpr> Having;
        TSQLObjectList<TWindowDefn> WindowDefns;
    };
    [[nodiscard]] TGrouping& Grouping() { return PartOf(FGrouping); }

    TOwned<TJoinSource> FJoinSource;
    TOwned<TExpr> FWhere;
    std::unique_ptr<TGrouping> FGrouping;
};

class TCompoundSelectCore : public TSQLBase
{
public:
    TCompoundSelectCore(const QString& compoundOperator, TOwned<TSelectCore> core)
        : CompoundOperator(compoundOperator), FSelectCore(std::move(core))
    {}
    QString Text() override;

    [[nodiscard]] TSelectCore* SelectCore() const noexcept { return FSelectCore.get(); }

    TCompactText CompoundOperator;

private:
    TOwned<TSelectCore> FSelectCore;
};

// Text of "LIMIT x" and its second number, and the ORDER BY terms, shared by SELECT,
// UPDATE and DELETE. Few statements have either: they are kept out of line.
class TLimitClause
{
public:
    [[nodiscard]] TExpr* LimitExpr() const noexcept { return FLimit ? FLimit->LimitExpr.get() : nullptr; }
    void SetLimitExpr(TOwned<TExpr> expr) { Parts().LimitExpr = std::move(expr); }
    [[nodiscard]] TExpr* OffsetExpr() const noexcept { return FLimit ? FLimit->OffsetExpr.get() : nullptr; }
    void SetOffsetExpr(TOwned<TExpr> expr) { Parts().OffsetExpr = std::move(expr); }
    // The word before the first number; empty when absent.
    [[nodiscard]] const TCompactText& Limit() const noexcept;
    void SetLimit(const QString& word)
    {
        if (!word.isEmpty() || FLimit)
            Parts().Limit = word;
    }
    // The word before the second number ("OFFSET" or ","); empty when absent.
    [[nodiscard]] const TCompactText& Offset() const noexcept;
    void SetOffset(const QString& word) { Parts().Offset = word; }
    [[nodiscard]] const TSQLObjectList<TOrderingTerm>& OrderingTerms() const noexcept;
    void AddOrderingTerm(TOwned<TOrderingTerm> term) { Parts().OrderingTerms.Add(std::move(term)); }

protected:
    // Appends CRLF and the LIMIT part; the second number on its own line or after a space.
    void AppendLimit(TSQLBuilder& builder, bool offsetOnOwnLine) const;
    // Appends CRLF, "ORDER BY" and the terms in the UPDATE and DELETE layout.
    void AppendOrderBy(TSQLBuilder& builder) const;

private:
    struct TParts : TPooledPart
    {
        TCompactText Limit;
        TCompactText Offset;
        TSQLObjectList<TOrderingTerm> OrderingTerms;
        TOwned<TExpr> LimitExpr;
        TOwned<TExpr> OffsetExpr;
    };
    [[nodiscard]] TParts& Parts() { return PartOf(FLimit); }

    std::unique_ptr<TParts> FLimit;
};

class TSelectStmt : public TSQLStmt, public TLimitClause
{
public:
    TSelectStmt() : TSQLStmt(scSelect) {}
    explicit TSelectStmt(TOwned<TSelectCore> core) : TSQLStmt(scSelect), FSelectCore(std::move(core)) {}
    QString Text() override;

    [[nodiscard]] TSelectCore* SelectCore() const noexcept { return FSelectCore.get(); }
    void SetSelectCore(TOwned<TSelectCore> core) { FSelectCore = std::move(core); }

    TSQLObjectList<TCompoundSelectCore> CompoundSelectCores;

private:
    TOwned<TSelectCore> FSelectCore;
};

class TCteTableName : public TSQLBase
{
public:
    explicit TCteTableName(const QString& tableName = {}) : TableName(tableName) {}
    QString Text() override;

    TCompactText TableName;
    TCompactTextList Columns;
};

class TCte : public TSQLBase
{
public:
    QString Text() override;

    [[nodiscard]] TCteTableName* CteTableName() const noexcept { return FTableName.get(); }
    void SetCteTableName(TOwned<TCteTableName> name) { FTableName = std::move(name); }
    [[nodiscard]] TSQLStmt* SelectStmt() const noexcept { return FSelectStmt.get(); }
    void SetSelectStmt(TOwned<TSQLStmt> stmt) { FSelectStmt = std::move(stmt); }

    bool Materialized = false;
    bool NotMaterialized = false;

private:
    TOwned<TCteTableName> FTableName;
    TOwned<TSQLStmt> FSelectStmt;
};

class TWithStmt : public TSQLStmt
{
public:
    TWithStmt() : TSQLStmt(scWith) {}
    QString Text() override;

    [[nodiscard]] TSQLStmt* MainStmt() const noexcept { return FMainStmt.get(); }
    void SetMainStmt(TOwned<TSQLStmt> stmt) { FMainStmt = std::move(stmt); }

    bool Recursive = false;
    TSQLObjectList<TCte> Ctes;

private:
    TOwned<TSQLStmt> FMainStmt;
};

// ---------------------------------------------------------------------------------------
// INSERT, UPDATE and DELETE
// ---------------------------------------------------------------------------------------

class TQualifiedTableName : public TSQLBase
{
public:
    explicit TQualifiedTableName(const QString& tableName = {}) : TableName(tableName) {}
    QString Text() override;

    bool NotIndexed = false; // first, where it fills the end of the base
    TCompactText TableName;
    // The schema, alias and index, which few statements name: kept out of line.
    [[nodiscard]] const TCompactText& DatabaseName() const noexcept
    {
        return PartText(FParts, &TParts::DatabaseName);
    }
    void SetDatabaseName(const QString& name) { SetPartText(FParts, &TParts::DatabaseName, name); }
    [[nodiscard]] const TCompactText& IndexedBy() const noexcept
    {
        return PartText(FParts, &TParts::IndexedBy);
    }
    void SetIndexedBy(const QString& name) { SetPartText(FParts, &TParts::IndexedBy, name); }
    [[nodiscard]] const TCompactText& Alias() const noexcept { return PartText(FParts, &TParts::Alias); }
    void SetAlias(const QString& name) { SetPartText(FParts, &TParts::Alias, name); }

private:
    struct TParts : TPooledPart
    {
        TCompactText DatabaseName;
        TCompactText IndexedBy;
        TCompactText Alias;
    };

    std::unique_ptr<TParts> FParts;
};

class TReturningTerm : public TSQLBase
{
public:
    QString Text() override;

    [[nodiscard]] TExpr* Expr() const noexcept { return FExpr.get(); }
    void SetExpr(TOwned<TExpr> expr) { FExpr = std::move(expr); }

    bool All = false;
    bool UseAs = false;
    TCompactText ColumnAlias;

private:
    TOwned<TExpr> FExpr;
};

class TReturningClause : public TSQLBase
{
public:
    QString Text() override;

    TSQLObjectList<TReturningTerm> ReturningTerms;
};

class TUpdateItem : public TSQLBase
{
public:
    // Raises EAssertionFailed when a single-column item does not hold exactly one column.
    QString Text() override;

    bool UseColumnList = false; // first, where it fills the end of the base
    TCompactTextList Columns;
    TExprList Values;
};

using TUpdateList = TSQLObjectList<TUpdateItem>;

class TUpsertClause : public TSQLBase
{
public:
    QString Text() override;

    [[nodiscard]] TSQLObjectList<TIndexColumn>* IndexedColumns() const noexcept
    {
        return FIndexedColumns.get();
    }
    void SetIndexedColumns(std::unique_ptr<TSQLObjectList<TIndexColumn>> columns)
    {
        FIndexedColumns = std::move(columns);
    }
    [[nodiscard]] TExpr* ConflictWhereExpr() const noexcept { return FConflictWhere.get(); }
    void SetConflictWhereExpr(TOwned<TExpr> expr) { FConflictWhere = std::move(expr); }
    [[nodiscard]] TUpdateList* UpdateList() const noexcept { return FUpdateList.get(); }
    void SetUpdateList(std::unique_ptr<TUpdateList> list) { FUpdateList = std::move(list); }
    [[nodiscard]] TExpr* UpdateWhereExpr() const noexcept { return FUpdateWhere.get(); }
    void SetUpdateWhereExpr(TOwned<TExpr> expr) { FUpdateWhere = std::move(expr); }

    bool Nothing = false;

private:
    std::unique_ptr<TSQLObjectList<TIndexColumn>> FIndexedColumns;
    TOwned<TExpr> FConflictWhere;
    std::unique_ptr<TUpdateList> FUpdateList;
    TOwned<TExpr> FUpdateWhere;
};

class TInsertStmt : public TSQLStmt
{
public:
    TInsertStmt() : TSQLStmt(scInsert) {}
    QString Text() override;

    [[nodiscard]] TSQLStmt* SelectStmt() const noexcept { return FSelectStmt.get(); }
    void SetSelectStmt(TOwned<TSQLStmt> stmt) { FSelectStmt = std::move(stmt); }
    [[nodiscard]] TReturningClause* ReturningClause() const noexcept { return FReturning.get(); }
    void SetReturningClause(TOwned<TReturningClause> clause) { FReturning = std::move(clause); }

    TCompactTextList Columns;
    TCompactText TableName;
    TCompactText InsertKind = QStringLiteral("INSERT");
    TSQLObjectList<TUpsertClause> UpsertClauses;
    // The schema, the alias and DEFAULT VALUES, which few inserts have: kept out of line.
    [[nodiscard]] const TCompactText& DatabaseName() const noexcept
    {
        return PartText(FParts, &TParts::DatabaseName);
    }
    void SetDatabaseName(const QString& name) { SetPartText(FParts, &TParts::DatabaseName, name); }
    [[nodiscard]] const TCompactText& Alias() const noexcept { return PartText(FParts, &TParts::Alias); }
    void SetAlias(const QString& name) { SetPartText(FParts, &TParts::Alias, name); }
    [[nodiscard]] bool DefaultValues() const noexcept { return FParts && FParts->DefaultValues; }
    void SetDefaultValues(bool defaultValues)
    {
        if (defaultValues || FParts)
            PartOf(FParts).DefaultValues = defaultValues;
    }

private:
    struct TParts : TPooledPart
    {
        TCompactText DatabaseName;
        TCompactText Alias;
        bool DefaultValues = false;
    };

    TOwned<TSQLStmt> FSelectStmt;
    TOwned<TReturningClause> FReturning;
    std::unique_ptr<TParts> FParts;
};

// The target, WHERE and RETURNING parts that UPDATE and DELETE share.
class TTableChangeParts
{
public:
    [[nodiscard]] TQualifiedTableName* QualifiedTableName() const noexcept { return FTableName.get(); }
    void SetQualifiedTableName(TOwned<TQualifiedTableName> name) { FTableName = std::move(name); }
    [[nodiscard]] TExpr* WhereExpression() const noexcept { return FWhere.get(); }
    void SetWhereExpression(TOwned<TExpr> expr) { FWhere = std::move(expr); }
    [[nodiscard]] TReturningClause* ReturningClause() const noexcept { return FReturning.get(); }
    void SetReturningClause(TOwned<TReturningClause> clause) { FReturning = std::move(clause); }

protected:
    [[nodiscard]] QString TableNameText() const { return FTableName ? FTableName->Text() : QString(); }

private:
    TOwned<TQualifiedTableName> FTableName = MakeSQL<TQualifiedTableName>();
    TOwned<TExpr> FWhere;
    TOwned<TReturningClause> FReturning;
};

class TUpdateStmt : public TSQLStmt, public TLimitClause, public TTableChangeParts
{
public:
    TUpdateStmt() : TSQLStmt(scUpdate) {}
    QString Text() override;

    [[nodiscard]] TJoinSource* JoinSource() const noexcept { return FJoinSource.get(); }
    void SetJoinSource(TOwned<TJoinSource> source) { FJoinSource = std::move(source); }

    TUpdateList UpdateList;
    TCompactText UpdateKind = QStringLiteral("UPDATE");
    bool UseColumnList = false;

private:
    TOwned<TJoinSource> FJoinSource;
};

class TDeleteStmt : public TSQLStmt, public TLimitClause, public TTableChangeParts
{
public:
    TDeleteStmt() : TSQLStmt(scDelete) {}
    QString Text() override;
};

// The statement classes past the queries and changes, in companions of their own.
#include "Kiv.SQLite3.SQLClasses.Ddl.h"
#include "Kiv.SQLite3.SQLClasses.Other.h"
