/*
 * Runs a one-field prompt through the installed object editor. EditInputQuery puts the text into a
 * temporary TInputQuery and the display options into a context, from which CreateViewModel makes
 * the sheet. The initialize step registers the sheet model and swaps in this handler, and the
 * finalize step undoes both.
 */
#include "Kiv.Dialogs.InputQuery.h"

#include "Kiv.ObjectEditor.StringProp.h"
#include "Kiv.UI.Dialogs.Intf.h"

#include "Kiv.System.SysUtils.h"

namespace {

QString BoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

TOwned<TObjectViewModel> TInputQueryContext::CreateViewModel(const QMetaObject* sourceClass)
{
    // Compares the exact class, so even a class derived from TInputQuery gets null.
    if (sourceClass != &TInputQuery::staticMetaObject)
        return nullptr;
    TOwned<TObjectViewModel> model(new TInputQueryViewModel);
    model->ShowApplyButton = false;
    model->SetTitle(Caption);
    TProperty* value = model->Add(&TStringProperty::staticMetaObject, QStringLiteral("Value"),
                                  QStringLiteral("Syntax=Text,AlignToClient=") + BoolText(Multiline));
    // Set one by one: a prompt may hold commas, which a comma text would split.
    value->SetValue(QStringLiteral("Label"), Prompt);
    value->SetValue(QStringLiteral("ShowGutter"), BoolText(ShowGutter));
    value->SetValue(QStringLiteral("Multiline"), BoolText(Multiline));
    return model;
}

void TInputQueryContext::SetDefault(QObject* source)
{
    if (auto* query = qobject_cast<TInputQuery*>(source))
        query->SetValue(DefaultValue);
}

bool EditInputQuery(const QString& caption, const QString& prompt, QString& value,
                    const QString& defaultValue, bool acceptSameValue, bool showGutter, bool multiline)
{
    TObjectEditor* editor = ObjectEditorClass();
    if (!editor)
        throw Exception(QStringLiteral("No object editor is installed"));
    // The editor works on this temporary object; the caller's value is written only after
    // EditObject answers true.
    const TOwned<TInputQuery> query(new TInputQuery);
    query->SetValue(value);
    auto context = std::make_shared<TInputQueryContext>();
    context->DefaultValue = defaultValue;
    context->Caption = caption;
    context->Prompt = prompt;
    context->SetAcceptSameValue(acceptSameValue);
    context->ShowGutter = showGutter;
    context->Multiline = multiline;
    if (!editor->EditObject(query.get(), context))
        return false;
    value = query->Value();
    return true;
}

namespace {

TInputQueryHandler& PreviousHandler()
{
    // Holds the handler that was installed before this one, from the initialize step to the
    // finalize step.
    static TInputQueryHandler handler;
    return handler;
}

} // namespace

void InitializeInputQuery()
{
    RegisterObjectViewModel(&TInputQueryViewModel::staticMetaObject);
    PreviousHandler() = SetInputQueryHandler(&EditInputQuery);
}

void FinalizeInputQuery()
{
    SetInputQueryHandler(std::move(PreviousHandler()));
    // A moved-from handler is not guaranteed to be empty, so it is cleared explicitly.
    PreviousHandler() = nullptr;
    // Comes last, so the sheet model stays registered for as long as EditInputQuery is installed.
    UnregisterObjectViewModel(&TInputQueryViewModel::staticMetaObject);
}
