/*
 * Copies the field names and reports progress counts to OnProgress when it is set.
 */
#include "Kiv.Data.BaseDataSetExporter.h"

void TBaseDataSetExporter::SetFieldNames(const QStringList* names)
{
    FFieldNames = names ? *names : QStringList();
}

void TBaseDataSetExporter::DoProgress(std::int64_t count)
{
    if (OnProgress)
        OnProgress(this, count);
}
