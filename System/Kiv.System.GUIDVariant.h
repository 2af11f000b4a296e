// GUIDs as variant values: the braced text form both ways and the GUID variant's
// creation, test, cast and comparison.
#pragma once

#include "Kiv.System.Variants.h"

#include <QString>
#include <QUuid>

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case hexadecimal digits.
[[nodiscard]] QString GUIDToString(const QUuid& guid);

// Reads exactly the braced form (either letter case); raises EConvertError
// "'<text>' is not a valid GUID value" for anything else.
[[nodiscard]] QUuid StringToGUID(const QString& text);

[[nodiscard]] TVariant VarGUIDCreate(const QUuid& guid);
[[nodiscard]] bool VarIsGUID(const TVariant& value) noexcept;

// The GUID of a GUID variant, or of the braced text of any other value (EConvertError
// when that text is no GUID; Null and arrays raise EVariantTypeCastError).
[[nodiscard]] QUuid VarToGUID(const TVariant& value);

// Compares two GUIDs by their 16 bytes in memory order (Data1 to Data3 little-endian), as
// unsigned values: -1, 0 or 1.
[[nodiscard]] int CompareGUIDs(const QUuid& a, const QUuid& b) noexcept;

// Both must be GUID variants (EVariantInvalidOpError otherwise); compared as CompareGUIDs.
[[nodiscard]] int VarCompareGUIDs(const TVariant& a, const TVariant& b);
