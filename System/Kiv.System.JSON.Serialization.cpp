/*
 * Converts a QObject to a JSON tree through Qt's meta-object data and fills an object back from
 * such a tree. On the way out, the content of an IJSONObjectSerializer is taken whole; otherwise
 * list items come first and published properties after them. Nested objects and items recurse
 * through the same functions. On the way in, CheckedContent() compares the class before anything
 * is changed, and properties then look up their pairs by name. The text and file functions parse
 * with QJsonDocument and hand the tree to JSONToObject(). The table of registered enumeration
 * names is shared state, so names must be registered before such a property is written or read.
 */
#include "Kiv.System.JSON.Serialization.h"

#include "Kiv.System.Collections.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.ObjectList.h"
#include "Kiv.System.Variants.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const QString TypeKey = QStringLiteral("Type");
const QString ValueKey = QStringLiteral("Value");
const QString ItemsKey = QStringLiteral("Items");
const QString StringListClass = QStringLiteral("TStringList");

// Classes whose reading accepts an object form of any class name.
constexpr std::array<const char*, 3> AnyTypeClasses = {"TDLTypeMappingsExt", "TDLTypeMappingExt",
                                                       "TExtensionListExt"};

[[noreturn]] void InvalidCast()
{
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
}

[[noreturn]] void Unsupported(const QObject* obj, const QMetaProperty& property, TTypeKind kind)
{
    throw Exception(QStringLiteral("TSerializer: Unsupported property type: ") +
                    QString::fromLatin1(obj->metaObject()->className()) + u'.' +
                    QString::fromLatin1(property.name()) + QStringLiteral(" :") + TypeKindName(kind));
}

[[noreturn]] void InvalidElement(const QString& name)
{
    throw EPropertyConvertError(QStringLiteral("Invalid property element: ") + name);
}

// Starting at QObject's own property count leaves out objectName. Qt numbers inherited properties
// before a class's own, which gives the base-class-first order of the form.
template <class F>
void ForEachPublishedProperty(const QObject* obj, F f)
{
    const QMetaObject* meta = obj->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i)
        f(meta->property(i));
}

bool IsStringList(const QMetaProperty& property)
{
    return property.metaType() == QMetaType::fromType<QStringList>();
}

int MemberValue(const QMetaEnum& enumerator, const QString& name);

// An enumeration or flags value as its integer; QFlags values do not all convert.
int OrdinalOf(const QVariant& value)
{
    // The conversion is tried first; only when QVariant has none is the stored value read by its
    // size. The one- and two-byte cases read unsigned, so a byte of 0xFF gives 255.
    bool ok = false;
    const int ordinal = value.toInt(&ok);
    if (ok)
        return ordinal;
    switch (value.metaType().sizeOf()) {
    case 1:
        return *static_cast<const std::uint8_t*>(value.constData());
    case 2:
        return *static_cast<const std::uint16_t*>(value.constData());
    case 4: {
        int raw = 0;
        std::memcpy(&raw, value.constData(), sizeof raw);
        return raw;
    }
    // Reached only after toInt() failed, so the ordinal returned for another size is 0.
    default:
        return ordinal;
    }
}

// Member names of enumerations without a meta-enum, by type id; main thread only.
QHash<int, QStringList>& EnumerationNames()
{
    // Built on the first call, so a registration made during static initialisation does not depend
    // on the order in which source files are initialised.
    static QHash<int, QStringList> names;
    return names;
}

QString EnumerationKey(const QMetaProperty& property, int ordinal)
{
    if (property.isEnumType())
        return QString::fromLatin1(property.enumerator().valueToKey(ordinal));
    // Both value() calls fall back to a default: an unregistered type or an ordinal outside the
    // list gives an empty name, not an error.
    return EnumerationNames().value(property.metaType().id()).value(ordinal);
}

int EnumerationValue(const QMetaProperty& property, const QString& name)
{
    if (property.isEnumType())
        return MemberValue(property.enumerator(), name);
    // The position in the registered list is the ordinal, so the order of the names matters. The
    // first match wins, and an unregistered type has an empty list and ends in InvalidElement().
    const QStringList names = EnumerationNames().value(property.metaType().id());
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    InvalidElement(name);
}

// A registered enumeration without a meta-enum is written as its ordinal's type.
QVariant EnumerationVariant(const QMetaProperty& property, int ordinal)
{
    QVariant value(ordinal);
    if (!property.isEnumType() && !value.convert(property.metaType()))
        InvalidCast();
    return value;
}

