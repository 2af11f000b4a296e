/*
 * Shows SQL text in a read-only, highlighted editor above a "Format SQL" switch. The view does not
 * format anything itself: a click on the switch stores the new position in the key-value settings
 * and then notifies the owner through FOnFormatSQLChange, and the text shown is whatever SetText
 * was given. Spacing comes from the UX guide service, which the view observes from construction to
 * destruction to lay itself out again. The services are looked up at each use, and a missing one
 * only skips its part.
 */
#include "Dorvane.DDLView.h"

#include "Kiv.KeyValueSettings.Intf.h"
#include "Kiv.Panel.h"
#include "Kiv.SynEditLexer.h"
#include "Kiv.SynHighlighter.h"
#include "Kiv.SynHighlighterSQLite.h"
#include "Kiv.SynMemo.h"
#include "Kiv.System.NotifyProperty.Intf.h"
#include "Kiv.ToggleSwitch.h"
#include "Kiv.UI.TextPopup.Intf.h"
#include "Kiv.UI.UxGuide.Intf.h"

#include <QFontMetrics>
#include <QMouseEvent>

namespace {

// The line-number gutter is wide enough for this many digits.
constexpr int GutterDigits = 10;

std::shared_ptr<IUxGuide> FoundGuide()
{
    return FindService<IUxGuide>();
}

// The remembered switch position; off when missing, unreadable or no store is registered.
bool RememberedFormatSQL()
{
    const auto store = FindService<IKeyValueSettings>();
    // A missing store ends the test before GetValues is reached.
    return store && TextToBoolean(store->GetValues(FormatSQLKey), false);
}

} // namespace

TDorvaneDDLView::TDorvaneDDLView(QWidget* owner) : TViewPanel(owner)
{
    if (owner)
        owner->setProperty("Tag", 1);
    setFrameShape(QFrame::NoFrame);
    SetAlign(alClient);

    FFramePanel = new TKivPanel(this);
    FFramePanel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    FFramePanel->SetAlign(alClient);

    FSynMemo = new TKivSynMemo(FFramePanel);
    FSynMemo->setObjectName(QStringLiteral("SynMemo"));
    FSynMemo->setFrameShape(QFrame::NoFrame);
    TDockLayout::Of(FFramePanel)->SetAlign(FSynMemo, alClient);
    FSynMemo->setMarginLineNumbers(0, true);
    // The margin is measured as the width of ten zeros in the current font, which is why
    // SetEditorFont has to set it again.
    FSynMemo->setMarginWidth(0, QString(GutterDigits, u'0'));
    FHighlighter = new TKivSynSQLiteSyn(this);
    FSynMemo->SetHighlighter(FHighlighter);
    FSynMemo->setReadOnly(true);
    ApplyEditorTheme(*FHighlighter);
    // The program's text menu replaces the editor's own.
    FSynMemo->setContextMenuPolicy(Qt::PreventContextMenu);
    // The viewport is the child that receives the mouse, so it needs the policy too. Under this
    // policy Qt delivers right clicks as ordinary mouse presses, which eventFilter waits for.
    FSynMemo->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    FSynMemo->viewport()->installEventFilter(this);

    FBottomPanel = new TKivPanel(this);
    FBottomPanel->setFrameShape(QFrame::NoFrame);
    FBottomPanel->SetAlign(alBottom);

    FFormatSwitch = new TKivToggleSwitch(FBottomPanel);
    FFormatSwitch->SetCaption(QStringLiteral("Format SQL"));
    FFormatSwitch->SetAlign(alLeft);
    // Restored before the click handler is attached, so that opening a view neither writes the
    // setting back nor notifies anyone.
    FFormatSwitch->SetChecked(RememberedFormatSQL());
    FFormatSwitch->SetOnClick(TNotifyEvent(this, &TDorvaneDDLView::FormatSwitchClick));

    // A guide that cannot report changes gives null here; the view is then laid out once, and the
    // flag tells the destructor that there is nothing to remove.
    if (const auto guide = std::dynamic_pointer_cast<INotifyPropertyChanged>(FoundGuide())) {
        guide->AddObserver(TPropertyChangedEvent(this, &TDorvaneDDLView::LayoutMetricsChanged));
        FObservingMetrics = true;
    }
    UpdateLayout();
}

TDorvaneDDLView::~TDorvaneDDLView()
{
    if (FObservingMetrics)
        if (const auto guide = std::dynamic_pointer_cast<INotifyPropertyChanged>(FoundGuide()))
            guide->RemoveObserver(TPropertyChangedEvent(this, &TDorvaneDDLView::LayoutMetricsChanged));
}

