/*
 * Answers with one fixed set, wider than the field types FormOf gives properties.
 */
#include "Kiv.ObjectDataSet.Data.h"

TFieldTypes TDLObjectDataSetData::SupportedTypes() const
{
    return {ftString,   ftInteger, ftBoolean,    ftFloat,    ftCurrency, ftDate,    ftTime,
            ftDateTime, ftMemo,    ftWideString, ftLargeint, ftGuid,     ftWideMemo};
}