double FloatOf(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<TDateTime>())
        return value.value<TDateTime>().Value;
    if (value.metaType() == QMetaType::fromType<Currency>())
        return value.value<Currency>().ToDouble();
    return value.toDouble();
}

QVariant FloatAs(QMetaType type, double value)
{
    if (type == QMetaType::fromType<TDateTime>())
        return QVariant::fromValue(TDateTime(value));
    // The scaled value counts ten-thousandths: 12.34 becomes 123400. Rounding is needed because
    // the product can land just beside the whole number, and cutting it off would lose one unit.
    if (type == QMetaType::fromType<Currency>())
        return QVariant::fromValue(Currency::FromScaled(std::llround(value * 10000.0)));
    return value;
}

// Member names in declaration order, one per single-bit member that value holds.
QString SetToText(const QMetaEnum& enumerator, int value)
{
    QStringList names;
    for (int i = 0; i < enumerator.keyCount(); ++i) {
        const int bit = enumerator.value(i);
        // bit & (bit - 1) is 0 only for a single bit: 4 & 3 is 0, but 6 & 5 is 4, so a member
        // combining 2 and 4 is not listed beside them. With members 1, 2 and 4, value 5 gives the
        // first and third names.
        if (bit != 0 && (bit & (bit - 1)) == 0 && (value & bit) == bit)
            names.append(QString::fromLatin1(enumerator.key(i)));
    }
    return names.join(u',');
}

int MemberValue(const QMetaEnum& enumerator, const QString& name)
{
    // The first member in declaration order wins. Combined members match too, so TextToSet()
    // accepts names that SetToText() does not write.
    for (int i = 0; i < enumerator.keyCount(); ++i)
        if (name.compare(QLatin1String(enumerator.key(i)), Qt::CaseInsensitive) == 0)
            return enumerator.value(i);
    InvalidElement(name);
}

int TextToSet(const QMetaEnum& enumerator, QString text)
{
    // Brackets and blanks are optional: "[A, B]" and "A,B" give the same value. Empty parts are
    // skipped, so an empty text or "[]" gives 0. An unknown name throws before the caller has
    // written the property.
    text = text.trimmed();
    if (text.startsWith(u'[') && text.endsWith(u']'))
        text = text.mid(1, text.size() - 2);
    int value = 0;
    for (const QString& part : text.split(u',')) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            value |= MemberValue(enumerator, name);
    }
    return value;
}

// "The text of the value": a string as it is, a number or Boolean as written.
QString TextOf(const TJSONValue& value)
{
    // Lets string, enumeration and set properties accept a bare number or Boolean, so 12 is read
    // as "12". Null, arrays and objects raise the cast error.
    switch (value.Kind()) {
    case TJSONValue::TKind::String:
        return value.AsString();
    case TJSONValue::TKind::Boolean:
    case TJSONValue::TKind::Integer:
    case TJSONValue::TKind::Float:
        return TJSONWriter().Write(value);
    default:
        InvalidCast();
    }
}

// Builds the same Type/Value shape as an object form, so that StringListFromJSON() can use the
// checks in CheckedContent().
TJSONValue StringListToJSON(const QStringList& lines)
{
    TJSONValue items = TJSONValue::Array();
    for (const QString& line : lines)
        items.Add(line);
    TJSONValue content = TJSONValue::Object();
    content.AddPair(ItemsKey, std::move(items));
    TJSONValue form = TJSONValue::Object();
    form.AddPair(TypeKey, StringListClass);
    form.AddPair(ValueKey, std::move(content));
    return form;
}

// The Value object of an object form, after the "Type" checks; null for an empty form.
const TJSONValue* CheckedContent(const TJSONValue& json, const QString& className)
{
    // Tested before "Type" is looked for, so {} means "nothing to read" and not a missing field.
    if (json.Pairs().empty())
        return nullptr;
    const TJSONValue* type = json.Find(TypeKey);
    if (!type)
        throw Exception(QStringLiteral("Field [Type] not found in JSONToObject"));
    // The name tested is that of the class being filled, not the one in the JSON. For the listed
    // classes "Type" must still be present, but its value is not looked at.
    const bool anyType = std::any_of(AnyTypeClasses.begin(), AnyTypeClasses.end(),
                                     [&](const char* name) { return className == QLatin1String(name); });
    if (!anyType && type->AsString().compare(className, Qt::CaseInsensitive) != 0)
        throw Exception(QStringLiteral("Class type mismatch in JSONToObject"));
    const TJSONValue* content = json.Find(ValueKey);
    if (!content)
        throw Exception(QStringLiteral("Field [Value] not found in JSONToObject"));
    if (content->Kind() != TJSONValue::TKind::Object)
        InvalidCast();
    // Points into json, so it may be used only as long as json exists unchanged.
    return content;
}

