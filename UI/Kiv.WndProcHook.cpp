#include "Kiv.WndProcHook.h"

#include <QEvent>

#include <algorithm>
#include <utility>

namespace {

TWndProcHook* GWndProcHook = nullptr; // made on first use, freed by FinalizeWndProcHook

} // namespace

THookInfos::THookInfos(QObject* control, TWndProcHook& controller)
    : FControl(control), FController(&controller)
{
    // Only the pointer is used: destroyed() arrives when the object is half gone.
    connect(control, &QObject::destroyed, this, [this] { ControlDestroyed(); });
}

THookInfos::~THookInfos()
{
    Unhook();
}

void THookInfos::Add(THookOrder order, const TControlHook& hook)
{
    TChain& chain = FChains[order];
    const TCursor added = chain.insert(chain.end(), hook);
    // A walk that has already reached the end of this chain still runs the new handler
    // for the event it is dispatching.
    for (auto& cursors : FStack)
        if (cursors[order] == chain.end())
            cursors[order] = added;
    Hook();
}

void THookInfos::Delete(THookOrder order, const TControlHook& hook)
{
    TChain& chain = FChains[order];
    const TCursor found = std::find(chain.begin(), chain.end(), hook);
    if (found == chain.end())
        return;
    // Walks positioned on the entry go on with its successor.
    for (auto& cursors : FStack)
        if (cursors[order] == found)
            cursors[order] = std::next(found);
    chain.erase(found);
    if (FChains[hoBeforeMsg].empty() && FChains[hoAfterMsg].empty())
        Unhook();
}

void THookInfos::ControlDestroyed()
{
    if (FControlDestroyed)
        return;
    FControlDestroyed = true;
    FHooked = false; // Qt drops the filters of a destroyed object itself
    if (FController)
        FController->Release(this);
}

void THookInfos::Hook()
{
    if (FHooked || FControlDestroyed)
        return;
    FControl->installEventFilter(this);
    FHooked = true;
}

void THookInfos::Unhook()
{
    if (!FHooked || FControlDestroyed)
        return;
    FControl->removeEventFilter(this);
    FHooked = false;
}

bool THookInfos::Walk(std::size_t level, THookOrder order, THookMessage& message)
{
    const TChain& chain = FChains[order];
    while (FStack[level][order] != chain.end()) {
        const TCursor entry = FStack[level][order];
        FStack[level][order] = std::next(entry);
        const TControlHook hook = *entry; // the handler may remove its own entry
        hook(message);
        if (FControlDestroyed || message.Handled)
            return true;
    }
    return false;
}

bool THookInfos::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FControl || FControlDestroyed)
        return false;
    const std::size_t level = FStack.size();
    FStack.push_back({FChains[hoBeforeMsg].begin(), FChains[hoAfterMsg].end()});
    struct TPopLevel
    {
        std::vector<std::array<TCursor, 2>>& Stack;
        ~TPopLevel() { Stack.pop_back(); }
    } popLevel{FStack};
    THookMessage message{watched, event};
    try {
        if (Walk(level, hoBeforeMsg, message))
            return true;
        if (FChains[hoAfterMsg].empty())
            return false; // Qt delivers the event as usual
        // The after handlers need the object's own answer, so the event is delivered here.
        message.Result = watched->event(event);
        if (FControlDestroyed)
            return true;
        FStack[level][hoAfterMsg] = FChains[hoAfterMsg].begin();
        Walk(level, hoAfterMsg, message);
    } catch (const std::exception& e) {
        // Nothing may leave the event loop's dispatch; the rest of this dispatch is dropped.
        qWarning("An event hook raised: %s", e.what());
    } catch (...) {
        qWarning("An event hook raised an unknown exception");
    }
    return true;
}

TWndProcHook::TWndProcHook() = default;

TWndProcHook::~TWndProcHook()
{
    FReleasing.clear();
    for (THookInfos* infos : std::as_const(FHookInfos)) {
        infos->FController = nullptr;
        delete infos;
    }
}

bool TWndProcHook::RegisterWndProc(QObject* control, const TControlHook& hook, THookOrder order)
{
    if (!control || !hook.Assigned())
        return false;
    THookInfos*& infos = FHookInfos[control];
    if (!infos)
        infos = new THookInfos(control, *this);
    infos->Add(order, hook);
    return true;
}

bool TWndProcHook::UnRegisterWndProc(QObject* control, const TControlHook& hook, THookOrder order)
{
    if (!control || !hook.Assigned())
        return false;
    THookInfos* infos = FHookInfos.value(control);
    if (!infos)
        return false;
    infos->Delete(order, hook);
    return true;
}

void TWndProcHook::Release(THookInfos* infos)
{
    FHookInfos.remove(infos->FControl);
    infos->FController = nullptr;
    FReleasing.emplace_back(infos);
    QMetaObject::invokeMethod(
        this,
        [this, infos] {
            std::erase_if(FReleasing,
                          [infos](const std::unique_ptr<THookInfos>& item) { return item.get() == infos; });
        },
        Qt::QueuedConnection);
}

TWndProcHook& WndProcHook()
{
    if (!GWndProcHook)
        GWndProcHook = new TWndProcHook;
    return *GWndProcHook;
}

bool RegisterWndProc(QObject* control, const TControlHook& hook, THookOrder order)
{
    return WndProcHook().RegisterWndProc(control, hook, order);
}

bool UnRegisterWndProc(QObject* control, const TControlHook& hook, THookOrder order)
{
    // Nothing was registered with a service that no longer (or not yet) exists; making
    // one here, after the module's end, would never be freed.
    return GWndProcHook && GWndProcHook->UnRegisterWndProc(control, hook, order);
}

void FinalizeWndProcHook()
{
    TObject::FreeObject(GWndProcHook);
    GWndProcHook = nullptr;
}
