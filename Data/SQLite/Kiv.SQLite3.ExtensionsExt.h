// The observable list of extensions that the settings hold and write to their file: the same
// records as the plain extension list, announced to observers as they are added and removed.
#pragma once

#include "Kiv.SQLite3.Extensions.h"
#include "Kiv.System.Collections.h"

// Owns its entries; keeps every entry it is given, equal ones included. Main thread.
class TExtensionListExt : public TKivObjectList<TSQLiteExtension>
{
    Q_OBJECT

public:
    Q_INVOKABLE TExtensionListExt() = default;

    // Clears the list (observers hear it), then appends a copy of each source entry's
    // FileName, EntryPoint and Auto, in order, equal entries kept.
    void Assign(const TExtensionList& source);
};

// Module steps: register and unregister TExtensionListExt by name (reflection must be
// started). Main thread.
void InitializeSQLite3ExtensionsExt();
void FinalizeSQLite3ExtensionsExt();
