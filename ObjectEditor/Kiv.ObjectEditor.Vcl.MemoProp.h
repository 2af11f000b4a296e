// The editor of long texts and line lists: a plain memo, or the syntax-highlighting editor
// when the descriptor names a syntax. The syntax editor lives in the controls library
// above this one, which provides it through ISyntaxEditorFactory.
#pragma once

#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.System.Services.h"

#include <QMetaProperty>
#include <QPointer>
#include <QUuid>

#include <memory>

struct TSyntaxEditorOptions
{
    QString Syntax; // "SQL" (letter case ignored) highlights SQL; other texts none
    bool ReadOnly = false;
    bool ShowGutter = true; // the gutter with line numbers of 10 digits
    QString Ident;          // names the editor instance
};

class ISyntaxEditorFactory : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{5B0F3C3E-8E0A-4B7C-9A51-3C2E6F1D7A40}")};

    // A new syntax editor, a child of parent, themed, without border, with a vertical
    // scroll bar. It publishes Text, Lines, ReadOnly, TabWidth, SmartTabs, WordWrap and
    // OnChange for binding.
    [[nodiscard]] virtual QWidget* CreateEditor(QWidget* parent, const TSyntaxEditorOptions& options) = 0;
    // Applies the current editor theme and saved schemes to the editor's highlighter again;
    // nothing for an editor without one.
    virtual void ApplyTheme(QWidget* editor) = 0;
    // The application-wide scheme list, whose OnChange() signal tells that the saved
    // schemes changed; null outside its lifetime.
    [[nodiscard]] virtual QObject* Highlighters() = 0;
    // Whether the property holds the scheme-list type.
    [[nodiscard]] virtual bool IsHighlighterList(const QMetaProperty& propInfo) = 0;
};

// The registered factory, or null while the controls library has not started.
[[nodiscard]] std::shared_ptr<ISyntaxEditorFactory> SyntaxEditorFactory();

// Gives the memo the settings' editor font and binds its TabWidth, SmartTabs and WordWrap
// to the settings' properties of those names; nothing without a settings service.
void BindEditorSettings(QWidget* memo);

// Gives the memo the settings' editor font and binds its TabWidth, SmartTabs and WordWrap
// to the settings' properties of those names; nothing without a settings service.
void BindEditorSettings(QWidget* memo);

class TVclMemoPropertyEditor : public TVclPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclMemoPropertyEditor() = default;
    // Line lists, and text properties whose descriptor asks for several lines.
    [[nodiscard]] bool HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const override;
    [[nodiscard]] int GetHeightUnits(const TProperty*) const override { return 10; }
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
};

class TMemoPropertyHelper : public TPropertyEditorHelper
{
    Q_OBJECT

public:
    using TPropertyEditorHelper::TPropertyEditorHelper;
    ~TMemoPropertyHelper() override;

    // The plain memo or the syntax editor.
    [[nodiscard]] QWidget* Memo() const noexcept { return FMemo; }
    // Recolours the syntax editor after the saved schemes changed.
    Q_SLOT void HighlightersChange();

protected:
    void HookSource() override;
    void UnhookSource() override;
    // A right-button press in the syntax editor opens the program's text popup.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TVclMemoPropertyEditor;

    QPointer<QWidget> FMemo;
    bool FSyntax = false;
    QMetaObject::Connection FHighlightersLink;
};

// Module steps: register the editor class.
void InitializeMemoPropEditor();
void FinalizeMemoPropEditor();
