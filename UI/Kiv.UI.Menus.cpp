/*
 * Builds a menu tree as a flat list in which items point to their parent by name, ignoring letter
 * case. The three add operations check the parent, fill in a new item and append it, so a parent
 * has to be added before its children. An empty parent name puts an item at the top level. Item
 * setters go through SetAndNotify, which carries the property name to listeners.
 */
#include "Kiv.UI.Menus.h"

namespace {

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void TKivMenuItem::SetName(const QString& value)
{
    SetAndNotify(FName, value, QStringLiteral("Name"));
}

void TKivMenuItem::SetParentName(const QString& value)
{
    SetAndNotify(FParentName, value, QStringLiteral("ParentName"));
}

void TKivMenuItem::SetActionName(const QString& value)
{
    SetAndNotify(FActionName, value, QStringLiteral("ActionName"));
}

void TKivMenuItem::SetDefaultCaption(const QString& value)
{
    // Caption follows only when SetAndNotify reports true, while SetCaption leaves the default
    // alone. A caption changed later can therefore differ from its default.
    if (SetAndNotify(FDefaultCaption, value, QStringLiteral("DefaultCaption")))
        SetCaption(value);
}

void TKivMenuItem::SetImageName(const QString& value)
{
    SetAndNotify(FImageName, value, QStringLiteral("ImageName"));
}

void TKivMenuItem::SetCaption(const QString& value)
{
    SetAndNotify(FCaption, value, QStringLiteral("Caption"));
}

void TKivMenuItem::SetIsSeparator(bool value)
{
    SetAndNotify(FIsSeparator, value, QStringLiteral("IsSeparator"));
}

void TKivMenuItem::SetIsSubItem(bool value)
{
    SetAndNotify(FIsSubItem, value, QStringLiteral("IsSubItem"));
}

void TKivMenu::CheckParent(const QString& parentName) const
{
    if (!parentName.isEmpty())
        Assert(GetItemByName(parentName) != nullptr, QStringLiteral("Assertion failure"), "Kiv.UI.Menus");
}

TKivMenuItem* TKivMenu::Add(const QString& name, const QString& parentName, const QString& actionName,
                            const QString& defaultCaption, const QString& imageName)
{
    // Checked before anything is created, so a bad parent leaves the menu as it was. With "File"
    // present, "file" passes as parent.
    CheckParent(parentName);
    TOwned<TKivMenuItem> item(new TKivMenuItem);
    item->SetName(name);
    item->SetActionName(actionName);
    item->SetParentName(parentName);
    item->SetDefaultCaption(defaultCaption);
    item->SetImageName(imageName);
    item->SetIsSeparator(false);
    item->SetIsSubItem(false);
    // The local owner keeps the item until the list has taken it, so an exception on the way frees
    // it. Releasing afterwards leaves the list as sole owner.
    Add(item.get());
    return item.release();
}

TKivMenuItem* TKivMenu::AddSeparator(const QString& parentName)
{
    CheckParent(parentName);
    TOwned<TKivMenuItem> item(new TKivMenuItem);
    // Separators get no name, so no item can be placed under one.
    item->SetParentName(parentName);
    item->SetIsSeparator(true);
    item->SetIsSubItem(false);
    Add(item.get());
    return item.release();
}

TKivMenuItem* TKivMenu::AddSubItem(const QString& name, const QString& parentName,
                                   const QString& defaultCaption, const QString& imageName)
{
    CheckParent(parentName);
    TOwned<TKivMenuItem> item(new TKivMenuItem);
    item->SetName(name);
    item->SetParentName(parentName);
    item->SetDefaultCaption(defaultCaption);
    item->SetImageName(imageName);
    item->SetIsSeparator(false);
    item->SetIsSubItem(true);
    Add(item.get());
    return item.release();
}

// Counts direct children only, not deeper levels. An empty name counts the top-level items.
int TKivMenu::ChildCount(const QString& name) const
{
    int count = 0;
    for (int i = 0; i < Count(); ++i)
        if (const TKivMenuItem* item = Items(i); item && SameName(item->ParentName(), name))
            ++count;
    return count;
}

// Names are not checked for duplicates when added; the first match in list order wins.
TKivMenuItem* TKivMenu::GetItemByName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (TKivMenuItem* item = Items(i); item && SameName(item->Name(), name))
            return item;
    return nullptr;
}
