// The status bar of views built in code: a row of text panels, or one simple panel.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.SysUtils.h"

#include <QColor>
#include <QStatusBar>

#include <vector>

class QLabel;

// The panels' text is white on a dark bar and black on a light one, whatever palette
// or font the bar gets.
class TKivStatusBar : public QStatusBar, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool SimplePanel READ SimplePanel WRITE SetSimplePanel)
    Q_PROPERTY(QString SimpleText READ SimpleText WRITE SetSimpleText)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)

public:
    explicit TKivStatusBar(QWidget* parent = nullptr);
    ~TKivStatusBar() override;

    // Appends a panel (width 0 stretches) and answers its index.
    int AddPanel(int width = 0);
    [[nodiscard]] int PanelCount() const noexcept { return int(FPanels.size()); }
    [[nodiscard]] QString PanelText(int index) const;
    void SetPanelText(int index, const QString& value);

    // True when the bar has exactly one panel. Writing true leaves exactly one; false
    // changes nothing.
    [[nodiscard]] bool SimplePanel() const noexcept { return FPanels.size() == 1; }
    void SetSimplePanel(bool value);
    // The one panel's text; empty, and ignored when written, while there are several.
    [[nodiscard]] QString SimpleText() const;
    void SetSimpleText(const QString& value);
    // Whether the bar takes its parent's font; true drops a font of its own.
    [[nodiscard]] bool ParentFont() const { return !testAttribute(Qt::WA_SetFont); }
    void SetParentFont(bool value);

    // White when the bar's background is dark, else black.
    [[nodiscard]] QColor StatusBarTextColor() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyStatusBarTextColor();

    std::vector<QLabel*> FPanels; // children of the bar
    bool FApplyingTextColor = false;
};
