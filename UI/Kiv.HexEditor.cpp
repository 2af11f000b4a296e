/*
 * Shows a byte buffer as rows of address, hex digits and text, and edits it in either area.
 * FSelEnd is the caret and FSelStart the other end of the selection, whose higher index is
 * exclusive. Keys and mouse turn into a position that MoveCaret clamps, stores and scrolls into
 * view. Typing goes through PutByte and pasting replaces a range; both finish with Changed, which
 * refreshes the scroll bars and calls OnChange. Painting and hit testing share one grid of
 * character cells, whose size UpdateMetrics measures from the font.
 */
#include "Kiv.HexEditor.h"

#include "Kiv.UI.ColorTools.h"

#include "Kiv.System.StringBuilder.h"
#include "Kiv.System.TextFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Columns in character cells: a blank, eight address digits, two blanks, sixteen pairs
// each followed by a blank (one more between the two halves), a blank, sixteen text
// characters and a closing blank.
constexpr int AddressColumn = 1;
constexpr int AddressDigits = 8;
constexpr int FirstDigitColumn = 11;
// 11 + 16 * 3 + 1 = 60. The text follows one blank later at 61, and the row ends at 61 + 16 + 1 =
// 78. Changing one of these columns means changing the others and ByteColumn.
constexpr int DigitAreaEnd = 60;
constexpr int TextColumn = 61;
constexpr int TotalColumns = 78;
constexpr int DigitCells = DigitAreaEnd - FirstDigitColumn;

constexpr char HexDigits[] = "0123456789ABCDEF";

// Gives -1 for anything but a hex digit; pasting and typing both rely on that to reject a
// character.
int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Anything outside printable ASCII becomes a dot, so a byte fills exactly one cell.
QChar TextCell(quint8 byte)
{
    return byte >= 0x20 && byte < 0x7F ? QChar(byte) : QChar(u'.');
}

// (3 × a + b) div 4 per channel.
QColor MixThreeToOne(const QColor& a, const QColor& b)
{
    return QColor((3 * a.red() + b.red()) / 4, (3 * a.green() + b.green()) / 4,
                  (3 * a.blue() + b.blue()) / 4);
}

TKivHexEditorColors PaletteColors(const QPalette& palette)
{
    TKivHexEditorColors colors;
    colors.AddressText = palette.color(QPalette::ButtonText);
    colors.AddressBkGnd = palette.color(QPalette::Button);
    colors.BkGnd = palette.color(QPalette::Base);
    colors.DigitTextOdd = palette.color(QPalette::Text);
    // Shifts the even pairs a quarter of the way towards white for dark text and towards black for
    // light text, so neighbouring pairs can be told apart. Black text gives (3 * 0 + 255) / 4 = 63
    // per channel.
    colors.DigitTextEven = MixThreeToOne(
        colors.DigitTextOdd, IsDarkColor(QColorToTColor(colors.DigitTextOdd)) ? Qt::white : Qt::black);
    colors.DigitBkGnd = palette.color(QPalette::Base);
    colors.HorzLines = colors.LinesHighLight = colors.VertLines = palette.color(QPalette::Mid);
    colors.InactiveCaretBkGnd = colors.InactiveCaretSelText = Qt::white;
    colors.InactiveCaretSelBkGnd = colors.InactiveCaretText = Qt::black;
    colors.SelBkGnd = colors.SelBkGndFocused = palette.color(QPalette::Highlight);
    colors.SelText = colors.SelTextFocused = palette.color(QPalette::HighlightedText);
    colors.Separators = palette.color(QPalette::Dark);
    colors.TextText = palette.color(QPalette::Text);
    colors.TextBkgnd = palette.color(QPalette::Base);
    return colors;
}

} // namespace

TKivHexEditor::TKivHexEditor(QWidget* parent)
    : QAbstractScrollArea(parent), TDockControl(static_cast<QWidget&>(*this))
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    FColors = PaletteColors(palette());
    UpdateMetrics();
}

TKivHexEditor::~TKivHexEditor() = default;

