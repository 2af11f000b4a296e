/*
 * Searches the savepoint stack from its newest end, so that releasing or rolling back to a
 * repeated name acts on the latest entry.
 */
#include "Kiv.SQLite3.Savepoints.h"

#include "Kiv.Data.Identifier.h"

qsizetype TSavepointList::LastIndexOf(const QString& Name) const
{
    for (qsizetype i = FItems.size() - 1; i >= 0; --i)
        if (SameTextAscii(FItems.at(i), Name))
            return i;
    return -1;
}

void TSavepointList::Release(const QString& Name)
{
    const qsizetype index = LastIndexOf(Name);
    if (index >= 0)
        FItems.erase(FItems.begin() + index, FItems.end());
}

void TSavepointList::Rollback(const QString& Name)
{
    if (Name.isEmpty()) {
        FItems.clear();
        return;
    }
    const qsizetype index = LastIndexOf(Name);
    // With a, b, a, c on the stack, rolling back to a removes only c.
    if (index >= 0)
        FItems.erase(FItems.begin() + index + 1, FItems.end());
}
