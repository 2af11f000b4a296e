/*
 * Shows a list of objects as dataset records, copying published properties into fields of the same
 * name and writing posted edits back to the objects. On opening, definitions come from the item
 * class unless some exist already, and LoadItems then builds a record for each object, noting the
 * objects in FRecordObjects in the same order. FormOf picks the TValueForm that ReadValue and
 * WriteValue both switch on, so the two must stay in step. Posting an insert or deleting changes
 * the object list first and the record store after. FRecordsFollow tells whether records and
 * FRecordObjects still pair up, which an exchange needs to move records in place.
 */
#include "Kiv.ObjectDataSet.h"

#include "Kiv.Data.Identifier.h"

#include "Kiv.System.Collections.h"
#include "Kiv.System.DataConversion.h"
#include "Kiv.System.JSON.Serialization.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.StringBuilder.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaEnum>
#include <QStringList>

#include <utility>
#include <vector>

namespace {

// How a property's value travels into and out of its field.
enum class TValueForm : std::uint8_t
{
    None, // a float type other than double: no field
    Integer,
    Largeint,
    Character,
    Boolean,
    Text,
    Enumeration,
    Set,
    Object,
    StringList,
    Currency,
    DateTime,
    Float
};

// The defaults describe a property that gets no field, so callers test Form against None before
// they use the rest.
struct TPropertyForm
{
    TValueForm Form = TValueForm::None;
    TFieldType Type = ftUnknown;
    int Size = 0;
};

// A local static is built on first use, so a factory can be set during static initialisation
// without depending on its order.
TCreateObjectViewModel& ViewModelFactory()
{
    static TCreateObjectViewModel factory;
    return factory;
}

[[noreturn]] void UnsupportedProperty(const QMetaProperty& property)
{
    throw Exception(QStringLiteral("TDLObjectDataSet: Unsupported property type ") +
                    QString::fromLatin1(property.name()) + QStringLiteral(": ") +
                    TypeKindName(PropertyKind(property)));
}

// Raises the unsupported-type error for kinds no field holds.
TPropertyForm FormOf(const QMetaProperty& property, int maxStringSize)
{
    const QMetaType type = property.metaType();
    // Text goes to a memo of size 0 when maxStringSize is 0; with 50 it goes to an ftWideString of
    // size 50.
    const TFieldType textType = maxStringSize != 0 ? ftWideString : ftWideMemo;
    const int textSize = maxStringSize != 0 ? maxStringSize : 0;
    // These two are matched by exact type before the switch, which has no case that yields
    // ftDateTime or ftCurrency.
    if (type == QMetaType::fromType<TDateTime>())
        return {TValueForm::DateTime, ftDateTime, 0};
    if (type == QMetaType::fromType<Currency>())
        return {TValueForm::Currency, ftCurrency, 0};
    switch (PropertyKind(property)) {
    case tkInteger:
        return {TValueForm::Integer, ftInteger, 0};
    case tkInt64:
        return {TValueForm::Largeint, ftLargeint, 0};
    case tkChar:
    case tkWChar:
        return {TValueForm::Character, ftWideString, 1};
    case tkEnumeration:
        // Booleans arrive under the enumeration kind and are told apart by type id; otherwise they
        // would be stored as member names.
        if (type.id() == QMetaType::Bool)
            return {TValueForm::Boolean, ftBoolean, 0};
        return {TValueForm::Enumeration, textType, textSize};
    case tkSet:
        return {TValueForm::Set, textType, textSize};
    case tkClass:
        if (type.id() == QMetaType::QStringList)
            return {TValueForm::StringList, textType, textSize};
        return {TValueForm::Object, textType, textSize};
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        return {TValueForm::Text, textType, textSize};
    case tkFloat:
        if (type.id() == QMetaType::Double)
            return {TValueForm::Float, ftFloat, 0};
        return {};
    default:
        UnsupportedProperty(property);
    }
}

// Gives null when the object is no QObject; ObjectToRecord and RecordToObject then return without
// copying anything.
const QObject* AsQObject(const TObject* object)
{
    return dynamic_cast<const QObject*>(object);
}

QObject* AsQObject(TObject* object)
{
    return dynamic_cast<QObject*>(object);
}

// Set member names as the record holds them: "a,b".
QString SetText(const QMetaEnum& meta, int value)
{
    // Qt joins the names with a bar, so "a|c" is stored as "a,c"; WriteValue turns the commas
    // back.
    return QString::fromLatin1(meta.valueToKeys(value)).replace(u'|', u',');
}

// The record's value of field in its store form, as the property reads it.
QByteArray ReadValue(const QMetaProperty& property, const TPropertyForm& form, const QObject* object)
{
    const QVariant value = property.read(object);
    switch (form.Form) {
    case TValueForm::Integer:
        return IntegerToBytes(std::int32_t(value.toLongLong()));
    case TValueForm::Largeint:
        return Int64ToBytes(value.toLongLong());
    case TValueForm::Boolean:
        return BooleanToBytes(value.toBool());
    case TValueForm::Currency:
        return CurrencyToBytes(value.value<Currency>());
    case TValueForm::DateTime:
        return DateTimeToBytes(value.value<TDateTime>());
    case TValueForm::Float:
        return DoubleToBytes(value.toDouble());
    case TValueForm::Character: {
        const QChar c =
            value.metaType().id() == QMetaType::QChar ? value.toChar() : QChar(char16_t(value.value<char>()));
        // A null character is stored as empty text, which WriteValue reads back as a null
        // character.
        return StringToBytes(c.isNull() ? QString() : QString(c));
    }
    case TValueForm::Enumeration:
        // A value without a member name gives empty text. RecordToObject skips such a field, so
        // the property keeps its value through a post.
        return StringToBytes(QString::fromLatin1(property.enumerator().valueToKey(value.toInt())));
    case TValueForm::Set:
        return StringToBytes(SetText(property.enumerator(), value.toInt()));
    case TValueForm::Object:
        return StringToBytes(ObjectToJSONText(value.value<QObject*>()));
    case TValueForm::StringList:
        return StringToBytes(value.toStringList().join(u'\n'));
    case TValueForm::Text:
        return StringToBytes(value.toString());
    case TValueForm::None:
        break;
    }
    return {};
}

// The field holds a plain number while the property may be a narrower integer or an enumeration,
// so the variant is brought to the property's own type before it is written.
QVariant Converted(QVariant value, QMetaType type)
{
    value.convert(type);
    return value;
}

// A member name the enumeration does not know.
[[noreturn]] void InvalidMember(const QMetaProperty& property, const QString& text)
{
    throw EPropertyConvertError(QStringLiteral("Invalid value \"") + text +
                                QStringLiteral("\" for property ") + QString::fromLatin1(property.name()));
}

// The value the property takes from the record, in the property's own type.
QVariant WriteValue(const QMetaProperty& property, const TPropertyForm& form, const QByteArray& raw)
{
    const QMetaType type = property.metaType();
    switch (form.Form) {
    case TValueForm::Integer:
        return Converted(QVariant(BytesToInteger(raw)), type);
    case TValueForm::Largeint:
        return Converted(QVariant(qlonglong(BytesToInt64(raw))), type);
    case TValueForm::Boolean:
        return QVariant(BytesToBoolean(raw));
    case TValueForm::Currency:
        // Raw bytes are empty for a field without data. The decoder is bypassed then and the
        // property gets the type's default; the date and float cases do the same.
        return QVariant::fromValue(raw.isEmpty() ? Currency() : BytesToCurrency(raw));
    case TValueForm::DateTime:
        return QVariant::fromValue(raw.isEmpty() ? TDateTime() : BytesToDateTime(raw));
    case TValueForm::Float:
        return QVariant(raw.isEmpty() ? 0.0 : BytesToDouble(raw));
    case TValueForm::Character: {
        // An empty text clears the character: there is no first character to take.
        const QString text = BytesToString(raw);
        const QChar c = text.isEmpty() ? QChar() : text.front();
        if (type.id() == QMetaType::QChar)
            return QVariant(c);
        return QVariant::fromValue(char(c.unicode()));
    }
    case TValueForm::Enumeration: {
        const QString text = BytesToString(raw);
        // The flag is needed because Qt answers -1 for an unknown name, and -1 may also be a real
        // member's value.
        bool ok = false;
        const int value = property.enumerator().keyToValue(text.toLatin1().constData(), &ok);
        if (!ok)
            InvalidMember(property, text);
        return Converted(QVariant(value), type);
    }
    case TValueForm::Set: {
        const QString text = BytesToString(raw).trimmed();
        int value = 0;
        // Blank text and "[]" both mean no members and give 0 without a lookup.
        if (!text.isEmpty() && text != QStringLiteral("[]")) {
            QString keys = text;
            if (keys.startsWith(u'[') && keys.endsWith(u']'))
                keys = keys.mid(1, keys.size() - 2);
            bool ok = false;
            // Brackets and spaces are optional: "[a, b]" loses its brackets above, is split into
            // "a" and " b", joined as "a| b" and looked up as "a|b". Empty parts are dropped, so
            // "a,,b" gives the same two members.
            value = property.enumerator().keysToValue(
                keys.split(u',', Qt::SkipEmptyParts).join(u'|').remove(u' ').toLatin1().constData(), &ok);
            if (!ok)
                InvalidMember(property, text);
        }
        return Converted(QVariant(value), type);
    }
    case TValueForm::StringList: {
        const QString text = BytesToString(raw);
        // Splitting empty text would give a list of one empty string, so it is mapped to an empty
        // list instead.
        return QVariant(text.isEmpty() ? QStringList() : text.split(u'\n'));
    }
    case TValueForm::Text:
        return QVariant(BytesToString(raw));
    // RecordToObject handles both forms before it would call here: objects are filled in place,
    // and None has no value.
    case TValueForm::Object:
    case TValueForm::None:
        break;
    }
    return {};
}

// A field of the item class's property of the same name; invalid when there is none.
QMetaProperty PropertyOfField(const QMetaObject* itemClass, const TField* field)
{
    // Fields of other kinds, such as calculated ones, stay unconnected even when a property has
    // their name.
    if (!itemClass || field->FieldKind() != fkData)
        return {};
    return FindPublishedProperty(itemClass, field->FieldName());
}

// Built anew for one pass over the fields; Field points to the dataset's own field and must not
// outlive it.
struct TFieldProperty
{
    const TField* Field;
    QMetaProperty Property;
    TPropertyForm Form;
};

// The fields of data that show a published property of its item class, with the form
// their values take; raises the unsupported-type error.
std::vector<TFieldProperty> FieldProperties(const TBaseObjectDataSet& data, int maxStringSize)
{
    std::vector<TFieldProperty> result;
    for (int i = 0; i < data.FieldCount(); ++i) {
        const TField* field = data.Fields(i);
        const QMetaProperty property = PropertyOfField(data.ItemClass(), field);
        // The form is worked out again here, not remembered from the definitions. It matches them
        // because SetMaxStringSize refuses a change while the dataset is open.
        if (property.isValid())
            result.push_back({field, property, FormOf(property, maxStringSize)});
    }
    return result;
}

} // namespace