void TKivHexEditor::SetAsBytes(const QByteArray& value)
{
    // The limit keeps addresses within eight hex digits and row numbers, which the scroll bar
    // holds as int, at about 134 million.
    if (value.size() > std::numeric_limits<std::int32_t>::max())
        throw ERangeError(
            QStringLiteral("Content of %1 bytes is too large for the hex editor").arg(value.size()));
    ContentReplaced(value);
}

void TKivHexEditor::ContentReplaced(const QByteArray& value)
{
    // Compared before the assignment; equal content still resets selection and scroll position but
    // raises no change event.
    const bool changed = value != FData;
    FData = value;
    // The old positions may lie beyond the end of the new content.
    FSelStart = FSelEnd = {};
    UpdateScrollBars();
    SetTopRow(0);
    viewport()->update();
    if (changed)
        Changed();
}

void TKivHexEditor::Changed()
{
    UpdateScrollBars();
    viewport()->update();
    // Called last, so the handler finds the scroll bars already fitted to the new size.
    if (FOnChange.Assigned())
        FOnChange(this);
}

std::int64_t TKivHexEditor::RowCount() const
{
    // The extra one leaves room for the caret behind the last byte: 15 bytes take one row, 16 take
    // two, the second empty, and an empty buffer still has one.
    return FData.size() / BytesPerRow + 1;
}

int TKivHexEditor::TopRow() const
{
    return verticalScrollBar()->value();
}

void TKivHexEditor::SetTopRow(int value)
{
    verticalScrollBar()->setValue(value);
}

int TKivHexEditor::VisibleRowCount() const
{
    // Counts whole rows only and can be 0 in a very low viewport, which is why callers raise it to
    // 1 where they page or scroll.
    return viewport()->height() / FRowHeight;
}

void TKivHexEditor::SetSelection(TKivHexSelection start, TKivHexSelection end)
{
    // start may lie behind end. The caret goes to end, and extending keeps the start just stored.
    FSelStart = Clamp(start);
    MoveCaret(end, true);
}

bool TKivHexEditor::CanCopy() const
{
    return SelAvail();
}

bool TKivHexEditor::CanPaste() const
{
    QByteArray bytes;
    // Parses the whole clipboard text at each call, by the same rules as Paste.
    return !FReadOnly && ParseHexText(QApplication::clipboard()->text(), bytes);
}

void TKivHexEditor::Copy()
{
    if (!CanCopy())
        return;
    const std::int64_t low = std::min(FSelStart.Index, FSelEnd.Index);
    const std::int64_t high = std::max(FSelStart.Index, FSelEnd.Index);
    // Writes pairs such as "0A 1F", a form that ParseHexText reads back.
    QApplication::clipboard()->setText(QString::fromLatin1(FData.mid(low, high - low).toHex(' ').toUpper()));
}

void TKivHexEditor::Paste()
{
    QByteArray bytes;
    if (FReadOnly || !ParseHexText(QApplication::clipboard()->text(), bytes))
        return;
    std::int64_t start = FSelEnd.Index;
    // Without a selection the bytes overwrite from the caret and grow the buffer at its end. With
    // 10 bytes, the caret at 8 and 4 bytes pasted, length is 2, and replacing those 2 by 4 leaves
    // 12.
    std::int64_t length = std::min<std::int64_t>(bytes.size(), FData.size() - start);
    if (SelAvail()) {
        start = std::min(FSelStart.Index, FSelEnd.Index);
        // With a selection exactly that range is replaced, so the buffer can grow or shrink.
        length = std::max(FSelStart.Index, FSelEnd.Index) - start;
    }
    // Pasting what is already there moves the caret but raises no change event. The range lies
    // inside the buffer in both cases, as sliced requires.
    const bool changed = length != bytes.size() || QByteArrayView(FData).sliced(start, length) != bytes;
    if (changed)
        FData.replace(start, length, bytes);
    const TKivHexSelection caret{start + bytes.size(), 0};
    // Must follow the replacement, because the caret is clamped to the current size.
    MoveCaret(caret, false);
    if (changed)
        Changed();
}

