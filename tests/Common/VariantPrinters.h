// Readable GoogleTest output for our variant values.
#pragma once

#include "Kiv.System.Variants.h"

#include "TestPrinters.h"

#include <ostream>

// Prints a variant as its type name, then the element count for an array, or the text unless empty
// or null.
inline void PrintTo(const TVariant& value, std::ostream* os)
{
    *os << VarTypeAsText(value.VarType()).toStdString();
    if (value.IsArray())
        *os << '[' << value.ArrayCount() << ']';
    else if (!value.IsEmpty() && !value.IsNull())
        *os << ' ' << value.AsString().toStdString();
}
