// The about box: the header picture, the logo and four lines of text in a one-pixel black
// frame, laid out by hand for nine screen-density steps. A click anywhere but the tagline
// closes it; the tagline changes on each of its first three clicks and closes on the
// fourth. The window is never skinned. Main thread.
#pragma once

#include "Kiv.UI.ViewPanel.Vcl.h"

#include "Kiv.System.Method.h"

#include <QStringList>

class QLabel;

// One density step: the scale, the two images and the factor they are shown at.
struct THelpAboutDensity
{
    int Step = 0;
    int ScalePercent = 100;
    const char* HeaderImage = "pngHeader_420x100";
    const char* LogoImage = "pngLogo_128x128";
    double ImageFactor = 1.0;
};

// The step of a screen density in pixels per inch: up to 96 step 0, then one step per 24
// more, step 8 above 264.
[[nodiscard]] THelpAboutDensity HelpAboutDensityForDpi(int dpi);
// The density read when the module started: logical dots per inch times the device pixel
// ratio of the primary screen. SetHelpAboutScreenDensity replaces it (0 reads it again).
[[nodiscard]] THelpAboutDensity HelpAboutDensity();
void SetHelpAboutScreenDensity(int dpi, double devicePixelRatio = 1.0);
// The 40 taglines, in English.
[[nodiscard]] const QStringList& HelpAboutTaglines();

class TDorvaneHelpAboutView : public TViewPanel
{
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString Version READ Version WRITE SetVersion)
    Q_PROPERTY(TNotifyEvent OnClose READ OnClose WRITE SetOnClose)

public:
    // Builds the view inside form (its owner and parent) and sizes the form to it.
    explicit TDorvaneHelpAboutView(QWidget* form);
    ~TDorvaneHelpAboutView() override;

    [[nodiscard]] QString Title() const;
    void SetTitle(const QString& value);
    [[nodiscard]] QString Version() const;
    void SetVersion(const QString& value);
    [[nodiscard]] TNotifyEvent OnClose() const { return FOnClose; }
    void SetOnClose(const TNotifyEvent& value) { FOnClose = value; }

    [[nodiscard]] QLabel* TaglineLabel() const noexcept { return FDescriptionLabel; }
    [[nodiscard]] QWidget* OuterPanel() const noexcept { return FOuterPanel; }
    [[nodiscard]] int ClickCount() const noexcept { return FClickCount; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TaglineClick();
    void CloseForm();
    void FormClosed();

    QWidget* FOuterPanel = nullptr;
    QWidget* FInnerPanel = nullptr;
    QWidget* FCenterPanel = nullptr;
    QWidget* FRightPanel = nullptr;
    QLabel* FAboutLogo = nullptr;
    QLabel* FAboutHeader = nullptr;
    QLabel* FTitleLabel = nullptr;
    QLabel* FVersionLabel = nullptr;
    QLabel* FCopyrightLabel = nullptr;
    QLabel* FDescriptionLabel = nullptr;
    TNotifyEvent FOnClose;
    int FClickCount = 0;
    QWidget* FForm;
};

// Module steps: read the screen density and make the images reachable.
void InitializeHelpAboutView();
void FinalizeHelpAboutView();
