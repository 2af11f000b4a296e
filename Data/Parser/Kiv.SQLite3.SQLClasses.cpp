#include "Kiv.SQLite3.SQLClasses.h"

#include "Kiv.SQLite3.SQLClasses_p.h"

#include "Kiv.Data.Identifier.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

TCapitalization KeywordCapitalization = cpUpperCase;
TCapitalization FunctionCapitalization = cpUpperCase;
int IndentWidth = 2;

void InitializeSQLClasses()
{
    KeywordCapitalization = cpUpperCase;
    FunctionCapitalization = cpUpperCase;
    IndentWidth = 2;
}

void FinalizeSQLClasses()
{
    SetSQLParserFactory({});
}

// ---------------------------------------------------------------------------------------
// TSQLBuilder

namespace {

// Only ASCII letters change case, so keywords never depend on the locale.
QString ApplyCapitalization(const QString& text, TCapitalization capitalization)
{
    const auto changes = [capitalization](QChar c) {
        const char16_t u = c.unicode();
        return capitalization == cpUpperCase ? (u >= u'a' && u <= u'z') : (u >= u'A' && u <= u'Z');
    };
    // Mostly written in the case wanted already: then the text is shared, not copied.
    if (std::none_of(text.begin(), text.end(), changes))
        return text;
    QString result = text;
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        if (capitalization == cpUpperCase && u >= u'a' && u <= u'z')
            c = QChar(char16_t(u - 32));
        else if (capitalization == cpLowerCase && u >= u'A' && u <= u'Z')
            c = QChar(char16_t(u + 32));
    }
    return result;
}

// ASCII letters of a match b's in either case; no copy, as rendering asks this per item.
bool SameWord(QStringView a, const char* b)
{
    qsizetype i = 0;
    for (; b[i]; ++i) {
        if (i >= a.size())
            return false;
        char16_t u = a[i].unicode();
        if (u >= u'a' && u <= u'z')
            u = char16_t(u - 32);
        char16_t v = char16_t(static_cast<unsigned char>(b[i]));
        if (v >= u'a' && v <= u'z')
            v = char16_t(v - 32);
        if (u != v)
            return false;
    }
    return i == a.size();
}

} // namespace

void TSQLBuilder::Append(const QString& text)
{
    FBuffer += text;
    qsizetype lastBreak = text.size() - 1;
    while (lastBreak >= 0 && text[lastBreak] != u'\r' && text[lastBreak] != u'\n')
        --lastBreak;
    // Only what follows the last line break counts; without one the column moves on.
    if (lastBreak < 0) {
        FCurrentCol += int(text.size());
    } else {
        FCurrentCol = int(text.size() - 1 - lastBreak);
        FBroken = true;
    }
}

void TSQLBuilder::AppendIdentifier(const QString& name)
{
    // Most names go into the text in brackets as they are: no quoted copy in between.
    if (AppendBracketQuoted(FBuffer, name))
        FCurrentCol += int(name.size() + 2);
    else
        Append(GetAsIdentifier(name));
}

QString TSQLBuilder::GetAsIdentifier(const QString& name)
{
    return QuoteIdentifier(name);
}

QString TSQLBuilder::GetAsObject(const QString& name)
{
    return QuoteQualifiedName(name);
}

QString TSQLBuilder::GetAsKeyword(const QString& text)
{
    return ApplyCapitalization(text, KeywordCapitalization);
}

QString TSQLBuilder::GetAsFunction(const QString& text)
{
    return ApplyCapitalization(text, FunctionCapitalization);
}

bool IsSQLNameChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 127)
        return true;
    if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'))
        return true;
    return QStringView(u"!#$@[\\]^_{}~").contains(c);
}

