// What the loaded engine can list about itself, and the catalogue of its functions,
// collations and modules. Every catalogue question runs through GetRecordSet, so an
// engine error leaves with its ESQLiteException; a pragma the engine does not know
// answers no columns, which is how a missing feature shows.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.Identifier.h"

#include <QHash>

#include <algorithm>

namespace {

using Cap = TSQLiteLibraryCapability;

QString CataloguePragma(const QString& Pragma, const QString& Schema)
{
    if (Schema.isEmpty())
        return QStringLiteral("pragma ") + Pragma;
    return QStringLiteral("pragma ") + QuoteIdentifier(Schema) + u'.' + Pragma;
}

// Looks at the column names and not at the rows, so it also works on a result without rows.
bool HasColumn(const IRecordSet& records, const char* name)
{
    return records.Names().contains(QLatin1StringView(name), Qt::CaseInsensitive);
}

// A code other than these three, an empty one included, gives rkUnknown instead of an error, so
// the routine is still listed.
TSQLiteRoutineKind RoutineKindFromType(const QString& type)
{
    if (type.compare(QLatin1StringView("s"), Qt::CaseInsensitive) == 0)
        return rkScalar;
    if (type.compare(QLatin1StringView("a"), Qt::CaseInsensitive) == 0)
        return rkAggregate;
    if (type.compare(QLatin1StringView("w"), Qt::CaseInsensitive) == 0)
        return rkWindow;
    return rkUnknown;
}

// Sorts case-insensitively; with unique, names equal but for letter case are kept once.
void SortNames(QStringList& names, bool unique)
{
    // The stable sort leaves names that differ in letter case in the engine's order, so the
    // spelling listed first is the one kept below.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    if (unique) {
        // std::unique drops equal neighbours only, so it needs the sort above, made with the same
        // case-insensitive comparison.
        auto last = std::unique(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) == 0;
        });
        names.erase(last, names.end());
    }
}

} // namespace

void TSQLiteRoutine::AddArgCount(int Value)
{
    if (std::find(FArgCounts.begin(), FArgCounts.end(), Value) == FArgCounts.end())
        FArgCounts.push_back(Value);
}

// Counts of -1 and below are codes: -1 accepts any number, and below -2 the minimum is -count - 2,
// so -3 reads "1+" and -4 reads "2+". A count of -2 adds no text. Counts 2, -1 and 1 sort to -1,
// 1, 2 and give "any, 1, 2". The sort runs on a copy, so the stored order stays.
QString TSQLiteRoutine::ArgCountText() const
{
    std::vector<int> counts = FArgCounts;
    std::sort(counts.begin(), counts.end());
    QStringList texts;
    for (int count : counts) {
        if (count >= 0)
            texts.append(QString::number(count));
        else if (count == -1)
            texts.append(QStringLiteral("any"));
        else if (count < -2)
            texts.append(QString::number(-count - 2) + u'+');
    }
    return texts.join(QStringLiteral(", "));
}

// The list takes ownership and returns a reference to the routine itself, not to its slot.
// GetRoutines keeps such addresses while it adds more, so routines must not move when the list
// grows.
TSQLiteRoutine& TSQLiteRoutineList::Add(TOwned<TSQLiteRoutine> Routine)
{
    FItems.push_back(std::move(Routine));
    return *FItems.back();
}

TSQLiteLibraryCapabilities TDLSQLiteDatabase::Capabilities()
{
    // The answer is cached per load generation of the driver: another generation means the engine
    // may have changed, and the probe runs again.
    const std::uint32_t generation = FSQLite3Driver ? FSQLite3Driver->LoadGeneration() : 0;
    if (!FCapabilitiesKnown || FCapabilitiesGeneration != generation)
        ProbeCapabilities();
    return FCapabilities;
}

bool TDLSQLiteDatabase::HasCapability(TSQLiteLibraryCapability Capability)
{
    // The cast turns a negative value into a large one, so one test covers both ends of the range.
    if (static_cast<unsigned>(Capability) >= 16)
        return false;
    return Capabilities().Contains(Capability);
}

