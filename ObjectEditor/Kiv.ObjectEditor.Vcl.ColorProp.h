// The colour box of colour properties (those declared with the type TColor) and the small
// colour combo itself: named standard, extended and system colours, "none" and "default".
#pragma once

#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.UI.ColorTools.h"
#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.Method.h"

#include <QComboBox>

#include <functional>

// "No colour" and "the control's default colour".
inline constexpr TColor clNoneColor = TColor(0x1FFFFFFF);
inline constexpr TColor clDefaultColor = TColor(0x20000000);

// Asks the user for a colour, starting at color; true with color holding the choice.
using TColorDialogRunner = std::function<bool(TColor& color)>;

// Installs runner (empty: Qt's colour dialog) and answers the one it replaces. Main thread.
TColorDialogRunner SetColorDialogRunner(TColorDialogRunner runner);

// A colour picked from named entries, or from the colour dialog through the first entry,
// "Custom...". Selected keeps any colour written or chosen, adding an entry for one the
// list lacks, so it reads back what was written. OnChange follows every change of
// Selected, set or chosen; a cancelled dialog leaves the selection as it was.
class TColorBox : public QComboBox, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Selected READ Selected WRITE SetSelected)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)

public:
    explicit TColorBox(QWidget* parent = nullptr);
    ~TColorBox() override;

    [[nodiscard]] TColor Selected() const noexcept { return FSelected; }
    void SetSelected(TColor value);
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }

    // The entry's name of a colour: "Red", "Money Green", "Window Text", "None", "Default",
    // else "$00BBGGRR".
    [[nodiscard]] static QString ColorName(TColor color);

private:
    int AddColor(TColor color);
    void Picked(int index);
    void PickCustom();

    TColor FSelected = clBlack;
    TNotifyEvent FOnChange;
};

class TVclColorPropertyEditor : public TVclPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclColorPropertyEditor() = default;
    // Properties whose declared type is TColor.
    [[nodiscard]] bool HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const override;
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
};

class TColorPropertyHelper : public TPropertyEditorHelper
{
    Q_OBJECT

public:
    using TPropertyEditorHelper::TPropertyEditorHelper;
    ~TColorPropertyHelper() override { ReleaseSource(); }

    QPointer<TColorBox> ColorBox;

protected:
    void HookSource() override;
    void UnhookSource() override;
};

// The type name a property was declared with, as written in its Q_PROPERTY: "TColor" for a
// colour, although the type itself is an int.
[[nodiscard]] QByteArray DeclaredPropertyTypeName(const QMetaProperty& propInfo);

// Module steps: register the editor class.
void InitializeColorPropEditor();
void FinalizeColorPropEditor();
