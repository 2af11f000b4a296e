/*
 * Holds the type mappings as observable rows that can be edited and stored, and exchanges them
 * with the plain lists of the connections. Rows come in by Assign, or by the Ensure methods, which
 * add only names not there yet; AssignTo sends them out. The row setters do not compare with other
 * rows, so a repeated name comes to light when AssignTo rebuilds the list.
 */
#include "Kiv.DbCommon.TypeMappingExt.h"

#include "Kiv.System.JSON.Serialization.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.System.ScopeExit.h"

#include <algorithm>
#include <vector>

namespace {

QString ShortName(TFieldType type)
{
    return FieldTypeName(type).mid(2);
}

} // namespace

TFieldType FieldTypeFromName(const QString& name)
{
    // Compared without the prefix: largeint finds ftLargeint, while the full name ftLargeint
    // matches nothing.
    for (int i = 0; i < FieldTypeCount; ++i)
        if (SameDeclaredType(ShortName(TFieldType(i)), name))
            return TFieldType(i);
    return ftUnknown;
}

TDLTypeMappingExt::TDLTypeMappingExt(const QString& declaredType, TFieldType dataType)
    : FDeclaredType(declaredType), FDataType(dataType)
{}

void TDLTypeMappingExt::SetDeclaredType(const QString& value)
{
    SetAndNotify(FDeclaredType, value, QStringLiteral("DeclaredType"));
}

void TDLTypeMappingExt::SetDataType(TFieldType value)
{
    SetAndNotify(FDataType, value, QStringLiteral("DataType"));
}

QString TDLTypeMappingExt::DisplayType() const
{
    return ShortName(FDataType);
}

void TDLTypeMappingExt::SetDisplayType(const QString& value)
{
    // DisplayType is computed from FDataType, so its own notice follows only when that field has
    // changed.
    if (SetAndNotify(FDataType, FieldTypeFromName(value), QStringLiteral("DataType")))
        NotifyPropertyChanged(QStringLiteral("DisplayType"));
}

TDLTypeMappingExt* TDLTypeMappingsExt::FindDeclaredType(const QString& declaredType) const
{
    for (int i = 0; i < Count(); ++i)
        if (TDLTypeMappingExt* row = Items(i); row && SameDeclaredType(row->DeclaredType(), declaredType))
            return row;
    return nullptr;
}

void TDLTypeMappingsExt::AddTypeMapping(const QString& declaredType, TFieldType dataType)
{
    Assert(FindDeclaredType(declaredType) == nullptr,
           QStringLiteral("Type mapping already exists: ") + declaredType, "Kiv.DbCommon.TypeMappingExt");
    Add(MakeOwned<TDLTypeMappingExt>(DeclaredTypeUpper(declaredType), dataType));
}

void TDLTypeMappingsExt::EnsureTypeMapping(const QString& declaredType, TFieldType dataType)
{
    // A row already there keeps its field type, even when dataType differs.
    if (!FindDeclaredType(declaredType))
        AddTypeMapping(declaredType, dataType);
}

void TDLTypeMappingsExt::EnsureFrom(const TDLTypeMappings* source)
{
    if (!source)
        return;
    BeginUpdate();
    // Ends the update on an exception as well, which would otherwise leave the list inside it.
    const TScopeExit update([this] { EndUpdate(); });
    for (int i = 0; i < source->Count(); ++i)
        EnsureTypeMapping(source->Items(i).DeclaredType, source->Items(i).DataType);
}

void TDLTypeMappingsExt::EnsureSQLiteTypeMappings()
{
    // INT, TEXT, BLOB and REAL cover every outcome of the affinity fallback, so with them any
    // declared type finds a row. INTEGER is the default name when integer types are written.
    EnsureTypeMapping(QStringLiteral("INT"), ftLargeint);
    EnsureTypeMapping(QStringLiteral("INTEGER"), ftLargeint);
    EnsureTypeMapping(QStringLiteral("REAL"), ftFloat);
    EnsureTypeMapping(QStringLiteral("TEXT"), ftWideString);
    EnsureTypeMapping(QStringLiteral("BLOB"), ftBlob);
    EnsureTypeMapping(QStringLiteral("ANY"), ftWideString);
}

void TDLTypeMappingsExt::Assign(const TDLTypeMappingsExt& source)
{
    CopyFrom(source);
}

void TDLTypeMappingsExt::Assign(const TDLTypeMappings& source)
{
    BeginUpdate();
    const TScopeExit update([this] { EndUpdate(); });
    // The rows are added without a search for repeats, as the plain list let each name in once.
    Clear();
    for (int i = 0; i < source.Count(); ++i)
        Add(MakeOwned<TDLTypeMappingExt>(source.Items(i).DeclaredType, source.Items(i).DataType));
}

void TDLTypeMappingsExt::AssignTo(TDLTypeMappings& target) const
{
    // Built aside first, so a row the target refuses leaves the target as it was.
    TDLTypeMappings rows;
    // Names turn to upper case on the way, and rows edited to the same name, such as int and INT,
    // raise EAssertionFailed here.
    for (int i = 0; i < Count(); ++i)
        if (const TDLTypeMappingExt* row = Items(i))
            rows.AddTypeMapping(row->DeclaredType(), row->DataType());
    target.Assign(rows);
}

void TDLTypeMappingsExt::Sort()
{
    BeginUpdate();
    const TScopeExit endUpdate([this] { EndUpdate(); });
    // A selection sort through Exchange keeps every row owned by the list throughout.
    for (int i = 0; i < Count(); ++i) {
        int least = i;
        // Strictly less means a sorted list sees no exchange. Equal names can still change order:
        // with two rows named B, the list B1, B2, A becomes A, B2, B1.
        for (int j = i + 1; j < Count(); ++j)
            if (DeclaredTypeUpper(Items(j)->DeclaredType()) < DeclaredTypeUpper(Items(least)->DeclaredType()))
                least = j;
        if (least != i)
            Exchange(i, least);
    }
}

void InitializeTypeMappingExt()
{
    RegisterClass(&TDLTypeMappingExt::staticMetaObject);
    RegisterClass(&TDLTypeMappingsExt::staticMetaObject);
    QStringList names;
    // The names must run in enumeration order, as the position in the list is what ties a name to
    // its value.
    for (int i = 0; i < FieldTypeCount; ++i)
        names.append(FieldTypeName(TFieldType(i)));
    RegisterPropertyKind(QMetaType::fromType<TFieldType>(), tkEnumeration);
    RegisterEnumerationNames(QMetaType::fromType<TFieldType>(), names);
}

void FinalizeTypeMappingExt()
{
    UnregisterEnumerationNames(QMetaType::fromType<TFieldType>());
    UnregisterPropertyKind(QMetaType::fromType<TFieldType>());
    UnregisterClass(&TDLTypeMappingsExt::staticMetaObject);
    UnregisterClass(&TDLTypeMappingExt::staticMetaObject);
}