QStringList StringListFromJSON(const TJSONValue& json)
{
    // An empty form or a content without "Items" gives an empty list; an element that is not a
    // string raises the cast error.
    QStringList lines;
    if (const TJSONValue* content = CheckedContent(json, StringListClass))
        if (const TJSONValue* items = content->Find(ItemsKey))
            for (const TJSONValue& line : items->Elements())
                lines.append(line.AsString());
    return lines;
}

void WriteProperty(const QObject* obj, const QMetaProperty& property, TJSONValue& content)
{
    const TTypeKind kind = PropertyKind(property);
    const QString name = QString::fromLatin1(property.name());
    const QVariant value = property.read(obj);
    switch (kind) {
    case tkInteger:
    case tkInt64:
        content.AddPair(name, value.toLongLong());
        break;
    case tkEnumeration:
        // PropertyKind() reports bool as an enumeration too, so it is split off before any member
        // name is looked up; ReadProperty() makes the same split.
        if (property.metaType() == QMetaType::fromType<bool>())
            content.AddPair(name, value.toBool());
        else
            content.AddPair(name, EnumerationKey(property, OrdinalOf(value)));
        break;
    case tkSet:
        content.AddPair(name, SetToText(property.enumerator(), OrdinalOf(value)));
        break;
    case tkFloat:
        content.AddPair(name, FloatOf(value));
        break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        content.AddPair(name, value.toString());
        break;
    case tkClass:
        if (IsStringList(property)) {
            content.AddPair(name, StringListToJSON(value.toStringList()));
        } else {
            // Starts as null and is assigned only when ObjectToJSON() returns, so a failure writes
            // a null pair, which ReadProperty() later passes over.
            TJSONValue form;
            try {
                form = ObjectToJSON(value.value<QObject*>());
            } catch (const Exception&) {
                // A nested object that cannot be written must not cost the rest of the form.
            }
            content.AddPair(name, std::move(form));
        }
        break;
    case tkMethod:
        break;
    default:
        Unsupported(obj, property, kind);
    }
}

void WriteValue(QObject* obj, const QMetaProperty& property, const QVariant& value)
{
    // QMetaProperty::write() reports a value it cannot convert only by returning false; this turns
    // that into an exception.
    if (!property.write(obj, value))
        InvalidCast();
}

void ReadProperty(QObject* obj, const QMetaProperty& property, const TJSONValue& pair)
{
    const TTypeKind kind = PropertyKind(property);
    if (kind == tkClass && !IsStringList(property)) {
        // Null is what WriteProperty() leaves for a nested object it could not write, and {} is
        // the form of a null pointer.
        if (pair.IsNull() || (pair.Kind() == TJSONValue::TKind::Object && pair.Pairs().empty()))
            return;
        // The existing object is filled through its pointer and the property itself is not
        // assigned, so this comes before the isWritable() test and works for read-only properties.
        QObject* current = property.read(obj).value<QObject*>();
        if (!current)
            throw Exception(QStringLiteral("JSONToObject: no object to read ") +
                            QString::fromLatin1(obj->metaObject()->className()) + u'.' +
                            QString::fromLatin1(property.name()) + QStringLiteral(" into"));
        JSONToObject(pair, current);
        return;
    }
    const bool supported = kind == tkInteger || kind == tkInt64 || kind == tkEnumeration || kind == tkSet ||
                           kind == tkFloat || kind == tkString || kind == tkLString || kind == tkWString ||
                           kind == tkUString || kind == tkClass;
    // Tested before writability, so a pair for a read-only property of an unsupported kind is
    // still an error and not ignored.
    if (!supported)
        Unsupported(obj, property, kind);
    if (!property.isWritable())
        return;
    switch (kind) {
    case tkInteger:
    case tkInt64:
        // AsInteger() takes no fraction and no text: 3.5 and "3" raise the cast error. 3.0 passes,
        // because FromQJsonValue() has already made it an integer.
        WriteValue(obj, property, QVariant::fromValue(qint64(pair.AsInteger())));
        break;
    case tkEnumeration:
        if (property.metaType() == QMetaType::fromType<bool>())
            WriteValue(obj, property, pair.AsBoolean());
        else
            WriteValue(obj, property, EnumerationVariant(property, EnumerationValue(property, TextOf(pair))));
        break;
    case tkSet:
        WriteValue(obj, property, TextToSet(property.enumerator(), TextOf(pair)));
        break;
    case tkFloat:
        // Integers must be accepted here: a float of 2.0 is written as 2 and comes back as an
        // integer, which AsFloat() widens.
        if (!pair.IsNumber())
            InvalidCast();
        WriteValue(obj, property, FloatAs(property.metaType(), pair.AsFloat()));
        break;
    case tkClass:
        // Unlike an object-valued property, a string list is replaced: {} clears it, and null
        // raises the cast error.
        WriteValue(obj, property, StringListFromJSON(pair));
        break;
    // Only the four string kinds arrive here, since the test above has turned away the others.
    default:
        WriteValue(obj, property, TextOf(pair));
        break;
    }
}

