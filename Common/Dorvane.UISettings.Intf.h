// The settings of the object tree, the skins and the toolbars, reached through the
// service locator.
#pragma once

#include "Kiv.System.Services.h"

#include <QString>
#include <QStringList>

#include <memory>

// Reads and writes the user's choices for the object tree, the theme and the toolbars as pairs of
// getter and setter, with no code of its own. Callers get the one service through
// DorvaneUISettings() and call it directly. Lists and strings come back by value, so editing a
// returned list changes nothing until it is handed to the matching setter. Every member is pure
// virtual, so a new pair must be added to each implementing class too.
class IDorvaneUISettings : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{71552478-CD31-4497-BDF7-A3CABB18F61B}")};

    [[nodiscard]] virtual QStringList GetExpandedNodes() const = 0;
    virtual void SetExpandedNodes(const QStringList& value) = 0;
    [[nodiscard]] virtual QString GetLookAndFeel() const = 0;
    virtual void SetLookAndFeel(const QString& value) = 0;
    [[nodiscard]] virtual QString GetThemeMode() const = 0;
    virtual void SetThemeMode(const QString& value) = 0;
    [[nodiscard]] virtual QString GetLightTheme() const = 0;
    virtual void SetLightTheme(const QString& value) = 0;
    [[nodiscard]] virtual QString GetDarkTheme() const = 0;
    virtual void SetDarkTheme(const QString& value) = 0;
    [[nodiscard]] virtual bool GetShowObjectDetails() const = 0;
    virtual void SetShowObjectDetails(bool value) = 0;
    [[nodiscard]] virtual bool GetShowRecordCounts() const = 0;
    virtual void SetShowRecordCounts(bool value) = 0;
    [[nodiscard]] virtual bool GetGroupObjectsByType() const = 0;
    virtual void SetGroupObjectsByType(bool value) = 0;
    [[nodiscard]] virtual bool GetShowSystemTables() const = 0;
    virtual void SetShowSystemTables(bool value) = 0;
    [[nodiscard]] virtual bool GetShowShadowTables() const = 0;
    virtual void SetShowShadowTables(bool value) = 0;
    [[nodiscard]] virtual bool GetShowConstraintNames() const = 0;
    virtual void SetShowConstraintNames(bool value) = 0;
    // A plain list of strings: this interface sets no layout for it, so the code that writes it
    // and the code that reads it must agree on one.
    [[nodiscard]] virtual QStringList GetDataTransferWizardState() const = 0;
    virtual void SetDataTransferWizardState(const QStringList& value) = 0;
    [[nodiscard]] virtual QStringList GetHiddenToolbars() const = 0;
    virtual void SetHiddenToolbars(const QStringList& value) = 0;
};

// The application's settings; raises "Service factory not found for " + the identifier
// before they are registered. Main thread.
[[nodiscard]] inline std::shared_ptr<IDorvaneUISettings> DorvaneUISettings()
{
    // The lookup is made again at each call and no pointer is cached here.
    return GetService<IDorvaneUISettings>();
}