// White space is skipped anywhere, even inside a pair, so "4 1" reads as the byte 41. Any other
// character, an odd number of digits or no digits at all gives false, and bytes may then hold a
// partial result.
bool TKivHexEditor::ParseHexText(const QString& text, QByteArray& bytes)
{
    bytes.clear();
    bytes.reserve(text.size() / 2);
    // The first digit of a pair while it waits for its second; -1 means none is waiting.
    int high = -1;
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
            continue;
        const int value = HexValue(c);
        if (value < 0)
            return false;
        if (high < 0) {
            high = value;
        } else {
            bytes.append(char(high << 4 | value));
            high = -1;
        }
    }
    return high < 0 && !bytes.isEmpty();
}

int TKivHexEditor::ContentWidth() const
{
    return int(std::ceil(TotalColumns * FCharWidth));
}

void TKivHexEditor::SetColors(const TKivHexEditorColors& colors)
{
    FColors = colors;
    viewport()->update();
}

void TKivHexEditor::SetDefaultThemeColors()
{
    // Takes the palette as it is now; a later palette change needs another call.
    SetColors(PaletteColors(palette()));
}

void TKivHexEditor::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    // The file is read completely before the content is touched, so a failed read leaves the
    // editor as it was. readAll can return partial data, which is why the error state is checked
    // afterwards.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(QStringLiteral("Cannot read file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    SetAsBytes(bytes);
}

void TKivHexEditor::SaveToFile(const QString& fileName) const
{
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure before
    // that keeps the existing file.
    QSaveFile file(fileName);
    const auto raise = [&] {
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        raise();
    if (file.write(FData) != FData.size()) {
        file.cancelWriting();
        raise();
    }
    if (!file.commit())
        raise();
}

void TKivHexEditor::Clear()
{
    ContentReplaced(QByteArray());
}

void TKivHexEditor::SetReadOnly(bool value)
{
    // Bars typing and pasting; SetAsBytes, LoadFromFile and Clear still replace the content.
    FReadOnly = value;
}

bool TKivHexEditor::ParentFont() const
{
    // Qt sets this attribute when a widget has a font of its own. The constructor sets one, so the
    // answer starts as false.
    return !testAttribute(Qt::WA_SetFont);
}

void TKivHexEditor::SetParentFont(bool value)
{
    if (value == ParentFont())
        return;
    if (value) {
        // A default QFont has no property marked as set, so the widget goes back to inheriting.
        setFont(QFont());
    } else {
        QFont own = font();
        // Marks each property as the widget's own, so the present look stays and later changes of
        // the parent font no longer reach it.
        own.setResolveMask(QFont::AllPropertiesResolved);
        setFont(own);
    }
}

void TKivHexEditor::UpdateMetrics()
{
    // Fractional advances: a row of a fixed-pitch font drawn in one call then ends exactly
    // where the cells say.
    const QFontMetricsF metrics(font());
    // Measured rather than asked: a fixed-pitch request may fall back to a proportional face.
    const QString sample = QStringLiteral("0123456789ABCDEFW.il ");
    FCharWidth = 1;
    // The widest sample character sets the cell width, so none of them overlaps its neighbour.
    for (const QChar c : sample)
        FCharWidth = std::max(FCharWidth, metrics.horizontalAdvance(c));
    FFixedPitch = true;
    for (const QChar c : sample)
        FFixedPitch = FFixedPitch && metrics.horizontalAdvance(c) == FCharWidth;
    // VisibleRowCount and HitTest divide by this height, so it must not be 0.
    FRowHeight = std::max(1, int(std::ceil(metrics.height())));
    FAscent = int(std::ceil(metrics.ascent()));
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(int(std::ceil(FCharWidth)));
    UpdateScrollBars();
    viewport()->update();
}

void TKivHexEditor::UpdateScrollBars()
{
    const int visible = VisibleRowCount();
    QScrollBar* vertical = verticalScrollBar();
    // The range ends where the last row stands at the bottom: 100 rows with 20 visible give 0 to
    // 80. Content that fits gives an empty range.
    vertical->setRange(0, int(std::max<std::int64_t>(0, RowCount() - visible)));
    vertical->setPageStep(std::max(1, visible));
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, ContentWidth() - viewport()->width()));
    horizontal->setPageStep(std::max(1, viewport()->width()));
}

