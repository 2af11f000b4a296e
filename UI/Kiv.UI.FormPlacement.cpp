/*
 * Saves the position, size and state of windows as hex text under a form key and restores them on
 * screens that may have changed since. Saving turns the window's frame into a record and the
 * record into text; restoring reads it back, picks a monitor, corrects the rectangle and sets the
 * window state. The calculations take plain rectangles, and thin wrappers supply the live screens
 * and windows. TKivForm runs this around showing and closing a dialog and also limits its size to
 * the work area; TFormPlacement does the restoring and saving for a widget handed to it.
 */
#include "Kiv.UI.FormPlacement.h"

#include "Kiv.Button.h"
#include "Kiv.UI.CompositedOpening.h"
#include "Kiv.UI.FormPlacement.Intf.h"
#include "Kiv.UI.Scaling.h"
#include "Kiv.UI.Tools.Vcl.h"
#include "Kiv.UI.UxGuide.Intf.h"

#include "Kiv.System.Logging.h"
#include "Kiv.System.NotifyProperty.Intf.h"
#include "Kiv.System.Services.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

// Right and Bottom lie one past the last pixel, unlike QRect::right() and bottom(): 300 x 200 at
// 100,50 is stored as 100, 50, 400, 250.
void TWindowPlacement::SetNormalRect(const QRect& rect)
{
    Left = rect.x();
    Top = rect.y();
    Right = rect.x() + rect.width();
    Bottom = rect.y() + rect.height();
}

QString BufferToHex(const void* buffer, int size)
{
    if (size <= 0)
        return {};
    return QString::fromLatin1(QByteArray(static_cast<const char*>(buffer), size).toHex().toUpper());
}

void HexToBuffer(const QString& text, void* buffer, int size)
{
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    // fromHex() skips characters that are not hex digits and would give fewer bytes than memcpy
    // copies, so length and digits are checked first; the buffer stays untouched on an error.
    if (size <= 0 || text.size() != 2 * qsizetype(size) || !std::all_of(text.begin(), text.end(), isHexDigit))
        throw Exception(QStringLiteral("Invalid buffer size"));
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    std::memcpy(buffer, bytes.constData(), std::size_t(size));
}

// The record's fields in their stored order.
static std::array<std::int32_t*, 11> FieldsOf(TWindowPlacement& p)
{
    // This order is the saved format: changing it would misread stored lines. Eleven fields of
    // four bytes give 44 bytes, or 88 hex digits, which PlacementRecordSize has to match.
    return {&p.Length, &p.Flags, &p.ShowCmd, &p.MinX,  &p.MinY,  &p.MaxX,
            &p.MaxY,   &p.Left,  &p.Top,     &p.Right, &p.Bottom};
}

QString PlacementRecordToText(const TWindowPlacement& placement)
{
    TWindowPlacement copy = placement;
    std::array<unsigned char, PlacementRecordSize> bytes{};
    int offset = 0;
    for (const std::int32_t* field : FieldsOf(copy)) {
        const auto value = std::uint32_t(*field);
        // Low byte first whatever the machine's byte order: 3 becomes 03000000 and -1 becomes
        // FFFFFFFF.
        for (int i = 0; i < 4; ++i)
            bytes[std::size_t(offset++)] = static_cast<unsigned char>(value >> (8 * i));
    }
    return BufferToHex(bytes.data(), PlacementRecordSize);
}

TWindowPlacement TextToPlacementRecord(const QString& text)
{
    std::array<unsigned char, PlacementRecordSize> bytes{};
    HexToBuffer(text, bytes.data(), PlacementRecordSize);
    TWindowPlacement placement;
    int offset = 0;
    for (std::int32_t* field : FieldsOf(placement)) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= std::uint32_t(bytes[std::size_t(offset++)]) << (8 * i);
        *field = std::int32_t(value);
    }
    return placement;
}