// Replaces the one factory that all object datasets share. While it is empty,
// ApplyPropertyAttributes does nothing.
void SetObjectViewModelFactory(TCreateObjectViewModel factory)
{
    ViewModelFactory() = std::move(factory);
}

TBaseObjectDataSet::TBaseObjectDataSet() = default;

TBaseObjectDataSet::~TBaseObjectDataSet() = default;

void TBaseObjectDataSet::SetMaxStringSize(int value)
{
    // The size decides both the type and the length of text fields, so it may not change under
    // fields already built from it.
    if (Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    FMaxStringSize = value;
}

TOwned<TDLDataSetData> TBaseObjectDataSet::CreateDataSetData()
{
    return MakeOwned<TDLObjectDataSetData>(this);
}

void TBaseObjectDataSet::InternalInitFieldDefs()
{
    const QMetaObject* itemClass = GetItemClass();
    if (!itemClass)
        DatabaseError(QStringLiteral("Unassigned object class"));
    TDLDataSet::InternalInitFieldDefs();
    // Definitions that exist by now are kept as they are, and the item class adds nothing to them.
    if (FieldDefs().Count() != 0)
        return;
    // Added first because NumberRecords and ExchangeRecordPairs take Fields(0) as the number field
    // whenever FShowRecNo is set.
    if (FShowRecNo)
        FieldDefs().Add(QStringLiteral("RecNo"), ftInteger);
    // Starts after QObject's own properties, so objectName gets no field, while those of the
    // classes in between do.
    for (int i = QObject::staticMetaObject.propertyCount(); i < itemClass->propertyCount(); ++i) {
        const QMetaProperty property = itemClass->property(i);
        const TPropertyForm form = FormOf(property, FMaxStringSize);
        if (form.Form != TValueForm::None)
            FieldDefs().Add(QString::fromLatin1(property.name()), form.Type, form.Size);
    }
}

void TBaseObjectDataSet::InternalOpen()
{
    // The base builds default fields from the definitions without asking for them.
    if (FieldCount() == 0)
        InternalInitFieldDefs();
    TDLDataSet::InternalOpen();
    // Comes after the base has opened, since filling records needs both the store and the fields.
    LoadItems();
}

void TBaseObjectDataSet::LoadItems()
{
    // Stays false until the last record is in: if a conversion raises halfway, a half-filled store
    // must not count as matching the list.
    FRecordsFollow = false;
    // The cast is kept so that exchanges need not repeat it; they compare it with Store() before
    // using it.
    FMemStore = dynamic_cast<TDLMemDataSetData*>(Store());
    FRecordObjects.clear();
    const int count = GetObjectCount();
    FRecordObjects.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const TObject* object = GetObjectAt(i);
        // The list may still hold an object whose removal it is announcing. Skipping it keeps the
        // departing object from getting a record.
        if (object == FLeavingObject)
            continue;
        TOwned<TDLRecData> record(CreateRecData());
        ObjectToRecord(record.get(), object);
        Store()->Append(record.release());
        // Added together with its record, so index i means the same object in the store and in
        // FRecordObjects, even after a skipped one.
        FRecordObjects.push_back(object);
    }
    NumberRecords();
    FRecordsFollow = true;
}