bool IsValidSQLName(const QString& text)
{
    if (text.isEmpty())
        return false;
    if (text.size() == 1 && QStringView(u"\"'[]").contains(text[0]))
        return false;

    struct TShape
    {
        QChar Open;
        QChar Close;
    };
    static constexpr TShape shapes[] = {{u'[', u']'}, {u'"', u'"'}, {u'`', u'`'}, {u'\'', u'\''}};
    bool quoted = false;
    for (const TShape& shape : shapes) {
        if (text.front() != shape.Open || text.back() != shape.Close || text.size() < 2)
            continue;
        for (qsizetype i = 1; i < text.size() - 1; ++i) {
            const char16_t u = text[i].unicode();
            if (u >= 256)
                continue;
            if (u == u'\r' || u == u'\n' || u == shape.Open || u == shape.Close)
                return false;
        }
        quoted = true;
    }
    const char16_t first = text[0].unicode();
    if (first >= u'0' && first <= u'9')
        return false;
    if (!quoted && QStringView(u"$:?@").contains(text[0]))
        return false;
    if (quoted)
        return true;
    for (const QChar c : text) {
        if (!IsSQLNameChar(c))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Lists of names

TCompactTextList::TCompactTextList(std::initializer_list<QString> texts)
{
    FTexts.reserve(texts.size());
    for (const QString& text : texts)
        FTexts.emplace_back(text);
}

TCompactTextList& TCompactTextList::operator=(const TCompactTextList& other)
{
    if (this != &other) {
        FTexts.clear();
        FTexts.reserve(other.FTexts.size());
        for (const TCompactText& text : other.FTexts)
            FTexts.emplace_back(text);
    }
    return *this;
}

TCompactTextList& TCompactTextList::operator=(const QStringList& texts)
{
    FTexts.clear();
    append(texts);
    return *this;
}

TCompactTextList::operator QStringList() const
{
    QStringList result;
    result.reserve(size());
    for (const TCompactText& text : FTexts)
        result.append(text);
    return result;
}

void TCompactTextList::append(const QStringList& texts)
{
    FTexts.reserve(FTexts.size() + std::size_t(texts.size()));
    for (const QString& text : texts)
        FTexts.emplace_back(text);
}

QString TCompactTextList::join(QStringView separator) const
{
    QString result;
    for (const TCompactText& text : FTexts) {
        if (&text != FTexts.begin())
            result += separator;
        result += text.View();
    }
    return result;
}

qsizetype TCompactTextList::indexOf(QStringView text, qsizetype from) const noexcept
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < size(); ++i)
        if (FTexts[std::size_t(i)].View() == text)
            return i;
    return -1;
}

bool TCompactTextList::contains(QStringView text, Qt::CaseSensitivity cs) const noexcept
{
    return std::any_of(FTexts.begin(), FTexts.end(),
                       [&](const TCompactText& item) { return item.View().compare(text, cs) == 0; });
}

bool operator==(const TCompactTextList& a, const TCompactTextList& b) noexcept
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const TCompactTextList& a, const QStringList& b) noexcept
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TCompactText& x, const QString& y) { return x.View() == QStringView(y); });
}

// ---------------------------------------------------------------------------------------
// Items, lists and expressions

namespace {

using TTextData = QTypedArrayData<char16_t>;

char16_t* TextAt(void* data, std::uint32_t offset) noexcept
{
    return reinterpret_cast<char16_t*>(static_cast<char*>(data) + std::size_t(offset) * 2);
}

} // namespace

static_assert(sizeof(TSQLItem) == 8 && alignof(TSQLItem) == 4);
static_assert(sizeof(TExpr) == 16, "an expression's items fill the end of the node's base");
static_assert(stTypeName <= 31, "an item keeps the kind in 5 bits");
static_assert(alignof(TSQLBase) >= 4 && alignof(std::max_align_t) >= 4,
              "the tag needs two clear address bits");

namespace {

// The storages that items slice, each by the number an item holds in place of its address.
// An entry holds one reference to its storage and counts the items (and source scopes)
// that use it; the last one out gives the number back. Items are freed on any thread.
class TSliceStorages
{
public:
    static constexpr std::uint32_t Count = 1u << 14;

