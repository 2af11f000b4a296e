/*
 * Edits long text and string lists in a memo, highlighted when the descriptor names a syntax and
 * the factory supplies an editor. AddPropertyEditor picks the widget and hands it to the
 * controller, whose HookSource binds Text or Lines both ways, adds the editor settings and listens
 * for scheme changes. UnhookSource undoes these links.
 */
#include "Kiv.ObjectEditor.Vcl.MemoProp.h"

#include "Kiv.ObjectEditor.StringProp.h"

#include "Kiv.Memo.h"
#include "Kiv.Panel.h"
#include "Kiv.UI.DockLayout.h"
#include "Kiv.UI.TextPopup.Intf.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.System.Rtti.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>

std::shared_ptr<ISyntaxEditorFactory> SyntaxEditorFactory()
{
    return FindService<ISyntaxEditorFactory>();
}

bool TVclMemoPropertyEditor::HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const
{
    // A string list qualifies whatever its descriptor says; a plain string needs a TStringProperty
    // with MultiLine set, and a null prop fails the cast.
    if (propInfo.metaType() == QMetaType::fromType<QStringList>())
        return true;
    const auto* text = qobject_cast<const TStringProperty*>(prop);
    return propInfo.metaType() == QMetaType::fromType<QString>() && text && text->MultiLine();
}

void TVclMemoPropertyEditor::AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName,
                                               TProperty* prop, QObject* container,
                                               TObjectEditorHelper* helper) const
{
    auto* parent = qobject_cast<QWidget*>(container);
    Assert(parent != nullptr, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.MemoProp");
    auto* controller = new TMemoPropertyHelper(helper);
    auto* panel = new TKivPanel(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->SetAlign(alClient);
    const bool readOnly = prop->IsTrue(QStringLiteral("ReadOnly"));
    const QString syntax = prop->GetValue(QStringLiteral("Syntax"));
    QWidget* memo = nullptr;
    if (!syntax.isEmpty()) {
        if (const auto factory = SyntaxEditorFactory()) {
            TSyntaxEditorOptions options;
            options.Syntax = syntax;
            options.ReadOnly = readOnly;
            // The tests differ in their default: the gutter shows unless it is switched off, while
            // ReadOnly has to be switched on.
            options.ShowGutter = !prop->IsFalse(QStringLiteral("ShowGutter"));
            // For a class TScript and a property Body this gives "TScript.Body".
            options.Ident = QString::fromLatin1(sourceClass->className()) + QLatin1Char('.') + propertyName;
            memo = factory->CreateEditor(panel, options);
            // The factory may return null. FSyntax then stays false and the plain memo below takes
            // over.
            controller->FSyntax = memo != nullptr;
        }
    }
    // Without the controls library the text is still editable, only not highlighted.
    if (!memo) {
        auto* plain = new TKivMemo(panel);
        plain->setReadOnly(readOnly);
        plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo = plain;
    }
    // The factory's editor is known just as a QWidget, so it is aligned through the panel's
    // layout, not by a method of its own.
    if (TDockLayout* layout = TDockLayout::Of(panel))
        layout->SetAlign(memo, alClient);
    if (controller->FSyntax) {
        // In a scroll area the mouse events go to the viewport, so the filter sits there as well
        // as on the editor.
        memo->installEventFilter(controller);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(memo))
            area->viewport()->installEventFilter(controller);
    }
    // Must come before the source is hooked, since HookSource asserts that the memo is set.
    controller->FMemo = memo;
    controller->SetPropertyName(propertyName);
}

TMemoPropertyHelper::~TMemoPropertyHelper()
{
    ReleaseSource();
}

void TMemoPropertyHelper::HighlightersChange()
{
    if (!FSyntax || !FMemo)
        return;
    if (const auto factory = SyntaxEditorFactory())
        factory->ApplyTheme(FMemo);
}

bool TMemoPropertyHelper::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // The press is not consumed; it goes on to the base filter after the popup call.
        if (const auto popup = TextPopup())
            popup->Popup();
    }
    return TPropertyEditorHelper::eventFilter(watched, event);
}

void TMemoPropertyHelper::HookSource()
{
    Assert(FMemo != nullptr, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.MemoProp");
    if (!Source())
        return;
    // The source property's type chooses the memo property to bind: Lines for a QStringList,
    // otherwise Text.
    const bool lines = FindPublishedProperty(Source()->metaObject(), PropertyName()).metaType() ==
                       QMetaType::fromType<QStringList>();
    const QString own = lines ? QStringLiteral("Lines") : QStringLiteral("Text");
    PropertyBinding()->Add(Source(), PropertyName(), FMemo, own);
    PropertyBinding()->Add(FMemo, own, Source(), PropertyName(), QStringLiteral("OnChange"));
    BindEditorSettings(FMemo);
    // The list is known only as a QObject, hence the connection by signal name. The link is kept
    // so that UnhookSource can cut exactly this one.
    if (const auto factory = SyntaxEditorFactory())
        if (QObject* list = factory->Highlighters())
            FHighlightersLink = connect(list, SIGNAL(OnChange()), this, SLOT(HighlightersChange()));
}

void TMemoPropertyHelper::UnhookSource()
{
    disconnect(FHighlightersLink);
    // The settings bindings have the memo as their target, so this call removes them along with
    // the text bindings.
    if (FMemo && PropertyBinding())
        PropertyBinding()->RemoveBindingsForObject(FMemo);
}

void InitializeMemoPropEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclMemoPropertyEditor::staticMetaObject);
}

void FinalizeMemoPropEditor()
{
    TObjectEditor::UnregisterPropertyEditor(&TVclMemoPropertyEditor::staticMetaObject);
}
