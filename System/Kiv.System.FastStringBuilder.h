// A minimal character accumulator for tight loops: one character at a time, no checks,
// an array that doubles when full and shrinks back to 256 on Clear, so a parser that
// collects many short values reuses one small array. One thread at a time.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QChar>
#include <QString>

#include <vector>

class TFastStringBuilder : public TObject
{
public:
    static constexpr int InitialSize = 256;

    TFastStringBuilder() : FData(InitialSize) {}

    void AppendChar(QChar value)
    {
        ++FLength;
        if (static_cast<int>(FData.size()) < FLength)
            FData.resize(FData.size() * 2);
        FData[FLength - 1] = value;
    }
    void Clear();
    [[nodiscard]] QString ToString() const { return QString(FData.data(), FLength); }

    [[nodiscard]] int Length() const noexcept { return FLength; }
    // The length of the array (characters it holds before it doubles).
    [[nodiscard]] int ArraySize() const noexcept { return static_cast<int>(FData.size()); }

private:
    std::vector<QChar> FData;
    int FLength = 0;
};
