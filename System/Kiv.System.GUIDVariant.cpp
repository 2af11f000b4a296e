/*
 * Converts GUIDs between QUuid, braced text and TVariant, and orders them by their bytes. Variants
 * holding a QUuid are read directly; others go through StringToGUID and its strict check.
 */
#include "Kiv.System.GUIDVariant.h"

#include "Kiv.System.DataCompare.h"
#include "Kiv.System.DataConversion.h"

QString GUIDToString(const QUuid& guid)
{
    return guid.toString(QUuid::WithBraces).toUpper();
}

QUuid StringToGUID(const QString& text)
{
    // QUuid also reads unbraced and partly braced text; only the full braced form is a GUID here.
    const QUuid guid =
        text.size() == 38 && text.startsWith(u'{') && text.endsWith(u'}') ? QUuid::fromString(text) : QUuid();
    // QUuid::fromString answers the null GUID for malformed text, so null means failure unless the
    // text really spells the zero GUID.
    if (guid.isNull() && text != QStringLiteral("{00000000-0000-0000-0000-000000000000}"))
        throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
    return guid;
}

TVariant VarGUIDCreate(const QUuid& guid)
{
    return TVariant(guid);
}

bool VarIsGUID(const TVariant& value) noexcept
{
    return value.TryGet<QUuid>() != nullptr;
}

QUuid VarToGUID(const TVariant& value)
{
    if (const QUuid* guid = value.TryGet<QUuid>())
        return *guid;
    return StringToGUID(value.AsString());
}

int CompareGUIDs(const QUuid& a, const QUuid& b) noexcept
{
    // Byte order differs from numeric order: Data1 of 1 starts 01 00 and 0x100 starts 00 01, so 1
    // sorts after 0x100.
    return CompareBuffers(GUIDToBytes(a).constData(), GUIDToBytes(b).constData(), 16);
}

int VarCompareGUIDs(const TVariant& a, const TVariant& b)
{
    if (!VarIsGUID(a) || !VarIsGUID(b))
        throw EVariantInvalidOpError(QStringLiteral("Invalid variant operation"));
    return CompareGUIDs(*a.TryGet<QUuid>(), *b.TryGet<QUuid>());
}