    // The storage's number with one more user, or -1 when every number is taken.
    std::int64_t Take(QArrayData* storage)
    {
        const std::lock_guard lock(FLock);
        if (const auto found = FNumbers.find(storage); found != FNumbers.end()) {
            FEntries[found->second].Users.fetch_add(1, std::memory_order_relaxed);
            return found->second;
        }
        std::uint32_t number;
        if (!FFree.empty()) {
            number = FFree.back();
            FFree.pop_back();
        } else if (FUsed < Count) {
            number = FUsed++;
        } else {
            return -1;
        }
        FNumbers.emplace(storage, number);
        storage->ref();
        FEntries[number].Storage.store(storage, std::memory_order_release);
        FEntries[number].Users.store(1, std::memory_order_relaxed);
        return number;
    }
    // One more user of a number its caller already uses (through a source scope).
    void TakeAgain(std::uint32_t number) noexcept
    {
        FEntries[number].Users.fetch_add(1, std::memory_order_relaxed);
    }
    void Release(std::uint32_t number) noexcept
    {
        TEntry& entry = FEntries[number];
        if (entry.Users.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        QArrayData* storage = nullptr;
        {
            const std::lock_guard lock(FLock);
            // A Take may have found the entry again while this thread waited.
            if (entry.Users.load(std::memory_order_acquire) != 0)
                return;
            storage = entry.Storage.exchange(nullptr, std::memory_order_acq_rel);
            if (!storage)
                return;
            FNumbers.erase(storage);
            FFree.push_back(number);
        }
        // Adopting the reference frees the storage when it was the last one.
        const QStringPrivate adopted(static_cast<QTypedArrayData<char16_t>*>(storage),
                                     reinterpret_cast<char16_t*>(storage), 0);
    }
    [[nodiscard]] QArrayData* Storage(std::uint32_t number) const noexcept
    {
        return FEntries[number].Storage.load(std::memory_order_acquire);
    }

private:
    struct TEntry
    {
        std::atomic<QArrayData*> Storage{nullptr};
        std::atomic<std::uint32_t> Users{0};
    };

    std::mutex FLock;
    std::unordered_map<const QArrayData*, std::uint32_t> FNumbers; // guarded by FLock
    std::vector<std::uint32_t> FFree;                              // guarded by FLock
    std::uint32_t FUsed = 0;                                       // guarded by FLock
    TEntry FEntries[Count];
};

TSliceStorages& SliceStorages()
{
    static auto* const storages = new TSliceStorages; // outlives the models freed at exit
    return *storages;
}

// The storage of the innermost source scope of the thread and its number.
struct TScopedSource
{
    const void* Storage = nullptr;
    std::uint32_t Number = 0;
};
thread_local TScopedSource GScopedSource;

} // namespace

TSQLItem::TSourceScope::TSourceScope(const QString& text)
    : FOuterStorage(GScopedSource.Storage), FOuterNumber(GScopedSource.Number)
{
    QArrayData* const storage = text.data_ptr().d;
    if (!storage)
        return;
    FNumber = SliceStorages().Take(storage);
    if (FNumber >= 0)
        GScopedSource = {storage, std::uint32_t(FNumber)};
}

TSQLItem::TSourceScope::~TSourceScope()
{
    if (FNumber < 0)
        return;
    GScopedSource = {FOuterStorage, FOuterNumber};
    SliceStorages().Release(std::uint32_t(FNumber));
}

TSQLItem::TSQLItem(TSQLToken kind, const QString& value)
{
    const std::uint64_t kindBits = std::uint64_t(kind) << KindShift;
    if (value.isNull()) {
        SetWord(NoTextTag | kindBits | NullBit);
        return;
    }
    if (value.isEmpty()) {
        SetWord(NoTextTag | kindBits);
        return;
    }
    if (PlaceSlice(kind, value))
        return;
    // A huge literal, static or borrowed text (no storage), or a storage a slice cannot
    // reach: a string of the item's own, still sharing the text's storage when it has one.
    auto* own = new TLongText{value.data_ptr().d ? value : QString(value.constData(), value.size()), kind};
    SetWord(std::uint64_t(reinterpret_cast<std::uintptr_t>(own)) | LongTag);
}

TSQLItem::TSQLItem(TOwned<TSQLBase> node) noexcept
{
    SetWord(std::uint64_t(reinterpret_cast<std::uintptr_t>(node.release())) | NodeTag);
}

bool TSQLItem::PlaceSlice(TSQLToken kind, const QString& text)
{
    const QStringPrivate& d = text.data_ptr();
    if (!d.d)
        return false;
    const std::ptrdiff_t bytes = reinterpret_cast<const char*>(d.ptr) - reinterpret_cast<const char*>(d.d);
    if (bytes < 0 || bytes % 2 != 0 || std::uint64_t(bytes / 2) > MaxSliceOffset ||
        std::uint64_t(d.size) > MaxSliceSize)
        return false;
    std::int64_t number;
    if (d.d == GScopedSource.Storage) {
        number = GScopedSource.Number;
        SliceStorages().TakeAgain(std::uint32_t(number));
    } else {
        number = SliceStorages().Take(d.d);
        if (number < 0)
            return false;
    }
    SetWord(SliceTag | (std::uint64_t(kind) << KindShift) | (std::uint64_t(number) << NumberShift) |
            (std::uint64_t(d.size) << SizeShift) | (std::uint64_t(bytes / 2) << OffsetShift));
    return true;
}

void* TSQLItem::SliceStorage() const noexcept
{
    return SliceStorages().Storage(std::uint32_t((Word() >> NumberShift) & NumberMask));
}

TSQLItem::TSQLItem(TSQLItem&& other) noexcept
{
    SetWord(other.Word());
    other.SetWord(NoTextTag);
}

TSQLItem& TSQLItem::operator=(TSQLItem&& other) noexcept
{
    if (this != &other) {
        Release();
        SetWord(other.Word());
        other.SetWord(NoTextTag);
    }
    return *this;
}

TSQLItem::~TSQLItem()
{
    Release();
}

void TSQLItem::Release() noexcept
{
    switch (Tag()) {
    case NodeTag:
        TObject::FreeObject(Node());
        break;
    case LongTag:
        delete LongText();
        break;
    case SliceTag:
        SliceStorages().Release(std::uint32_t((Word() >> NumberShift) & NumberMask));
        break;
    default:
        break;
    }
    SetWord(NoTextTag);
}

QString TSQLItem::Value() const
{
    switch (Tag()) {
    case NodeTag:
        return {};
    case NoTextTag:
        return (Word() & NullBit) ? QString() : QStringLiteral("");
    case LongTag:
        return LongText()->Text;
    default: {
        auto* const storage = static_cast<TTextData*>(SliceStorage());
        storage->ref();
        return QString(QStringPrivate(storage, TextAt(storage, SliceOffset()), SliceSize()));
    }
    }
}

QStringView TSQLItem::ValueView() const noexcept
{
    switch (Tag()) {
    case NodeTag:
        return {};
    case NoTextTag:
        return (Word() & NullBit) ? QStringView() : QStringView(u"", 0);
    case LongTag:
        return LongText()->Text;
    default:
        return QStringView(TextAt(SliceStorage(), SliceOffset()), SliceSize());
    }
}

TOwned<TSQLBase> TSQLItem::TakeNode() noexcept
{
    if (IsToken())
        return {};
    TSQLBase* const node = Node();
    SetWord(NoTextTag);
    return TOwned<TSQLBase>(node);
}

QString TSQLItem::Text() const
{
    if (TSQLBase* node = Node())
        return node->Text();
    switch (SQLToken()) {
    case stKeyword:
        return TSQLBuilder::GetAsKeyword(Value());
    case stIdentifier:
    case stCollateOption:
        return TSQLBuilder::GetAsIdentifier(Value());
    case stFunction:
        return TSQLBuilder::GetAsFunction(Value());
    case stTypeName:
        return TypeWordText(Value());
    default:
        return Value();
    }
}

namespace {

bool IsWord(QStringView text, const char* word)
{
    return SameWord(text, word);
}

// What goes between two item texts: a prefix sign is joined to its operand ("-0x10"), so
// that a rendering reads back as the same text, unless the operand starts with a sign of
// its own ("- -1": "--" opens a comment); multiLine breaks before AND and OR (not the AND
// of a BETWEEN).
enum class TGap
{
    None,
    Space,
    LineBreak
};

TGap GapBetween(QStringView current, QStringView next, bool prefix, bool multiLine, bool& betweenPending)
{
    if (prefix && !next.startsWith(u'-') && !next.startsWith(u'+'))
        return TGap::None;
    if (IsWord(next, "BETWEEN"))
        betweenPending = true;
    if (IsWord(next, "AND")) {
        if (multiLine && !betweenPending)
            return TGap::LineBreak;
        betweenPending = false;
        return TGap::Space;
    }
    if (IsWord(next, "OR"))
        return multiLine ? TGap::LineBreak : TGap::Space;
    if (current == u"(" || next == u")" || next == u"," || current == u"." || next == u".")
        return TGap::None;
    return TGap::Space;
}

// Whether a sign item is a prefix: nothing before it, or something that wants an operand.
bool IsPrefixSign(const TSQLItem& item, const TSQLItem* before)
{
    const QStringView value = item.ValueView();
    if (!item.IsToken() || item.SQLToken() != stOperator || (value != u"-" && value != u"+" && value != u"~"))
        return false;
    if (!before)
        return true;
    const QStringView word = before->ValueView();
    switch (before->SQLToken()) {
    case stOperator:
    case stOpenParen:
    case stComma:
        return true;
    case stKeyword:
        return !(IsWord(word, "NULL") || IsWord(word, "TRUE") || IsWord(word, "FALSE") ||
                 IsWord(word, "END") || IsWord(word, "ISNULL") || IsWord(word, "NOTNULL") ||
                 word.startsWith(QLatin1StringView("CURRENT_"), Qt::CaseInsensitive));
    default:
        return false;
    }
}

} // namespace

namespace {

// An item's rendered text: a token that renders as written is read in place, anything else
// is held as made. Rendering a long list then touches no item's storage but to read it.
struct TItemText
{
    QString Made;
    QStringView View;

