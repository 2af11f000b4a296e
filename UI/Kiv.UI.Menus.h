// Menus as view models declare them: a flat, ordered list of items in which each item names
// its parent, so the list describes a tree. The bar builder turns it into real menus.
#pragma once

#include "Kiv.System.Collections.h"
#include "Kiv.System.NotifyProperty.h"

#include <QString>

// One menu entry; its setters announce what changed by name. Main thread.
class TKivMenuItem : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString ParentName READ ParentName WRITE SetParentName)
    Q_PROPERTY(QString ActionName READ ActionName WRITE SetActionName)
    Q_PROPERTY(QString DefaultCaption READ DefaultCaption WRITE SetDefaultCaption)
    Q_PROPERTY(QString ImageName READ ImageName WRITE SetImageName)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool IsSeparator READ IsSeparator WRITE SetIsSeparator)
    Q_PROPERTY(bool IsSubItem READ IsSubItem WRITE SetIsSubItem)

public:
    Q_INVOKABLE TKivMenuItem() = default;

    [[nodiscard]] QString Name() const { return FName; }
    void SetName(const QString& value);
    [[nodiscard]] QString ParentName() const { return FParentName; }
    void SetParentName(const QString& value);
    [[nodiscard]] QString ActionName() const { return FActionName; }
    void SetActionName(const QString& value);
    [[nodiscard]] QString DefaultCaption() const { return FDefaultCaption; }
    // Also sets Caption.
    void SetDefaultCaption(const QString& value);
    [[nodiscard]] QString ImageName() const { return FImageName; }
    void SetImageName(const QString& value);
    [[nodiscard]] QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    [[nodiscard]] bool IsSeparator() const { return FIsSeparator; }
    void SetIsSeparator(bool value);
    [[nodiscard]] bool IsSubItem() const { return FIsSubItem; }
    void SetIsSubItem(bool value);

private:
    QString FName;
    QString FParentName;
    QString FDefaultCaption;
    QString FActionName;
    QString FCaption;
    bool FIsSeparator = false;
    QString FImageName;
    bool FIsSubItem = false;
};

// An owning list of items, each after its parent. Names compare without letter case.
class TKivMenu : public TKivObjectList<TKivMenuItem>
{
public:
    TKivMenu() = default;

    using TKivObjectList<TKivMenuItem>::Add;
    // The add operations raise EAssertionFailed "Assertion failure (Kiv.UI.Menus)" and add
    // nothing when parentName is not empty and names no item of the menu.
    TKivMenuItem* Add(const QString& name, const QString& parentName, const QString& actionName,
                      const QString& defaultCaption, const QString& imageName = {});
    TKivMenuItem* AddSeparator(const QString& parentName);
    // A sub-menu even before any item names it as parent (a list filled later).
    TKivMenuItem* AddSubItem(const QString& name, const QString& parentName, const QString& defaultCaption,
                             const QString& imageName = {});
    // How many items, separators included, have that parent.
    [[nodiscard]] int ChildCount(const QString& name) const;
    [[nodiscard]] TKivMenuItem* GetItemByName(const QString& name) const;

private:
    void CheckParent(const QString& parentName) const;
};
