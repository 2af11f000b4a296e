/*
 * Translates declared column types into field types and back through an owned list of rows.
 * Reading a declared type splits off size and scale, looks the bare name up, falls back to an
 * affinity row and then adjusts the text types. Writing one prefers a fixed default name and
 * otherwise takes the first row of the same family. First matches win, so the order left by adding
 * or sorting decides some answers.
 */
#include "Kiv.DbCommon.TypeMapping.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr TFieldTypes TextTypes{ftString, ftMemo, ftWideString, ftWideMemo};
constexpr TFieldTypes IntegerTypes{ftSmallint, ftInteger, ftWord, ftAutoInc, ftLargeint};

struct TSQLName
{
    TFieldType Type;
    const char* Name;
};

// Several field types share a name, so translating back need not return the type that went in:
// Smallint is written as INTEGER, which the default rows read as Largeint.
constexpr std::array<TSQLName, 18> DefaultSQLNames{{
    {ftString, "TEXT"},
    {ftMemo, "TEXT"},
    {ftWideString, "TEXT"},
    {ftWideMemo, "TEXT"},
    {ftSmallint, "INTEGER"},
    {ftInteger, "INTEGER"},
    {ftWord, "INTEGER"},
    {ftAutoInc, "INTEGER"},
    {ftLargeint, "INTEGER"},
    {ftBoolean, "BOOLEAN"},
    {ftFloat, "FLOAT"},
    {ftCurrency, "CURRENCY"},
    {ftDate, "DATE"},
    {ftTime, "TIME"},
    {ftDateTime, "DATETIME"},
    {ftBlob, "BLOB"},
    {ftGraphic, "GRAPHIC"},
    {ftGuid, "GUID"},
}};

// The rows a connection starts with, in the order they are added before sorting.
constexpr std::array<TSQLName, 50> DefaultRows{{
    {ftLargeint, "INTEGER"},
    {ftLargeint, "INT"},
    {ftLargeint, "SMALLINT"},
    {ftLargeint, "TINYINT"},
    {ftLargeint, "WORD"},
    {ftFloat, "DEC"},
    {ftFloat, "DECIMAL"},
    {ftFloat, "DOUBLE"},
    {ftFloat, "DOUBLE PRECISION"},
    {ftFloat, "FLOAT"},
    {ftFloat, "NUMERIC"},
    {ftFloat, "NUMBER"},
    {ftFloat, "REAL"},
    {ftLargeint, "BIGINT"},
    {ftLargeint, "LARGEINT"},
    {ftLargeint, "INT64"},
    {ftGuid, "GUID"},
    {ftGuid, "UNIQUEIDENTIFIER"},
    {ftWideString, "CHAR"},
    {ftWideString, "VARCHAR"},
    {ftWideString, "VARCHAR2"},
    {ftWideString, "TEXT"},
    {ftWideString, "DATETEXT"},
    {ftWideString, "NCHAR"},
    {ftWideString, "NVARCHAR"},
    {ftWideString, "NVARCHAR2"},
    {ftWideString, "NTEXT"},
    {ftWideString, "BLOB_TEXT"},
    {ftWideMemo, "CLOB"},
    {ftWideMemo, "MEMO"},
    {ftCurrency, "CURRENCY"},
    {ftCurrency, "MONEY"},
    {ftCurrency, "SMALLMONEY"},
    {ftBlob, "BLOB"},
    {ftBlob, "RAW"},
    {ftBlob, "BINARY"},
    {ftBlob, "VARBINARY"},
    {ftWideString, "JSON"},
    {ftBlob, "JSONB"},
    {ftDate, "DATE"},
    {ftTime, "TIME"},
    {ftDateTime, "DATETIME"},
    {ftDateTime, "TIMESTAMP"},
    {ftBoolean, "BOOLEAN"},
    {ftBoolean, "BOOL"},
    {ftGraphic, "GRAPHIC"},
    {ftGraphic, "IMAGE"},
    {ftGraphic, "PICTURE"},
    {ftGraphic, "PHOTO"},
    {ftWideString, "ANY"},
}};