QString BackupName(const QString& fileName)
{
    const QString stem = fileName + QStringLiteral(".bad-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // The time has a resolution of one second, so a second backup within that second gets "-2" and
    // the next "-3".
    QString name = stem;
    for (int n = 2; QFile::exists(name); ++n)
        name = stem + u'-' + QString::number(n);
    return name;
}

} // namespace

void RegisterEnumerationNames(QMetaType type, const QStringList& names)
{
    // Registering a type again replaces its earlier list.
    EnumerationNames().insert(type.id(), names);
}

void UnregisterEnumerationNames(QMetaType type)
{
    EnumerationNames().remove(type.id());
}

TJSONValue ObjectToJSON(const QObject* obj)
{
    TJSONValue form = TJSONValue::Object();
    if (!obj)
        return form;
    TJSONValue content;
    // The interface is not related to QObject, so only a dynamic_cast on the real object can find
    // it. When found, neither items nor properties are added by this function.
    if (const auto* serializer = dynamic_cast<const IJSONObjectSerializer*>(obj)) {
        content = serializer->ToJSON();
    } else {
        content = TJSONValue::Object();
        if (const auto* list = dynamic_cast<const IObjectList*>(obj)) {
            TJSONValue items = TJSONValue::Array();
            for (int i = 0; i < list->GetCount(); ++i) {
                const TObject* item = list->GetItem(i);
                const auto* itemObject = dynamic_cast<const QObject*>(item);
                // Tells the two null results apart: a null item is written as {}, while an item
                // that is no QObject has no meta-object to describe it and raises the cast error.
                if (item && !itemObject)
                    InvalidCast();
                items.Add(ObjectToJSON(itemObject));
            }
            content.AddPair(ItemsKey, std::move(items));
        }
        ForEachPublishedProperty(
            obj, [&](const QMetaProperty& property) { WriteProperty(obj, property, content); });
    }
    form.AddPair(TypeKey, QString::fromLatin1(obj->metaObject()->className()));
    form.AddPair(ValueKey, std::move(content));
    return form;
}

QString ObjectToJSONText(const QObject* obj)
{
    return TJSONWriter().Write(ObjectToJSON(obj));
}

