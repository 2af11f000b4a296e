// Forms that reopen where the user left them: the stored placement record and its text,
// the rules that keep a restored window on a monitor, and the form base every window of
// the program derives from.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

// The stored placement record: 44 bytes of 32-bit little-endian fields. The rectangles
// keep their right and bottom exclusive, as the stored texts of older versions do.
struct TWindowPlacement
{
    std::int32_t Length = 44;
    std::int32_t Flags = 0;
    std::int32_t ShowCmd = 1; // 1 normal, 2 minimized, 3 maximized
    std::int32_t MinX = -1, MinY = -1;
    std::int32_t MaxX = -1, MaxY = -1;
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;

    [[nodiscard]] QRect NormalRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    void SetNormalRect(const QRect& rect);
    friend bool operator==(const TWindowPlacement&, const TWindowPlacement&) = default;
};

inline constexpr int PlacementRecordSize = 44;
inline constexpr std::int32_t SW_NORMAL_STATE = 1;
inline constexpr std::int32_t SW_MINIMIZED_STATE = 2;
inline constexpr std::int32_t SW_MAXIMIZED_STATE = 3;

// Two upper-case hexadecimal digits per byte in memory order; empty for size <= 0.
[[nodiscard]] QString BufferToHex(const void* buffer, int size);
// The reverse; digits of either case. Throws Exception "Invalid buffer size" unless text
// holds exactly 2 × size hexadecimal digits, leaving buffer untouched.
void HexToBuffer(const QString& text, void* buffer, int size);

// The record as 88 digits, and back (throws as HexToBuffer).
[[nodiscard]] QString PlacementRecordToText(const TWindowPlacement& placement);
[[nodiscard]] TWindowPlacement TextToPlacementRecord(const QString& text);

// What restoring a stored record onto a set of monitors comes to, in screen coordinates.
struct TPlacementResult
{
    bool Maximized = false;
    // Set for a maximized window on a monitor away from the origin: the bounds it takes
    // before it is maximized there.
    std::optional<QRect> MaximizeOn;
    QRect Normal;
    friend bool operator==(const TPlacementResult&, const TPlacementResult&) = default;
};

// The monitor nearest to rect: the one it overlaps most, else the closest one; -1 without
// monitors.
[[nodiscard]] int NearestMonitor(const QList<QRect>& monitors, const QRect& rect);
// The monitor rules of a restore. stored's normal rectangle is in screen coordinates;
// currentSize replaces its size when keepCurrentSize is set; mainForm, when given, is the
// main window's bounds whose monitor the window follows. A minimized record counts as
// normal. A normal rectangle that is not wholly on its target monitor is centred on it.
[[nodiscard]] TPlacementResult ResolvePlacement(const TWindowPlacement& stored, const QSize& currentSize,
                                                bool keepCurrentSize, const QList<QRect>& monitors,
                                                const std::optional<QRect>& mainForm);

// The application's main window: the first non-splash host the view factories make. Read
// by placement and the layout metrics; a destroyed window counts as none. Main thread.
[[nodiscard]] QWidget* ApplicationMainForm();
void SetApplicationMainForm(QWidget* form);

// The placement text of a top-level widget: its state and its outer frame relative to the
// primary screen's available-geometry origin.
[[nodiscard]] QString PlacementToText(const QWidget* form);
// Restores text onto form (nothing for an empty text); throws "Invalid buffer size" for a
// damaged text before changing anything. Native Wayland cannot place windows: there only
// size and state are restored.
void ApplyPlacement(QWidget* form, const QString& text, bool keepCurrentSize);
// The available geometry of the screen nearest to the form.
[[nodiscard]] QRect WorkAreaOf(const QWidget* form);
// The form's frame shrunk to the work area and moved into it (a left edge beats a right
// one); only for a visible form in the normal state.
void FitFormToWorkArea(QWidget* form);
// The frame rectangle fitted into workArea as FitFormToWorkArea does.
[[nodiscard]] QRect FitRectToWorkArea(const QRect& rect, const QRect& workArea);

