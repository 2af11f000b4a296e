/*
 * Keeps one process-wide list of function names and pushes its content into the subscribed SQLite
 * highlighters. A highlighter subscribes in its constructor and leaves in its destructor, both
 * only while the list exists, so one created before initialization stays without the names. Edits
 * end in Changed, which hands over the whole list at once or, during an update, leaves that to the
 * closing EndUpdate.
 */
#include "Kiv.SynHighlighterSQLite.h"

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<TFunctionList> GFunctionList; // main thread only

} // namespace

void TFunctionList::Subscribe(TKivSynSQLiteSyn* highlighter)
{
    if (std::find(FSubscribers.begin(), FSubscribers.end(), highlighter) == FSubscribers.end())
        FSubscribers.push_back(highlighter);
}

void TFunctionList::Unsubscribe(TKivSynSQLiteSyn* highlighter)
{
    std::erase(FSubscribers, highlighter);
}

void TFunctionList::Assign(const QStringList& strings)
{
    FStrings = strings;
    Changed();
}

void TFunctionList::SetCommaText(const QString& text)
{
    QStringList names = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& name : names)
        name = name.trimmed();
    Assign(names);
}

void TFunctionList::Add(const QString& name)
{
    FStrings.append(name);
    Changed();
}

void TFunctionList::Clear()
{
    FStrings.clear();
    Changed();
}

// Updates nest: after two BeginUpdate calls the first EndUpdate goes from 2 to 1 and stays silent,
// the second from 1 to 0 and notifies, even if no name changed. A surplus call is ignored.
void TFunctionList::EndUpdate()
{
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0)
        Changed();
}

void TFunctionList::Changed()
{
    if (FUpdateCount > 0)
        return;
    // A copy: a highlighter may unsubscribe while it rebuilds.
    const std::vector<TKivSynSQLiteSyn*> subscribers = FSubscribers;
    for (TKivSynSQLiteSyn* highlighter : subscribers)
        highlighter->SetFunctionNames(FStrings);
}

TKivSynSQLiteSyn::TKivSynSQLiteSyn(QObject* owner) : TKivSynSQLSyn(owner)
{
    SetSQLDialect(sqlSQLite);
    if (GFunctionList) {
        GFunctionList->Subscribe(this);
        SetFunctionNames(GFunctionList->Strings());
    }
}

TKivSynSQLiteSyn::~TKivSynSQLiteSyn()
{
    if (GFunctionList)
        GFunctionList->Unsubscribe(this);
}

TFunctionList* SQLiteFunctionList() noexcept
{
    return GFunctionList.get();
}

void InitializeKivSynHighlighterSQLite()
{
    GFunctionList = std::make_unique<TFunctionList>();
}

void FinalizeKivSynHighlighterSQLite() noexcept
{
    GFunctionList.reset();
}