bool TDLSQLiteDatabase::SupportsTableList() const
{
    // A negative value means not asked yet; afterwards 0 or 1 holds the answer and the driver is
    // not asked again.
    if (FSupportsTableList < 0)
        FSupportsTableList = FSQLite3Driver && FSQLite3Driver->sqlite3drv_supports_table_list() ? 1 : 0;
    return FSupportsTableList > 0;
}

// Works in two stages: what the driver can tell by itself, then what needs queries on an open
// connection.
void TDLSQLiteDatabase::ProbeCapabilities()
{
    FCapabilities = TSQLiteLibraryCapabilities();
    FCapabilitiesKnown = false;
    if (!FSQLite3Driver)
        return;
    if (FSQLite3Driver->sqlite3_set_authorizer)
        FCapabilities.Include(Cap::lcAuthorizer);
    if (FSQLite3Driver->sqlite3drv_supports_table_list())
        FCapabilities.Include(Cap::lcTableList);
    // The driver's own answers stay usable, but the known mark remains off, so a later
    // Capabilities call probes again.
    if (!Connected())
        return;

    // The queries fill a copy. If one throws, the field still holds just the driver's answers and
    // is not marked as known.
    TSQLiteLibraryCapabilities probed = FCapabilities;
    const std::shared_ptr<IRecordSet> functions = GetRecordSet(QStringLiteral("pragma function_list"));
    // Columns decide, not rows, so a list that is known but empty still counts as supported.
    if (!functions->Names().isEmpty()) {
        probed.Include(Cap::lcFunctionList);
        // The columns are tested one by one because engines differ in which they return;
        // GetRoutines reads just those found here.
        const std::pair<const char*, Cap> columns[] = {{"builtin", Cap::lcFunctionListBuiltin},
                                                       {"type", Cap::lcFunctionListKind},
                                                       {"enc", Cap::lcFunctionListEncoding},
                                                       {"narg", Cap::lcFunctionListArgCount},
                                                       {"flags", Cap::lcFunctionListFlags}};
        for (const auto& [column, capability] : columns)
            if (HasColumn(*functions, column))
                probed.Include(capability);
    }
    const std::pair<const char*, Cap> lists[] = {{"pragma collation_list", Cap::lcCollationList},
                                                 {"pragma module_list", Cap::lcModuleList},
                                                 {"pragma pragma_list", Cap::lcPragmaList}};
    for (const auto& [pragma, capability] : lists)
        if (!GetRecordSet(QString::fromLatin1(pragma))->Names().isEmpty())
            probed.Include(capability);

    FCapabilities = probed;
    FCapabilitiesGeneration = FSQLite3Driver->LoadGeneration();
    FCapabilitiesKnown = true;
}

// Appends to List and sorts only the new names, leaving earlier entries in place. Without a name
// column List stays unchanged.
void TDLSQLiteDatabase::GetCatalogueNames(const QString& Pragma, const QString& Schema, QStringList& List,
                                          bool Unique)
{
    const std::shared_ptr<IRecordSet> records = GetRecordSet(CataloguePragma(Pragma, Schema));
    if (!HasColumn(*records, "name"))
        return;
    QStringList names;
    names.reserve(records->RecordCount());
    for (int row = 0; row < records->RecordCount(); ++row)
        names.append(records->GetValueByName(row, QStringLiteral("name")));
    SortNames(names, Unique);
    List.append(names);
}

void TDLSQLiteDatabase::GetCollationNames(const QString& Schema, QStringList& List)
{
    GetCatalogueNames(QStringLiteral("collation_list"), Schema, List, false);
}

void TDLSQLiteDatabase::GetFunctionNames(const QString& Schema, QStringList& List)
{
    // One function can have several rows, such as one for each argument count, hence the unique
    // names.
    GetCatalogueNames(QStringLiteral("function_list"), Schema, List, true);
}

