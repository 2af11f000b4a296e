// The seam between the main view model and the workspace tabs: the tab view model classes
// are registered by the libraries that build them, and the main view model creates them by
// class and reaches their members by name (Q_PROPERTY, Q_INVOKABLE). Nothing is registered
// until a tab's library starts; then the main window simply has fewer tabs.
#pragma once

#include "Kiv.System.Method.h"

#include <QMetaType>
#include <QObject>
#include <QStringList>

#include <array>

// Tab order.
enum class TWorkspaceTabKind
{
    Database,
    Data,
    DDL,
    Design,
    SQL
};

inline constexpr std::array<TWorkspaceTabKind, 5> WorkspaceTabKinds{
    TWorkspaceTabKind::Database, TWorkspaceTabKind::Data, TWorkspaceTabKind::DDL, TWorkspaceTabKind::Design,
    TWorkspaceTabKind::SQL};

// The class (a TViewModel with a Q_INVOKABLE default constructor) serving a kind; a second
// registration replaces the first, nullptr removes it. Main thread, module start and end.
void RegisterWorkspaceTab(TWorkspaceTabKind kind, const QMetaObject* viewModelClass);
// Null while nothing serves the kind.
[[nodiscard]] const QMetaObject* WorkspaceTabClass(TWorkspaceTabKind kind);
// Whether the object is exactly of the class registered for the kind (a subclass is not).
[[nodiscard]] bool IsWorkspaceTab(const QObject* object, TWorkspaceTabKind kind);

// The one shared code-completion popup and code-template component of the SQL editors, as
// their library registers them; null until then. Not owned here.
void SetWorkspaceCompletionProposal(QObject* proposal);
[[nodiscard]] QObject* WorkspaceCompletionProposal();
void SetWorkspaceCodeTemplates(QObject* templates);
[[nodiscard]] QObject* WorkspaceCodeTemplates();

// The completion popup's name-list events (OnGetDatabases, OnGetTableNames and the like):
// Sender, the list the handler fills.
class TGetNamesEvent : public TMethod<TObject*, QStringList&>
{
public:
    using TMethod::TMethod;
};
Q_DECLARE_METATYPE(TGetNamesEvent)

// OnGetFieldNames: Sender, the table name as the popup read it, the list to fill.
class TGetFieldNamesEvent : public TMethod<TObject*, const QString&, QStringList&>
{
public:
    using TMethod::TMethod;
};
Q_DECLARE_METATYPE(TGetFieldNamesEvent)