// Tells whether each record still stands at its object's list index, so that a resync can replace
// a full reload. A pending edit or a local filter rules this out at once.
bool TBaseObjectDataSet::RecordsFollowObjects() const
{
    if (!FRecordsFollow || !Active() || State() != dsBrowse || IsLocalFilter() || !Store())
        return false;
    return Store()->GetCount() == int(FRecordObjects.size()) && ListsInOrder(FRecordObjects);
}

// Compares addresses one by one through GetObjectAt, which works for any source of objects; a
// subclass with direct access to its list can override it with something faster.
bool TBaseObjectDataSet::ListsInOrder(const std::vector<const TObject*>& objects) const
{
    const int count = GetObjectCount();
    if (count != int(objects.size()))
        return false;
    for (int i = 0; i < count; ++i)
        if (GetObjectAt(i) != objects[std::size_t(i)])
            return false;
    return true;
}

bool TBaseObjectDataSet::ExchangeRecords(int index1, int index2)
{
    const std::pair<int, int> pair(index1, index2);
    return ExchangeRecordPairs({&pair, 1});
}

// Takes 0-based index pairs and moves the records and FRecordObjects together. On false nothing
// has moved and the caller has to rely on a reload. checkedCount is the count the caller has
// already checked the pairs against.
bool TBaseObjectDataSet::ExchangeRecordPairs(std::span<const std::pair<int, int>> pairs, int checkedCount)
{
    // The store was made with the records; a move of many rows checks it once.
    TDLMemDataSetData* store = FMemStore && FMemStore == Store() ? FMemStore : nullptr;
    const int count = int(FRecordObjects.size());
    // The range check is skipped when checkedCount equals the number of records; with any other
    // count the pairs are checked here.
    if (!FRecordsFollow || !store || !Active() || State() != dsBrowse || IsLocalFilter() ||
        store->GetCount() != count || (checkedCount != count && !ListIndexPairsInside(pairs, count)))
        return false;
    // The number field is a plain integer: written in place, as NumberRecords leaves it.
    const int at = FShowRecNo && FieldCount() != 0 ? store->GetFieldIndex(Fields(0)) : -1;
    // Raised before the exchange, so the records and FRecordObjects are still in step.
    if (FShowRecNo && FieldCount() != 0 && at < 0)
        throw ERangeError(QStringLiteral("Range check error"));
    // Without a filter the records' filtered positions are read by no one: they may move
    // with the records, which are then not visited at all.
    store->ExchangePairs(pairs, at, false);
    // Swapped one after another, as pairs may share an index: (0,1) then (1,2) turns A, B, C into
    // B, A, C and then B, C, A.
    for (const auto& [index1, index2] : pairs)
        std::swap(FRecordObjects[std::size_t(index1)], FRecordObjects[std::size_t(index2)]);
    return true;
}

