#include "Kiv.Data.TextImport.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.Data.TextImport_p.h"
#include "Kiv.DataSet.h"

#include <QMetaMethod>
#include <QObject>

#include <algorithm>

namespace {

constexpr TFieldTypes DetectedTypes{ftBoolean, ftFloat, ftWideString, ftLargeint, ftWideMemo};
constexpr TFieldTypes TextFieldTypes{ftString, ftMemo, ftWideString, ftWideMemo};

TNumberFormatSettings NumberFormat(QChar decimalSeparator)
{
    TNumberFormatSettings format;
    format.DecimalSeparator = decimalSeparator;
    format.ThousandSeparator = decimalSeparator == u'.' ? u',' : u'.';
    return format;
}

bool IsText(const TVariant& value)
{
    return (value.VarType() & varTypeMask) == varUString || (value.VarType() & varTypeMask) == varString;
}

// Digits, thousands separators and one leading sign, with at least one digit.
bool LooksLikeInteger(const QString& text, QChar thousandSeparator)
{
    bool digit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit() && c.unicode() < 128)
            digit = true;
        else if (!(c == thousandSeparator || (i == 0 && (c == u'+' || c == u'-'))))
            return false;
    }
    return digit;
}

void NarrowFieldTypes(const TVariant& value, const TNumberFormatSettings& format, TFieldInfo& info, bool csv)
{
    if (value.IsNull() || value.IsEmpty())
        return;
    const QString text = value.AsString();
    if (text.isEmpty()) {
        if (csv) {
            TFieldTypes kept;
            for (TFieldType type : {ftWideString, ftWideMemo})
                if (info.FieldTypes.Contains(type))
                    kept.Include(type);
            info.FieldTypes = kept;
        }
        return;
    }
    info.MaxLength = std::max(info.MaxLength, int(text.size()));
    if (IsSQLHexLiteral(text)) {
        info.FieldTypes = TFieldTypes{ftBlob};
        return;
    }
    TFieldTypes& types = info.FieldTypes;
    std::int64_t integer = 0;
    double real = 0;
    const bool isInteger = TryStrToInt64Grouped(text, integer, format);
    if (types.Contains(ftBoolean) && text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) != 0 &&
        text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) != 0)
        types.Exclude(ftBoolean);
    if (types.Contains(ftFloat) && !TryStrToFloatGrouped(text, real, format))
        types.Exclude(ftFloat);
    if (types.Contains(ftWideString) &&
        (text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(u'\0'))))
        types.Exclude(ftWideString);
    if (types.Contains(ftLargeint) && !isInteger)
        types.Exclude(ftLargeint);
    // Codes with leading zeros and numbers too long for 64 bits stay text.
    const bool leadingZero =
        text.startsWith(u'0') && text.size() > 1 && !text.contains(format.DecimalSeparator);
    if (leadingZero || (LooksLikeInteger(text, format.ThousandSeparator) && !isInteger)) {
        types.Exclude(ftLargeint);
        types.Exclude(ftFloat);
    }
}

QString UniqueName(const QString& name, const QStringList& taken, const QString& pattern)
{
    QString result = name;
    for (int k = 1; taken.contains(result, Qt::CaseInsensitive); ++k)
        result = Format(pattern, {name, k});
    return result;
}

// The field that a column's remaining candidates call for, and its size.
std::pair<TFieldType, int> FieldFor(const TFieldInfo& info)
{
    const TFieldTypes& types = info.FieldTypes;
    if (types.Contains(ftWideString) && info.MaxLength == 0)
        return {ftWideString, 50};
    if (types.Contains(ftString) && info.MaxLength == 0)
        return {ftString, 50};
    for (TFieldType type : {ftBoolean, ftLargeint, ftFloat})
        if (types.Contains(type))
            return {type, 0};
    if (types.Contains(ftWideString))
        return {ftWideString, info.MaxLength};
    if (types.Contains(ftString))
        return {ftString, info.MaxLength};
    for (TFieldType type : {ftBlob, ftWideMemo})
        if (types.Contains(type))
            return {type, 0};
    return {ftMemo, 0};
}

} // namespace

void TTextImportTargetDataSet::AddRow(const QStringList& names, const TVariantArray& values)
{
    FDataSet.Append();
    try {
        const std::size_t count = std::min(std::size_t(names.size()), values.size());
        for (std::size_t i = 0; i < count; ++i) {
            TField* field = FDataSet.FindField(names.at(qsizetype(i)));
            if (!field)
                continue;
            const TVariant& value = values[i];
            const bool noContent =
                value.IsNull() || value.IsEmpty() || (IsText(value) && value.AsString().isEmpty());
            if (noContent && !TextFieldTypes.Contains(field->DataType()))
                continue;
            if (IsText(value) && IsSQLHexLiteral(value.AsString())) {
                field->SetAsBytes(SQLLiteralToBytes(value.AsString()));
            } else if (value.IsNull()) {
                field->Clear();
            } else if (field->DataType() == ftFloat && IsText(value)) {
                double real = 0;
                if (!TryStrToFloat(value.AsString(), real, TNumberFormatSettings()))
                    throw EConvertError(Format(QStringLiteral("'%s' is not a valid floating point value"),
                                               {value.AsString()}));
                field->SetAsFloat(real);
            } else if (IsText(value)) {
                field->SetAsString(value.AsString());
            } else {
                field->SetAsVariant(value);
            }
        }
        FDataSet.Post();
    } catch (...) {
        // The row is dropped whole: a later Append must not post it half-filled.
        FDataSet.Cancel();
        throw;
    }
    if (auto* own = dynamic_cast<TDLDataSet*>(&FDataSet))
        own->DiscardData(TFieldTypes{ftBlob, ftGraphic});
}