void JSONToObject(const TJSONValue& json, QObject* obj)
{
    if (json.Kind() != TJSONValue::TKind::Object)
        InvalidCast();
    if (json.Pairs().empty())
        return;
    // Comes after the test for an empty form, so a null obj is accepted together with {}.
    Assert(obj != nullptr, QStringLiteral("No object to read JSON into"), "Kiv.System.JSON.Serialization");
    // Done before the list is cleared or a property written, so a wrong class or a missing field
    // leaves obj as it was.
    const TJSONValue* content = CheckedContent(json, QString::fromLatin1(obj->metaObject()->className()));
    if (auto* serializer = dynamic_cast<IJSONObjectSerializer*>(obj)) {
        serializer->FromJSON(*content);
        return;
    }
    if (auto* list = dynamic_cast<IObjectList*>(obj)) {
        list->Clear();
        // The item forms may come from outside (a pasted row): only the list's own item
        // class and its descendants are created.
        const auto* typed = dynamic_cast<const TKivObjectListBase*>(obj);
        const QMetaObject* itemClass = typed ? typed->GetItemClass() : nullptr;
        if (const TJSONValue* items = content->Find(ItemsKey)) {
            for (const TJSONValue& element : items->Elements()) {
                if (itemClass && element.Kind() == TJSONValue::TKind::Object)
                    if (const TJSONValue* type = element.Find(TypeKey)) {
                        // Checked before the element is created, so an object of a foreign class
                        // is not even constructed. A name FindClass() does not know is passed on,
                        // and JSONToObject() below reports it as unregistered.
                        const QMetaObject* named = FindClass(type->AsString());
                        if (named && !named->inherits(itemClass))
                            throw Exception(QStringLiteral("Class type mismatch in JSONToObject"));
                    }
                TInstance created = JSONToObject(element);
                auto* item = dynamic_cast<TObject*>(created.get());
                if (!item)
                    InvalidCast();
                // Until here created owns the object and frees it if filling or the cast fails.
                // Ownership must be given up before the list takes it, or the object would be
                // freed twice.
                created.release();
                list->Add(item); // the list owns what it is given
            }
        }
    }
    // Goes through the properties and not the pairs, so values are set in declaration order
    // whatever the order in the JSON, and pairs without a property are never visited.
    ForEachPublishedProperty(obj, [&](const QMetaProperty& property) {
        if (const TJSONValue* pair = content->Find(QString::fromLatin1(property.name())))
            ReadProperty(obj, property, *pair);
    });
}

TInstance JSONToObject(const TJSONValue& json)
{
    if (json.Kind() != TJSONValue::TKind::Object)
        InvalidCast();
    // Here {} is an error, unlike in the overload that fills an existing object: without "Type"
    // there is no class to create.
    const TJSONValue* type = json.Find(TypeKey);
    if (!type)
        throw Exception(QStringLiteral("JSONToObject: missing \"Type\" property"));
    const QMetaObject* aClass = FindClass(type->AsString());
    if (!aClass)
        throw Exception(
            Format(QStringLiteral("JSONToObject: unregistered class \"%s\""), {type->AsString()}));
    TInstance created = CreateInstanceOfClass(aClass);
    JSONToObject(json, created.get()); // a failure frees the new object with created
    return created;
}

TJSONTextResult JSONTextToObject(const QString& text, QObject* obj)
{
    if (text.isEmpty())
        return TJSONTextResult::Empty;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // The whole text is parsed before filling begins, so a syntax error cannot leave obj half
    // filled.
    if (error.error != QJsonParseError::NoError)
        return TJSONTextResult::NotJSON;
    if (!document.isObject())
        InvalidCast();
    JSONToObject(TJSONValue::FromQJsonValue(document.object()), obj);
    return TJSONTextResult::Read;
}

TJSONFileReadResult ReadJSONFileToObject(const QString& fileName, QObject* obj)
{
    TJSONFileReadResult result;
    QFile file(fileName);
    result.Found = file.exists();
    if (!result.Found)
        return result;
    // A file that cannot be opened is logged but not backed up, and obj is not touched.
    if (!file.open(QIODevice::ReadOnly)) {
        result.Error = Format(QStringLiteral("Cannot read %s: %s"), {fileName, file.errorString()});
        TLogging::Log(QStringLiteral("JSON file not read"), result.Error);
        return result;
    }
    QByteArray bytes = file.readAll();
    file.close();
    // The mark is removed before parsing, so for a file that has one the reported error offset is
    // three less than the position in the file.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Syntax errors are thrown inside the try so that they share one path with errors raised while
    // filling: message, backup, log.
    try {
        if (error.error != QJsonParseError::NoError)
            throw Exception(Format(QStringLiteral("%s is not JSON: %s at offset %d"),
                                   {fileName, error.errorString(), error.offset}));
        if (!document.isObject())
            throw Exception(Format(QStringLiteral("%s holds no JSON object"), {fileName}));
        JSONToObject(TJSONValue::FromQJsonValue(document.object()), obj);
        result.Read = true;
        return result;
    } catch (const Exception& e) {
        result.Error = e.Message();
    }
    // Reached only after the catch, since a successful read has returned. The damaged file stays
    // in place; if the copy fails, BackupFileName stays empty and the log says "none".
    const QString backup = BackupName(fileName);
    if (QFile::copy(fileName, backup))
        result.BackupFileName = backup;
    TLogging::Log(QStringLiteral("JSON file damaged"),
                  result.Error + QStringLiteral("; backup: ") +
                      (result.BackupFileName.isEmpty() ? QStringLiteral("none") : backup));
    return result;
}