void TBaseObjectDataSet::ResyncRecords()
{
    if (!Active())
        return;
    // Records moved in the store show only once the buffers are read again. The store's cursor is
    // put on the active record first, because the resync reads around it.
    UpdateCursorPos();
    Resync(false, false);
}

void TBaseObjectDataSet::NumberRecords()
{
    if (!FShowRecNo || !Store() || FieldCount() == 0)
        return;
    const TField* field = Fields(0);
    const int count = Store()->GetCount();
    for (int i = 0; i < count; ++i) {
        TDLRecData* record = Store()->GetItems(i);
        // Numbers are 1-based, so store index 0 shows 1. An insert or delete shifts every later
        // record, hence the pass over the whole store.
        record->SetRawData(field, IntegerToBytes(i + 1));
        record->SetHasData(field, true);
    }
}

// Compares addresses without touching the object, so a remembered pointer can be looked up before
// it is used. The search is linear.
int TBaseObjectDataSet::IndexOfObject(const TObject* object) const
{
    const int count = GetObjectCount();
    for (int i = 0; i < count; ++i)
        if (GetObjectAt(i) == object)
            return i;
    return -1;
}

void TBaseObjectDataSet::ObjectLeaving(const TObject* object)
{
    // Drops the remembered pointer when its object leaves the list, so a later post does not write
    // through it.
    if (object == FEditingObject)
        FEditingObject = nullptr;
}

