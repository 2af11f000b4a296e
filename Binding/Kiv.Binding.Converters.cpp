/*
 * Reads and writes Qt properties as variants according to their kind, and picks the converter that
 * copies one property into another. A lookup scans the registry from the newest entry back to the
 * base converter, whose copy reads both sides through GetPropValue, compares them and writes
 * through SetPropValue. Writes end in WriteQtValue, which turns a refusal by Qt into an exception.
 * The registry is one unlocked global, so InitializeConverters has to run before a converter
 * registers.
 */
#include "Kiv.Binding.Converters.h"

#include <QMetaEnum>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Created by the module's initialization, dropped by its finalization; main thread.
std::vector<TPropertyConverterClass>* GConverters = nullptr;

QString ClassNameOf(const QObject* object)
{
    return QString::fromLatin1(object->metaObject()->className());
}

} // namespace

void WriteQtValue(QObject* object, const QMetaProperty& property, const QVariant& value)
{
    // Tested apart from the write, which returns false in both cases, so that the message tells a
    // read-only property from an unsuitable value.
    if (!property.isWritable())
        throw EPropertyConvertError(Format(QStringLiteral("Property %s of class %s is read-only"),
                                           {QString::fromLatin1(property.name()), ClassNameOf(object)}));
    if (!property.write(object, value))
        throw EPropertyConvertError(Format(QStringLiteral("Invalid value for property %s of class %s"),
                                           {QString::fromLatin1(property.name()), ClassNameOf(object)}));
}

namespace {

[[noreturn]] void ThrowInvalidType(const QMetaProperty& property)
{
    throw EPropertyConvertError(QStringLiteral("Invalid property type: ") + PropertyTypeName(property));
}

[[noreturn]] void ThrowInvalidElement(const QString& name)
{
    throw EPropertyConvertError(QStringLiteral("Invalid property element: ") + name);
}

bool IsBoolean(const QMetaProperty& property)
{
    return property.metaType().id() == QMetaType::Bool;
}

// Enumerations and sets are stored in as many bytes as their type has.
qint64 ReadRawOrdinal(const QVariant& value)
{
    const QMetaType type = value.metaType();
    const qsizetype size = std::min<qsizetype>(type.sizeOf(), sizeof(qint64));
    // The bytes land at the low end of the zeroed result, which relies on little-endian storage.
    qint64 result = 0;
    std::memcpy(&result, value.constData(), size_t(size));
    const bool isSigned = !(type.flags() & QMetaType::IsUnsignedEnumeration);
    // The copy leaves the upper bytes zero, so a negative member needs its sign spread. A signed
    // one-byte -1 arrives as 255; the shift is 8 * (8 - 1) = 56, and moving left and back right by
    // 56 bits gives -1 again. An unsigned 255 stays 255.
    if (isSigned && size < qsizetype(sizeof(qint64))) {
        const int shift = int(8 * (sizeof(qint64) - size_t(size)));
        result = qint64(quint64(result) << shift) >> shift;
    }
    return result;
}

// Builds a variant of exactly the property's type, so the write needs no conversion from an
// integer. Only the low bytes that fit are kept: for a one-byte type, 300 (0x12C) becomes 44
// (0x2C).
QVariant RawOrdinalVariant(QMetaType type, qint64 value)
{
    std::vector<unsigned char> buffer(size_t(type.sizeOf()), 0);
    std::memcpy(buffer.data(), &value, std::min(buffer.size(), sizeof(value)));
    return QVariant(type, buffer.data());
}

QString SetToString(const QMetaEnum& enumerator, qint64 mask)
{
    QStringList names;
    for (int i = 0; i < enumerator.keyCount(); ++i) {
        const qint64 bit = enumerator.value(i);
        // A key counts only when its value is a single bit that the mask holds: bit & (bit - 1) is
        // 0 for 4 but 2 for 3. With keys 1, 2, 3 and 4, the mask 5 yields the names of 1 and 4.
        // Mask bits without such a key are dropped silently.
        if (bit != 0 && (bit & (bit - 1)) == 0 && (mask & bit) == bit)
            names.append(QString::fromLatin1(enumerator.key(i)));
    }
    return names.join(u',');
}

// Returns the value of the first key that matches. An enumerator without keys matches nothing, so
// a name given for an enumeration registered only by kind raises here.
qint64 EnumValueOf(const QMetaEnum& enumerator, const QString& name)
{
    for (int i = 0; i < enumerator.keyCount(); ++i)
        if (name.compare(QLatin1StringView(enumerator.key(i)), Qt::CaseInsensitive) == 0)
            return enumerator.value(i);
    ThrowInvalidElement(name);
}

// Joins the members' bits: with a = 1 and c = 4, "[a, c]" gives 5. Blank parts are skipped, so an
// empty text or "[]" gives 0, the empty set. An unknown name raises before the caller has written
// anything.
qint64 StringToSet(const QMetaEnum& enumerator, QString text)
{
    text = text.trimmed();
    if (text.startsWith(u'[') && text.endsWith(u']'))
        text = text.mid(1, text.size() - 2);
    qint64 mask = 0;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            mask |= EnumValueOf(enumerator, name);
    }
    return mask;
}

