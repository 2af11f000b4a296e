/*
 * Feeds the object editor with the sheet models, choices and checks of two alias prompts.
 * PickAliasDialog copies the caller's alias into a fresh TPickAlias and into the context's
 * DefaultAlias, then writes the text back once the editor accepts it. The contexts create the
 * sheet models, which InitializePickAlias has to register and FinalizePickAlias removes again in
 * reverse order.
 */
#include "Dorvane.PickAlias.h"

#include "Kiv.ObjectEditor.PickListProp.h"

#include "Kiv.Localization.h"
#include "Kiv.System.SysUtils.h"

#include <memory>

TPickAliasViewModel::TPickAliasViewModel()
{
    ShowApplyButton = false;
    SetTitle(LocalizedLoadResString(QStringLiteral("Select Alias")));
    TProperty* alias = Add(&TProperty::staticMetaObject, QStringLiteral("Alias"), QString());
    // Set on its own: a translated label may hold a comma.
    alias->SetValue(QStringLiteral("Label"), LocalizedLoadResString(QStringLiteral("Alias")));
}

TOwned<TObjectViewModel> TPickAliasContext::CreateViewModel(const QMetaObject* sourceClass)
{
    // Meta-objects are compared by address, so a class derived from TPickAlias gets null as well.
    if (sourceClass != &TPickAlias::staticMetaObject)
        return nullptr;
    TOwned<TObjectViewModel> model(new TPickAliasViewModel);
    model->GetPropertyByName(QStringLiteral("Alias"))
        ->SetOnGetItems(TGetItemsEvent(this, &TPickAliasContext::GetAliasItems));
    return model;
}

void TPickAliasContext::GetAliasItems(TObject*, QObject*, QStringList& items)
{
    items = Aliases;
}

void TPickAliasContext::Validate(QObject* source, QStringList& errors)
{
    // Cleared before the class test, so a source of another class ends with no messages and
    // IsValid answers true for it.
    errors.clear();
    const auto* pick = qobject_cast<const TPickAlias*>(source);
    if (!pick)
        return;
    const QString& alias = pick->Alias();
    // Both comparisons ignore case. With Aliases "main", "Sales" and DefaultAlias "Sales", typing
    // "sales" passes while "MAIN" is reported as existing.
    if (Aliases.contains(alias, Qt::CaseInsensitive) && alias.compare(DefaultAlias, Qt::CaseInsensitive) != 0)
        errors.append(LocalizedLoadResString(QStringLiteral("Alias already exists")));
    else if (alias.trimmed().isEmpty())
        errors.append(LocalizedLoadResString(QStringLiteral("Alias is blank")));
}

void TPickAliasContext::SetDefault(QObject* source)
{
    if (auto* pick = qobject_cast<TPickAlias*>(source))
        pick->SetAlias(DefaultAlias);
}

bool TPickAliasContext::IsValid(QObject* source)
{
    QStringList errors;
    Validate(source, errors);
    return errors.isEmpty();
}

TSelectAttachedDatabaseViewModel::TSelectAttachedDatabaseViewModel()
{
    ShowApplyButton = false;
    SetTitle(LocalizedLoadResString(QStringLiteral("Select Attached Database")));
    TProperty* alias = Add(&TPickListProperty::staticMetaObject, QStringLiteral("Alias"), QString());
    alias->SetValue(QStringLiteral("Label"), LocalizedLoadResString(QStringLiteral("Alias")));
    // The cast relies on Add having been given the meta-object of TPickListProperty just above.
    static_cast<TPickListProperty*>(alias)->SetEditorType(TPickListProperty::plDropDownList);
}

TOwned<TObjectViewModel> TSelectAttachedDatabaseContext::CreateViewModel(const QMetaObject* sourceClass)
{
    if (sourceClass != &TSelectAttachedDatabase::staticMetaObject)
        return nullptr;
    TOwned<TObjectViewModel> model(new TSelectAttachedDatabaseViewModel);
    // The list is handed over once here, whereas the typing prompt asks for its items through an
    // event.
    static_cast<TPickListProperty*>(model->GetPropertyByName(QStringLiteral("Alias")))->SetItems(Aliases);
    return model;
}

bool PickAliasDialog(QString& alias, const QStringList& aliasesInUse)
{
    TObjectEditor* editor = ObjectEditorClass();
    if (!editor)
        throw Exception(QStringLiteral("No object editor is installed"));
    const TOwned<TPickAlias> pick(new TPickAlias);
    pick->SetAlias(alias);
    auto context = std::make_shared<TPickAliasContext>();
    context->Aliases = aliasesInUse;
    // The starting text is also the default, so Validate accepts it unchanged even when
    // aliasesInUse contains it.
    context->DefaultAlias = alias;
    context->SetAcceptSameValue(true);
    if (!editor->EditObject(pick.get(), context))
        return false;
    alias = pick->Alias();
    return true;
}

void InitializePickAlias()
{
    RegisterObjectViewModel(&TPickAliasViewModel::staticMetaObject);
    RegisterObjectViewModel(&TSelectAttachedDatabaseViewModel::staticMetaObject);
}

void FinalizePickAlias()
{
    UnregisterObjectViewModel(&TSelectAttachedDatabaseViewModel::staticMetaObject);
    UnregisterObjectViewModel(&TPickAliasViewModel::staticMetaObject);
}
