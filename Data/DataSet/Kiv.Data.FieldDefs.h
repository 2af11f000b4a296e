// The vocabulary of the dataset framework: field types and kinds, field and index
// definitions, and the database error every dataset operation raises. Plain values;
// the thread that owns the dataset.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

// Field types, in a fixed order: their numbers are stored nowhere, but sets of them are.
enum TFieldType : std::uint8_t
{
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle
};
inline constexpr int FieldTypeCount = ftSingle + 1;

// The name of a field type as messages show it ("ftWideString").
[[nodiscard]] QString FieldTypeName(TFieldType type);

// A set of field types.
class TFieldTypes
{
public:
    constexpr TFieldTypes() = default;
    constexpr TFieldTypes(std::initializer_list<TFieldType> types)
    {
        for (TFieldType t : types)
            FBits |= Bit(t);
    }
    [[nodiscard]] constexpr bool Contains(TFieldType t) const { return (FBits & Bit(t)) != 0; }
    constexpr TFieldTypes& Include(TFieldType t)
    {
        FBits |= Bit(t);
        return *this;
    }
    constexpr TFieldTypes& Exclude(TFieldType t)
    {
        FBits &= ~Bit(t);
        return *this;
    }
    friend constexpr bool operator==(TFieldTypes, TFieldTypes) = default;

private:
    static constexpr std::uint64_t Bit(TFieldType t) { return std::uint64_t(1) << unsigned(t); }
    std::uint64_t FBits = 0;
};

// Every integer field type, of any width and sign.
inline constexpr TFieldTypes IntegerFieldTypes{ftSmallint, ftInteger,  ftWord,     ftAutoInc,
                                               ftLargeint, ftLongWord, ftShortint, ftByte};
inline constexpr TFieldTypes BlobFieldTypes{ftBlob,     ftMemo,        ftGraphic, ftFmtMemo, ftParadoxOle,
                                            ftDBaseOle, ftTypedBinary, ftOraBlob, ftOraClob, ftWideMemo};

enum TFieldKind : std::uint8_t
{
    fkData,
    fkCalculated,
    fkLookup,
    fkInternalCalc,
    fkAggregate
};

// Attributes of a field definition (a set: combine with |).
enum TFieldAttribute : std::uint8_t
{
    faHiddenCol = 1,
    faReadonly = 2,
    faRequired = 4,
    faLink = 8,
    faUnNamed = 16,
    faFixed = 32
};
using TFieldAttributes = std::uint8_t;

// A dataset-level failure: closed dataset, unknown field, missing record. The text is
// the one shown.
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

// Raises EDatabaseError with the text.
[[noreturn]] void DatabaseError(const QString& message);

// What one field of a dataset is before its field object exists.
class TFieldDef
{
public:
    virtual ~TFieldDef() = default;

    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
    TFieldAttributes Attributes = 0;
    int FieldNo = 0; // 1-based position in the definitions
};

// The ordered field definitions of a dataset; names compare ASCII case-insensitively. A
// connection whose definitions carry more describes them with its own item class.
class TFieldDefs
{
public:
    virtual ~TFieldDefs() = default;

    TFieldDef& Add(const QString& name, TFieldType dataType, int size = 0, bool required = false);
    void Clear() { FItems.clear(); }
    [[nodiscard]] int Count() const { return int(FItems.size()); }
    [[nodiscard]] TFieldDef& operator[](int index) { return *FItems.at(std::size_t(index)); }
    [[nodiscard]] const TFieldDef& operator[](int index) const { return *FItems.at(std::size_t(index)); }
    [[nodiscard]] int IndexOf(const QString& name) const; // -1 when absent
    [[nodiscard]] TFieldDef* Find(const QString& name) const;

protected:
    // A new, empty item for Add.
    [[nodiscard]] virtual std::unique_ptr<TFieldDef> NewFieldDef() const
    {
        return std::make_unique<TFieldDef>();
    }

private:
    std::vector<std::unique_ptr<TFieldDef>> FItems; // stable addresses for callers
};

enum TIndexOption : std::uint8_t
{
    ixPrimary = 1,
    ixUnique = 2,
    ixDescending = 4,
    ixCaseInsensitive = 8,
    ixExpression = 16,
    ixNonMaintained = 32
};
using TIndexOptions = std::uint8_t;

// One index of a table: its fields (";"-separated), which of them compare without case
// or sort descending, and its options.
class TIndexDef
{
public:
    QString Name;
    QString Fields;
    QString CaseInsFields;
    QString DescFields;
    TIndexOptions Options = 0;
};

class TIndexDefs
{
public:
    TIndexDef& Add(const QString& name, const QString& fields, TIndexOptions options);
    void Clear() { FItems.clear(); }
    [[nodiscard]] int Count() const { return int(FItems.size()); }
    [[nodiscard]] TIndexDef& operator[](int index) { return *FItems.at(std::size_t(index)); }
    [[nodiscard]] const TIndexDef& operator[](int index) const { return *FItems.at(std::size_t(index)); }
    [[nodiscard]] TIndexDef* Find(const QString& name) const; // nullptr when absent
    // The first definition whose Fields equal fields (ASCII case-insensitively, compared
    // as name lists), or nullptr.
    [[nodiscard]] TIndexDef* FindIndexForFields(const QString& fields) const;

private:
    std::vector<std::unique_ptr<TIndexDef>> FItems;
};
