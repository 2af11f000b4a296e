// What the engine would make of one value, answered without asking it: the affinity a
// declared type gives a column, the storage classes the column can hold (STRICT tables
// too), whether typed-in text can be bound as INTEGER, REAL or BLOB and what the column
// then keeps, previews of each choice, the shortest exact text of a double, the date
// readings of a number and how text and bytes are shown in excerpts. Pure functions;
// any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

enum TSQLiteStorageClass : std::uint8_t
{
    scNull,
    scInteger,
    scReal,
    scText,
    scBlob
};

enum TSQLiteAffinity : std::uint8_t
{
    afBlob,
    afText,
    afNumeric,
    afInteger,
    afReal
};

// stNone: not a STRICT table, or a type name STRICT tables do not allow.
enum TSQLiteStrictType : std::uint8_t
{
    stNone,
    stAny,
    stInt,
    stReal,
    stText,
    stBlob
};

enum TValueProblem : std::uint8_t
{
    vpNone,
    vpNotAnInteger,
    vpNotAReal,
    vpNotHexBytes
};

struct TSQLiteValue
{
    TValueProblem Problem = vpNone;
    std::int64_t AsInt = 0;
    double AsFloat = 0;
    QByteArray AsBytes;

    [[nodiscard]] bool Ok() const noexcept { return Problem == vpNone; }
};

// The class a value would be bound as, and the class the column would keep.
struct TSQLiteStorageOption
{
    TSQLiteStorageClass Bound = scNull;
    TSQLiteStorageClass Stored = scNull;

    friend bool operator==(const TSQLiteStorageOption&, const TSQLiteStorageOption&) = default;
};
using TSQLiteStorageOptions = std::vector<TSQLiteStorageOption>;

struct TDateReading
{
    QString Name;
    QString Text;
    bool Valid = false;
};
using TDateReadings = std::vector<TDateReading>;

// The column's affinity in the low byte, its STRICT type in the high byte.
using TColumnStorageInfo = std::uint16_t;

// A set of storage classes, bit n for the class of ordinal n.
using TSQLiteStorageClasses = std::uint8_t;
[[nodiscard]] constexpr TSQLiteStorageClasses StorageClassBit(TSQLiteStorageClass value) noexcept
{
    return TSQLiteStorageClasses(1u << value);
}

[[nodiscard]] constexpr TSQLiteAffinity AffinityOf(TColumnStorageInfo info) noexcept
{
    return TSQLiteAffinity(info & 0xFF);
}
[[nodiscard]] constexpr TSQLiteStrictType StrictTypeOfInfo(TColumnStorageInfo info) noexcept
{
    return TSQLiteStrictType(info >> 8);
}

// The engine's column type code (1 integer, 2 float, 3 text, 4 blob) as a class.
[[nodiscard]] TSQLiteStorageClass StorageClassOfColumnType(int ColumnType);
[[nodiscard]] TSQLiteAffinity AffinityOfDeclaredType(const QString& DeclaredType);
[[nodiscard]] QString AffinityName(TSQLiteAffinity Affinity);
[[nodiscard]] QString StorageClassName(TSQLiteStorageClass StorageClass);
[[nodiscard]] TSQLiteStrictType StrictTypeOf(const QString& TypeName);
[[nodiscard]] TColumnStorageInfo DeclaredTypeInfo(const QString& DeclaredType, bool Strict);
[[nodiscard]] TSQLiteStorageClasses PossibleStorageClasses(TColumnStorageInfo Info);
// The members' names in the order INTEGER, REAL, TEXT, BLOB, NULL, joined by ", ".
[[nodiscard]] QString StorageClassSetText(TSQLiteStorageClasses Classes);

// Typed-in text as a value of the class: integers and reals trimmed, blobs as hex digit
// pairs with blanks and line breaks ignored; text and NULL always parse.
[[nodiscard]] TSQLiteValue ParseStorageValue(TSQLiteStorageClass StorageClass, const QString& Text);
// The invariant form (decimal point ".") first, then the user's locale.
[[nodiscard]] bool TryTextToFloat(const QString& Text, double& Value);
// What the engine's numeric affinity makes of the text: scInteger, scReal or scText.
[[nodiscard]] TSQLiteStorageClass NumericTextClass(const QString& Text);
// Whether the column accepts a value bound as Bound, and the class it keeps.
[[nodiscard]] bool StoredClassFor(TColumnStorageInfo Info, TSQLiteStorageClass Bound, const QString& Text,
                                  double Value, TSQLiteStorageClass& Stored);
// Each class the column can end up keeping for the text, once, with the first bound class
// (INTEGER, REAL, TEXT, BLOB, NULL) that leads to it; {NULL, NULL} always comes last.
[[nodiscard]] TSQLiteStorageOptions GetStorageOptions(TColumnStorageInfo Info, const QString& Text);
[[nodiscard]] QString StoragePreviewText(const TSQLiteStorageOption& Option, const QString& Text,
                                         const TSQLiteValue& Value);

// The shortest text of 15, 16 or 17 significant digits that reads back as exactly Value,
// whatever the locale.
[[nodiscard]] QString ExactFloatText(double Value);
// The number read as each numeric date kind, in the kinds' order; the storage settings
// play no part. A reading that cannot be converted is invalid with empty text.
[[nodiscard]] TDateReadings GetDateReadings(double Number, bool NumberIsInteger);

// TAB, LF, CR and NUL shown as <TAB>, <LF>, <CR>, <NUL>.
[[nodiscard]] QString RenderControlChars(const QString& Text);
[[nodiscard]] QString DisplayTextExcerpt(const QString& Text, int Length);
// CR LF, LF or CR when exactly one kind of line break occurs, else empty.
[[nodiscard]] QString DetectLineBreak(const QString& Text);
// Upper-case hex pairs separated by blanks; with 0 < Count < size only Count bytes and " ...".
[[nodiscard]] QString HexBytesExcerpt(const QByteArray& Bytes, int Count);
