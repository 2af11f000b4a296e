// What a data grid cell shows and which in-place editor it gets, decided per record and
// without widgets: the NULL and blob labels, owner texts for blobs, texts cut at the
// display limit, pictures by their first bytes, links and which of them may be opened,
// row heights under the line limit, and the record tests that read a record other than
// the current one through a read scope. Main thread only.
#pragma once

#include "Kiv.Data.Fields.h"

#include "Kiv.System.Variants.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QImage;
class TDLSQLDataSet;

// The grid's blob-text event: with needText false the owner only says whether it would
// supply a text; with needText true it supplies it. handled true makes the grid use text.
using TKivGetBlobDisplayTextEvent = std::function<void(QObject* sender, TField* field, const TVariant& value,
                                                       bool needText, QString& text, bool& handled)>;

inline const QString NullCellLabel = QStringLiteral("(null)");
inline const QString BlobCellLabel = QStringLiteral("(blob)");
inline const QString CutTextMark = QStringLiteral("(...)");
// Bytes of a value examined to tell a picture's format.
inline constexpr int PictureHeadSize = 128;

// Bytes, VarBytes, Blob and Graphic: the types whose values the grid never shows as text.
[[nodiscard]] bool IsBlobLikeField(const TField* field);

// A grid's own limit, or the process-wide one when the own one is -1.
[[nodiscard]] int EffectiveGridLimit(int own, int processWide);

// text cut to its first limit characters followed by "(...)" when it is longer and limit
// is above 0. A text holding a blank, a CR and an LF, the first of them within the limit,
// stays whole. For display only: editors always start from the whole value.
[[nodiscard]] QString CutCellText(const QString& text, int limit);

// What the display text of one cell depends on besides the record.
struct TCellTextContext
{
    QObject* Sender = nullptr;
    QString NullText = NullCellLabel; // empty while NULL values are not shown
    int MaxTextLength = 0;            // the effective display limit; 0 or below: none
    TKivGetBlobDisplayTextEvent OnGetBlobDisplayText;
};

// The text a cell starts from: an SQL dataset's field shows its stored value as stored
// (a text in an INTEGER column reads as that text, not 0); other fields their display
// text. Reads the record a read scope points at, if any.
[[nodiscard]] QString CellFieldText(const TField* field);

// The text a cell shows for value (the record's value of field; field null for a column
// without one), starting from text, the field's own display text: the NULL label, the
// owner's blob text or "(blob)" for blob-like fields, "(blob)" for bytes in any other
// field, then cut at the limit. Never raises: after an error the text reached stands.
[[nodiscard]] QString GetCellDisplayText(const TCellTextContext& context, TField* field,
                                         const TVariant& value, const QString& text);

// Empty for no field or one that is not blob-like; the owner's text when it handles the
// field's current value, else "(blob)" when the value is not NULL, else empty. The owner's
// errors reach the caller.
[[nodiscard]] QString BlobCellText(const TCellTextContext& context, TField* field);

// Begins with two backslashes, or holds "://", "www.", "mailto:", "callto:" or "notes:"
// (without letter case).
[[nodiscard]] bool IsLinkText(const QString& text);
// The address a click on a link may open: http, https and mailto links only, "www."
// read as "http://www."; an empty QUrl for anything else (file:, custom schemes, shares).
[[nodiscard]] QUrl OpenableLinkUrl(const QString& linkText);

// Which row of the view a cell belongs to.
enum class TGridRowKind
{
    Record,
    FilterRow,
    NewItemRow,
};

// The in-place editor a cell gets.
enum class TCellEditorKind
{
    ColumnDefault, // the column's own editor for the field
    Text,
    RichText, // a text whose links are shown and can be clicked
    Number,
    NumberButton,
    Currency,
    Filter,        // the filter row's plain text editor
    BlobLabel,     // the fixed "(blob)" label
    EmptyLabel,    // the fixed NULL label (empty while NULL values are not shown)
    BlobText,      // read-only text: an owner's blob text or a value that does not fit
    NullableCheck, // a check box whose NULL is the grayed state
    JpegImage,
    PngImage,
    GifImage,
    TiffImage,
    BmpImage,
    IcoImage,
};

