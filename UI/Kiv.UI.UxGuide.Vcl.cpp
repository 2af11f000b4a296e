/*
 * Computes control sizes and spacings from two base units measured on the main form's font, and
 * announces when those units change. InitializeUxGuide creates the one service and registers a
 * factory that hands it out. SetMainForm only stores the form; the timer, or the first request for
 * a base unit, then runs CheckModified, which measures, stores and notifies. The sizes themselves
 * are not cached, so they follow the units at once.
 */
#include "Kiv.UI.UxGuide.Vcl.h"

#include "Kiv.ToggleSwitch.h"

#include "Kiv.UI.Scaling.h"

#include "Kiv.System.NotifyProperty.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

std::shared_ptr<TUxGuide> GUxGuide; // the one service, from module start to its end

class TUxGuideServiceFactory : public TServiceFactory
{
public:
    // Creates nothing: each caller shares GUxGuide, and gets null once FinalizeUxGuide() has
    // released it.
    [[nodiscard]] std::shared_ptr<IInterface> CreateService() override
    {
        return std::static_pointer_cast<IInterface>(std::static_pointer_cast<IUxGuide>(GUxGuide));
    }
    [[nodiscard]] std::span<const QUuid> ImplementedInterfaces() const override { return FIIDs; }

private:
    const std::array<QUuid, 1> FIIDs{IUxGuide::IID};
};

} // namespace

// The advance of 52 letters over 26 is twice the average width, hence the final halving. A width
// of 364 gives (14 + 1) / 2 = 7.5, rounded to 8, while 312 gives (12 + 1) / 2 = 6.5, rounded to 6.
int HorzBaseUnitsOfWidth(int alphabetWidth)
{
    // nearbyint rounds half to even in the default rounding mode.
    return int(std::nearbyint((alphabetWidth / 26.0 + 1) / 2));
}

int MeasureHorzBaseUnits(const QFont& font)
{
    return HorzBaseUnitsOfWidth(QFontMetrics(font).horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")));
}

int MeasureVertBaseUnits(const QFont& font)
{
    return QFontMetrics(font).height();
}

TUxGuide::TUxGuide() : FNotifier(new TNotifyPropertyChanged)
{
    FTimer.setInterval(100);
    // The timer is also the context object, so the connection ends with it and the lambda cannot
    // outlive the service that owns the timer.
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { CheckModified(); });
    FTimer.start();
    CheckModified();
}

TUxGuide::~TUxGuide() = default;

int TUxGuide::GetCommandButtonWidth()
{
    // With H = 8 this is 50 * 8 / 4 = 100; with H = 4 it would be 50, so the floor of 75 applies.
    return std::max(MulDiv(50, GetHorzBaseUnits(), 4), 75);
}

int TUxGuide::GetCommandButtonHeight()
{
    // V = 20 gives 12 * 20 / 8 = 30; V = 16 or less gives the floor of 24.
    return std::max(MulDiv(12, GetVertBaseUnits(), 8), 24);
}

int TUxGuide::GetCheckBoxHeight()
{
    return MulDiv(10, GetVertBaseUnits(), 8);
}

// The switch's own size rule, on the main font.
int TUxGuide::GetToggleSwitchHeight()
{
    // Depends on the font and not on the base units, so it has a real size even before a main form
    // is set.
    return TKivToggleSwitch::SwitchSize(GetMainFont()).height();
}

int TUxGuide::GetToggleSwitchWidth()
{
    return TKivToggleSwitch::SwitchSize(GetMainFont()).width();
}

int TUxGuide::GetComboBoxHeight()
{
    // The 8 pixels are fixed and do not grow with the font: V = 16 gives 24, and unmeasured units
    // give 8 rather than 0.
    return GetTextLabelHeight() + 8;
}

int TUxGuide::GetOptionButtonHeight()
{
    return MulDiv(10, GetVertBaseUnits(), 8);
}

int TUxGuide::GetTextBoxHeight()
{
    return GetTextLabelHeight() + 8;
}

int TUxGuide::GetTextLabelHeight()
{
    // Eight eighths of V, so the text height itself.
    return MulDiv(8, GetVertBaseUnits(), 8);
}

int TUxGuide::GetScreenTextHeight()
{
    return MulDiv(8, GetVertBaseUnits(), 8);
}

int TUxGuide::GetProgressBarHeight()
{
    return MulDiv(8, GetVertBaseUnits(), 8);
}

int TUxGuide::GetRadioButtonHeight()
{
    return MulDiv(10, GetVertBaseUnits(), 8);
}

int TUxGuide::GetSliderHeight()
{
    return MulDiv(15, GetVertBaseUnits(), 8);
}

int TUxGuide::GetSpacingDialogBoxMarginVert()
{
    return MulDiv(7, GetVertBaseUnits(), 8);
}

int TUxGuide::GetSpacingDialogBoxMarginHorz()
{
    // Horizontal sizes divide by 4 and vertical ones by 8: H = 8 gives 7 * 8 / 4 = 14.
    return MulDiv(7, GetHorzBaseUnits(), 4);
}

int TUxGuide::GetSpacingTextParagraphVert()
{
    return MulDiv(7, GetVertBaseUnits(), 8);
}

int TUxGuide::GetSpacingTextLabelVert()
{
    return MulDiv(3, GetVertBaseUnits(), 8);
}

int TUxGuide::GetSpacingTextLabelHorz()
{
    return MulDiv(3, GetHorzBaseUnits(), 4);
}

int TUxGuide::GetSpacingRelatedControlsHorz()
{
    return MulDiv(2, GetHorzBaseUnits(), 4);
}