bool IsText(const TVariant& value)
{
    const TVarType type = value.VarType();
    return type == varUString || type == varString;
}

QVariant CharValue(const TVariant& value)
{
    // A text must be exactly one UTF-16 unit; an empty text or a character that takes a surrogate
    // pair raises. Other variants are taken as a character code, 65 giving A, of which the cast
    // keeps the low 16 bits.
    if (IsText(value)) {
        const QString text = value.AsString();
        if (text.size() != 1)
            throw EVariantTypeCastError(
                QStringLiteral("Could not convert variant of type (%1) into type (Char)")
                    .arg(VarTypeAsText(value.VarType())));
        return QVariant::fromValue(text.at(0));
    }
    return QVariant::fromValue(QChar(char16_t(value.AsInteger())));
}

QVariant FloatValue(const QMetaProperty& property, const TVariant& value)
{
    const QMetaType type = property.metaType();
    // Dates and currency amounts keep their own types, so the variant already matches the
    // property; the remaining float types go through double and are converted by the write.
    if (type == QMetaType::fromType<TDateTime>())
        return QVariant::fromValue(value.AsDateTime());
    if (type == QMetaType::fromType<Currency>())
        return QVariant::fromValue(value.AsCurrency());
    return value.AsDouble();
}

} // namespace

TPropertyConverter::~TPropertyConverter() = default;

QString TPropertyConverter::ClassName() const
{
    return QStringLiteral("TPropertyConverter");
}

bool TPropertyConverter::Handles(const QMetaProperty&, const QMetaProperty&) const
{
    return true;
}

void TPropertyConverter::UpdateProperty(QObject* source, const QMetaProperty& sourceProperty, QObject* target,
                                        const QMetaProperty& targetProperty) const
{
    const TVariant value = GetPropValue(source, sourceProperty);
    const TVariant current = GetPropValue(target, targetProperty);
    // Skipping an equal value spares the target's setter and the change notification it may send,
    // which also lets two properties bound to each other come to rest.
    bool same = false;
    try {
        same = VarSameValue(value, current);
    } catch (const EVariantError&) {
        // Values that cannot even be compared differ; the write below reports why the
        // source's value does not fit the target.
    }
    if (!same)
        SetPropValue(target, targetProperty, value);
}

void TPropertyConverter::CheckTypes(const QMetaProperty& sourceProperty,
                                    const QMetaProperty& targetProperty) const
{
    if (!Handles(sourceProperty, targetProperty))
        throw EBindingException(Format(QStringLiteral("Unhandled conversion from %s to %s"),
                                       {PropertyTypeName(sourceProperty), PropertyTypeName(targetProperty)}));
}

const TPropertyConverter* TPropertyConverter::Class()
{
    static const TPropertyConverter converter;
    return &converter;
}

void RegisterPropertyConverter(TPropertyConverterClass converterClass)
{
    Assert(GConverters != nullptr, QStringLiteral("Converters are not initialized"),
           "Kiv.Binding.Converters");
    GConverters->push_back(converterClass);
}

void UnregisterPropertyConverter(TPropertyConverterClass converterClass)
{
    // Unregistering after the registry is gone does nothing, unlike registering, which asserts. A
    // converter that was registered twice loses both entries.
    if (GConverters)
        std::erase(*GConverters, converterClass);
}

TPropertyConverterClass FindPropertyConverter(const QMetaProperty& sourceProperty,
                                              const QMetaProperty& targetProperty)
{
    // Newest first, so that a special converter wins over the base, which sits at the front and
    // accepts every pair.
    if (GConverters)
        for (auto it = GConverters->rbegin(); it != GConverters->rend(); ++it)
            if ((*it)->Handles(sourceProperty, targetProperty))
                return *it;
    return TPropertyConverter::Class();
}

QString PropertyTypeName(const QMetaProperty& property)
{
    return QString::fromLatin1(property.typeName());
}

