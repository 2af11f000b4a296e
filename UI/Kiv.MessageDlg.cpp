/*
 * Builds a modal message box from a text, a kind and a set of buttons, sizing it mainly from the
 * font before it is shown. CreateMessageDialog picks the Enter button, and BuildMessageDialog lays
 * out icon, text and button row, reading captions, icons and modal results from two tables indexed
 * by the enum values. ShowDialog then places the form, runs it and frees it, so a form goes
 * through it once. InitializeMessageDlg installs this path as the message dialog handler and keeps
 * the replaced one for FinalizeMessageDlg to put back. The width cache and the handler state are
 * process-wide statics used without a lock.
 */
#include "Kiv.MessageDlg.h"

#include "Kiv.Button.h"
#include "Kiv.Labels.h"
#include "Kiv.Localization.h"
#include "Kiv.Panel.h"
#include "Kiv.UI.Scaling.h"
#include "Kiv.UI.UxGuide.Intf.h"

#include "Kiv.System.Services.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include <array>
#include <memory>

namespace {

struct TButtonInfo
{
    const char* Name;
    const char* Caption;
    int ModalResult;
};

// In TMsgDlgBtn order, which is also the left-to-right order of the buttons.
constexpr std::array<TButtonInfo, MsgDlgBtnCount> ButtonInfos{{
    {"Yes", "&Yes", mrYes},
    {"No", "&No", mrNo},
    {"OK", "OK", mrOk},
    {"Cancel", "Cancel", mrCancel},
    {"Abort", "&Abort", mrAbort},
    {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore},
    {"All", "&All", 12},
    {"NoToAll", "N&o to All", 13},
    {"YesToAll", "Yes to &All", 14},
    {"Help", "&Help", 0},
    {"Close", "&Close", mrClose},
}};

struct TKindInfo
{
    const char* Caption;
    QStyle::StandardPixmap Icon;
    bool HasIcon;
};

// Indexed directly by TMsgDlgType, so the rows must stay in the order of that enum, with mtCustom
// last.
constexpr std::array<TKindInfo, mtCustom + 1> KindInfos{{
    {"Warning", QStyle::SP_MessageBoxWarning, true},
    {"Error", QStyle::SP_MessageBoxCritical, true},
    {"Information", QStyle::SP_MessageBoxInformation, true},
    {"Confirm", QStyle::SP_MessageBoxQuestion, true},
    {"", QStyle::SP_CustomBase, false},
}};

// Caption width + 8 per button, measured the first time a dialog shows that button and
// kept for the process (0: not yet measured). Main thread only, like the dialog.
std::array<int, MsgDlgBtnCount>& ButtonWidths()
{
    static std::array<int, MsgDlgBtnCount> widths{};
    return widths;
}

QFont DialogFont()
{
    if (const auto guide = FindService<IUxGuide>())
        return guide->GetMainFont();
    return QApplication::font();
}

QSize ScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the size is 0 by 0; the text limit then becomes 0 and a centred position
    // turns negative, but nothing dereferences null.
    return screen ? screen->size() : QSize(0, 0);
}

// Holds the handler that was in place before this module's own, from InitializeMessageDlg until
// FinalizeMessageDlg hands it back.
TMessageDialogHandler& ReplacedHandler()
{
    static TMessageDialogHandler handler;
    return handler;
}

bool& Installed()
{
    static bool installed = false;
    return installed;
}

// The 52 letters measured as one string: the dialog's sizes follow this average
// character, so they follow the user-interface font and its scale.
QSize AverageCharSize(const QFontMetrics& metrics)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {metrics.horizontalAdvance(letters) / 52, metrics.height()};
}

} // namespace

