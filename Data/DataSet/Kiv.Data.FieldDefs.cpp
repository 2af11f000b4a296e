/*
 * Keeps field and index definitions in the order they were added and finds them by a linear search
 * in which the first match wins. Add does not look for an existing definition of the same name, so
 * a later duplicate stays hidden from Find. The lists own their items on the heap, so returned
 * references and pointers survive further additions but not Clear.
 */
#include "Kiv.Data.FieldDefs.h"

#include "Kiv.Data.Identifier.h"

#include <array>

namespace {

// Indexed by the enum's value, so the order must follow TFieldType: ftWideString is 24 and its
// name stands at index 24. A name too few would still compile and leave a null entry at the end.
constexpr std::array<const char*, FieldTypeCount> FieldTypeNames{
    "ftUnknown",      "ftString",      "ftSmallint", "ftInteger",       "ftWord",
    "ftBoolean",      "ftFloat",       "ftCurrency", "ftBCD",           "ftDate",
    "ftTime",         "ftDateTime",    "ftBytes",    "ftVarBytes",      "ftAutoInc",
    "ftBlob",         "ftMemo",        "ftGraphic",  "ftFmtMemo",       "ftParadoxOle",
    "ftDBaseOle",     "ftTypedBinary", "ftCursor",   "ftFixedChar",     "ftWideString",
    "ftLargeint",     "ftADT",         "ftArray",    "ftReference",     "ftDataSet",
    "ftOraBlob",      "ftOraClob",     "ftVariant",  "ftInterface",     "ftIDispatch",
    "ftGuid",         "ftTimeStamp",   "ftFMTBcd",   "ftFixedWideChar", "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint",      "ftByte",
    "ftExtended",     "ftConnection",  "ftParams",   "ftStream",        "ftTimeStampOffset",
    "ftObject",       "ftSingle"};

// Order counts and blanks around a name do not: "ID;Name" equals "id; name" but not "Name;ID".
bool SameNameList(const QString& a, const QString& b)
{
    QStringList la, lb;
    SplitIdentifierList(a, la);
    SplitIdentifierList(b, lb);
    if (la.size() != lb.size())
        return false;
    for (qsizetype i = 0; i < la.size(); ++i)
        if (!SameTextAscii(la[i].trimmed(), lb[i].trimmed()))
            return false;
    return true;
}

} // namespace

QString FieldTypeName(TFieldType type)
{
    // A value past ftSingle makes at() throw std::out_of_range.
    return QString::fromLatin1(FieldTypeNames.at(type));
}

void DatabaseError(const QString& message)
{
    throw EDatabaseError(message);
}

TFieldDef& TFieldDefs::Add(const QString& name, TFieldType dataType, int size, bool required)
{
    // The virtual factory lets a derived list store its own item class.
    std::unique_ptr<TFieldDef> def = NewFieldDef();
    def->Name = name;
    def->DataType = dataType;
    def->Size = size;
    def->Required = required;
    if (required)
        def->Attributes |= faRequired;
    // Taken before the push, so the first definition gets 1.
    def->FieldNo = Count() + 1;
    FItems.push_back(std::move(def));
    return *FItems.back();
}

int TFieldDefs::IndexOf(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameTextAscii(FItems[std::size_t(i)]->Name, name))
            return i;
    return -1;
}

TFieldDef* TFieldDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : FItems[std::size_t(i)].get();
}

TIndexDef& TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options)
{
    auto def = std::make_unique<TIndexDef>();
    def->Name = name;
    def->Fields = fields;
    def->Options = options;
    FItems.push_back(std::move(def));
    return *FItems.back();
}

TIndexDef* TIndexDefs::Find(const QString& name) const
{
    for (const auto& def : FItems)
        if (SameTextAscii(def->Name, name))
            return def.get();
    return nullptr;
}

// The whole list must match: an index on "A;B" is not found for "A".
TIndexDef* TIndexDefs::FindIndexForFields(const QString& fields) const
{
    for (const auto& def : FItems)
        if (SameNameList(def->Fields, fields))
            return def.get();
    return nullptr;
}
