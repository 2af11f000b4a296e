// Type mappings: the list that translates between SQLite's free-text declared types and
// the datasets' field types, with SQLite's affinity rules as the fallback for declared
// types the list does not name.
#pragma once

#include "Kiv.Data.FieldDefs.h"
#include "Kiv.System.SysUtils.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Declared type names fold ASCII letters only, as SQLite compares them.
[[nodiscard]] QString DeclaredTypeUpper(const QString& text);
[[nodiscard]] bool SameDeclaredType(const QString& a, const QString& b);

// Whether two field types are of one family: equal, both text types (String, Memo,
// WideString, WideMemo) or both integer types (Smallint, Integer, Word, AutoInc, Largeint).
[[nodiscard]] bool SameTypeFamily(TFieldType a, TFieldType b);

// One row: a declared type and its field type.
class TDLTypeMapping : public TObject
{
public:
    TDLTypeMapping(const QString& declaredType, TFieldType dataType)
        : DeclaredType(declaredType), DataType(dataType)
    {}

    QString DeclaredType;
    TFieldType DataType;
};

// An error reading a declared type: "Error reading field size".
class ETypeMappingError : public Exception
{
public:
    using Exception::Exception;
};

// The rows in insertion order (the reverse lookups take the first fitting row). Owns its
// rows. The thread that owns the connection.
class TDLTypeMappings : public TObject
{
public:
    TDLTypeMappings();
    ~TDLTypeMappings() override;

    [[nodiscard]] int Count() const noexcept { return int(FItems.size()); }
    [[nodiscard]] const TDLTypeMapping& Items(int index) const { return *FItems.at(std::size_t(index)); }

    // Appends a row with the declared type in upper case. EAssertionFailed when the list
    // already holds that declared type.
    void AddTypeMapping(const QString& declaredType, TFieldType dataType);
    // The first row of that declared type (ASCII letters without case), or null.
    [[nodiscard]] const TDLTypeMapping* FindDeclaredType(const QString& declaredType) const;
    // The first row of exactly that field type, or null.
    [[nodiscard]] const TDLTypeMapping* FindDataType(TFieldType dataType) const;

    [[nodiscard]] static QString DefaultDataTypeToSQLStr(TFieldType dataType);
    // The default name when a row of that name is of dataType's family, else the first
    // family row's declared type, else the default name.
    [[nodiscard]] QString DataTypeToSQLStr(TFieldType dataType) const;
    // The name above with "(size)" when size > 0, "(size,scale)" when scale > 0 too.
    [[nodiscard]] QString DataTypeToSQLStr(TFieldType dataType, int size, int scale) const;

    // Splits «DECIMAL(10, 2)» into «DECIMAL», «10» and « 2». Throws ETypeMappingError
    // "Error reading field size" when text follows the first ")".
    static void SQLStrToDataType(const QString& declaredType, QString& typeName, QString& size,
                                 QString& scale);
    // The field type of a declared type: its row, or the row SQLite's affinity rules
    // choose; dataType is kept when neither exists. Wide texts above 8000 characters
    // become memos (size cleared), and narrow text types become wide ones.
    void SQLStrToDataType(const QString& declaredType, TFieldType& dataType, QString& size,
                          QString& scale) const;
    // The same with size 0 and scale -1 where their texts are empty or no numbers.
    void SQLStrToDataType(const QString& declaredType, TFieldType& dataType, int& size, int& scale) const;

    // Appends every declared type, in list order.
    void GetDeclaredTypes(QStringList& values) const;
    // The field types that have a row.
    [[nodiscard]] TFieldTypes GetDataTypes() const;
    // A row of exactly that type exists; for Memo and WideMemo a String or WideString row
    // counts as well.
    [[nodiscard]] bool SupportsDataType(TFieldType dataType) const;

    // Replaces the rows by copies of source's rows.
    void Assign(const TDLTypeMappings& source);
    void Clear() noexcept { FItems.clear(); }
    // Sorts the rows by declared type, ASCII letters without case; equal names keep
    // their order.
    void Sort();

private:
    std::vector<TOwned<TDLTypeMapping>> FItems;
};

// Fills an empty list with a connection's default rows: added in their fixed order, then
// sorted by declared type. EAssertionFailed when one is already there.
void AddDefaultTypeMappings(TDLTypeMappings& mappings);
