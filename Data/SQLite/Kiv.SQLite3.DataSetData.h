// The record of the SQL datasets. Each value stays as the engine handed it over, with
// its storage class beside it; a field converts it to its own type only when reading.
// Whatever a column's declared type, a value of another class comes back unchanged.
#pragma once

#include "Kiv.Data.Blobs.h"
#include "Kiv.DataSet.Data.h"

#include "Kiv.System.TextEncoding.h"
#include "Kiv.System.Variants.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

// The engine's column type codes; 0 means that nothing was recorded.
inline constexpr int StorageClassNone = 0;
inline constexpr int StorageClassInteger = 1;
inline constexpr int StorageClassFloat = 2;
inline constexpr int StorageClassText = 3;
inline constexpr int StorageClassBlob = 4;
inline constexpr int StorageClassNull = 5;

// The class a value of the field type is written as: INTEGER for booleans and large
// integers, REAL for floats and currency, BLOB for blobs, graphics and GUIDs, TEXT else.
[[nodiscard]] int DefaultStorageClass(TFieldType type);

// One row of an SQL dataset. Raw bytes by class: INTEGER 8 bytes little-endian, REAL the 8
// bytes of a double, TEXT UTF-16 code units, BLOB the bytes, NULL none (HasData false).
// The dataset's thread.
class TDLSQLiteRecData : public TDLRecData, public IKeepsBlobBytes
{
public:
    TDLSQLiteRecData(TDLDataSetData* dataSetData, TBookmarkDataClass bookmarkClass);

    void SetIndex(std::int64_t value) override;
    void CopyFieldFrom(const TDLRecData* source, const TField* destField, const TField* sourceField) override;
    // TEXT comes back in Encoding when one is set: the form the database holds it in.
    [[nodiscard]] QByteArray GetNativeData(const TField* field) const override;
    void SetNativeData(const TField* field, const QByteArray& value) override;
    // Every class NULL.
    void Init() override;
    // Raises EAssertionFailed unless buffer is a TDLSQLiteRecData.
    void Assign(const TDLRecData* buffer) override;
    // The stored value converted to the field's buffer form. Memo fields raise
    // EDatabaseError: their values are read through blob streams.
    bool GetField(const TField* field, QByteArray* buffer) const override;
    // Stores the value with the class its form has; dates and GUIDs in the forms the
    // storage settings choose. Raises EIntOverflow for a date beyond 64-bit Unix forms.
    void SetField(const TField* field, const QByteArray* buffer) override;
    [[nodiscard]] QByteArray GetBlobData(const TField* field) const override;
    // The stored value as text whatever its class (the data layer's text fields read it so).
    [[nodiscard]] QString GetAsString(const TField* field) const override;
    // A TEXT value loaded whole, or NULL.
    [[nodiscard]] bool HeldTextAt(int index, QStringView& text) const override;
    void SetAsString(const TField* field, const QString& value) override;
    void SetBlobData(const TField* field, const QByteArray& value) override;
    // Bytes given as bytes: the BLOB class whatever the field's type.
    void SetBlobBytes(const TField* field, const QByteArray& value) override;

    // The stored value itself: a 64-bit integer, a double, a text, bytes, or Null.
    [[nodiscard]] TVariant GetActualValue(const TField* field) const;
    // Raise ERangeError for a field the record does not know.
    [[nodiscard]] int GetStorageClass(const TField* field) const;
    void SetStorageClass(const TField* field, int storageClass);
    // Whether the stored class does not fit the field's type (a NULL never is).
    [[nodiscard]] bool IsSuspicious(const TField* field) const;

    // The connection's text encoding; none until the connection loads the record.
    [[nodiscard]] const TEncoding* Encoding() const { return FEncoding ? &*FEncoding : nullptr; }
    void SetEncoding(const TEncoding* value);

    // The loader's entries by store index (see TDLRecData::StoreAt): the value's class
    // beside its bytes, and NULL.
    void LoadValueAt(int index, int storageClass, std::uint8_t flags, const void* data, qsizetype size)
    {
        StoreAt(index, flags, data, size);
        SetTagAt(index, std::uint8_t(storageClass));
    }
    [[nodiscard]] char* ReserveValueAt(int index, int storageClass, std::uint8_t flags, qsizetype size)
    {
        SetTagAt(index, std::uint8_t(storageClass));
        return ReserveAt(index, flags, size);
    }

private:
    // The stored value as text, as the string fields show it.
    [[nodiscard]] QString StoredText(const TField* field, int storageClass) const;

    std::optional<TEncoding> FEncoding;
};