TMessageDialogMetrics TMessageDialogMetrics::Of(const QFont& font)
{
    const QSize average = AverageCharSize(QFontMetrics(font));
    TMessageDialogMetrics m;
    m.X = average.width();
    m.Y = average.height();
    // Horizontal sizes count quarters of the average character width, vertical ones eighths of its
    // height. With X = 8 and Y = 16 the margins are 16 and 16, the spacings 20 and 20, a button
    // 100 by 28 and the gap between buttons 8.
    m.HorzMargin = MulDiv(8, m.X, 4);
    m.VertMargin = MulDiv(8, m.Y, 8);
    m.HorzSpacing = MulDiv(10, m.X, 4);
    m.VertSpacing = MulDiv(10, m.Y, 8);
    m.ButtonWidth = MulDiv(50, m.X, 4);
    m.ButtonHeight = MulDiv(14, m.Y, 8);
    m.ButtonSpacing = MulDiv(4, m.X, 4);
    return m;
}

QString MessageDialogButtonCaption(TMsgDlgBtn button)
{
    // The lookup key is the English caption including its "&", so changing a caption in the table
    // also changes the key its translation is found by.
    return LocalizedLoadResString(QString::fromLatin1(ButtonInfos[button].Caption));
}

QString MessageDialogCaption(TMsgDlgType dlgType)
{
    if (dlgType == mtCustom)
        return QGuiApplication::applicationDisplayName();
    return LocalizedLoadResString(QString::fromLatin1(KindInfos[dlgType].Caption));
}

TMessageForm::TMessageForm(QWidget* parent) : TViewForm(parent) {}

TMessageForm::~TMessageForm() = default;

QString TMessageForm::GetDialogText() const
{
    QString buttons;
    // The search goes through all levels because the buttons belong to the panel, not to the form.
    // They come in creation order, which is their order from left to right.
    for (const TKivButton* button : findChildren<TKivButton*>())
        buttons += button->Caption() + QStringLiteral("   ");
    buttons.remove(QLatin1Char('&'));
    const QString crlf = QStringLiteral("\r\n");
    const QString divider = QString(27, QLatin1Char('-')) + crlf;
    return divider + windowTitle() + crlf + divider + (Message ? Message->text() : QString()) + crlf +
           divider + buttons + crlf + divider;
}

void TMessageForm::CopyToClipboard() const
{
    QGuiApplication::clipboard()->setText(GetDialogText());
}

void TMessageForm::keyPressEvent(QKeyEvent* event)
{
    // The modifiers are compared for equality, so Ctrl+Shift+C goes on to the base class like
    // other keys.
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
        QApplication::beep();
        CopyToClipboard();
        event->accept();
        return;
    }
    TViewForm::keyPressEvent(event);
}

// The program has no help viewer and passes help context 0 everywhere; the button only
// has to keep the dialog open, which its modal result 0 does.
void TMessageForm::HelpClick(TObject*) {}

int TMessageForm::ShowDialog(int helpCtx, int x, int y, const QString& helpFileName)
{
    // Taking ownership before anything else frees the form on every way out, an exception
    // included. The form must therefore have been created with new and have no other owner that
    // deletes it.
    const std::unique_ptr<TMessageForm> self(this);
    FHelpContext = helpCtx;
    FHelpFile = helpFileName;
    QPoint position = pos();
    if (x >= 0)
        position.setX(x);
    if (y >= 0)
        position.setY(y);
    // One negative coordinate alone keeps the value the form already had; two centre it. A 400 by
    // 200 form on a 1920 by 1080 screen goes to 760, 440.
    if (x < 0 && y < 0) {
        const QSize screen = ScreenSize();
        position = QPoint(screen.width() / 2 - width() / 2, screen.height() / 2 - height() / 2);
    }
    move(position);
    return exec();
}

void TMessageForm::setVisible(bool visible)
{
    const bool showing = visible && !isVisible();
    // Read before the base call, which may move the form, and put back only when a hidden form
    // becomes visible; a repeated show leaves the position alone.
    const QPoint position = pos();
    TViewForm::setVisible(visible);
    if (showing)
        move(position);
}

