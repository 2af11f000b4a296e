// The byte editor of the blob view: an address column, the bytes as hexadecimal digits and
// the same bytes as text, with a caret on one digit, a selection, overwrite editing and the
// clipboard as hexadecimal text. Only the rows in view are painted, so the cost of a paint
// does not grow with the content.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QChar>
#include <QColor>
#include <QString>

#include <cstdint>

// Sender and the typed character; a handler that sets the character to 0 consumes the key.
using TKeyPressEvent = TMethod<TObject*, QChar&>;

// A caret or selection end: the byte and the digit within it (0 the high digit, 1 the low).
struct TKivHexSelection
{
    std::int64_t Index = 0;
    int Digit = 0;

    friend bool operator==(const TKivHexSelection&, const TKivHexSelection&) = default;
};

// The colours the editor paints with.
struct TKivHexEditorColors
{
    QColor AddressText;
    QColor AddressBkGnd;
    QColor BkGnd;
    QColor DigitTextOdd;
    QColor DigitTextEven;
    QColor DigitBkGnd;
    QColor HorzLines;
    QColor LinesHighLight;
    QColor VertLines;
    QColor InactiveCaretBkGnd;
    QColor InactiveCaretSelBkGnd;
    QColor InactiveCaretSelText;
    QColor InactiveCaretText;
    QColor SelBkGnd;
    QColor SelBkGndFocused;
    QColor SelText;
    QColor SelTextFocused;
    QColor Separators;
    QColor TextText;
    QColor TextBkgnd;

    friend bool operator==(const TKivHexEditorColors&, const TKivHexEditorColors&) = default;
};

// Main thread only, like every widget. Sixteen bytes a row; the last row holds the position
// after the last byte, where typing appends.
class TKivHexEditor : public QAbstractScrollArea, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
    Q_PROPERTY(TKeyPressEvent OnKeyPress READ OnKeyPress WRITE SetOnKeyPress)

public:
    static constexpr int BytesPerRow = 16;

    // The system's fixed-pitch font and the palette's colours.
    explicit TKivHexEditor(QWidget* parent = nullptr);
    ~TKivHexEditor() override;

    // A copy of the whole content (shared until either side changes).
    [[nodiscard]] QByteArray AsBytes() const { return FData; }
    // Replaces the content and puts the caret on the first byte; raises ERangeError for
    // content past a signed 32-bit size.
    void SetAsBytes(const QByteArray& value);
    [[nodiscard]] std::int64_t Size() const { return FData.size(); }

    [[nodiscard]] std::int64_t RowCount() const;
    // The first row in view, kept within 0 .. the last row that still fills the view.
    [[nodiscard]] int TopRow() const;
    void SetTopRow(int value);
    // Whole rows the client area holds.
    [[nodiscard]] int VisibleRowCount() const;
    // The height of a row and the width of a character cell, from the font.
    [[nodiscard]] int RowHeight() const { return FRowHeight; }
    [[nodiscard]] qreal CharWidth() const { return FCharWidth; }

    // The anchor and the caret; the selected bytes are those between their indexes.
    [[nodiscard]] TKivHexSelection SelStart() const { return FSelStart; }
    [[nodiscard]] TKivHexSelection SelEnd() const { return FSelEnd; }
    // Both ends clamped to the content; the caret comes into view.
    void SetSelection(TKivHexSelection start, TKivHexSelection end);
    [[nodiscard]] bool SelAvail() const { return FSelStart.Index != FSelEnd.Index; }

    // Copy: a selection exists. Paste: not read-only and the clipboard's text is bytes in
    // hexadecimal (pairs of digits, blanks and line breaks allowed between them).
    [[nodiscard]] bool CanCopy() const;
    [[nodiscard]] bool CanPaste() const;
    // Puts the selected bytes on the clipboard as upper-case pairs separated by blanks.
    void Copy();
    // Replaces the selection, or overwrites from the caret, with the clipboard's bytes (the
    // content grows past its end); nothing when CanPaste() is false.
    void Paste();

    // The width in pixels of the address, digit and text areas with their spacing.
    [[nodiscard]] int ContentWidth() const;
    [[nodiscard]] const TKivHexEditorColors& Colors() const { return FColors; }
    void SetColors(const TKivHexEditorColors& colors);
    // The colours from the current palette: the program's skins are palettes, so a skin
    // change reaches the editor through this call.
    void SetDefaultThemeColors();

    // The whole file becomes the content; raises EFOpenError when it cannot be read.
    void LoadFromFile(const QString& fileName);
    // Writes the content to the file (replaced whole, never half written); raises
    // EFCreateError when it cannot be written.
    void SaveToFile(const QString& fileName) const;
    void Clear();

    // Refuses typing and pasting; content set through AsBytes, LoadFromFile or Clear still
    // changes.
    [[nodiscard]] bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    [[nodiscard]] bool ParentFont() const;
    void SetParentFont(bool value);

    // Called once for every change of the content, never when the bytes stay the same.
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }
    [[nodiscard]] TKeyPressEvent OnKeyPress() const { return FOnKeyPress; }
    void SetOnKeyPress(const TKeyPressEvent& value) { FOnKeyPress = value; }

    // The bytes of hexadecimal text as Paste reads it; false when it is not such text.
    [[nodiscard]] static bool ParseHexText(const QString& text, QByteArray& bytes);

protected:
    // Tab and Shift+Tab switch between the digit and the text area, as in a text editor that
    // takes tabs; Ctrl+Tab still moves the focus on.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enum class TArea
    {
        Digits,
        Text
    };
    struct THit
    {
        TKivHexSelection Position;
        TArea Area;
    };

    void ContentReplaced(const QByteArray& value);
    void Changed();
    void UpdateMetrics();
    void UpdateScrollBars();
    void EnsureCaretVisible();
    void MoveCaret(TKivHexSelection caret, bool extend);
    [[nodiscard]] TKivHexSelection Clamp(TKivHexSelection position) const;
    [[nodiscard]] THit HitTest(QPoint point) const;
    // Overwrites the byte at index (appends at the end) with value; answers whether the
    // content changed.
    bool PutByte(std::int64_t index, quint8 value);
    bool TypeDigit(int digit);
    bool TypeCharacter(QChar character);
    [[nodiscard]] int ByteColumn(int byteInRow) const;

    QByteArray FData;
    TKivHexSelection FSelStart;
    TKivHexSelection FSelEnd;
    TArea FArea = TArea::Digits;
    bool FReadOnly = false;
    TKivHexEditorColors FColors;
    TNotifyEvent FOnChange;
    TKeyPressEvent FOnKeyPress;
    qreal FCharWidth = 1;
    int FRowHeight = 1;
    int FAscent = 0;
    bool FFixedPitch = true;
};