void TTextImportDestSQL::AddRow(const QStringList& names, const TVariantArray& values)
{
    TParams params;
    QStringList columns;
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const TVariant value = std::size_t(i) < values.size() ? values[std::size_t(i)] : TVariant::Null();
        const TVarType type = value.VarType() & varTypeMask;
        const QString name = names.at(i);
        if (value.IsNull() || value.IsEmpty()) {
            params.CreateParam(ftString, name, ptInput).SetValue(TVariant::Null());
        } else if (type == varSmallint || type == varInteger || type == varShortInt || type == varByte ||
                   type == varWord || type == varLongWord || type == varInt64 || type == varUInt64) {
            params.CreateParam(ftLargeint, name, ptInput).SetAsLargeInt(value.AsInt64());
        } else if (type == varSingle || type == varDouble || type == varCurrency) {
            params.CreateParam(ftFloat, name, ptInput).SetAsFloat(value.AsDouble());
        } else if (IsSQLHexLiteral(value.AsString())) {
            params.CreateParam(ftBlob, name, ptInput).SetAsBytes(SQLLiteralToBytes(value.AsString()));
        } else {
            params.CreateParam(ftString, name, ptInput).SetAsString(value.AsString());
        }
        // Header names are names as the file spells them, never quoted SQL.
        columns.append(ForceQuoteIdentifier(name));
        marks.append(QStringLiteral("?"));
    }
    FOnCallback(Format(QStringLiteral("insert into %s(%s) values(%s)"),
                       {QuoteQualifiedName(FTableName), columns.join(QStringLiteral(", ")),
                        marks.join(QStringLiteral(", "))}),
                params);
}

TTextImporter::TTextImporter() = default;

TTextImporter::~TTextImporter() = default;

bool TTextImporter::Progress(const QString& msg)
{
    if (OnProgress) {
        bool canceled = false;
        OnProgress(this, msg, canceled);
        FCanceled = FCanceled || canceled;
    }
    return FCanceled;
}

void TTextImporter::DetectFields(TDataSet& dataSet, QIODevice& stream, bool autoDetect, QChar delimiter,
                                 QChar decimalSeparator, const TEncoding& encoding, bool hasFieldNames)
{
    if (FCanceled)
        return;
    const auto reader = CreateImportReader(stream, encoding, delimiter);
    const bool csv = delimiter != u'\t';
    const TNumberFormatSettings format = NumberFormat(decimalSeparator);
    TVariantArray first;
    reader->ReadValues(first);
    int counter = hasFieldNames ? 1 : 0;
    TFieldInfoArray infos;
    QStringList taken;
    for (std::size_t j = 0; j < first.size(); ++j) {
        TFieldInfo info;
        info.FieldName = hasFieldNames ? UniqueName(first[j].IsNull() ? QString() : first[j].AsString(),
                                                    taken, QStringLiteral("%s_%d"))
                                       : Format(QStringLiteral("Field_%d"), {int(j) + 1});
        info.FieldTypes = autoDetect ? DetectedTypes : TFieldTypes{ftWideMemo};
        taken.append(info.FieldName);
        infos.push_back(info);
    }
    while (autoDetect && !(counter > 0 && reader->Eof())) {
        try {
            TVariantArray row;
            if (counter == 0)
                row = first;
            else
                reader->ReadValues(row);
            ++counter;
            for (std::size_t j = 0; j < std::min(row.size(), infos.size()); ++j)
                NarrowFieldTypes(row[j], format, infos[j], csv);
        } catch (const Exception&) {
            ++counter; // detection only narrows; an unreadable row decides nothing
        }
        if (counter % 1024 == 0 &&
            Progress(Format(QStringLiteral("Detecting fields, %d lines read"), {counter})))
            return;
    }
    CreateFieldsFromInfo(dataSet, infos);
}

void TTextImporter::LoadDataSet(TDataSet& dataSet, QIODevice& stream, QChar delimiter, QChar decimalSeparator,
                                const TEncoding& encoding, bool skipFirstRow)
{
    TTextImportTargetDataSet target(dataSet);
    const TControlsDisabled controlsOff(&dataSet);
    dataSet.Open();
    ImportRows(dataSet, stream, delimiter, decimalSeparator, encoding, skipFirstRow, target);
}