void TDLSQLiteDatabase::GetModuleNames(const QString& Schema, QStringList& List)
{
    // Collected apart, so that the filter below cannot remove entries the caller already had in
    // List.
    QStringList names;
    GetCatalogueNames(QStringLiteral("module_list"), Schema, names, false);
    names.removeIf([](const QString& name) {
        return name.startsWith(QLatin1StringView("pragma_"), Qt::CaseInsensitive);
    });
    List.append(names);
}

void TDLSQLiteDatabase::GetPragmaNames(const QString& Schema, QStringList& List)
{
    GetCatalogueNames(QStringLiteral("pragma_list"), Schema, List, true);
}

void TDLSQLiteDatabase::GetRoutines(const QString& Schema, TSQLiteRoutineList& List)
{
    const TSQLiteLibraryCapabilities capabilities = Capabilities();
    // Starts empty and does not see routines already in List, so a second call with the same List
    // adds them again.
    QHash<QString, TSQLiteRoutine*> lookup;
    auto findOrAdd = [&](const QString& name, TSQLiteRoutineKind kind) -> TSQLiteRoutine& {
        // Name and kind together identify a routine: substr with 2 and with 3 arguments becomes
        // one entry, while max as scalar and max as window function stay two. The first row met
        // gives the spelling.
        const QString key = name.toLower() + u'/' + QString::number(int(kind));
        if (TSQLiteRoutine* found = lookup.value(key))
            return *found;
        TOwned<TSQLiteRoutine> routine(new TSQLiteRoutine);
        routine->Name = name;
        routine->Kind = kind;
        TSQLiteRoutine& added = List.Add(std::move(routine));
        lookup.insert(key, &added);
        return added;
    };

    if (capabilities.Contains(Cap::lcFunctionList)) {
        const std::shared_ptr<IRecordSet> rows =
            GetRecordSet(CataloguePragma(QStringLiteral("function_list"), Schema));
        const bool kinds = capabilities.Contains(Cap::lcFunctionListKind);
        const bool builtIn = capabilities.Contains(Cap::lcFunctionListBuiltin);
        const bool encoding = capabilities.Contains(Cap::lcFunctionListEncoding);
        const bool argCount = capabilities.Contains(Cap::lcFunctionListArgCount);
        const bool flags = capabilities.Contains(Cap::lcFunctionListFlags);
        for (int row = 0; row < rows->RecordCount(); ++row) {
            // Without the type column all rows of a name share rkUnknown and merge into one
            // routine.
            const TSQLiteRoutineKind kind =
                kinds ? RoutineKindFromType(rows->GetValueByName(row, QStringLiteral("type"))) : rkUnknown;
            TSQLiteRoutine& routine = findOrAdd(rows->GetValueByName(row, QStringLiteral("name")), kind);
            // When rows merge, the last one decides BuiltIn and Encoding, whereas argument counts
            // and flags accumulate.
            if (builtIn)
                routine.BuiltIn = rows->GetValueByName(row, QStringLiteral("builtin")) == u'1';
            if (encoding)
                routine.Encoding = rows->GetValueByName(row, QStringLiteral("enc"));
            if (argCount)
                routine.AddArgCount(rows->GetValueByName(row, QStringLiteral("narg")).toInt());
            if (flags) {
                routine.Flags |= rows->GetValueByName(row, QStringLiteral("flags")).toInt();
                // Tells flags that were read as zero from flags the engine does not report.
                routine.FlagsKnown = true;
            }
        }
    }
    QStringList names;
    if (capabilities.Contains(Cap::lcCollationList)) {
        GetCollationNames(Schema, names);
        for (const QString& name : names)
            findOrAdd(name, rkCollation);
    }
    if (capabilities.Contains(Cap::lcModuleList)) {
        // GetModuleNames appends, so without this the collation names would be added again as
        // modules.
        names.clear();
        GetModuleNames(Schema, names);
        for (const QString& name : names)
            findOrAdd(name, rkModule);
    }
}
