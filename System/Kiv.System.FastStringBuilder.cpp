#include "Kiv.System.FastStringBuilder.h"

void TFastStringBuilder::Clear()
{
    FLength = 0;
    // Only a grown array is replaced, so clearing after every short value costs nothing.
    if (FData.size() != InitialSize)
        std::vector<QChar>(InitialSize).swap(FData);
}
