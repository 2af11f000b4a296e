/*
 * Fills the observable extension list with fresh copies of a plain list's entries, leaving the
 * source its own, and registers the class for reflection.
 */
#include "Kiv.SQLite3.ExtensionsExt.h"

#include "Kiv.System.Rtti.h"

void TExtensionListExt::Assign(const TExtensionList& source)
{
    Clear();
    for (int i = 0; i < source.Count(); ++i) {
        auto* copy = new TSQLiteExtension;
        copy->Assign(*source.Items(i));
        Add(copy);
    }
}

void InitializeSQLite3ExtensionsExt()
{
    RegisterClass(&TExtensionListExt::staticMetaObject);
}

void FinalizeSQLite3ExtensionsExt()
{
    UnregisterClass(&TExtensionListExt::staticMetaObject);
}