// The row names SQLite's affinity rules lead to, for a name no row holds.
QStringList AffinityRows(const QString& name)
{
    // The order of the tests decides for names that fit more than one: CHARINT goes to INT, not
    // TEXT. The tests are case-sensitive, so the name must arrive in upper case.
    if (name.contains(QLatin1String("INT")))
        return {QStringLiteral("INT")};
    if (name.contains(QLatin1String("CHAR")) || name.contains(QLatin1String("TEXT")) ||
        name.contains(QLatin1String("CLOB")))
        return {QStringLiteral("TEXT")};
    if (name.contains(QLatin1String("BLOB")))
        return {QStringLiteral("BLOB")};
    // The settings' own SQLite rows name the real affinity "REAL", not "FLOAT": without
    // the second choice every DOUBLE column of such a list would lose its type.
    if (name.contains(QLatin1String("REAL")) || name.contains(QLatin1String("FLOA")) ||
        name.contains(QLatin1String("DOUB")))
        return {QStringLiteral("FLOAT"), QStringLiteral("REAL")};
    return {QStringLiteral("TEXT")};
}

int NumberOr(const QString& text, int fallback)
{
    // Blanks around the digits are allowed, since the split of DECIMAL(10, 2) leaves one before
    // the 2. An empty text, a word such as MAX or a number too large for int gives the fallback.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

QString DeclaredTypeUpper(const QString& text)
{
    QString result = text;
    // Letters such as ä stay as they are; a full Unicode upper-casing would make names equal that
    // SQLite keeps apart.
    for (QChar& c : result)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return result;
}

bool SameDeclaredType(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    // Letters fold as DeclaredTypeUpper folds them, compared in place: a column's type is
    // looked up among every row, and copies of both names for each row cost more than the
    // comparison itself.
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (upper(a[i].unicode()) != upper(b[i].unicode()))
            return false;
    return true;
}

bool SameTypeFamily(TFieldType a, TFieldType b)
{
    // Float and Currency are not a family: outside the two sets only equality counts.
    return a == b || (TextTypes.Contains(a) && TextTypes.Contains(b)) ||
           (IntegerTypes.Contains(a) && IntegerTypes.Contains(b));
}

TDLTypeMappings::TDLTypeMappings() = default;

TDLTypeMappings::~TDLTypeMappings() = default;

void TDLTypeMappings::AddTypeMapping(const QString& declaredType, TFieldType dataType)
{
    Assert(FindDeclaredType(declaredType) == nullptr,
           QStringLiteral("Type mapping already exists: ") + declaredType, "Kiv.DbCommon.TypeMapping");
    FItems.emplace_back(new TDLTypeMapping(DeclaredTypeUpper(declaredType), dataType));
}

const TDLTypeMapping* TDLTypeMappings::FindDeclaredType(const QString& declaredType) const
{
    for (const auto& item : FItems)
        if (SameDeclaredType(item->DeclaredType, declaredType))
            return item.get();
    return nullptr;
}

const TDLTypeMapping* TDLTypeMappings::FindDataType(TFieldType dataType) const
{
    // Compares the exact type, not the family. In the sorted default list Largeint finds BIGINT,
    // the first of its eight rows.
    for (const auto& item : FItems)
        if (item->DataType == dataType)
            return item.get();
    return nullptr;
}

QString TDLTypeMappings::DefaultDataTypeToSQLStr(TFieldType dataType)
{
    for (const TSQLName& entry : DefaultSQLNames)
        if (entry.Type == dataType)
            return QLatin1String(entry.Name);
    return QStringLiteral("TEXT");
}

QString TDLTypeMappings::DataTypeToSQLStr(TFieldType dataType) const
{
    const QString name = DefaultDataTypeToSQLStr(dataType);
    const TDLTypeMapping* named = FindDeclaredType(name);
    // Without this test the sorted default rows would give BIGINT for Largeint instead of INTEGER.
    // The family check keeps out a row that gives the default name another meaning, such as TEXT
    // mapped to Blob.
    if (named && SameTypeFamily(named->DataType, dataType))
        return name;
    // In a list with a REAL row but no FLOAT row, Float gets REAL here.
    for (const auto& item : FItems)
        if (SameTypeFamily(item->DataType, dataType))
            return item->DeclaredType;
    return name;
}

QString TDLTypeMappings::DataTypeToSQLStr(TFieldType dataType, int size, int scale) const
{
    const QString name = DataTypeToSQLStr(dataType);
    // Without a size the scale is dropped too. With the default rows, Float with 10 and 2 gives
    // FLOAT(10,2), and with 10 and -1 FLOAT(10).
    if (size <= 0)
        return name;
    if (scale > 0)
        return Format(QStringLiteral("%s(%d,%d)"), {name, size, scale});
    return Format(QStringLiteral("%s(%d)"), {name, size});
}

void TDLTypeMappings::SQLStrToDataType(const QString& declaredType, QString& typeName, QString& size,
                                       QString& scale)
{
    typeName = declaredType.trimmed();
    size.clear();
    scale.clear();
    const qsizetype open = typeName.indexOf(u'(');
    if (open < 0)
        return;
    // The first closing bracket has to be the last character. That refuses VARCHAR(20) NOT NULL
    // and, because a missing bracket is found at -1, an unclosed DECIMAL(10 as well.
    if (typeName.indexOf(u')') != typeName.size() - 1)
        throw ETypeMappingError(QStringLiteral("Error reading field size"));
    const QString inner = typeName.mid(open + 1, typeName.size() - open - 2).trimmed();
    const qsizetype comma = inner.indexOf(u',');
    if (comma < 0) {
        size = inner;
    } else {
        size = inner.left(comma);
        scale = inner.mid(comma + 1);
    }
    typeName = typeName.left(open).trimmed();
}

void TDLTypeMappings::SQLStrToDataType(const QString& declaredType, TFieldType& dataType, QString& size,
                                       QString& scale) const
{
    QString name;
    SQLStrToDataType(declaredType, name, size, scale);
    name = DeclaredTypeUpper(name);
    const TDLTypeMapping* row = FindDeclaredType(name);
    // A row of the very name wins over affinity. DOUBLE in a list without such a row tries FLOAT
    // and then REAL.
    if (!row)
        for (const QString& candidate : AffinityRows(name))
            if ((row = FindDeclaredType(candidate)))
                break;
    if (row)
        dataType = row->DataType;
    // With the default rows VARCHAR(8000) stays a WideString, while VARCHAR(8001) becomes a
    // WideMemo and loses its size. VARCHAR(MAX) counts as 0 here and stays a string.
    const bool large = NumberOr(size, 0) > 8000;
    if (large && dataType == ftWideString) {
        dataType = ftWideMemo;
        size.clear();
    } else if (large && dataType == ftString) {
        dataType = ftMemo;
        size.clear();
    }
    // Comes after the size test, so a large String passes through Memo and ends as WideMemo. It
    // also widens a narrow type the caller passed in when no row replaced it.
    if (dataType == ftString)
        dataType = ftWideString;
    else if (dataType == ftMemo)
        dataType = ftWideMemo;
}

void TDLTypeMappings::SQLStrToDataType(const QString& declaredType, TFieldType& dataType, int& size,
                                       int& scale) const
{
    QString sizeText;
    QString scaleText;
    SQLStrToDataType(declaredType, dataType, sizeText, scaleText);
    size = NumberOr(sizeText, 0);
    // -1 tells a missing scale from a stated 0: DECIMAL(10) gives -1, DECIMAL(10,0) gives 0.
    scale = NumberOr(scaleText, -1);
}

void TDLTypeMappings::GetDeclaredTypes(QStringList& values) const
{
    for (const auto& item : FItems)
        values.append(item->DeclaredType);
}

TFieldTypes TDLTypeMappings::GetDataTypes() const
{
    TFieldTypes types;
    for (const auto& item : FItems)
        types.Include(item->DataType);
    return types;
}

bool TDLTypeMappings::SupportsDataType(TFieldType dataType) const
{
    if (FindDataType(dataType))
        return true;
    // The rule runs one way: a Memo row does not make String supported. Integer types do not stand
    // in for each other either, so Largeint rows alone do not support Integer.
    if (dataType == ftMemo)
        return FindDataType(ftString) != nullptr;
    if (dataType == ftWideMemo)
        return FindDataType(ftWideString) != nullptr;
    return false;
}

void TDLTypeMappings::Assign(const TDLTypeMappings& source)
{
    if (&source == this)
        return;
    // The copies are complete before the old rows go, so a failed copy leaves the list as it was.
    // Row pointers handed out earlier die with the old rows.
    std::vector<TOwned<TDLTypeMapping>> copies;
    for (const auto& item : source.FItems)
        copies.emplace_back(new TDLTypeMapping(item->DeclaredType, item->DataType));
    FItems = std::move(copies);
}

void TDLTypeMappings::Sort()
{
    // Code units are compared after folding, so digits come before letters: INT, INT64, INTEGER.
    // The new order also changes which row the first-match searches return.
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
        return DeclaredTypeUpper(a->DeclaredType) < DeclaredTypeUpper(b->DeclaredType);
    });
}

void AddDefaultTypeMappings(TDLTypeMappings& mappings)
{
    for (const TSQLName& row : DefaultRows)
        mappings.AddTypeMapping(QLatin1String(row.Name), row.Type);
    mappings.Sort();
}