// The width of the band along a sizeable form's left, right and bottom edges that keeps
// sizing the form where children reach the edge: 4 pixels at 96 dpi, scaled above that.
[[nodiscard]] int ResizeBandWidthForDpi(int dpi);
// Whether point (in the frame's coordinates) lies in the band of width band along the
// left, right or bottom edge of frame; the top has none.
[[nodiscard]] bool IsPointInResizeBand(const QRect& frame, const QPoint& point, int band);

// The modal results a form's buttons give and its Execute answers.
enum TModalResult : int
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
};

// The form base: a dialog window with no Qt parent that restores its placement before it
// first shows, stores it when it closes, keeps a minimum client size inside the work area
// and opens composited. Esc clicks the cancel button (nothing without one); the close box
// gives mrCancel. Its destructor first marks itself and its children as destroying and
// drops every binding naming them. Main thread.
class TKivForm : public QDialog, public TObject
{
    Q_OBJECT
    Q_PROPERTY(bool PersistPlacement READ PersistPlacement WRITE SetPersistPlacement)
    Q_PROPERTY(QString PlacementKey READ GetPlacementKey WRITE SetPlacementKey)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Name READ Name WRITE SetName)

public:
    explicit TKivForm(QWidget* parent = nullptr);
    ~TKivForm() override;

    [[nodiscard]] bool PersistPlacement() const noexcept { return FPersistPlacement; }
    void SetPersistPlacement(bool value);
    // The key set, else the object name, except that "ViewForm" (any case) gives none.
    [[nodiscard]] QString GetPlacementKey() const;
    void SetPlacementKey(const QString& value);
    // Sets the key and turns persistence on.
    void PersistPlacementAs(const QString& key);
    [[nodiscard]] bool PlacementApplied() const noexcept { return FPlacementApplied; }

    [[nodiscard]] QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& value) { setWindowTitle(value); }
    [[nodiscard]] QString Name() const { return objectName(); }
    // Renames the form and tries a restore under the new key.
    void SetName(const QString& value);

    [[nodiscard]] QSize MinimumClientSize() const noexcept { return FMinimumClientSize; }
    void SetMinimumClientSize(const QSize& value);
    [[nodiscard]] virtual QSize GetMinimumClientSize() const { return FMinimumClientSize; }
    // The band width at dpi; the form asks with its screen's logical dpi.
    [[nodiscard]] virtual int GetResizeBandWidth(int dpi) const { return ResizeBandWidthForDpi(dpi); }
    // Whether the user can size the form (its minimum and maximum differ).
    [[nodiscard]] bool IsSizeable() const;

    [[nodiscard]] int ModalResult() const noexcept { return result(); }
    // A non-zero value ends the form's run with it.
    void SetModalResult(int value);

    // Reads the store on the first call (a damaged text is logged once and ignored, as if
    // none were stored), then applies the text read.
    void RestorePlacement();
    // Stores the placement under the key, when there is a key and a store.
    void SavePlacement();

    // Applies the minimum client size, capped by the work area.
    void ApplyMinimumClientSize();

    void done(int r) override;
    void reject() override;
    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Centres the form on its owner: the active window, else the main form.
    void CenterOnOwner();

private:
    void TryRestore();
    void UpdateResizeBand();
    void LayoutMetricsChanged(TObject* sender, const QString& propertyName);

    QSize FMinimumClientSize;
    bool FPersistPlacement = false;
    QString FPlacementKey;
    bool FRestored = false;
    QString FPlacementValue;
    bool FPlacementApplied = false;
    bool FObservingMetrics = false;
};

// Placement for forms that do not derive from TKivForm: restored when made and at every
// show, stored at close. A fixed-size form keeps its size and takes only the position.
class TFormPlacement : public TObject
{
public:
    TFormPlacement(QWidget* form, QString key);

    [[nodiscard]] bool Applied() const noexcept { return FApplied; }
    void Restore();
    void Save();

private:
    QPointer<QWidget> FForm; // not owned
    QString FKey;
    QString FValue;
    bool FApplied = false;
    bool FRead = false;
};