void TKivHexEditor::EnsureCaretVisible()
{
    const std::int64_t row = FSelEnd.Index / BytesPerRow;
    const int visible = std::max(1, VisibleRowCount());
    if (row < TopRow())
        SetTopRow(int(row));
    else if (row >= TopRow() + visible)
        SetTopRow(int(row - visible + 1));
}

TKivHexSelection TKivHexEditor::Clamp(TKivHexSelection position) const
{
    // The size itself is a valid index, the place where typing appends. No byte exists there yet,
    // so the digit is forced to the first.
    position.Index = std::clamp<std::int64_t>(position.Index, 0, FData.size());
    position.Digit = position.Index == FData.size() ? 0 : std::clamp(position.Digit, 0, 1);
    return position;
}

// Callers may pass positions outside the buffer, since they are clamped here. Without extend the
// selection collapses onto the caret.
void TKivHexEditor::MoveCaret(TKivHexSelection caret, bool extend)
{
    FSelEnd = Clamp(caret);
    if (!extend)
        FSelStart = FSelEnd;
    EnsureCaretVisible();
    viewport()->update();
}

int TKivHexEditor::ByteColumn(int byteInRow) const
{
    // Byte 7 starts at 11 + 21 = 32 and byte 8 at 11 + 24 + 1 = 36, past the gap between the
    // halves.
    return FirstDigitColumn + byteInRow * 3 + (byteInRow >= BytesPerRow / 2 ? 1 : 0);
}

TKivHexEditor::THit TKivHexEditor::HitTest(QPoint point) const
{
    const int column = int((point.x() + horizontalScrollBar()->value()) / FCharWidth);
    // A point above the viewport counts as its top row. The index can lie beyond the buffer here,
    // and MoveCaret clamps it.
    const std::int64_t row = TopRow() + std::max(0, point.y()) / FRowHeight;
    THit hit{{}, column >= DigitAreaEnd ? TArea::Text : TArea::Digits};
    int byte = 0;
    if (hit.Area == TArea::Text) {
        byte = std::clamp(column - TextColumn, 0, BytesPerRow - 1);
    } else {
        const int cell = std::max(0, column - FirstDigitColumn);
        // The first eight bytes take 24 cells. Cell 24 is the gap and counts as (24 - 1) / 3 = 7,
        // the byte before it; cell 25 gives byte 8.
        byte = std::clamp(cell < 24 ? cell / 3 : (cell - 1) / 3, 0, BytesPerRow - 1);
        // The blank behind a pair counts as its second digit.
        hit.Position.Digit = column - ByteColumn(byte) >= 1 ? 1 : 0;
    }
    hit.Position.Index = row * BytesPerRow + byte;
    return hit;
}

// Writes one byte, or appends it at the end, and tells whether the buffer changed; callers raise
// Changed from that. index must not exceed the size.
bool TKivHexEditor::PutByte(std::int64_t index, quint8 value)
{
    if (index == FData.size()) {
        FData.append(char(value));
        return true;
    }
    if (quint8(FData.at(index)) == value)
        return false;
    FData.data()[index] = char(value);
    return true;
}

bool TKivHexEditor::TypeDigit(int digit)
{
    const TKivHexSelection caret = FSelEnd;
    const quint8 old = caret.Index < FData.size() ? quint8(FData.at(caret.Index)) : 0;
    // Replaces one half and keeps the other. On 3C, typing A at the first digit gives AC, and then
    // 5 at the second gives A5. At the end of the buffer the old byte counts as 0, so A appends
    // A0.
    const quint8 value = caret.Digit == 0 ? quint8(digit << 4 | (old & 0x0F)) : quint8((old & 0xF0) | digit);
    const bool changed = PutByte(caret.Index, value);
    // Has to follow PutByte: before an append the caret would still be at the end, where Clamp
    // sets the digit back to 0.
    MoveCaret(caret.Digit == 0 ? TKivHexSelection{caret.Index, 1} : TKivHexSelection{caret.Index + 1, 0},
              false);
    return changed;
}