void TBaseObjectDataSet::ObjectToRecord(TDLRecData* record, const TObject* object) const
{
    const QObject* source = AsQObject(object);
    if (!source)
        return;
    for (const auto& [field, property, form] : FieldProperties(*this, FMaxStringSize)) {
        if (form.Form == TValueForm::None)
            continue;
        record->SetRawData(field, ReadValue(property, form, source));
        // Marked as holding data even when the value is empty text. Fields without a matching
        // property keep what they had.
        record->SetHasData(field, true);
    }
}

void TBaseObjectDataSet::RecordToObject(const TDLRecData* record, TObject* object) const
{
    QObject* target = AsQObject(object);
    if (!target)
        return;
    // All values are converted before the first one is written: an unknown member name or broken
    // JSON raises while the object is still unchanged.
    std::vector<std::pair<QMetaProperty, QVariant>> values;
    std::vector<std::pair<QObject*, QString>> objects; // filled in place, after the values
    for (const auto& [field, property, form] : FieldProperties(*this, FMaxStringSize)) {
        const QByteArray raw = record->GetHasData(field) ? record->GetRawData(field) : QByteArray();
        if (form.Form == TValueForm::Object) {
            // A nested object is filled where it is, not created or replaced. If the property is
            // null or the text is empty, it is left alone.
            QObject* child = property.read(target).value<QObject*>();
            const QString text = BytesToString(raw);
            if (!child || text.isEmpty())
                continue;
            QJsonParseError error{};
            // Parsed just to find errors early; the result is dropped, and JSONTextToObject reads
            // the text again once all values are written.
            QJsonDocument::fromJson(text.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError)
                throw Exception(QStringLiteral("Invalid JSON text for property ") +
                                QString::fromLatin1(property.name()) + QStringLiteral(": ") +
                                error.errorString());
            objects.emplace_back(child, text);
            continue;
        }
        // Read-only properties still show in their fields, but an edit to them is not carried to
        // the object.
        if (form.Form == TValueForm::None || !property.isWritable())
            continue;
        // Empty text names no member and would raise in WriteValue, so the property keeps its
        // present value.
        if (form.Form == TValueForm::Enumeration && BytesToString(raw).isEmpty())
            continue;
        values.emplace_back(property, WriteValue(property, form, raw));
    }
    for (const auto& [property, value] : values)
        property.write(target, value);
    for (const auto& [child, text] : objects)
        JSONTextToObject(text, child);
}

