// The multi-line plain-text box of views built in code.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QStringList>

// OnChange follows every change of the text, typed or set, never an equal one. TabWidth
// and SmartTabs are fixed: they read 2 and false whatever is written.
class TKivMemo : public QPlainTextEdit, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Text READ toPlainText WRITE SetText)
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
    Q_PROPERTY(QFont Font READ font WRITE setFont)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)
    Q_PROPERTY(bool SmartTabs READ SmartTabs WRITE SetSmartTabs)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)

public:
    explicit TKivMemo(QWidget* parent = nullptr);
    ~TKivMemo() override;

    void SetText(const QString& value);
    // The text's lines; a text ending in a line break has no empty last line.
    [[nodiscard]] QStringList Lines() const;
    void SetLines(const QStringList& value);
    [[nodiscard]] bool WordWrap() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
    void SetWordWrap(bool value);
    [[nodiscard]] int TabWidth() const noexcept { return 2; }
    void SetTabWidth(int) noexcept {}
    [[nodiscard]] bool SmartTabs() const noexcept { return false; }
    void SetSmartTabs(bool) noexcept {}
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }

private:
    TNotifyEvent FOnChange;
};
