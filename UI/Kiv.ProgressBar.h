// The progress bar of views built in code, with an optional percent text.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.SysUtils.h"

#include <QProgressBar>

// Min, Max and Position are the bar's own; the Qt range and value follow them (a marquee
// bar shows Qt's busy range). With PercentText on, the text is the rounded percentage of
// Position in Min..Max, empty for a marquee or an empty range.
class TKivProgressBar : public QProgressBar, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)

public:
    explicit TKivProgressBar(QWidget* parent = nullptr);
    ~TKivProgressBar() override;

    [[nodiscard]] int Min() const noexcept { return FMin; }
    void SetMin(int value);
    [[nodiscard]] int Max() const noexcept { return FMax; }
    void SetMax(int value);
    [[nodiscard]] double Position() const noexcept { return FPosition; }
    void SetPosition(double value);
    [[nodiscard]] bool Marquee() const noexcept { return FMarquee; }
    void SetMarquee(bool value);
    [[nodiscard]] bool PercentText() const noexcept { return FPercentText; }
    void SetPercentText(bool value);

    // The text shown on the bar ("" when none).
    [[nodiscard]] QString text() const override;

private:
    void Update();

    int FMin = 0;
    int FMax = 100;
    double FPosition = 0;
    bool FMarquee = false;
    bool FPercentText = false;
    QString FText;
};