void TBaseObjectDataSet::InternalEdit()
{
    TDLDataSet::InternalEdit();
    // Remembers the object itself, because the list may change during the edit: if it stood at
    // index 2 and another is inserted at 0, it is now at 3, and EditedObject still finds it.
    FEditingObject = CurRec() >= 0 && CurRec() < GetObjectCount() ? GetObjectAt(CurRec()) : nullptr;
}

void TBaseObjectDataSet::InternalInsert()
{
    TDLDataSet::InternalInsert();
    // The new row shows the class's defaults.
    if (const QMetaObject* itemClass = GetItemClass()) {
        // A temporary instance that lends its property values to the row and is freed at the end
        // of this block. The list does not see it.
        const TInstance defaults = CreateInstanceOfClass(itemClass);
        ObjectToRecord(static_cast<TDLRecData*>(ActiveBuffer()), dynamic_cast<TObject*>(defaults.get()));
    }
}

TObject* TBaseObjectDataSet::EditedObject() const
{
    // The pointer is used only if the list still holds that object; otherwise the record position
    // decides.
    if (FEditingObject && IndexOfObject(FEditingObject) >= 0)
        return FEditingObject;
    if (CurRec() >= 0 && CurRec() < GetObjectCount())
        return GetObjectAt(CurRec());
    return nullptr;
}

// Builds a new object from the active record, unposted changes included, and hands it to the
// caller without adding it to the list. Without an active record it keeps the class's defaults.
TInstance TBaseObjectDataSet::ActiveRecordToObject()
{
    TInstance object = CreateInstanceOfClass(GetItemClass());
    TDLRecData* active = nullptr;
    if (FindActiveRecData(active))
        RecordToObject(active, dynamic_cast<TObject*>(object.get()));
    return object;
}

void TBaseObjectDataSet::InternalPost()
{
    CheckCanModify();
    TDLRecData* active = nullptr;
    // The call inside the assertion also fills active, so it has to run in every build.
    Assert(FindActiveRecData(active), QStringLiteral("Nothing to post"), "Kiv.ObjectDataSet");
    if (State() == dsEdit) {
        if (TObject* object = EditedObject()) {
            RecordToObject(active, object);
            // Read back because a setter may change what it is given; the record then shows what
            // the object really holds.
            ObjectToRecord(active, object);
        }
        TDLDataSet::InternalPost();
        return;
    }
    TInstance created = CreateInstanceOfClass(GetItemClass());
    Assert(dynamic_cast<TObject*>(created.get()) != nullptr, QStringLiteral("The item class is no TObject"),
           "Kiv.ObjectDataSet");
    // From here on freed through Free(), and handed to the list as owned: the list's
    // observers may raise once it has taken the object.
    TOwned<TObject> object(dynamic_cast<TObject*>(created.release()));
    // The object is complete before the list gets it, so observers see its final values, and a
    // failed conversion leaves the list untouched.
    RecordToObject(active, object.get());
    ObjectToRecord(active, object.get());
    // The list is about to gain an object that FRecordObjects lacks. In-place exchanges are
    // refused from here until LoadItems runs again.
    FRecordsFollow = false;
    const int index = CurRec();
    // An appended row is marked bfEOF and goes to the end of the list. An index equal to the count
    // is also accepted and inserts after the last object.
    if (active->BookmarkFlag() != bfEOF && index >= 0 && index <= GetObjectCount())
        InsertObject(index, std::move(object));
    else
        AddObject(std::move(object));
    // Stored after the list has accepted the object, so an error raised there stops the post
    // before the base adds the record.
    TDLDataSet::InternalPost();
    NumberRecords();
}