bool TKivHexEditor::TypeCharacter(QChar character)
{
    // One character must fit one byte, so codes above FF are refused along with unprintable ones.
    if (character.unicode() > 0xFF || !character.isPrint())
        return false;
    const std::int64_t index = FSelEnd.Index;
    const bool changed = PutByte(index, quint8(character.unicode()));
    MoveCaret({index + 1, 0}, false);
    return changed;
}

void TKivHexEditor::keyPressEvent(QKeyEvent* event)
{
    QChar typed = event->text().size() == 1 ? event->text().at(0) : QChar();
    if (!typed.isNull() && FOnKeyPress.Assigned()) {
        // The handler sees the key before any processing. It can swallow it by setting typed to
        // null or put another character in its place for the typing below.
        FOnKeyPress(this, typed);
        if (typed.isNull()) {
            event->accept();
            return;
        }
    }
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        Paste();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const TKivHexSelection caret = FSelEnd;
    // The index of the first byte in the caret's row: 37 - 37 % 16 = 32.
    const std::int64_t rowStart = caret.Index - caret.Index % BytesPerRow;
    const std::int64_t page = std::int64_t(std::max(1, VisibleRowCount())) * BytesPerRow;
    switch (event->key()) {
    case Qt::Key_Left:
        // In the digit area the arrows step by single digits; with Shift they step by bytes, since
        // a selection consists of whole bytes.
        if (FArea == TArea::Digits && !extend)
            MoveCaret(caret.Digit == 1 ? TKivHexSelection{caret.Index, 0}
                                       : TKivHexSelection{caret.Index - 1, 1},
                      false);
        else
            MoveCaret({caret.Index - 1, 0}, extend);
        return;
    case Qt::Key_Right:
        if (FArea == TArea::Digits && !extend)
            MoveCaret(caret.Digit == 0 ? TKivHexSelection{caret.Index, 1}
                                       : TKivHexSelection{caret.Index + 1, 0},
                      false);
        else
            MoveCaret({caret.Index + 1, 0}, extend);
        return;
    case Qt::Key_Up:
        MoveCaret({caret.Index - BytesPerRow, caret.Digit}, extend);
        return;
    case Qt::Key_Down:
        MoveCaret({caret.Index + BytesPerRow, caret.Digit}, extend);
        return;
    case Qt::Key_PageUp:
        // The view scrolls first, so where there is room the caret keeps its row on the screen.
        SetTopRow(TopRow() - std::max(1, VisibleRowCount()));
        // Near the start the caret stops in its own column of the first row: from 37 with a page
        // of 320 it goes to 5.
        MoveCaret({std::max<std::int64_t>(caret.Index % BytesPerRow, caret.Index - page), caret.Digit},
                  extend);
        return;
    case Qt::Key_PageDown:
        SetTopRow(TopRow() + std::max(1, VisibleRowCount()));
        MoveCaret({std::min<std::int64_t>(caret.Index + page, FData.size()), caret.Digit}, extend);
        return;
    case Qt::Key_Home:
        MoveCaret({control ? 0 : rowStart, 0}, extend);
        return;
    case Qt::Key_End:
        // In a short last row the position lies past the end, and Clamp brings it back to the end
        // of the buffer.
        MoveCaret({control ? FData.size() : rowStart + BytesPerRow - 1, control ? 0 : 1}, extend);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Plain Tab switches between digits and text, so Ctrl+Tab is the way to move the focus out
        // of the editor.
        if (control) {
            focusNextPrevChild(event->key() == Qt::Key_Tab && !extend);
            return;
        }
        FArea = FArea == TArea::Digits ? TArea::Text : TArea::Digits;
        MoveCaret({caret.Index, 0}, false);
        return;
    default:
        break;
    }
    // Keys that type nothing here go to the base class; Ctrl and Alt combinations must not end up
    // as bytes.
    if (typed.isNull() || control || (event->modifiers() & Qt::AltModifier)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (FReadOnly)
        return;
    const int digit = HexValue(typed);
    // A character that is no hex digit is ignored in the digit area, because TypeDigit is not
    // reached for -1.
    const bool changed = FArea == TArea::Digits ? digit >= 0 && TypeDigit(digit) : TypeCharacter(typed);
    if (changed)
        Changed();
}

bool TKivHexEditor::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // QWidget would use Tab to move the focus before keyPressEvent saw it, so it is passed on
        // from here.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & Qt::ControlModifier)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TKivHexEditor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const THit hit = HitTest(event->position().toPoint());
    FArea = hit.Area;
    // Shift keeps the other end of the selection and extends it to the clicked place.
    MoveCaret(hit.Position, event->modifiers() & Qt::ShiftModifier);
}

void TKivHexEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        MoveCaret(HitTest(event->position().toPoint()).Position, true);
}

void TKivHexEditor::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TKivHexEditor::scrollContentsBy(int, int)
{
    // paintEvent places its content from the scroll bar values, so the whole viewport is drawn
    // again.
    viewport()->update();
}

void TKivHexEditor::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        UpdateMetrics();
}

void TKivHexEditor::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TKivHexEditor::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // The selection and caret colours depend on the focus.
    viewport()->update();
}

void TKivHexEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const qreal cw = FCharWidth;
    const int left = -horizontalScrollBar()->value();
    const int height = viewport()->height();
    const auto columnX = [&](int column) { return left + column * cw; };
    const auto cellRect = [&](int column, int y, int count, int rows) {
        return QRectF(columnX(column), y, count * cw, rows);
    };
    painter.fillRect(viewport()->rect(), FColors.BkGnd);
    painter.fillRect(cellRect(0, 0, FirstDigitColumn - 1, height), FColors.AddressBkGnd);
    painter.fillRect(cellRect(FirstDigitColumn - 1, 0, DigitCells + 1, height), FColors.DigitBkGnd);
    painter.fillRect(cellRect(DigitAreaEnd, 0, TotalColumns - DigitAreaEnd, height), FColors.TextBkgnd);
    painter.setPen(FColors.Separators);
    painter.drawLine(QPointF(columnX(FirstDigitColumn - 1), 0),
                     QPointF(columnX(FirstDigitColumn - 1), height));
    painter.drawLine(QPointF(columnX(DigitAreaEnd), 0), QPointF(columnX(DigitAreaEnd), height));

    // Text in cells: one call for a row of a fixed-pitch font, else one per character so
    // the columns stay aligned.
    const auto drawCells = [&](int column, int baseline, const QString& cells) {
        if (FFixedPitch) {
            painter.drawText(QPointF(columnX(column), baseline), cells);
            return;
        }
        for (int i = 0; i < cells.size(); ++i)
            if (cells.at(i) != u' ')
                painter.drawText(QPointF(columnX(column + i), baseline), QString(cells.at(i)));
    };

    const bool focused = hasFocus();
    const std::int64_t selLow = std::min(FSelStart.Index, FSelEnd.Index);
    const std::int64_t selHigh = std::max(FSelStart.Index, FSelEnd.Index);
    const QColor selBack = focused ? FColors.SelBkGndFocused : FColors.SelBkGnd;
    const QColor selText = focused ? FColors.SelTextFocused : FColors.SelText;
    const std::int64_t firstRow = TopRow();
    // One row more than fits completely, so a cut row at the bottom is drawn too: a height of 205
    // with rows of 20 covers rows 0 to 10.
    const std::int64_t lastRow = std::min(RowCount() - 1, firstRow + height / FRowHeight);
    QString address(AddressDigits, u' ');
    // Separate layers, each with blanks where another one has its characters, so a row needs one
    // drawCells call per colour and they line up on the same cells.
    QString digits[3]; // even bytes, odd bytes, selected bytes
    QString text[2];   // plain, selected
    for (QString& cells : digits)
        cells.resize(DigitCells);
    for (QString& cells : text)
        cells.resize(BytesPerRow);
    const char* data = FData.constData();
    for (std::int64_t row = firstRow; row <= lastRow; ++row) {
        const int y = int(row - firstRow) * FRowHeight;
        const int baseline = y + FAscent;
        const std::int64_t rowStart = row * BytesPerRow;
        // 0 in the empty last row after a multiple of 16 bytes, which then shows just its address.
        const int count = int(std::clamp<std::int64_t>(FData.size() - rowStart, 0, BytesPerRow));
        // Takes four bits at a time from the top: row 2 starts at 32 and reads 00000020.
        for (int i = 0; i < AddressDigits; ++i)
            address[i] = QLatin1Char(HexDigits[(rowStart >> (4 * (AddressDigits - 1 - i))) & 0xF]);
        for (QString& cells : digits)
            cells.fill(u' ');
        for (QString& cells : text)
            cells.fill(u' ');
        bool anySelected = false;
        for (int i = 0; i < count; ++i) {
            const quint8 byte = quint8(data[rowStart + i]);
            const bool selected = rowStart + i >= selLow && rowStart + i < selHigh;
            QString& cells = digits[selected ? 2 : i % 2];
            const int at = ByteColumn(i) - FirstDigitColumn;
            cells[at] = QLatin1Char(HexDigits[byte >> 4]);
            cells[at + 1] = QLatin1Char(HexDigits[byte & 0xF]);
            text[selected ? 1 : 0][i] = TextCell(byte);
            if (selected) {
                anySelected = true;
                // Backgrounds are filled before any text of the row is drawn, or they would cover
                // it.
                painter.fillRect(cellRect(ByteColumn(i), y, 2, FRowHeight), selBack);
                painter.fillRect(cellRect(TextColumn + i, y, 1, FRowHeight), selBack);
            }
        }
        painter.setPen(FColors.AddressText);
        drawCells(AddressColumn, baseline, address);
        painter.setPen(FColors.DigitTextEven);
        drawCells(FirstDigitColumn, baseline, digits[0]);
        painter.setPen(FColors.DigitTextOdd);
        drawCells(FirstDigitColumn, baseline, digits[1]);
        if (anySelected) {
            painter.setPen(selText);
            drawCells(FirstDigitColumn, baseline, digits[2]);
            drawCells(TextColumn, baseline, text[1]);
        }
        painter.setPen(FColors.TextText);
        drawCells(TextColumn, baseline, text[0]);
    }

    // The caret: a frame on its digit in the area being edited, on its byte in the other.
    const std::int64_t caretRow = FSelEnd.Index / BytesPerRow;
    // The caret can be scrolled out of view, as the scroll bars move the view without it.
    if (caretRow < firstRow || caretRow > lastRow)
        return;
    const int y = int(caretRow - firstRow) * FRowHeight;
    const int byteInRow = int(FSelEnd.Index % BytesPerRow);
    const QRect digitCell = cellRect(ByteColumn(byteInRow) + (FArea == TArea::Digits ? FSelEnd.Digit : 0), y,
                                     FArea == TArea::Digits ? 1 : 2, FRowHeight)
                                .toRect();
    const QRect textCell = cellRect(TextColumn + byteInRow, y, 1, FRowHeight).toRect();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // The thicker frame marks the area that receives typing.
    painter.setPen(
        QPen(focused ? FColors.TextText : FColors.InactiveCaretText, FArea == TArea::Digits ? 2 : 1));
    // A drawn rectangle extends one pixel past its size to the right and below, so it is reduced
    // to stay in its cell.
    painter.drawRect(digitCell.adjusted(0, 0, -1, -1));
    painter.setPen(
        QPen(focused ? FColors.TextText : FColors.InactiveCaretText, FArea == TArea::Text ? 2 : 1));
    painter.drawRect(textCell.adjusted(0, 0, -1, -1));
}