void TTextImporter::SQLImport(TDataSet& dataSet, QIODevice& stream, const QString& tableName, QChar delimiter,
                              QChar decimalSeparator, const TEncoding& encoding, bool skipFirstRow)
{
    Assert(bool(OnSQLCallback), QStringLiteral("OnSQLCallback is not assigned"), "Kiv.Data.TextImport");
    TTextImportDestSQL target(tableName, OnSQLCallback);
    ImportRows(dataSet, stream, delimiter, decimalSeparator, encoding, skipFirstRow, target);
}

void TTextImporter::ImportRows(TDataSet& dataSet, QIODevice& stream, QChar delimiter, QChar decimalSeparator,
                               const TEncoding& encoding, bool skipFirstRow, TTextImportTarget& target)
{
    if (FCanceled)
        return;
    QStringList names;
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        if (dataSet.Fields(i)->Visible())
            names.append(dataSet.Fields(i)->FieldName());
    const auto reader = CreateImportReader(stream, encoding, delimiter);
    const TNumberFormatSettings format = NumberFormat(decimalSeparator);
    int line = 0;
    int imported = 0;
    int skipped = 0;
    const auto lineFailed = [&](Exception& e) {
        e.SetMessage(Format(QStringLiteral("Line %d: %s"), {line, e.Message()}));
        if (!IgnoreErrors)
            throw;
        FErrors.append(e.Message());
        ++skipped;
    };
    if (skipFirstRow) {
        try {
            ++line;
            TVariantArray header;
            reader->ReadValues(header);
            QStringList headerNames;
            for (const TVariant& value : header)
                headerNames.append(UniqueName(value.IsNull() ? QString() : value.AsString(), headerNames,
                                              QStringLiteral("%s_%d")));
            names = headerNames;
        } catch (Exception& e) {
            lineFailed(e);
        }
    }
    while (!reader->Eof()) {
        if (FCanceled)
            return;
        try {
            ++line;
            TVariantArray row;
            reader->ReadValues(row);
            if (row.size() == 1 && (row[0].IsNull() || row[0].AsString().trimmed().isEmpty()))
                continue;
            if (row.empty()) {
                if (reader->Eof())
                    break;
                FErrors.append(Format(QStringLiteral("Line %d: %s"), {line, reader->LastError()}));
                ++skipped;
                continue;
            }
            for (std::size_t i = 0; i < std::min(row.size(), std::size_t(names.size())); ++i) {
                const TField* field = dataSet.FindField(names.at(qsizetype(i)));
                if (!field || row[i].IsNull())
                    continue;
                // Integers too: detection accepts grouped ones ("1,234") that a plain
                // conversion would refuse.
                double real = 0;
                std::int64_t integer = 0;
                if (field->DataType() == ftFloat && TryStrToFloatGrouped(row[i].AsString(), real, format))
                    row[i] = real;
                else if (field->DataType() == ftLargeint &&
                         TryStrToInt64Grouped(row[i].AsString(), integer, format))
                    row[i] = integer;
            }
            target.AddRow(names, row);
            ++imported;
            if (imported % 1024 == 0)
                Progress(Format(QStringLiteral("%d rows imported, %d rows skipped"), {imported, skipped}));
        } catch (Exception& e) {
            lineFailed(e);
        }
    }
    Progress(Format(QStringLiteral("%d rows imported, %d rows skipped"), {imported, skipped}));
}

void CreateFieldsFromInfo(TDataSet& dataSet, const TFieldInfoArray& infos)
{
    const TControlsDisabled controlsOff(&dataSet);
    dataSet.Close();
    dataSet.FieldDefs().Clear();
    dataSet.ClearFields();
    for (const TFieldInfo& info : infos) {
        if (dataSet.FindField(info.FieldName))
            throw Exception(Format(QStringLiteral("Error: duplicate field name: '%s'"), {info.FieldName}));
        const auto [type, size] = FieldFor(info);
        dataSet.CreateField(info.FieldName, type)->SetSize(size);
    }
}

void TextToMemDataSet(TDLMemDataSet& memDataSet, QIODevice& stream, const TEncoding& encoding,
                      QChar delimiter, QChar decimalSeparator)
{
    try {
        memDataSet.Close();
        TTextImporter importer;
        memDataSet.FieldDefs().Clear();
        memDataSet.ClearFields();
        importer.DetectFields(memDataSet, stream, true, delimiter, decimalSeparator, encoding, true);
        if (auto* object = dynamic_cast<QObject*>(&memDataSet)) {
            const int index = object->metaObject()->indexOfMethod("CreateTable()");
            if (index >= 0)
                object->metaObject()->method(index).invoke(object);
        }
        memDataSet.Open();
        importer.LoadDataSet(memDataSet, stream, delimiter, decimalSeparator, encoding, true);
        memDataSet.First();
    } catch (...) {
        if (memDataSet.State() == dsInsert)
            memDataSet.Cancel();
        throw;
    }
}