static qint64 Area(const QRect& r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

// The gap between two rectangles along one axis, 0 when they overlap on it.
static qint64 Gap(int aStart, int aEnd, int bStart, int bEnd)
{
    // Ends are exclusive, so touching ranges have gap 0; 0 to 100 and 150 to 200 are 50 apart.
    return std::max<qint64>({0, qint64(bStart) - aEnd, qint64(aStart) - bEnd});
}

// The largest overlap wins, and without one the smallest squared distance; the earlier monitor
// wins a tie. With monitors at x 0 and 1920, both 1920 wide, a window 400 wide at x 1800 overlaps
// them by 120 and 280 pixels, so the second is chosen. An empty list gives -1.
int NearestMonitor(const QList<QRect>& monitors, const QRect& rect)
{
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < monitors.size(); ++i) {
        const qint64 area = Area(monitors[i].intersected(rect));
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    if (best >= 0)
        return best;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (int i = 0; i < monitors.size(); ++i) {
        const QRect& m = monitors[i];
        const qint64 dx = Gap(rect.x(), rect.x() + rect.width(), m.x(), m.x() + m.width());
        const qint64 dy = Gap(rect.y(), rect.y() + rect.height(), m.y(), m.y() + m.height());
        const qint64 distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

TPlacementResult ResolvePlacement(const TWindowPlacement& stored, const QSize& currentSize,
                                  bool keepCurrentSize, const QList<QRect>& monitors,
                                  const std::optional<QRect>& mainForm)
{
    TPlacementResult result;
    QRect rect = stored.NormalRect();
    if (keepCurrentSize)
        rect.setSize(currentSize);
    const int storedMonitor = NearestMonitor(monitors, rect);
    // A form follows the main form to its monitor; without a main form it goes to the one nearest
    // its stored rectangle.
    const int target = mainForm ? NearestMonitor(monitors, *mainForm) : storedMonitor;
    if (stored.ShowCmd == SW_MAXIMIZED_STATE) {
        result.Maximized = true;
        if (target >= 0 && (monitors[target].x() != 0 || monitors[target].y() != 0))
            result.MaximizeOn = monitors[target];
        result.Normal = rect;
        return result;
    }
    if (target >= 0) {
        const QRect& monitor = monitors[target];
        // Keeps the offset within the monitor: 2020,100 on one starting at 1920,0 becomes 100,100
        // on one starting at 0,0.
        if (target != storedMonitor && storedMonitor >= 0)
            rect.translate(monitor.x() - monitors[storedMonitor].x(),
                           monitor.y() - monitors[storedMonitor].y());
        // A rectangle not wholly inside the monitor is centred with its size kept: 800 x 600 on
        // 1920 x 1080 goes to 560,240. One larger than the monitor overhangs on both sides;
        // shrinking it is left to the work-area fit.
        if (monitor.intersected(rect) != rect)
            rect.moveTo(monitor.x() + (monitor.width() - rect.width()) / 2,
                        monitor.y() + (monitor.height() - rect.height()) / 2);
    }
    result.Normal = rect;
    return result;
}

static QPointer<QWidget> GMainForm; // not owned

QWidget* ApplicationMainForm()
{
    return GMainForm;
}

void SetApplicationMainForm(QWidget* form)
{
    GMainForm = form;
}

// Stored rectangles count from the primary screen's work-area origin.
static QPoint WorkspaceOrigin()
{
    // Saving subtracts this origin and restoring adds it, so the two have to change together.
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry().topLeft() : QPoint();
}

static QSize FrameExtra(const QWidget* form)
{
    return form->frameGeometry().size() - form->geometry().size();
}

QString PlacementToText(const QWidget* form)
{
    TWindowPlacement placement;
    const Qt::WindowStates state = form->windowState();
    placement.ShowCmd = state.testFlag(Qt::WindowMinimized)   ? SW_MINIMIZED_STATE
                        : state.testFlag(Qt::WindowMaximized) ? SW_MAXIMIZED_STATE
                                                              : SW_NORMAL_STATE;
    QRect frame = form->frameGeometry();
    // A minimized or maximized window is saved with the rectangle it returns to; normalGeometry()
    // leaves out the frame, so the frame's size is added.
    if (placement.ShowCmd != SW_NORMAL_STATE && form->normalGeometry().isValid()) {
        const QRect normal = form->normalGeometry();
        frame = QRect(normal.topLeft(), normal.size() + FrameExtra(form));
    }
    placement.SetNormalRect(frame.translated(-WorkspaceOrigin()));
    return PlacementRecordToText(placement);
}

static QList<QRect> MonitorRects()
{
    QList<QRect> rects;
    for (const QScreen* screen : QGuiApplication::screens())
        rects.append(screen->geometry());
    return rects;
}

static bool CanPlaceWindows()
{
    // Wayland does not let a client choose the position of its windows, so the position is left
    // alone there.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

static void SetFrameRect(QWidget* form, const QRect& frame)
{
    // move() takes the frame's position but resize() the size without the frame: with an extra of
    // 16 x 39, a frame of 816 x 639 becomes resize(800, 600).
    const QSize extra = FrameExtra(form);
    if (CanPlaceWindows())
        form->move(frame.topLeft());
    form->resize(frame.size() - extra);
}

void ApplyPlacement(QWidget* form, const QString& text, bool keepCurrentSize)
{
    if (text.isEmpty())
        return;
    TWindowPlacement stored = TextToPlacementRecord(text);
    stored.SetNormalRect(stored.NormalRect().translated(WorkspaceOrigin()));
    std::optional<QRect> mainForm;
    // The main form is not its own reference; it reopens on the monitor of its stored rectangle.
    if (const QWidget* main = ApplicationMainForm(); main && main != form)
        mainForm = main->frameGeometry();
    const TPlacementResult result =
        ResolvePlacement(stored, form->frameGeometry().size(), keepCurrentSize, MonitorRects(), mainForm);
    SetFrameRect(form, result.Normal);
    if (result.Maximized) {
        // The window is put on the target monitor first, since maximizing fills the monitor the
        // window is on.
        if (result.MaximizeOn && CanPlaceWindows())
            form->setGeometry(*result.MaximizeOn);
        form->setWindowState((form->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    } else {
        form->setWindowState(form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    }
}

QRect WorkAreaOf(const QWidget* form)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // rects has the same order as screens, so the index found in one serves the other. The choice
    // goes by the full screens, the result leaves out taskbars and docks.
    QList<QRect> rects;
    for (const QScreen* screen : screens)
        rects.append(screen->geometry());
    const int nearest = NearestMonitor(rects, form->frameGeometry());
    if (nearest < 0) {
        const QScreen* primary = QGuiApplication::primaryScreen();
        return primary ? QRect(QPoint(), primary->availableSize()) : QRect();
    }
    return screens[nearest]->availableGeometry();
}

QRect FitRectToWorkArea(const QRect& rect, const QRect& workArea)
{
    // Size is cut first; then the right and bottom edges are pulled in, and the left and top edges
    // last. In a work area of 1920 x 1040 at 0,0, a 400 x 300 rectangle at 1700,900 moves to
    // 1520,740.
    const int width = std::min(rect.width(), workArea.width());
    const int height = std::min(rect.height(), workArea.height());
    int left = rect.x();
    if (left + width > workArea.x() + workArea.width())
        left = workArea.x() + workArea.width() - width;
    if (left < workArea.x())
        left = workArea.x();
    int top = rect.y();
    if (top + height > workArea.y() + workArea.height())
        top = workArea.y() + workArea.height() - height;
    if (top < workArea.y())
        top = workArea.y();
    return QRect(left, top, width, height);
}

void FitFormToWorkArea(QWidget* form)
{
    if (!form->windowHandle() || (form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        return;
    const QRect frame = form->frameGeometry();
    const QRect fitted = FitRectToWorkArea(frame, WorkAreaOf(form));
    if (fitted != frame)
        SetFrameRect(form, fitted);
}

int ResizeBandWidthForDpi(int dpi)
{
    // 4 pixels at 96 dpi, 6 at 144 and 8 at 192; lower values count as 96.
    return MulDiv(4, std::max(dpi, 96), 96);
}

bool IsPointInResizeBand(const QRect& frame, const QPoint& point, int band)
{
    if (band <= 0 || !frame.contains(point))
        return false;
    // The top edge is not part of the band. In a 100 x 100 frame at 0,0 with band 4, it covers x 0
    // to 3 and 96 to 99 and y 96 to 99.
    return point.x() < frame.x() + band || point.x() >= frame.x() + frame.width() - band ||
           point.y() >= frame.y() + frame.height() - band;
}

// The placement text stored under key; none without a store or without a line.
static std::optional<QString> ReadStoredPlacement(const std::shared_ptr<IPlacementSettings>& store,
                                                  const QString& key)
{
    // With the = included, key Main does not match a line for MainForm. The store must not be
    // null.
    const QString prefix = key + u'=';
    for (const QString& line : store->GetPlacements())
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return std::nullopt;
}

static void StorePlacement(const QString& key, const QString& text)
{
    const auto store = FindService<IPlacementSettings>();
    if (!store)
        return;
    QStringList lines = store->GetPlacements();
    const QString prefix = key + u'=';
    const auto it = std::find_if(lines.begin(), lines.end(), [&](const QString& line) {
        return line.startsWith(prefix, Qt::CaseInsensitive);
    });
    if (it != lines.end())
        *it = prefix + text;
    else
        lines.append(prefix + text);
    store->SetPlacements(lines);
}

// Applies a text read from the store; a damaged one is logged and dropped, so that one bad
// settings line never keeps a window from showing. Answers whether it was applied.
static bool ApplyStoredPlacement(QWidget* form, QString& text, const QString& key, bool keepCurrentSize)
{
    try {
        ApplyPlacement(form, text, keepCurrentSize);
        return true;
    } catch (const Exception& e) {
        TLogging::Log(QStringLiteral("Invalid window placement ignored"),
                      key + QStringLiteral(": ") + e.Message());
        // The caller's cached text is emptied, so later restores skip it instead of logging again.
        text.clear();
        return false;
    }
}

TKivForm::TKivForm(QWidget* parent) : QDialog(parent)
{
    if (const auto guide = std::dynamic_pointer_cast<INotifyPropertyChanged>(FindService<IUxGuide>())) {
        guide->AddObserver(TPropertyChangedEvent(this, &TKivForm::LayoutMetricsChanged));
        FObservingMetrics = true;
    }
}

TKivForm::~TKivForm()
{
    MarkDestroying(this);
    if (FObservingMetrics)
        if (const auto guide = std::dynamic_pointer_cast<INotifyPropertyChanged>(FindService<IUxGuide>()))
            guide->RemoveObserver(TPropertyChangedEvent(this, &TKivForm::LayoutMetricsChanged));
}

void TKivForm::SetPersistPlacement(bool value)
{
    if (FPersistPlacement == value)
        return;
    FPersistPlacement = value;
    // The setters of the flag, the key and the name each try to restore, so they may be called in
    // whatever order.
    TryRestore();
}

QString TKivForm::GetPlacementKey() const
{
    if (!FPlacementKey.isEmpty())
        return FPlacementKey;
    // ViewForm is treated as no name at all: forms so named would share one line.
    if (objectName().compare(QLatin1String("ViewForm"), Qt::CaseInsensitive) == 0)
        return {};
    return objectName();
}

void TKivForm::SetPlacementKey(const QString& value)
{
    if (FPlacementKey == value)
        return;
    FPlacementKey = value;
    TryRestore();
}

void TKivForm::PersistPlacementAs(const QString& key)
{
    FPlacementKey = key;
    FPersistPlacement = true;
    TryRestore();
}

void TKivForm::SetName(const QString& value)
{
    setObjectName(value);
    TryRestore();
}

void TKivForm::SetMinimumClientSize(const QSize& value)
{
    FMinimumClientSize = value;
    if (isVisible()) {
        ApplyMinimumClientSize();
        FitFormToWorkArea(this);
    }
}

bool TKivForm::IsSizeable() const
{
    return minimumSize() != maximumSize() && !windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
}

void TKivForm::SetModalResult(int value)
{
    // mrNone records the result and leaves the dialog open.
    setResult(value);
    if (value != mrNone)
        done(value);
}

void TKivForm::TryRestore()
{
    if (FPersistPlacement && !GetPlacementKey().isEmpty())
        RestorePlacement();
}

void TKivForm::RestorePlacement()
{
    if (!FRestored) {
        // Set even when no store is found: the store is looked up at most once per form, and later
        // calls use the cached text.
        FRestored = true;
        const auto store = FindService<IPlacementSettings>();
        if (!store)
            return;
        FPlacementValue = ReadStoredPlacement(store, GetPlacementKey()).value_or(QString());
    }
    if (!FPlacementValue.isEmpty() && ApplyStoredPlacement(this, FPlacementValue, GetPlacementKey(), false))
        FPlacementApplied = true;
}

void TKivForm::SavePlacement()
{
    const QString key = GetPlacementKey();
    if (!key.isEmpty() && windowHandle())
        StorePlacement(key, PlacementToText(this));
}

void TKivForm::ApplyMinimumClientSize()
{
    const QSize requested = GetMinimumClientSize();
    if (requested.width() <= 0 && requested.height() <= 0)
        return;
    const QRect workArea = WorkAreaOf(this);
    const QSize frame = FrameExtra(this);
    // The cap applies to the whole frame: with 16 pixels of frame and a 1920 wide work area, a
    // request of 2000 becomes 1920 - 16 = 1904.
    if (requested.width() > 0)
        setMinimumWidth(std::min(frame.width() + requested.width(), workArea.width()) - frame.width());
    if (requested.height() > 0)
        setMinimumHeight(std::min(frame.height() + requested.height(), workArea.height()) - frame.height());
}

void TKivForm::done(int r)
{
    // Has to run before QDialog::done() hides the form; a call on a form already hidden saves
    // nothing.
    if (isVisible() && FPersistPlacement)
        SavePlacement();
    QDialog::done(r);
}

void TKivForm::reject()
{
    // QDialog's close handling ends here, so the close box answers mrCancel and still saves
    // through done().
    done(mrCancel);
}

void TKivForm::setVisible(bool visible)
{
    const bool showing = visible && !isVisible();
    if (showing) {
        // The frame's size is known once the window exists; stored rectangles are frames.
        winId();
        TryRestore();
        if (!FPlacementApplied)
            CenterOnOwner();
    }
    QDialog::setVisible(visible);
    if (!showing)
        return;
    // The minimum goes first, as it can enlarge the form, which is then fitted to the work area.
    ApplyMinimumClientSize();
    FitFormToWorkArea(this);
    BeginCompositedOpening(this);
    UpdateResizeBand();
}

void TKivForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Esc clicks the first usable cancel button; without one the key is swallowed and the form
        // stays open, where QDialog would reject.
        const QList<TKivButton*> buttons = findChildren<TKivButton*>();
        const auto cancel = std::find_if(buttons.begin(), buttons.end(), [](const TKivButton* button) {
            return button->Cancel() && button->isVisible() && button->isEnabled();
        });
        if (cancel != buttons.end())
            (*cancel)->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TKivForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    UpdateResizeBand();
}

void TKivForm::CenterOnOwner()
{
    const QWidget* owner = QApplication::activeWindow();
    // Falls back from the active window to the main form, then to the middle of the work area; the
    // form itself is ruled out at both steps.
    if (!owner || owner == this)
        owner = ApplicationMainForm();
    if (owner == this)
        owner = nullptr;
    const QRect area = owner ? owner->frameGeometry() : WorkAreaOf(this);
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

// The window manager owns the frame here: the band is only announced on the window, for
// borderless forms that size themselves from it.
void TKivForm::UpdateResizeBand()
{
    const bool sizing = IsSizeable() && !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
    const int dpi = screen() ? qRound(screen()->logicalDotsPerInch()) : 96;
    const int band = sizing ? GetResizeBandWidth(dpi) : 0;
    // An invalid QVariant removes the dynamic property, so no band is announced for fixed,
    // minimized or maximized forms.
    setProperty("KivResizeBandWidth", band >= 1 ? QVariant(band) : QVariant());
}

void TKivForm::LayoutMetricsChanged(TObject*, const QString&)
{
    if (isVisible()) {
        ApplyMinimumClientSize();
        FitFormToWorkArea(this);
    }
}

TFormPlacement::TFormPlacement(QWidget* form, QString key) : FForm(form), FKey(std::move(key))
{
    Restore();
}

void TFormPlacement::Restore()
{
    if (!FForm || FKey.isEmpty())
        return;
    if (!FRead) {
        FRead = true;
        if (const auto store = FindService<IPlacementSettings>())
            FValue = ReadStoredPlacement(store, FKey).value_or(QString());
    }
    if (FValue.isEmpty())
        return;
    // A fixed-size window takes over the stored position but keeps its present size.
    const bool sizeable = FForm->minimumSize() != FForm->maximumSize();
    if (ApplyStoredPlacement(FForm, FValue, FKey, !sizeable)) {
        FApplied = true;
        FitFormToWorkArea(FForm);
    }
}

void TFormPlacement::Save()
{
    // A widget without a native window has no frame worth saving, so an earlier line stays as it
    // is.
    if (FForm && !FKey.isEmpty() && FForm->windowHandle())
        StorePlacement(FKey, PlacementToText(FForm));
}