bool TDorvaneDDLView::ShowFormatted() const
{
    return FFormatSwitch->Checked();
}

void TDorvaneDDLView::SetShowFormatted(bool value)
{
    if (value == ShowFormatted())
        return;
    // The handler is detached while the switch moves, so a change made by code is neither stored
    // as the user's choice nor reported.
    const TNotifyEvent onClick = FFormatSwitch->OnClick();
    FFormatSwitch->SetOnClick(TNotifyEvent());
    FFormatSwitch->SetChecked(value);
    FFormatSwitch->SetOnClick(onClick);
}

QString TDorvaneDDLView::Text() const
{
    return FSynMemo->GetText();
}

void TDorvaneDDLView::SetText(const QString& value)
{
    FSynMemo->SetText(value);
}

void TDorvaneDDLView::SetEditorFont(TFont* value)
{
    FEditorFont = value;
    // Null leaves the editor's present font in place.
    if (!value)
        return;
    QFont font = value->ToQFont();
    // The editor sizes its styles by points; a font given in pixels would come out tiny.
    if (font.pixelSize() > 0)
        font.setPointSizeF(font.pixelSize() * 72.0 / FSynMemo->logicalDpiY());
    FSynMemo->setFont(font);
    // The lexer's styles carry their own fonts, so setting the widget's font alone would not
    // change highlighted text.
    if (TKivSynLexer* lexer = FSynMemo->Lexer())
        lexer->SetBaseFont(font);
    FSynMemo->setMarginWidth(0, QString(GutterDigits, u'0'));
}

bool TDorvaneDDLView::WordWrap() const
{
    return FSynMemo->wrapMode() != QsciScintilla::WrapNone;
}

void TDorvaneDDLView::SetWordWrap(bool value)
{
    FSynMemo->setWrapMode(value ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
}

int TDorvaneDDLView::TabWidth() const
{
    return FSynMemo->tabWidth();
}

void TDorvaneDDLView::SetTabWidth(int value)
{
    FSynMemo->setTabWidth(value);
}

bool TDorvaneDDLView::SmartTabs() const
{
    return FSynMemo->GetSmartTabs();
}

void TDorvaneDDLView::SetSmartTabs(bool value)
{
    FSynMemo->SetSmartTabs(value);
}

void TDorvaneDDLView::HighlightersChange()
{
    FSynMemo->ApplyTheme();
}

void TDorvaneDDLView::UpdateLayout()
{
    const std::shared_ptr<IUxGuide> guide = FoundGuide();
    if (!guide)
        return;
    const int hs = guide->GetSpacingSmallestSpaceBetweenControlsHorz();
    const int vs = guide->GetSpacingSmallestSpaceBetweenControlsVert();
    const int dialogMargin = guide->GetSpacingDialogBoxMarginHorz();
    SetMargins({hs, vs, hs, vs});
    FFormatSwitch->SetMargins({dialogMargin, vs, 0, 0});
    // Room for the switch, its caption, a gap and a margin on both sides: 50 + 60 + 6 + 2 * 11
    // gives 138.
    FFormatSwitch->SetWidth(guide->GetToggleSwitchWidth() +
                            fontMetrics().horizontalAdvance(FFormatSwitch->Caption()) + hs +
                            2 * dialogMargin);
    FBottomPanel->SetHeight(guide->GetCheckBoxHeight() + 3 * vs);
}

bool TDorvaneDDLView::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested before the cast, which is valid for mouse events only.
    if (watched == FSynMemo->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->buttons().testFlag(Qt::RightButton)) {
        if (const std::shared_ptr<IKivTextPopup> popup = TextPopup())
            popup->Popup();
    }
    // The press is not consumed on account of the popup; the base class decides whether the editor
    // sees it.
    return TViewPanel::eventFilter(watched, event);
}

void TDorvaneDDLView::FormatSwitchClick(TObject*)
{
    // Stored before the notification, so a handler that reads the setting finds the new position.
    // Without a store the handler is still called.
    if (const auto store = FindService<IKeyValueSettings>())
        store->SetValues(FormatSQLKey, BooleanToText(FFormatSwitch->Checked()));
    if (FOnFormatSQLChange.Assigned())
        FOnFormatSQLChange(this);
}

// The property's name is ignored: any reported change recomputes the whole layout.
void TDorvaneDDLView::LayoutMetricsChanged(TObject*, const QString&)
{
    UpdateLayout();
}