enum class TCellPictureFormat
{
    None,
    Jpeg,
    Png,
    Gif,
    Tiff,
    Bmp,
    Ico,
};

// Tells a picture's format from its first bytes (at most PictureHeadSize of them).
using TPictureFormatDetector = std::function<TCellPictureFormat(const QByteArray& head)>;

// The format Qt's image readers recognise in head; None for anything else (TIFF only
// with the image-formats plugins installed). Never raises.
[[nodiscard]] TCellPictureFormat DetectPictureFormat(const QByteArray& head);
// Decodes a cell's picture within the image readers' allocation limit; false (image
// null) for bytes that are no picture or too large. Never raises.
bool ReadCellPicture(const QByteArray& bytes, QImage& image);

// What a cell of this editor shows: the fixed text of the label editors ("(blob)", the
// NULL label), else displayText (GetCellDisplayText's answer).
[[nodiscard]] QString LabelCellText(TCellEditorKind kind, const TCellTextContext& context,
                                    const QString& displayText);

// Text and number cells of the text-like types. holdsBinary: the record holds a blob for
// the field (HoldsBinaryValue); holdsLink: its text is a link (CellHoldsLink).
struct TTextCellFacts
{
    TGridRowKind Row = TGridRowKind::Record;
    const TField* Field = nullptr;
    bool HoldsBinary = false;
    bool HoldsLink = false;
    bool ShowHyperlinks = false;
    bool UseNumericButtonEdit = false;
};
[[nodiscard]] TCellEditorKind GetTextCellProperties(const TTextCellFacts& facts);

// Boolean cells: suspicious = the stored value does not fit the column (IsSuspiciousValue).
[[nodiscard]] TCellEditorKind GetBooleanCellProperties(TGridRowKind row, const TField* field,
                                                       bool suspicious);

// Blob and Graphic cells. Value is the record's value of the field; a NULL one shows the
// NULL label outside SQL datasets and where the record holds no data for the field
// (recordHoldsNoData), else "(blob)" (a value too large to load). Owner texts (asked with
// needText false) give read-only text; pictures up to maxBlobSize bytes are told by
// detect while images are shown.
struct TBlobCellFacts
{
    TGridRowKind Row = TGridRowKind::Record;
    TField* Field = nullptr;
    TVariant Value;
    bool SQLDataSet = false;
    bool RecordHoldsNoData = false;
    bool ShowImages = true;
    int MaxBlobSize = 0;
    TPictureFormatDetector Detect = DetectPictureFormat;
};
[[nodiscard]] TCellEditorKind GetBlobCellProperties(const TCellTextContext& context,
                                                    const TBlobCellFacts& facts);

// --- Record tests: the record at recNo, read through a read scope ----------------------

// Runs test on field's SQL dataset with its fields reading record recNo, cursor unmoved.
// False for recNo below 1, a field outside an SQL dataset, and on any error.
[[nodiscard]] bool EvaluateOnRecord(TField* field, int recNo,
                                    const std::function<bool(TDLSQLDataSet& dataSet, TField& field)>& test);
// The stored value's storage class does not fit the field's declared type.
[[nodiscard]] bool IsSuspiciousValue(TField* field, int recNo);
// The value is shown from its storage class and stored as a blob.
[[nodiscard]] bool HoldsBinaryValue(TField* field, int recNo);
// The field's text is a link.
[[nodiscard]] bool CellHoldsLink(TField* field, int recNo);
// The record holds no value at all for the field (not even one left unloaded).
[[nodiscard]] bool RecordHoldsNoData(TField* field, int recNo);

// --- Row heights -------------------------------------------------------------------------

// An auto-height row's height under the line limit: at most the single-line height
// (defaultHeight, or lineHeight when larger) plus maxLines - 1 lines. height unchanged
// for maxLines 0 or below, a lineHeight of 0 or below, or when maxLines lines fit.
[[nodiscard]] int LimitedRowHeight(int height, int maxLines, int lineHeight, int defaultHeight);
// The height an owner's multi-line blob text needs: measured is its wrapped height
// (below 1: lines × lineHeight), plus the row's own padding of at least 2 pixels.
[[nodiscard]] int OwnerTextRowHeight(int height, int lineHeight, int measured, int lineCount);
