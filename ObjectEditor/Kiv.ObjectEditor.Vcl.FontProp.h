// The editor of font properties: the font's name and size on a line with a "Modify"
// button that opens the font dialog, and a sample text drawn in the font. The dialog is a
// replaceable service, so sheets run headless; the font's colour is never changed here.
#pragma once

#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.Graphics.Font.h"
#include "Kiv.Labels.h"
#include "Kiv.Panel.h"

#include <QPointer>

#include <functional>
#include <memory>

// Shows font in the font dialog; true when the user confirms, font then holding the
// choice. Main thread.
using TFontDialogHandler = std::function<bool(TFont& font)>;

// Installs handler as the font dialog (null for the Qt font dialog) and answers the one it
// replaces.
TFontDialogHandler SetFontDialogHandler(TFontDialogHandler handler);

class TVclFontPropertyEditor : public TVclPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclFontPropertyEditor() = default;
    // Properties of type TFont exactly.
    [[nodiscard]] bool HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const override;
    [[nodiscard]] int GetHeightUnits(const TProperty*) const override { return 3; }
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
};

// A borderless panel painted in the current skin's control colour.
class TFontPreviewPanel : public TKivPanel
{
    Q_OBJECT

public:
    using TKivPanel::TKivPanel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TFontPropertyHelper : public TPropertyEditorHelper
{
    Q_OBJECT
    Q_PROPERTY(TFont* Font READ Font WRITE SetFont)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)

public:
    explicit TFontPropertyHelper(QObject* owner = nullptr);
    ~TFontPropertyHelper() override;

    // The bound font, not owned.
    [[nodiscard]] TFont* Font() const noexcept { return FFont; }
    // Shows the font in the labels and fires OnChange; nothing for the same object.
    void SetFont(TFont* value);
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }
    [[nodiscard]] TKivLabel* FontLabel() const noexcept { return FFontLabel; }
    [[nodiscard]] TKivLabel* SampleLabel() const noexcept { return FSampleLabel; }

    // Opens the font dialog on the font; a confirmed choice becomes the property's font
    // with its colour unchanged.
    void ButtonClick(TObject* sender);

protected:
    void HookSource() override;
    void UnhookSource() override;

private:
    friend class TVclFontPropertyEditor;

    TFont* FFont = nullptr; // observed: the source's font or the dialog's
    QPointer<TKivLabel> FFontLabel;
    QPointer<TKivLabel> FSampleLabel;
    TOwned<TFont> FFontDialog; // the font the dialog works on
    TNotifyEvent FOnChange;
};

// Module steps: register the editor class.
void InitializeFontPropEditor();
void FinalizeFontPropEditor();