TVariant GetPropValue(const QObject* object, const QMetaProperty& property)
{
    const TTypeKind kind = PropertyKind(property);
    switch (kind) {
    case tkEnumeration:
        if (IsBoolean(property))
            return property.read(object).toBool();
        // An enumeration registered by kind has no names in the meta-object: its ordinal
        // travels instead, or every value would read as the same empty name.
        if (!property.isEnumType())
            return GetOrdProp(object, property);
        // A value that no key has makes valueToKey return null, which becomes an empty text.
        return QString::fromLatin1(property.enumerator().valueToKey(int(GetOrdProp(object, property))));
    case tkSet:
        return SetToString(property.enumerator(), GetOrdProp(object, property));
    case tkWChar:
    case tkChar:
        return QString(property.read(object).toChar());
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: {
        // A text type of its own (a file or folder name) reads as the text it converts to.
        const QVariant value = property.read(object);
        if (value.metaType() != QMetaType::fromType<QString>() && value.canConvert<QString>())
            return value.toString();
        return VariantFromQVariant(value);
    }
    case tkInteger:
    case tkInt64:
    case tkFloat:
    case tkVariant:
        return VariantFromQVariant(property.read(object));
    default:
        ThrowInvalidType(property);
    }
}

void SetPropValue(QObject* object, const QMetaProperty& property, const TVariant& value)
{
    switch (PropertyKind(property)) {
    case tkInteger:
        WriteQtValue(object, property, value.AsInteger());
        return;
    case tkInt64:
        WriteQtValue(object, property, qint64(value.AsInt64()));
        return;
    case tkFloat:
        WriteQtValue(object, property, FloatValue(property, value));
        return;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        WriteQtValue(object, property, value.AsString());
        return;
    case tkChar:
    case tkWChar:
        WriteQtValue(object, property, CharValue(value));
        return;
    case tkVariant:
        WriteQtValue(object, property, VariantToQVariant(value));
        return;
    case tkEnumeration:
        // Booleans share this kind and have no member names to search, so they are picked out
        // first.
        if (IsBoolean(property))
            WriteQtValue(object, property, value.AsBoolean());
        else if (IsText(value))
            SetOrdProp(object, property, EnumValueOf(property.enumerator(), value.AsString()));
        else
            SetOrdProp(object, property, value.AsInteger());
        return;
    case tkSet:
        if (IsText(value))
            SetOrdProp(object, property, StringToSet(property.enumerator(), value.AsString()));
        else
            SetOrdProp(object, property, value.AsInt64());
        return;
    default:
        ThrowInvalidType(property);
    }
}

qint64 GetOrdProp(const QObject* object, const QMetaProperty& property)
{
    const QVariant value = property.read(object);
    if (IsBoolean(property))
        return value.toBool() ? 1 : 0;
    if (value.metaType().flags() & QMetaType::IsEnumeration)
        return ReadRawOrdinal(value);
    return value.toLongLong();
}

void SetOrdProp(QObject* object, const QMetaProperty& property, qint64 value)
{
    const QMetaType type = property.metaType();
    if (IsBoolean(property))
        WriteQtValue(object, property, value != 0);
    else if (type.flags() & QMetaType::IsEnumeration)
        WriteQtValue(object, property, RawOrdinalVariant(type, value));
    else
        WriteQtValue(object, property, value);
}

QObject* GetObjectProp(const QObject* object, const QMetaProperty& property)
{
    const QVariant value = property.read(object);
    // The variant holds the pointer itself, so constData is the address of a pointer. A property
    // of another type gives null here, where SetObjectProp raises.
    return (value.metaType().flags() & QMetaType::PointerToQObject)
               ? *static_cast<QObject* const*>(value.constData())
               : nullptr;
}

void SetObjectProp(QObject* object, const QMetaProperty& property, QObject* value)
{
    const QMetaType type = property.metaType();
    if (!(type.flags() & QMetaType::PointerToQObject))
        ThrowInvalidType(property);
    // The object must be of the property's class; a null pointer fits every class.
    if (value && type.metaObject() && !value->metaObject()->inherits(type.metaObject()))
        throw EPropertyConvertError(Format(QStringLiteral("Invalid value for property %s of class %s"),
                                           {QString::fromLatin1(property.name()), ClassNameOf(object)}));
    WriteQtValue(object, property, QVariant(type, &value));
}

void InitializeConverters()
{
    if (GConverters)
        return;
    // The base has to be the first entry: it accepts every pair, and the backward search would
    // never get past it to anything registered earlier.
    GConverters = new std::vector<TPropertyConverterClass>{TPropertyConverter::Class()};
}

void FinalizeConverters()
{
    // Only the list is freed, since its entries point to instances it does not own. Clearing the
    // pointer first makes a second call harmless.
    delete std::exchange(GConverters, nullptr);
}
