/*
 * Keeps pairs of target and layout procedure and replays them whenever the layout-metrics service
 * announces a property change. The constructor subscribes and the destructor unsubscribes with an
 * equal event value. Add runs a pair once before storing it, so a target gets its layout without
 * waiting for a change.
 */
#include "Kiv.UI.UxGuideNotify.h"

#include "Kiv.UI.UxGuide.Intf.h"

#include "Kiv.System.NotifyProperty.Intf.h"

#include <algorithm>

std::shared_ptr<TUxGuideNotify> TUxGuideNotify::New()
{
    return std::shared_ptr<TUxGuideNotify>(new TUxGuideNotify, TObjectDeleter());
}

TUxGuideNotify::TUxGuideNotify()
{
    const std::shared_ptr<IUxGuide> service = UxGuide();
    FNotifier = dynamic_cast<INotifyPropertyChanged*>(service.get());
    if (FNotifier)
        FNotifier->AddObserver(TPropertyChangedEvent(this, &TUxGuideNotify::BaseUnitsChanged));
    FService = service;
}

TUxGuideNotify::~TUxGuideNotify()
{
    if (FNotifier)
        FNotifier->RemoveObserver(TPropertyChangedEvent(this, &TUxGuideNotify::BaseUnitsChanged));
}

void TUxGuideNotify::Add(QObject* target, TControlAlignProc proc)
{
    // A null procedure is neither run nor kept, so Execute can call without a check.
    if (!proc)
        return;
    proc(target);
    // Stored after the run, so a procedure that throws leaves no pair behind.
    FObservers.emplace_back(target, proc);
}

void TUxGuideNotify::Remove(QObject* target, TControlAlignProc proc)
{
    std::erase(FObservers, TNotifyItem(target, proc));
}

void TUxGuideNotify::BaseUnitsChanged(TObject*, const QString&)
{
    // A procedure may add or remove pairs: walk a copy and skip the pairs removed meanwhile.
    const std::vector<TNotifyItem> items = FObservers;
    for (const TNotifyItem& item : items)
        if (std::find(FObservers.begin(), FObservers.end(), item) != FObservers.end())
            item.Execute();
}
