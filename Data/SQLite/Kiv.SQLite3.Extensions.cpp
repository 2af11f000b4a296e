/*
 * Keeps extension library records in a vector that owns them, and turns the load_extension calls a
 * parser recorded into such records. The untyped Add, Assign and GetExtensionInfo all end in the
 * owning Add, which compares the newcomer with the whole list through SameAs before appending it.
 * Methods that take an index check it before they touch the vector, and an untyped object must
 * pass a class check before the list takes it over.
 */
#include "Kiv.SQLite3.Extensions.h"

#include "Kiv.SQLite3.Parser.h"
#include "Kiv.System.Collections.h"
#include "Kiv.System.Rtti.h"

#include <algorithm>
#include <utility>

TSQLiteExtension::TSQLiteExtension(const QString& fileName, const QString& entryPoint, bool autoLoad)
    : FFileName(fileName), FEntryPoint(entryPoint), FAuto(autoLoad)
{}

void TSQLiteExtension::Assign(const TSQLiteExtension& source)
{
    FFileName = source.FFileName;
    FEntryPoint = source.FEntryPoint;
    FAuto = source.FAuto;
}

bool TSQLiteExtension::SameAs(const TSQLiteExtension& other) const
{
    // Linux file names are case-sensitive: two names differing in case are two libraries.
    return FFileName == other.FFileName && FEntryPoint.compare(other.FEntryPoint, Qt::CaseInsensitive) == 0 &&
           FAuto == other.FAuto;
}

TExtensionList::~TExtensionList() = default;

int TExtensionList::Add(TOwned<TSQLiteExtension> item)
{
    Assert(item != nullptr, QStringLiteral("TExtensionList.Add: no item"), "Kiv.SQLite3.Extensions");
    const bool listed =
        std::any_of(FItems.begin(), FItems.end(), [&](const auto& entry) { return entry->SameAs(*item); });
    // The parameter still owns the object here, so returning destroys the refused record; a plain
    // pointer the caller kept to it is then dangling.
    if (listed)
        return -1;
    FItems.push_back(std::move(item));
    return Count() - 1;
}

void TExtensionList::Assign(const TExtensionList& source)
{
    // Clear would empty the source as well if both were the same list, leaving nothing to copy.
    if (&source == this)
        return;
    Clear();
    for (const auto& entry : source.FItems) {
        TOwned<TSQLiteExtension> copy(new TSQLiteExtension);
        copy->Assign(*entry);
        Add(std::move(copy));
    }
}

TSQLiteExtension* TExtensionList::Find(const QString& fileName, const QString& entryPoint) const
{
    for (const auto& entry : FItems)
        if (entry->FileName() == fileName &&
            entry->EntryPoint().compare(entryPoint, Qt::CaseInsensitive) == 0)
            return entry.get();
    return nullptr;
}

TSQLiteExtension* TExtensionList::FindByEntryPointAddr(const void* address) const
{
    // EntryPointAddr starts out null, so a null address finds the first entry that has none set.
    for (const auto& entry : FItems)
        if (entry->EntryPointAddr == address)
            return entry.get();
    return nullptr;
}

TSQLiteExtension* TExtensionList::Items(int index) const
{
    CheckIndex(index);
    return FItems[std::size_t(index)].get();
}

TOwned<TSQLiteExtension> TExtensionList::Extract(TSQLiteExtension* item)
{
    const auto it =
        std::find_if(FItems.begin(), FItems.end(), [&](const auto& entry) { return entry.get() == item; });
    if (it == FItems.end())
        return {};
    // Moving the owner out leaves a null slot; erasing it at once matters because the searches
    // dereference each slot unchecked.
    TOwned<TSQLiteExtension> taken = std::move(*it);
    FItems.erase(it);
    return taken;
}

void TExtensionList::Exchange(int index1, int index2)
{
    // Both indexes are checked before the swap, so a bad second index leaves the order untouched.
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FItems[std::size_t(index1)], FItems[std::size_t(index2)]);
}

void TExtensionList::SetItem(int index, TObject* item)
{
    CheckIndex(index);
    TSQLiteExtension* extension = CheckedExtension(item);
    // Putting an entry back into its own slot is skipped, since a reset there could free the very
    // object being stored.
    if (FItems[std::size_t(index)].get() != extension)
        FItems[std::size_t(index)].reset(extension);
}

int TExtensionList::Add(TObject* item)
{
    return Add(TOwned<TSQLiteExtension>(CheckedExtension(item)));
}

void TExtensionList::Delete(int index)
{
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

void TExtensionList::Clear()
{
    FItems.clear();
}

void TExtensionList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {index}));
}

// Null fails the cast too, so neither caller goes on with a null entry. SetItem and Add run this
// before an owner takes the pointer, which is why a throw leaves the object with whoever passed
// it.
TSQLiteExtension* TExtensionList::CheckedExtension(TObject* item)
{
    auto* extension = dynamic_cast<TSQLiteExtension*>(item);
    if (!extension)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return extension;
}

void GetExtensionInfo(ISQLiteParser& parser, TExtensionList& list)
{
    // A call that repeats an earlier file and entry point is dropped inside Add; the -1 it answers
    // is ignored here.
    for (const TExtensionCall& call : parser.GetExtensionInfo())
        list.Add(TOwned<TSQLiteExtension>(new TSQLiteExtension(call.FileName, call.EntryPoint, false)));
}

void InitializeSQLite3Extensions()
{
    RegisterClass(&TSQLiteExtension::staticMetaObject);
}

void FinalizeSQLite3Extensions()
{
    UnregisterClass(&TSQLiteExtension::staticMetaObject);
}