namespace {

TMessageForm* BuildMessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                                 TMsgDlgBtn defaultButton, bool hasDefault)
{
    // Owned here until the release at the end, so an exception during the building frees the form
    // together with the child widgets made so far.
    auto form = std::make_unique<TMessageForm>();
    auto* panel = new TKivPanel(form.get());
    panel->setAutoFillBackground(true);
    panel->SetAlign(alClient);

    const QFont font = DialogFont();
    form->setFont(font);
    form->setLayoutDirection(QGuiApplication::layoutDirection());
    const QFontMetrics metrics(font);
    const TMessageDialogMetrics m = TMessageDialogMetrics::Of(font);

    int buttonWidth = m.ButtonWidth;
    auto& cache = ButtonWidths();
    for (int b = 0; b < MsgDlgBtnCount; ++b) {
        if (!buttons.Contains(TMsgDlgBtn(b)))
            continue;
        if (cache[b] == 0)
            cache[b] = metrics.horizontalAdvance(MessageDialogButtonCaption(TMsgDlgBtn(b))) + 8;
        // All buttons share the width of the widest one in the set: with a standard width of 100
        // and captions needing 60 and 130, both become 130.
        buttonWidth = std::max(buttonWidth, cache[b]);
    }

    const TKindInfo& kind = KindInfos[dlgType];
    int iconTextWidth = 0;
    int iconHeight = 0;
    QLabel* image = nullptr;
    if (kind.HasIcon) {
        const int size = form->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, form.get());
        image = new QLabel(panel);
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(form->style()->standardIcon(kind.Icon, nullptr, form.get()).pixmap(size, size));
        image->resize(size, size);
        iconTextWidth = size + m.HorzSpacing;
        iconHeight = size;
    }

    const QSize screen = ScreenSize();
    // Icon and text together may take half the screen's width. On a 1920 pixel screen, a 32 pixel
    // icon and a spacing of 20 leave 960 - 52 = 908 for the text before it wraps.
    const int textLimit = std::max(0, screen.width() / 2 - iconTextWidth);
    constexpr int textFlags = Qt::TextWordWrap | Qt::TextExpandTabs;
    const QRect textRect = metrics.boundingRect(QRect(0, 0, textLimit, 0), textFlags, msg);

    const int buttonCount = buttons.Count();
    // Gaps lie only between buttons: three of 100 with gaps of 8 take 316. The empty set is
    // handled apart, as the formula would give it a negative width.
    const int buttonGroupWidth =
        buttonCount == 0 ? 0 : buttonCount * buttonWidth + (buttonCount - 1) * m.ButtonSpacing;

    form->setWindowTitle(MessageDialogCaption(dlgType));

    auto* label = new TKivLabel(panel);
    label->setObjectName(QStringLiteral("Message"));
    label->setFont(font);
    label->setLayoutDirection(form->layoutDirection());
    label->SetAlignment(Vcl::taLeftJustify);
    label->setWordWrap(true);
    // Keeps a message that contains markup, such as "<b>", from being interpreted; it shows as
    // typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(msg);
    // The 4 extra pixels give the label slack over the measured text, and the height below is
    // measured again at this wider width so that both agree.
    const int labelWidth = textRect.width() + 4;
    // Auto size: the label takes the height of its text wrapped at its width (an empty
    // text is one line high).
    const int labelHeight = msg.isEmpty()
                                ? metrics.height()
                                : metrics.boundingRect(QRect(0, 0, labelWidth, 0), textFlags, msg).height();
    label->resize(labelWidth, labelHeight);
    form->Message = label;

    const int contentWidth = labelWidth + iconTextWidth;
    const int contentHeight = std::max(iconHeight, labelHeight);
    // From top to bottom: margin, the taller of icon and text, spacing, buttons, margin. With the
    // sizes for X = 8 and Y = 16, a content of 32 gives 32 + 28 + 20 + 32 = 112.
    const int clientHeight = contentHeight + m.ButtonHeight + m.VertSpacing + 2 * m.VertMargin;
    const int clientWidth =
        std::max(std::max(buttonGroupWidth, contentWidth) + 2 * m.HorzMargin, MulDiv(120, m.X, 4));
    form->setFixedSize(clientWidth, clientHeight);
    form->move(screen.width() / 2 - form->width() / 2, screen.height() / 2 - form->height() / 2);

    int labelLeft = iconTextWidth + m.HorzMargin;
    if (form->layoutDirection() == Qt::RightToLeft)
        labelLeft = clientWidth - labelLeft - labelWidth;
    label->move(labelLeft, m.VertMargin);
    if (image)
        image->move(m.HorzMargin, m.VertMargin);

    // The button Esc stands for: Cancel, else No, else OK. When the set has none of them, mbOK
    // matches no button in the loop and none is marked.
    const TMsgDlgBtn cancelButton = buttons.Contains(mbCancel) ? mbCancel
                                    : buttons.Contains(mbNo)   ? mbNo
                                                               : mbOK;
    int left = (clientWidth - buttonGroupWidth) / 2;
    const int top = contentHeight + m.VertMargin + m.VertSpacing;
    for (int b = 0; b < MsgDlgBtnCount; ++b) {
        if (!buttons.Contains(TMsgDlgBtn(b)))
            continue;
        const TButtonInfo& info = ButtonInfos[b];
        auto* button = new TKivButton(panel);
        button->setObjectName(QString::fromLatin1(info.Name));
        button->SetCaption(MessageDialogButtonCaption(TMsgDlgBtn(b)));
        button->SetModalResult(info.ModalResult);
        // A Qt auto-default button takes over Enter in a dialog when it gets the focus; with this
        // off, only the button chosen below is made the default.
        button->setAutoDefault(false);
        if (hasDefault && b == defaultButton) {
            button->SetDefault(true);
            button->setFocus();
        }
        if (b == cancelButton)
            button->SetCancel(true);
        if (b == mbHelp)
            button->SetOnClick(TNotifyEvent(form.get(), &TMessageForm::HelpClick));
        button->setGeometry(left, top, buttonWidth, m.ButtonHeight);
        left += buttonWidth + m.ButtonSpacing;
    }
    return form.release();
}

} // namespace

