// The notifier that re-runs kept layout procedures whenever the layout-metrics service
// announces a change.
#pragma once

#include "Kiv.UI.UxGuideNotify.Intf.h"

#include "Kiv.System.SysUtils.h"

#include <QPointer>

#include <memory>
#include <vector>

class INotifyPropertyChanged;
class IUxGuide;

// One kept pair; the target is not owned.
class TNotifyItem
{
public:
    TNotifyItem(QObject* target, TControlAlignProc proc) : FTarget(target), FProc(proc) {}

    [[nodiscard]] QObject* Target() const noexcept { return FTarget; }
    [[nodiscard]] TControlAlignProc Proc() const noexcept { return FProc; }
    // Calls the procedure with the target.
    void Execute() const { FProc(FTarget); }

    friend bool operator==(const TNotifyItem&, const TNotifyItem&) = default;

private:
    QObject* FTarget;
    TControlAlignProc FProc;
};

// Subscribes to the layout-metrics service while it lives. Make it with New(); the last
// interface reference frees it. Main thread.
class TUxGuideNotify : public TObject, public IUxGuideNotify
{
public:
    // Raises the locator's error when no layout-metrics service is registered.
    [[nodiscard]] static std::shared_ptr<TUxGuideNotify> New();
    ~TUxGuideNotify() override;

    void Add(QObject* target, TControlAlignProc proc) override;
    void Remove(QObject* target, TControlAlignProc proc) override;

private:
    TUxGuideNotify();
    // Whatever the property name: every kept pair runs, in the order added.
    void BaseUnitsChanged(TObject* sender, const QString& propertyName);

    std::shared_ptr<IUxGuide> FService; // kept alive while subscribed to it
    INotifyPropertyChanged* FNotifier = nullptr;
    std::vector<TNotifyItem> FObservers;
};
