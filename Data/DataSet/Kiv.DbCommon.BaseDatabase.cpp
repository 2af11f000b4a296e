/*
 * Keeps a connection's alias and calls the assigned handler once a differing text is stored.
 */
#include "Kiv.DbCommon.BaseDatabase.h"

TBaseDatabase::TBaseDatabase() = default;

TBaseDatabase::~TBaseDatabase() = default;

void TBaseDatabase::SetAliasName(const QString& value)
{
    if (FAliasName == value)
        return;
    FAliasName = value;
    if (FOnRenameAlias.Assigned())
        FOnRenameAlias(this);
}