void TBaseObjectDataSet::InternalDelete()
{
    CheckBrowseModeState();
    FRecordsFollow = false;
    // The object goes first, while CurRec still points at its record; the base then removes the
    // record itself.
    if (CurRec() >= 0 && CurRec() < GetObjectCount())
        DeleteObject(CurRec());
    TDLDataSet::InternalDelete();
    NumberRecords();
}

void TBaseObjectDataSet::RefreshObject(TObject* object)
{
    const int index = IndexOfObject(object);
    // An object outside the list, or one whose record does not exist yet, is ignored without an
    // error.
    if (index < 0 || !Store() || index >= Store()->GetCount())
        return;
    ObjectToRecord(Store()->GetItems(index), object);
    // During an edit just the stored record is updated; a resync would disturb the buffer being
    // edited.
    if (State() != dsBrowse)
        return;
    // The ring holds copies of the records: read them again around the cursor.
    UpdateCursorPos();
    Resync(false, false);
}

void TBaseObjectDataSet::ReloadItems()
{
    if (!Active())
        return;
    // Throws a pending edit away instead of posting it, so the objects' own values win.
    Cancel();
    RefreshItems();
}

void TBaseObjectDataSet::RefreshItems()
{
    if (!Active())
        return;
    // The row number is kept, not the object: if row 3 is removed, the cursor ends on whatever is
    // row 3 afterwards.
    const int recNo = RecNo();
    Refresh();
    NumberRecords();
    SetRecNo(recNo);
}

void TBaseObjectDataSet::RefreshItemsWithout(const TObject* leaving)
{
    FLeavingObject = leaving;
    // Reset even if the refresh raises; otherwise a later load would leave out any object found at
    // the same address.
    const TScopeExit left([this] { FLeavingObject = nullptr; });
    RefreshItems();
}

void TBaseObjectDataSet::ApplyPropertyAttributes(QObject* context)
{
    const TCreateObjectViewModel& factory = ViewModelFactory();
    if (!factory)
        return;
    const std::unique_ptr<IObjectViewModel> viewModel = factory(GetItemClass(), context);
    if (!viewModel)
        return;
    const bool wasActive = Active();
    // Read before Close, which loses the position.
    const int recNo = wasActive ? RecNo() : 0;
    Close();
    BuildPersistentFields();
    for (int i = 0; i < FieldCount(); ++i) {
        TField* field = Fields(i);
        const IObjectViewModelProperty* property = viewModel->GetPropertyByName(field->FieldName());
        // A field the view model does not know is hidden, and that includes RecNo unless the model
        // has a property of that name.
        if (!property) {
            field->SetVisible(false);
            continue;
        }
        const QString title = property->GetValue(QStringLiteral("ColumnTitle"));
        if (!title.isEmpty())
            field->SetDisplayLabel(title);
        // Only the text "False" hides the column, so a property without this attribute stays
        // visible.
        field->SetVisible(
            !SameTextAscii(property->GetValue(QStringLiteral("ColumnVisible")), QStringLiteral("False")));
    }
    if (wasActive) {
        Open();
        SetRecNo(recNo);
    }
}

void TBaseObjectDataSet::BuildPersistentFields()
{
    // Fields the dataset keeps across opens, so titles and visibility stay with them.
    ClearFields();
    // Cleared first, because InternalInitFieldDefs keeps definitions it finds and would then
    // ignore the present item class.
    FieldDefs().Clear();
    InternalInitFieldDefs();
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        const TFieldDef& def = FieldDefs()[i];
        // With these fields in place InternalOpen finds a nonzero FieldCount and does not derive
        // the definitions again.
        CreateField(def.Name, def.DataType)->SetSize(def.Size);
    }
}