    explicit TItemText(const TSQLItem& item)
    {
        switch (item.IsToken() ? item.SQLToken() : stNone) {
        case stKeyword:
        case stIdentifier:
        case stCollateOption:
        case stFunction:
        case stTypeName:
        case stNone:
            Made = item.Text();
            View = Made;
            break;
        default:
            View = item.ValueView();
            break;
        }
    }
};

} // namespace

QString TSQLBaseItemList::Text() const
{
    const qsizetype count = Count();
    // The texts the one-line attempt rendered, so that the second one renders no node twice.
    std::vector<TItemText> head;
    const auto textAt = [&](qsizetype i, bool keep) {
        if (i < qsizetype(head.size()))
            return head[std::size_t(i)];
        TItemText text(FItems[std::size_t(i)]);
        if (keep)
            head.push_back(text);
        return text;
    };
    const auto prefixAt = [this](qsizetype i) {
        const TSQLItem& item = FItems[std::size_t(i)];
        const TSQLItem* before = i > 0 ? &FItems[std::size_t(i - 1)] : nullptr;
        // After a node of its own (a sub-query, a window) a sign is an infix one.
        if (!item.IsToken() || (before && !before->IsToken()))
            return false;
        return IsPrefixSign(item, before);
    };
    // One rendering, written straight into its text. A one-line rendering gives up (null)
    // once it reaches lineLimit units, so a long list is joined once only, on several lines.
    const auto join = [&](bool multiLine, qsizetype lineLimit) {
        const bool attempt = lineLimit >= 0;
        QString result;
        if (!attempt && count > 64) {
            // Room for a long list's tokens at once (a quoted name and a gap add 3 at most).
            qsizetype size = 0;
            for (const TSQLItem& item : FItems)
                size += item.ValueView().size() + 3;
            result.reserve(size);
        }
        bool betweenPending = false;
        std::optional<TItemText> current;
        if (count > 0)
            current.emplace(textAt(0, attempt));
        for (qsizetype i = 0; i < count; ++i) {
            // An empty text still makes the rendering an empty one rather than none.
            if (result.isNull() && !current->View.isNull())
                result = QStringLiteral("");
            result += current->View;
            if (attempt && result.size() >= lineLimit)
                return QString();
            if (i + 1 == count)
                break;
            TItemText next = textAt(i + 1, attempt);
            switch (GapBetween(current->View, next.View, prefixAt(i), multiLine, betweenPending)) {
            case TGap::None:
                break;
            case TGap::Space:
                result += u' ';
                break;
            case TGap::LineBreak:
                result += QLatin1StringView("\r\n  ");
                break;
            }
            current.emplace(std::move(next));
        }
        return result;
    };
    const QString oneLine = join(false, 60);
    if (!oneLine.isNull())
        return oneLine;
    return join(true, -1);
}

namespace {

// The raw texts of the expressions that hold one, by their item list; lists are freed on
// any thread.
struct TRawTexts
{
    std::mutex Lock;
    std::unordered_map<const TSQLBaseItemList*, QString> Texts; // guarded by Lock
};

TRawTexts& RawTexts()
{
    static TRawTexts* const texts = new TRawTexts; // outlives the models freed at exit
    return *texts;
}

} // namespace

TSQLBaseItemList::~TSQLBaseItemList()
{
    if (HasRawText())
        SetRawText({});
}

QString TSQLBaseItemList::RawText() const
{
    if (!HasRawText())
        return {};
    TRawTexts& raw = RawTexts();
    const std::lock_guard lock(raw.Lock);
    return raw.Texts.at(this);
}

void TSQLBaseItemList::SetRawText(const QString& text)
{
    if (text.isEmpty() && !HasRawText())
        return;
    TRawTexts& raw = RawTexts();
    const std::lock_guard lock(raw.Lock);
    if (text.isEmpty()) {
        raw.Texts.erase(this);
        FItems.SetMarks(FItems.Marks() & ~RawTextMark);
    } else {
        raw.Texts.insert_or_assign(this, text);
        FItems.SetMarks(FItems.Marks() | RawTextMark);
    }
}

bool TSQLBaseItemList::AddNode(TOwned<TSQLBase> node)
{
    if (OpensExpressions()) {
        if (auto* expr = dynamic_cast<TExpr*>(node.get()); expr && expr->IsItemSequence()) {
            Append(std::move(expr->Items()));
            return false;
        }
    }
    FItems.emplace_back(std::move(node));
    return true;
}

void TSQLBaseItemList::Add(TOwned<TExpr> expr)
{
    if (!expr)
        return;
    // The grammar adds an expression per operand: no type check for those.
    if (OpensExpressions() && expr->IsItemSequence())
        Append(std::move(expr->Items()));
    else
        FItems.emplace_back(TOwned<TSQLBase>(expr.release()));
}

void TSQLBaseItemList::Add(TSQLItem item)
{
    if (item.IsToken())
        FItems.push_back(std::move(item));
    else
        (void)AddNode(item.TakeNode());
}

TSQLItem TSQLBaseItemList::Extract(qsizetype index)
{
    TSQLItem item = std::move(FItems.at(std::size_t(index)));
    FItems.erase(std::size_t(index));
    return item;
}

void TSQLBaseItemList::Append(TSQLBaseItemList&& other)
{
    // The items of an expression's list hold no expressions to open up, and a list that
    // opens none takes them as they are: in one move, into one block at most.
    if (!OpensExpressions() || other.OpensExpressions()) {
        FItems.AppendFrom(other.FItems);
        return;
    }
    for (TSQLItem& item : other.FItems)
        Add(std::move(item));
    other.FItems.clear();
}

QString TExpr::Text()
{
    if (Items().HasRawText())
        return Items().RawText();
    return Items().Text();
}

void TExpr::SetText(const QString& value)
{
    Items().Clear();
    Items().SetRawText({});
    if (std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() <= 32; }))
        return;
    QString ignored;
    TOwned<TSQLStmt> stmt = ParseSQLStatement(QStringLiteral("SELECT ") + value, ignored);
    auto* select = dynamic_cast<TSelectStmt*>(stmt.get());
    TSelectCore* core = select ? select->SelectCore() : nullptr;
    TExpr* expr = core && core->Columns.Count() == 1 ? core->Columns[0]->Expr() : nullptr;
    if (!expr) {
        Items().SetRawText(value);
        return;
    }
    Items().Append(std::move(expr->Items()));
}

QString TRaise::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(QStringLiteral("RAISE(") + RaiseKind);
    if (!SameWord(RaiseKind, "IGNORE")) {
        builder.Append(QStringLiteral(", "));
        builder.Append(ErrorMessage);
    }
    builder.Append(QStringLiteral(")"));
    return builder.ToString();
}

QString TSQLStmtList::Text()
{
    QString result;
    for (const auto& stmt : *this)
        result += stmt->Text() + QLatin1Char(';') + CRLF;
    return result;
}
