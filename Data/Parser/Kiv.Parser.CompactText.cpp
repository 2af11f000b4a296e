#include "Kiv.Parser.CompactText.h"

#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

using TTextData = QTypedArrayData<char16_t>;

// The size is held in front of the characters, in two units.
constexpr qsizetype PrefixUnits = 2;

char16_t* BlockStart(QArrayData* data) noexcept
{
    return TTextData::dataStart(data, alignof(QArrayData));
}

std::uint32_t BlockSize(QArrayData* data) noexcept
{
    std::uint32_t size = 0;
    std::memcpy(&size, BlockStart(data), sizeof size);
    return size;
}

QArrayData* MakeBlock(QStringView text)
{
    if (std::uint64_t(text.size()) > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    auto [data, allocated] = TTextData::allocate(text.size() + PrefixUnits + 1);
    if (!data)
        throw std::bad_alloc();
    // Written through the header's address, as every read is: the allocator is declared
    // malloc-like, so the optimizer takes stores through the pointer it returns for dead
    // when all reads go through another one.
    char16_t* const start = BlockStart(data);
    Q_ASSERT(start == allocated);
    const auto size = std::uint32_t(text.size());
    std::memcpy(start, &size, sizeof size);
    if (size)
        std::memcpy(start + PrefixUnits, text.data(), std::size_t(size) * sizeof(char16_t));
    start[PrefixUnits + size] = u'\0';
    return data;
}

// One block for every empty, non-null text; it is never freed.
QArrayData* EmptyBlock() noexcept
{
    static QArrayData* const empty = MakeBlock(QStringView(u"", 0));
    empty->ref();
    return empty;
}

QArrayData* BlockFor(QStringView text)
{
    if (text.isNull())
        return nullptr;
    return text.isEmpty() ? EmptyBlock() : MakeBlock(text);
}

// Whether the string's text is the whole of one of our blocks.
bool IsBlock(const QStringPrivate& d) noexcept
{
    if (!d.d)
        return false;
    return d.ptr == BlockStart(d.d) + PrefixUnits && qsizetype(BlockSize(d.d)) == d.size;
}

} // namespace

namespace {

// A text with no storage of its own is one of the program's literals (or borrowed raw
// data): the same few are given to many nodes, so each thread keeps the block last made for
// each place and hands it out again while the characters there are still the same.
const TCompactText& LiteralText(QStringView text)
{
    struct TEntry
    {
        const QChar* Place = nullptr;
        TCompactText Text;
    };
    constexpr std::size_t Entries = 64;
    thread_local std::array<TEntry, Entries> cache;
    TEntry& entry = cache[(reinterpret_cast<std::uintptr_t>(text.data()) / sizeof(char16_t)) % Entries];
    if (entry.Place != text.data() || entry.Text.View() != text) {
        entry.Text = text;
        entry.Place = text.data();
    }
    return entry.Text;
}

} // namespace

TCompactText::TCompactText(const QString& text)
{
    if (Adopt(text))
        return;
    if (!text.data_ptr().d && !text.isEmpty())
        *this = LiteralText(text);
    else
        FData = BlockFor(text);
}

TCompactText::TCompactText(QString&& text)
{
    *this = std::move(text);
}

TCompactText::TCompactText(QStringView text) : FData(BlockFor(text)) {}

TCompactText::TCompactText(QLatin1StringView text) : TCompactText(QString(text)) {}

TCompactText::TCompactText(const TCompactText& other) noexcept : FData(other.FData)
{
    if (FData)
        FData->ref();
}

TCompactText& TCompactText::operator=(const TCompactText& other) noexcept
{
    if (other.FData)
        other.FData->ref();
    Release();
    FData = other.FData;
    return *this;
}

TCompactText& TCompactText::operator=(TCompactText&& other) noexcept
{
    if (this != &other) {
        Release();
        FData = std::exchange(other.FData, nullptr);
    }
    return *this;
}

TCompactText& TCompactText::operator=(const QString& text)
{
    TCompactText made(text);
    return *this = std::move(made);
}

TCompactText& TCompactText::operator=(QString&& text)
{
    // The string's own reference moves over when it shares one of our blocks.
    QStringPrivate& d = text.data_ptr();
    if (IsBlock(d)) {
        Release();
        FData = std::exchange(d.d, nullptr);
        d.ptr = nullptr;
        d.size = 0;
        return *this;
    }
    return *this = std::as_const(text);
}

TCompactText& TCompactText::operator=(QStringView text)
{
    TCompactText made(text);
    return *this = std::move(made);
}

TCompactText& TCompactText::operator=(QLatin1StringView text)
{
    return *this = QString(text);
}

TCompactText& TCompactText::operator+=(QStringView text)
{
    if (text.isEmpty() && FData)
        return *this;
    QString joined;
    joined.reserve(Size() + text.size());
    joined.append(View()).append(text);
    return *this = QStringView(joined);
}

TCompactText::operator QString() const
{
    if (!FData)
        return {};
    FData->ref();
    return QString(QStringPrivate(static_cast<TTextData*>(FData), BlockStart(FData) + PrefixUnits,
                                  qsizetype(BlockSize(FData))));
}

QStringView TCompactText::View() const noexcept
{
    if (!FData)
        return {};
    return QStringView(BlockStart(FData) + PrefixUnits, qsizetype(BlockSize(FData)));
}

qsizetype TCompactText::Size() const noexcept
{
    return FData ? qsizetype(BlockSize(FData)) : 0;
}

void TCompactText::Release() noexcept
{
    if (QArrayData* data = std::exchange(FData, nullptr); data && !data->deref())
        TTextData::deallocate(data);
}

bool TCompactText::Adopt(const QString& text) noexcept
{
    const QStringPrivate& d = text.data_ptr();
    if (!IsBlock(d))
        return false;
    d.d->ref();
    FData = d.d;
    return true;
}