TMessageForm* CreateMessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons)
{
    if (buttons.Contains(mbOK))
        return BuildMessageDialog(msg, dlgType, buttons, mbOK, true);
    if (buttons.Contains(mbYes))
        return BuildMessageDialog(msg, dlgType, buttons, mbYes, true);
    // Without Retry the flag is false, so mbRetry is just a filler that marks no button.
    return BuildMessageDialog(msg, dlgType, buttons, mbRetry, buttons.Contains(mbRetry));
}

TMessageForm* CreateMessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                                  TMsgDlgBtn defaultButton)
{
    // A default button that is not in the set counts as none, and no other button takes its place.
    return BuildMessageDialog(msg, dlgType, buttons, defaultButton, buttons.Contains(defaultButton));
}

int ExecuteMessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx, int x,
                         int y, const QString& helpFileName)
{
    // Nothing is deleted here because ShowDialog frees the form it is called on.
    return CreateMessageDialog(msg, dlgType, buttons)->ShowDialog(helpCtx, x, y, helpFileName);
}

void InitializeMessageDlg()
{
    // A second installation would store this module's own handler as the replaced one and lose the
    // real predecessor.
    if (Installed())
        return;
    ReplacedHandler() = SetMessageDialogHandler(&ExecuteMessageDialog);
    Installed() = true;
}

void FinalizeMessageDlg()
{
    if (!Installed())
        return;
    SetMessageDialogHandler(std::move(ReplacedHandler()));
    // Drops what the move left behind, so the static holds no handler until the next installation.
    ReplacedHandler() = nullptr;
    Installed() = false;
}
