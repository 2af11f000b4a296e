// The DDL tab's view: a read-only SQL editor with line numbers over a bottom bar holding the
// "Format SQL" switch, whose position is remembered between runs. It knows no view model;
// everything passes through its published properties, events and methods. Main thread.
#pragma once

#include "Kiv.UI.ViewPanel.Vcl.h"

#include "Kiv.Graphics.Font.h"
#include "Kiv.SynMemo.h"
#include "Kiv.System.Method.h"

#include <QPointer>
#include <QString>

class TKivPanel;

class TKivSynSQLiteSyn;
class TKivToggleSwitch;

class TDorvaneDDLView : public TViewPanel
{
    Q_OBJECT
    Q_PROPERTY(TKivSynMemo* SynMemo READ SynMemo)
    Q_PROPERTY(bool ShowFormatted READ ShowFormatted WRITE SetShowFormatted)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(TNotifyEvent OnFormatSQLChange READ OnFormatSQLChange WRITE SetOnFormatSQLChange)
    Q_PROPERTY(TFont* EditorFont READ EditorFont WRITE SetEditorFont)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)
    Q_PROPERTY(bool SmartTabs READ SmartTabs WRITE SetSmartTabs)

public:
    // Builds the view inside owner (the tab's container), which it marks as a tab that
    // stays reachable while design changes are pending.
    explicit TDorvaneDDLView(QWidget* owner);
    ~TDorvaneDDLView() override;

    [[nodiscard]] TKivSynMemo* SynMemo() const noexcept { return FSynMemo; }
    [[nodiscard]] TKivToggleSwitch* FormatSwitch() const noexcept { return FFormatSwitch; }
    [[nodiscard]] TKivPanel* BottomPanel() const noexcept { return FBottomPanel; }

    // Whether the switch is on; setting it stores nothing and raises no event.
    [[nodiscard]] bool ShowFormatted() const;
    void SetShowFormatted(bool value);
    [[nodiscard]] QString Text() const;
    void SetText(const QString& value);
    [[nodiscard]] TNotifyEvent OnFormatSQLChange() const { return FOnFormatSQLChange; }
    void SetOnFormatSQLChange(const TNotifyEvent& value) { FOnFormatSQLChange = value; }

    // The editor's options, as the settings bind them.
    [[nodiscard]] TFont* EditorFont() const noexcept { return FEditorFont.data(); }
    // Not owned; the editor takes the font's current form.
    void SetEditorFont(TFont* value);
    [[nodiscard]] bool WordWrap() const;
    void SetWordWrap(bool value);
    [[nodiscard]] int TabWidth() const;
    void SetTabWidth(int value);
    [[nodiscard]] bool SmartTabs() const;
    void SetSmartTabs(bool value);

    // The editor themes changed: the highlighter takes the current one again.
    Q_INVOKABLE void HighlightersChange();

    void UpdateLayout() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormatSwitchClick(TObject* sender);
    void LayoutMetricsChanged(TObject* sender, const QString& propertyName);

    TKivPanel* FFramePanel = nullptr;
    TKivSynMemo* FSynMemo = nullptr;
    TKivPanel* FBottomPanel = nullptr;
    TKivToggleSwitch* FFormatSwitch = nullptr;
    TNotifyEvent FOnFormatSQLChange;
    TKivSynSQLiteSyn* FHighlighter = nullptr; // owned through the view
    QPointer<TFont> FEditorFont;              // not owned
    bool FObservingMetrics = false;
};

// The key under which the switch position is remembered.
inline const QString FormatSQLKey = QStringLiteral("FormatSQL");
