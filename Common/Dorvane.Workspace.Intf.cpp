/*
 * Holds one process-wide registry of tab classes and two shared editor helpers, built at first
 * use. Libraries fill it through the setters, and the main view model reads it back; there is no
 * lock.
 */
#include "Dorvane.Workspace.Intf.h"

#include <QPointer>

namespace {

struct TWorkspaceRegistry
{
    // Indexed by the enum's value, so the kinds must stay numbered from 0 without gaps.
    std::array<const QMetaObject*, WorkspaceTabKinds.size()> Classes{};
    // QPointer turns null by itself when the object is destroyed.
    QPointer<QObject> CompletionProposal;
    QPointer<QObject> CodeTemplates;
};

TWorkspaceRegistry& Registry()
{
    static TWorkspaceRegistry registry;
    return registry;
}

} // namespace

void RegisterWorkspaceTab(TWorkspaceTabKind kind, const QMetaObject* viewModelClass)
{
    Registry().Classes[static_cast<std::size_t>(kind)] = viewModelClass;
}

const QMetaObject* WorkspaceTabClass(TWorkspaceTabKind kind)
{
    return Registry().Classes[static_cast<std::size_t>(kind)];
}

bool IsWorkspaceTab(const QObject* object, TWorkspaceTabKind kind)
{
    const QMetaObject* registered = WorkspaceTabClass(kind);
    return object && registered && object->metaObject() == registered;
}

void SetWorkspaceCompletionProposal(QObject* proposal)
{
    Registry().CompletionProposal = proposal;
}

QObject* WorkspaceCompletionProposal()
{
    return Registry().CompletionProposal;
}

void SetWorkspaceCodeTemplates(QObject* templates)
{
    Registry().CodeTemplates = templates;
}

QObject* WorkspaceCodeTemplates()
{
    return Registry().CodeTemplates;
}
