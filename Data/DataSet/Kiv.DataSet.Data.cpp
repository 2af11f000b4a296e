#include "Kiv.DataSet.Data.h"

#include "Kiv.Data.Identifier.h"

#include "Kiv.System.DataCompare.h"
#include "Kiv.System.DataConversion.h"
#include "Kiv.System.StringBuilder.h"

#include <QtEndian>

#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

namespace {

constexpr std::uint64_t AliveSignature = 8876956587ULL;
constexpr std::uint64_t DeadSignature = 9767956752ULL;

bool IsBlobType(TFieldType type)
{
    return type == ftBlob || type == ftGraphic;
}

bool IsTextType(TFieldType type)
{
    return type == ftString || type == ftMemo || type == ftWideString || type == ftWideMemo ||
           type == ftFixedChar || type == ftFixedWideChar;
}

QString Utf16BytesToString(const QByteArray& bytes)
{
    // An odd last byte is one more character (its high byte zero).
    QString text(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    if (bytes.size() % 2 != 0)
        text.append(QChar(char16_t(std::uint8_t(bytes.back()))));
    return text;
}

QByteArray StringToUtf16Bytes(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// --- The blob cache ----------------------------------------------------------------

struct TCacheEntry
{
    TDLRecData* Record;
    std::int64_t Size;
    std::thread::id Owner;
};

} // namespace

class TBlobCache::TImpl
{
public:
    explicit TImpl(std::int64_t limit) : FLimit(limit) {}

    void Add(TDLRecData* record)
    {
        const std::int64_t size = record->TotalBlobSize();
        std::lock_guard lock(FLock);
        auto found = FIndex.find(record);
        if (found != FIndex.end()) {
            FTotal += size - found->second->Size;
            found->second->Size = size;
        } else {
            if (size == 0)
                return;
            FEntries.push_back({record, size, record->OwnerThread()});
            FIndex.emplace(record, std::prev(FEntries.end()));
            FTotal += size;
        }
        DiscardOld(record);
    }

    void Remove(TDLRecData* record) noexcept
    {
        std::lock_guard lock(FLock);
        auto found = FIndex.find(record);
        if (found == FIndex.end())
            return;
        FTotal -= found->second->Size;
        FEntries.erase(found->second);
        FIndex.erase(found);
    }

    std::int64_t Total()
    {
        std::lock_guard lock(FLock);
        return FTotal;
    }

    bool Contains(const TDLRecData* record)
    {
        std::lock_guard lock(FLock);
        return FIndex.count(const_cast<TDLRecData*>(record)) != 0;
    }

private:
    // Walks from the newest entry; from the first one that would pass the limit on,
    // drops what can be reloaded of this thread's records, sparing the one just stored.
    void DiscardOld(const TDLRecData* justStored)
    {
        // Within the limit nothing is dropped; the walk below would find the same, but in
        // time linear in the entries, on every value stored.
        if (FTotal <= FLimit)
            return;
        std::int64_t total = 0;
        auto it = FEntries.end();
        while (it != FEntries.begin()) {
            --it;
            if (total + it->Size > FLimit)
                break;
            total += it->Size;
            if (it == FEntries.begin())
                return;
        }
        if (total + it->Size <= FLimit)
            return;
        const std::thread::id self = std::this_thread::get_id();
        for (;;) {
            const bool first = it == FEntries.begin();
            auto previous = first ? it : std::prev(it);
            if (it->Record != justStored && it->Owner == self) {
                const std::int64_t left = it->Record->DiscardReloadableBlobs();
                FTotal += left - it->Size;
                it->Size = left;
                if (left == 0) {
                    FIndex.erase(it->Record);
                    FEntries.erase(it);
                }
            }
            if (first)
                break;
            it = previous;
        }
    }

    const std::int64_t FLimit;
    std::recursive_mutex FLock;
    std::list<TCacheEntry> FEntries; // oldest first; guarded by FLock
    std::unordered_map<TDLRecData*, std::list<TCacheEntry>::iterator> FIndex; // guarded by FLock
    std::int64_t FTotal = 0;                                                  // guarded by FLock
};

TBlobCache::TBlobCache(std::int64_t limit) : FLimit(limit), FImpl(std::make_unique<TImpl>(limit)) {}

TBlobCache::~TBlobCache() = default;

void TBlobCache::Add(TDLRecData* record)
{
    FImpl->Add(record);
}

void TBlobCache::Remove(TDLRecData* record) noexcept
{
    FImpl->Remove(record);
}

std::int64_t TBlobCache::TotalSize()
{
    return FImpl->Total();
}

bool TBlobCache::Contains(const TDLRecData* record)
{
    return FImpl->Contains(record);
}

TBlobCache& ProcessBlobCache()
{
    // Deliberately never destroyed: records may be freed during static destruction.
    static TBlobCache* const cache = new TBlobCache(TBlobCache::DefaultLimit);
    return *cache;
}

bool IsRecordIndexField(const TField* field)
{
    // Asked for every value a record stores: no text is built for the comparison.
    if (!field || field->FieldName().size() != RecordIndexFieldName.size())
        return false;
    static const QString name = RecordIndexFieldName.toString();
    return SameTextAscii(field->FieldName(), name);
}

// --- TDLValidObject ----------------------------------------------------------------

TDLValidObject::TDLValidObject() : FSignature(AliveSignature) {}

TDLValidObject::~TDLValidObject()
{
    FSignature = DeadSignature;
}

void TDLValidObject::CheckValid() const
{
    if (FSignature == AliveSignature)
        return;
    if (FSignature == DeadSignature)
        throw Exception(QStringLiteral("Error 223. Accessing destroyed object."));
    if (FSignature == 0)
        throw Exception(QStringLiteral("Error 224. Accessing uninitialized object."));
    throw Exception(QStringLiteral("Error 225. Accessing uninitialized object."));
}

// --- TDLRecData --------------------------------------------------------------------

TDLRecData::TDLRecData(TDLDataSetData* dataSetData, TBookmarkDataClass bookmarkClass)
    : FDataSetData(dataSetData), FBlobCache(dataSetData ? &dataSetData->BlobCache() : &ProcessBlobCache()),
      FOwnerThread(std::this_thread::get_id())
{
    Assert(dataSetData != nullptr && bookmarkClass != nullptr, QStringLiteral("Record without a store"),
           "Kiv.DataSet.Data");
    const int count = dataSetData->DataSet() ? dataSetData->DataSet()->FieldCount() : 0;
    FFlags.assign(std::size_t(count), 0);
    FRawData.assign(std::size_t(count), QByteArray());
    Init();
    FBookmarkData.reset(bookmarkClass(this));
}

TDLRecData::~TDLRecData()
{
    FBlobCache->Remove(this);
}

int TDLRecData::GetFieldIndex(const TField* field) const
{
    CheckValid();
    return FDataSetData->GetFieldIndex(field);
}

int TDLRecData::CheckedIndex(const TField* field) const
{
    const int index = GetFieldIndex(field);
    if (index < 0 || index >= int(FFlags.size()))
        throw ERangeError(QStringLiteral("Range check error"));
    return index;
}

void TDLRecData::SetIndex(std::int64_t value)
{
    FIndex = value;
    TDataSet* dataSet = FDataSetData->DataSet();
    if (TField* field = dataSet ? dataSet->FindField(RecordIndexFieldName.toString()) : nullptr) {
        const int i = CheckedIndex(field);
        FRawData[std::size_t(i)] = Int64ToBytes(value);
        FFlags[std::size_t(i)] |= FullDataFlag | HasDataFlag;
    }
}

void TDLRecData::CopyFieldFrom(const TDLRecData* source, const TField* destField, const TField* sourceField)
{
    const int d = CheckedIndex(destField);
    const int s = source->CheckedIndex(sourceField);
    FFlags[std::size_t(d)] = source->FFlags[std::size_t(s)] | ModifiedFlag;
    SetRawData(destField, source->FRawData[std::size_t(s)]);
}

QByteArray TDLRecData::GetNativeData(const TField* field) const
{
    return GetRawData(field);
}

void TDLRecData::SetNativeData(const TField* field, const QByteArray& value)
{
    if (IsRecordIndexField(field))
        return;
    SetRawData(field, value);
    SetModified(field, true);
}

void TDLRecData::Init()
{
    CheckValid();
    std::fill(FFlags.begin(), FFlags.end(), std::uint8_t(0));
    for (QByteArray& bytes : FRawData)
        bytes = QByteArray();
    FBlobCache->Remove(this);
}

void TDLRecData::Assign(const TDLRecData* buffer)
{
    const std::size_t count = std::min(FFlags.size(), buffer->FFlags.size());
    for (std::size_t i = 0; i < count; ++i) {
        FFlags[i] = buffer->FFlags[i] | ModifiedFlag;
        FRawData[i] = buffer->FRawData[i];
    }
    StoredValuesChanged();
}

void TDLRecData::CopyFrom(const TDLRecData* buffer)
{
    if (!buffer || !buffer->FDataSetData)
        return;
    TDataSet* source = buffer->FDataSetData->DataSet();
    TDataSet* target = FDataSetData->DataSet();
    if (!source || !source->Active() || !target)
        return;
    for (int i = 0; i < source->FieldCount(); ++i) {
        TField* sourceField = source->Fields(i);
        if (TField* destField = target->FindField(sourceField->FieldName()))
            CopyFieldFrom(buffer, destField, sourceField);
    }
}

bool TDLRecData::GetField(const TField* field, QByteArray* buffer) const
{
    const bool hasData = GetHasData(field);
    if (!hasData || !buffer)
        return hasData;
    const QByteArray raw = GetRawData(field);
    switch (field->DataType()) {
    case ftString:
    case ftMemo: {
        // Held as UTF-16 like all text; the 8-bit buffer form is UTF-8, cut to fit.
        const int room = std::max(0, field->DataSize() - 1);
        QString text = Utf16BytesToString(raw);
        QByteArray utf8 = text.toUtf8();
        while (utf8.size() > room) {
            text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
            utf8 = text.toUtf8();
        }
        utf8.append('\0');
        *buffer = utf8;
        break;
    }
    case ftWideString:
    case ftWideMemo: {
        const qsizetype room = std::max(0, field->DataSize() / 2 - 1);
        QString text = Utf16BytesToString(raw).left(room);
        if (const qsizetype zero = text.indexOf(QChar(0)); zero >= 0)
            text.truncate(zero);
        QByteArray bytes = StringToUtf16Bytes(text);
        bytes.append(2, '\0');
        *buffer = bytes;
        break;
    }
    case ftInteger:
        *buffer = IntegerToBytes(BytesToInteger(raw));
        break;
    case ftBoolean:
        *buffer = QByteArray(1, BytesToBoolean(raw) ? '\1' : '\0');
        break;
    case ftFloat:
        *buffer = DoubleToBytes(BytesToDouble(raw));
        break;
    case ftCurrency:
        *buffer = raw;
        break;
    case ftDate:
    case ftTime:
    case ftDateTime:
        *buffer = DateTimeToBytes(BytesToDateTime(raw));
        break;
    case ftLargeint:
        *buffer = Int64ToBytes(BytesToInt64(raw));
        break;
    case ftGuid:
        *buffer = GUIDToBytes(BytesToGUID(raw));
        break;
    default:
        Assert(false, Format("Unsupported field type %s", {FieldTypeName(field->DataType())}),
               "Kiv.DataSet.Data");
    }
    return true;
}

void TDLRecData::SetField(const TField* field, const QByteArray* buffer)
{
    if (IsRecordIndexField(field))
        return;
    QByteArray value;
    if (buffer) {
        switch (field->DataType()) {
        case ftString:
        case ftMemo:
            value = StringToUtf16Bytes(QString::fromUtf8(
                buffer->constData(), qstrnlen(buffer->constData(), std::size_t(buffer->size()))));
            break;
        case ftWideString:
        case ftWideMemo: {
            const auto* units = reinterpret_cast<const char16_t*>(buffer->constData());
            qsizetype n = 0;
            while (n < buffer->size() / 2 && units[n] != 0)
                ++n;
            value = buffer->left(n * 2);
            break;
        }
        case ftInteger:
            value = buffer->left(4);
            break;
        case ftBoolean:
            value = BooleanToBytes(!buffer->isEmpty() && buffer->at(0) != 0);
            break;
        case ftFloat:
        case ftCurrency:
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftLargeint:
            value = buffer->left(8);
            break;
        case ftGuid:
            value = buffer->left(16);
            break;
        default:
            Assert(false, Format("Unsupported field type %s", {FieldTypeName(field->DataType())}),
                   "Kiv.DataSet.Data");
        }
    }
    SetHasData(field, buffer != nullptr);
    SetModified(field, true);
    SetRawData(field, value);
}

QByteArray TDLRecData::GetBlobData(const TField* field) const
{
    return GetRawData(field);
}

void TDLRecData::SetBlobData(const TField* field, const QByteArray& value)
{
    if (IsRecordIndexField(field))
        return;
    SetRawData(field, value);
}

void TDLRecData::UpdateBookmark(int curRec)
{
    FBookmarkData->UpdateBookmark(curRec);
}

bool TDLRecData::GetHasData(const TField* field) const
{
    if (IsRecordIndexField(field))
        return true;
    return (FFlags[std::size_t(CheckedIndex(field))] & HasDataFlag) != 0;
}

void TDLRecData::SetHasData(const TField* field, bool value)
{
    const std::size_t i = std::size_t(CheckedIndex(field));
    FFlags[i] = value ? (FFlags[i] | HasDataFlag) : (FFlags[i] & ~HasDataFlag);
}

bool TDLRecData::GetFullData(const TField* field) const
{
    return (FFlags[std::size_t(CheckedIndex(field))] & FullDataFlag) != 0;
}

void TDLRecData::SetFullData(const TField* field, bool value)
{
    const std::size_t i = std::size_t(CheckedIndex(field));
    FFlags[i] = value ? (FFlags[i] | FullDataFlag) : (FFlags[i] & ~FullDataFlag);
}

bool TDLRecData::GetModified(const TField* field) const
{
    return (FFlags[std::size_t(CheckedIndex(field))] & ModifiedFlag) != 0;
}

void TDLRecData::SetModified(const TField* field, bool value)
{
    if (IsRecordIndexField(field))
        return;
    const std::size_t i = std::size_t(CheckedIndex(field));
    FFlags[i] = value ? (FFlags[i] | ModifiedFlag) : (FFlags[i] & ~ModifiedFlag);
}

QByteArray TDLRecData::GetRawData(const TField* field) const
{
    return FRawData[std::size_t(CheckedIndex(field))];
}

void TDLRecData::SetRawData(const TField* field, const QByteArray& value)
{
    const std::size_t i = std::size_t(CheckedIndex(field));
    FRawData[i] = value;
    FFlags[i] |= FullDataFlag;
    BlobBytesChanged(field);
}

void TDLRecData::SetData(const TField* field, const void* data, int size)
{
    if (IsRecordIndexField(field))
        return;
    const std::size_t i = std::size_t(CheckedIndex(field));
    FRawData[i] = size > 0 && data ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
    FFlags[i] |= FullDataFlag;
    BlobBytesChanged(field);
}

void TDLRecData::BlobBytesChanged(const TField* field)
{
    if (!IsBlobType(field->DataType()))
        return;
    if (!FRawData[std::size_t(CheckedIndex(field))].isEmpty() || FBlobCache->Contains(this))
        FBlobCache->Add(this);
}

void TDLRecData::DiscardData(const TField* field)
{
    CheckValid();
    const std::size_t i = std::size_t(CheckedIndex(field));
    FRawData[i] = QByteArray();
    FFlags[i] &= ~FullDataFlag;
    BlobBytesChanged(field);
}

void TDLRecData::DiscardBlobs()
{
    TDataSet* dataSet = FDataSetData->DataSet();
    for (int f = 0; dataSet && f < dataSet->FieldCount(); ++f)
        if (IsBlobType(dataSet->Fields(f)->DataType()))
            DiscardData(dataSet->Fields(f));
}

std::int64_t TDLRecData::DiscardReloadableBlobs()
{
    std::int64_t left = 0;
    TDataSet* dataSet = FDataSetData->DataSet();
    for (int f = 0; dataSet && f < dataSet->FieldCount(); ++f) {
        const TField* field = dataSet->Fields(f);
        if (!IsBlobType(field->DataType()))
            continue;
        const std::size_t i = std::size_t(GetFieldIndex(field));
        if (i >= FFlags.size())
            continue;
        // Only a whole, unchanged value of a stored record can come back from the source.
        if (!FIsBuffer && (FFlags[i] & (FullDataFlag | ModifiedFlag)) == FullDataFlag) {
            FRawData[i] = QByteArray();
            FFlags[i] &= ~FullDataFlag;
        }
        left += FRawData[i].size();
    }
    return left;
}

std::int64_t TDLRecData::TotalBlobSize() const
{
    std::int64_t total = 0;
    TDataSet* dataSet = FDataSetData->DataSet();
    for (int f = 0; dataSet && f < dataSet->FieldCount(); ++f) {
        const TField* field = dataSet->Fields(f);
        if (IsBlobType(field->DataType())) {
            const int i = FDataSetData->GetFieldIndex(field);
            if (i >= 0 && i < int(FRawData.size()))
                total += FRawData[std::size_t(i)].size();
        }
    }
    return total;
}

void TDLRecData::StoredValuesChanged()
{
    if (TotalBlobSize() > 0)
        FBlobCache->Add(this);
    else
        FBlobCache->Remove(this);
}

void TDLRecData::ClearModifiedFlag()
{
    CheckValid();
    for (std::uint8_t& flags : FFlags)
        flags &= ~ModifiedFlag;
}

QString TDLRecData::GetAsString(const TField* field) const
{
    return Utf16BytesToString(GetRawData(field));
}

void TDLRecData::SetAsString(const TField* field, const QString& value)
{
    if (IsRecordIndexField(field))
        return;
    SetRawData(field, StringToUtf16Bytes(value));
}

bool TDLRecData::GetAsBoolean(const TField* field) const
{
    return BytesToBoolean(GetRawData(field));
}

void TDLRecData::SetAsBoolean(const TField* field, bool value)
{
    if (IsRecordIndexField(field))
        return;
    SetRawData(field, BooleanToBytes(value));
}

int TDLRecData::CompareTo(const TDLRecData* dest, const TField* field) const
{
    Assert(dest != nullptr && field != nullptr, QStringLiteral("CompareTo needs a record and a field"),
           "Kiv.DataSet.Data");
    return CompareValues(field->DataType(), GetHasData(field), GetRawData(field), dest->GetHasData(field),
                         dest->GetRawData(field));
}

int TDLRecData::CompareValues(TFieldType type, bool a, const QByteArray& x, bool b, const QByteArray& y)
{
    if (a != b || !a)
        return CompareBooleans(a, b);
    if (IsTextType(type)) {
        // By UTF-16 code units: little-endian bytes would put U+0100 before U+00FF.
        const int c = Utf16BytesToString(x).compare(Utf16BytesToString(y), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    switch (type) {
    case ftInteger:
        return CompareIntegers(BytesToInteger(x), BytesToInteger(y));
    case ftBoolean:
        return CompareBooleans(BytesToBoolean(x), BytesToBoolean(y));
    case ftFloat:
        return CompareDoubles(BytesToDouble(x), BytesToDouble(y));
    case ftCurrency:
        return CompareCurrencies(BytesToCurrency(x), BytesToCurrency(y));
    case ftDate:
    case ftTime:
    case ftDateTime:
        return CompareDateTimes(BytesToDateTime(x), BytesToDateTime(y));
    case ftLargeint:
        return CompareInt64s(BytesToInt64(x), BytesToInt64(y));
    default:
        return CompareByteArrays(x, y);
    }
}

void TDLRecData::SaveToStream(QIODevice& stream) const
{
    CheckValid();
    for (std::size_t i = 0; i < FFlags.size(); ++i) {
        const char flags = char(FFlags[i]);
        const std::int32_t n = qToLittleEndian(std::int32_t(FRawData[i].size()));
        stream.write(&flags, 1);
        stream.write(reinterpret_cast<const char*>(&n), 4);
        stream.write(FRawData[i]);
    }
}

void TDLRecData::LoadFromStream(QIODevice& stream)
{
    CheckValid();
    for (std::size_t i = 0; i < FFlags.size(); ++i) {
        char flags = 0;
        std::int32_t n = 0;
        if (stream.read(&flags, 1) != 1 || stream.read(reinterpret_cast<char*>(&n), 4) != 4)
            throw EReadError(QStringLiteral("Stream read error"));
        n = qFromLittleEndian(n);
        if (n < 0)
            throw EReadError(QStringLiteral("Stream read error"));
        QByteArray bytes = stream.read(n);
        if (bytes.size() != n)
            throw EReadError(QStringLiteral("Stream read error"));
        FFlags[i] = std::uint8_t(flags) & (HasDataFlag | FullDataFlag | ModifiedFlag);
        FRawData[i] = bytes;
    }
    if (TotalBlobSize() > 0)
        FBlobCache->Add(this);
}

// --- TDLDataSetData ----------------------------------------------------------------

TDLDataSetData::TDLDataSetData(TDataSet* dataSet) : FDataSet(dataSet), FBlobCache(&ProcessBlobCache())
{
    for (int i = 0; dataSet && i < dataSet->FieldCount(); ++i) {
        const QString key = dataSet->Fields(i)->FieldName().toLower();
        if (FFields.contains(key))
            DatabaseError(Format("Duplicate field name '%s'", {dataSet->Fields(i)->FieldName()}));
        FFields.insert(key, i);
        FByField.insert(dataSet->Fields(i), {dataSet->Fields(i)->FieldName(), i});
    }
}

TDLDataSetData::~TDLDataSetData() = default;

int TDLDataSetData::GetFieldIndex(const TField* field) const
{
    if (!field)
        return -1;
    if (field == FLastField && FLastEntry->Name == field->FieldName())
        return FLastEntry->Index;
    if (const auto known = FByField.constFind(field);
        known != FByField.constEnd() && known->Name == field->FieldName()) {
        FLastField = field;
        FLastEntry = &*known;
        return known->Index;
    }
    return FFields.value(field->FieldName().toLower(), -1);
}

int TDLDataSetData::Append(TDLRecData* item)
{
    TObject::FreeObject(item);
    return -1;
}

bool TDLDataSetData::CopyItemTo(int index, TDLRecData* buffer)
{
    TDLRecData* rec = GetItems(index);
    if (!rec)
        return false;
    buffer->Assign(rec);
    return true;
}

TDLRecData* TDLDataSetData::PeekItem(int index, TDLRecData*)
{
    return GetItems(index);
}

std::int64_t TDLDataSetData::ItemIndex(int index)
{
    const TDLRecData* rec = GetItems(index);
    return rec ? rec->Index() : 0;
}

void TDLDataSetData::SetItemIndex(int index, std::int64_t value)
{
    if (TDLRecData* rec = GetItems(index))
        rec->SetIndex(value);
}

void TDLDataSetData::Insert(int, TDLRecData* item)
{
    TObject::FreeObject(item);
}

TFieldTypes TDLDataSetData::ClassSupportedTypes()
{
    return {ftString, ftInteger, ftBoolean, ftFloat,      ftCurrency, ftDate, ftTime,    ftDateTime,
            ftBlob,   ftMemo,    ftGraphic, ftWideString, ftLargeint, ftGuid, ftWideMemo};
}

TFieldType TDLDataSetData::MapToSupportedType(TFieldType type, TFieldTypes supported)
{
    if (supported.Contains(type))
        return type;
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return ftLargeint;
    case ftBCD:
    case ftFMTBcd:
        return ftFloat;
    case ftBytes:
    case ftVarBytes:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftVariant:
        return ftBlob;
    case ftOraClob:
        return ftMemo;
    case ftDataSet:
    case ftInterface:
    case ftIDispatch:
        return ftUnknown;
    default:
        return ftWideString;
    }
}

std::size_t Utf8ToUtf16Units(const char* data, std::size_t size, char16_t* out) noexcept
{
    char16_t* const begin = out;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = p + size;
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            *out++ = b;
            ++p;
        } else if (b < 0xE0) {
            *out++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (b < 0xF0) {
            *out++ = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            const char32_t u =
                ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            *out++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            p += 4;
        }
    }
    return std::size_t(out - begin);
}