int TUxGuide::GetSpacingRelatedControlsVert()
{
    return MulDiv(2, GetVertBaseUnits(), 8);
}

int TUxGuide::GetSpacingUnrelatedControlsHorz()
{
    return MulDiv(5, GetHorzBaseUnits(), 4);
}

int TUxGuide::GetSpacingUnrelatedControlsVert()
{
    return MulDiv(5, GetVertBaseUnits(), 8);
}

int TUxGuide::GetSpacingFirstControlInGroupBoxVert()
{
    return MulDiv(11, GetVertBaseUnits(), 8);
}

int TUxGuide::GetSpacingBetweenControlsInGroupBoxVert()
{
    return MulDiv(2, GetVertBaseUnits(), 8);
}

int TUxGuide::GetSpacingLastControlInGroupBoxVert()
{
    return MulDiv(7, GetVertBaseUnits(), 8);
}

int TUxGuide::GetSpacingBetweenButtonsVert()
{
    return MulDiv(4, GetVertBaseUnits(), 8);
}

int TUxGuide::GetSpacingBetweenButtonsHorz()
{
    return MulDiv(4, GetHorzBaseUnits(), 4);
}

int TUxGuide::GetSpacingFromLeftEdgeOfGroupBoxHorz()
{
    return MulDiv(6, GetHorzBaseUnits(), 4);
}

int TUxGuide::GetSpacingSmallestSpaceBetweenControlsHorz()
{
    return MulDiv(2, GetHorzBaseUnits(), 4);
}

int TUxGuide::GetSpacingSmallestSpaceBetweenControlsVert()
{
    return MulDiv(2, GetVertBaseUnits(), 8);
}

int TUxGuide::GetSpacingTextLabelBesideControlVert()
{
    return MulDiv(3, GetVertBaseUnits(), 8);
}

int TUxGuide::GetSpacingCheckBoxBesideButtonVert()
{
    return MulDiv(2, GetVertBaseUnits(), 8);
}

int TUxGuide::GetDefaultMemoHeight()
{
    // Ten text boxes high: V = 16 gives 24 * 10 = 240, and unmeasured units give 80.
    return GetTextBoxHeight() * 10;
}

int TUxGuide::GetDefaultGridHeight()
{
    return GetTextBoxHeight() * 10;
}

// Half a base unit, where the others take a quarter.
int TUxGuide::GetDefaultSplitterWidth()
{
    // H = 12 gives 4 * 12 / 8 = 6; H = 8 gives 4, raised to the floor of 5.
    return std::max(MulDiv(4, GetHorzBaseUnits(), 8), 5);
}

int TUxGuide::GetDefaultSplitterHeight()
{
    // Follows H and not V, so splitters are equally thick in both directions.
    return GetDefaultSplitterWidth();
}

int TUxGuide::GetHorzBaseUnits()
{
    // Until the first measurement each request tries one itself, so sizes asked for right after
    // SetMainForm() need not wait for the timer. Later requests return the stored unit.
    if (!FMainFormCreated)
        CheckModified();
    return FHorzBaseUnits;
}

int TUxGuide::GetVertBaseUnits()
{
    if (!FMainFormCreated)
        CheckModified();
    return FVertBaseUnits;
}

int TUxGuide::GetSpacingFirstControlInGroupBoxHorz()
{
    return MulDiv(4, GetHorzBaseUnits(), 4);
}

QFont TUxGuide::GetMainFont()
{
    return FMainForm ? FMainForm->font() : QApplication::font();
}

QWidget* TUxGuide::GetMainForm()
{
    return FMainForm;
}

void TUxGuide::SetMainForm(QWidget* value)
{
    // Does not measure. Once a form has been measured, the getters keep giving the old form's
    // units until the next CheckModified().
    FMainForm = value;
}

void TUxGuide::CheckModified()
{
    // When the form has been destroyed, the last measured units stay in force.
    if (!FMainForm)
        return;
    // Never goes back to false, so from here on the getters leave measuring to the timer and to
    // explicit calls.
    FMainFormCreated = true;
    const QFont font = FMainForm->font();
    const int horz = MeasureHorzBaseUnits(font);
    const int vert = MeasureVertBaseUnits(font);
    // A font change that leaves both units equal is not announced.
    if (horz == FHorzBaseUnits && vert == FVertBaseUnits)
        return;
    // Both units are stored before the announcement, so observers that ask for sizes from their
    // handler get the new ones.
    FHorzBaseUnits = horz;
    FVertBaseUnits = vert;
    FNotifier->NotifyPropertyChanged(this, QStringLiteral("BaseUnits"));
}

void TUxGuide::NotifyPropertyChanged(TObject* sender, const QString& propertyName)
{
    FNotifier->NotifyPropertyChanged(sender, propertyName);
}

void TUxGuide::AddObserver(const TPropertyChangedEvent& event)
{
    FNotifier->AddObserver(event);
}

void TUxGuide::RemoveObserver(const TPropertyChangedEvent& event)
{
    FNotifier->RemoveObserver(event);
}

void InitializeUxGuide()
{
    // The service exists before its factory is registered, so the factory has something to hand
    // out from the start.
    GUxGuide = std::shared_ptr<TUxGuide>(new TUxGuide, TObjectDeleter());
    RegisterServiceFactory(std::unique_ptr<TServiceFactory, TObjectDeleter>(new TUxGuideServiceFactory));
}

void FinalizeUxGuide()
{
    // Drops only the module's own reference; a caller still holding the service keeps it and its
    // timer alive.
    GUxGuide.reset();
}
