/*
 * Decides what a grid cell shows and which editor it gets from plain facts about the field, the
 * value and the row, with no widget involved. The record tests at the end read another record
 * through a scope; their answers are the facts that the editor choices take as input. Display
 * texts pass from the field's text through the NULL, blob and owner cases to the length cut.
 * Pictures are told by a cheap look at the first bytes before Qt's image reader is asked, and the
 * row heights are plain arithmetic.
 */
#include "Kiv.DBGrid.CellText.h"

#include "Kiv.DataSet.ReadScope.h"
#include "Kiv.SQLite3.SQLDataSet.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

bool IsBlobLikeField(const TField* field)
{
    constexpr TFieldTypes blobLike{ftBytes, ftVarBytes, ftBlob, ftGraphic};
    return field && blobLike.Contains(field->DataType());
}

int EffectiveGridLimit(int own, int processWide)
{
    return own == -1 ? processWide : own;
}

QString CutCellText(const QString& text, int limit)
{
    if (limit <= 0 || text.size() <= limit)
        return text;
    // Without a blank or line end among the first limit characters the text is cut, so a
    // long value of one word is not searched to its end three times.
    const QStringView head = QStringView(text).first(limit);
    if (!head.contains(u' ') && !head.contains(u'\r') && !head.contains(u'\n'))
        return text.left(limit) + CutTextMark;
    // 1-based positions, 0 for a character that does not occur: the smallest is above 0
    // only when all three occur.
    const qsizetype first =
        std::min({text.indexOf(u' ') + 1, text.indexOf(u'\r') + 1, text.indexOf(u'\n') + 1});
    // With a limit of 10, a text that starts "ab cd", then CR, LF and more, has its first mark at
    // position 3 and stays whole. A text with blanks but no line end gives 0 and is cut.
    if (first != 0 && first <= limit)
        return text;
    return text.left(limit) + CutTextMark;
}

QString CellFieldText(const TField* field)
{
    if (!field)
        return {};
    if (const auto* sql = dynamic_cast<const TDLSQLDataSet*>(field->DataSet()))
        return sql->GetActualDisplayValue(field);
    return field->DisplayText();
}

QString GetCellDisplayText(const TCellTextContext& context, TField* field, const TVariant& value,
                           const QString& text)
{
    QString result = text;
    try {
        // NULL is tested first, so a NULL blob shows the NULL label and the owner is not asked
        // about it.
        if (value.IsNull() || value.IsEmpty()) {
            result = context.NullText;
        } else if (IsBlobLikeField(field)) {
            bool handled = false;
            QString owned;
            if (context.OnGetBlobDisplayText)
                context.OnGetBlobDisplayText(context.Sender, field, value, true, owned, handled);
            result = handled ? owned : BlobCellLabel;
        } else if (field && value.IsArray()) {
            result = BlobCellLabel;
        }
        // Labels and owner texts are cut too: with a limit of 3, "(blob)" becomes "(bl(...)".
        result = CutCellText(result, context.MaxTextLength);
    } catch (...) {
        // A painted cell never fails: it shows what was reached.
    }
    return result;
}

QString BlobCellText(const TCellTextContext& context, TField* field)
{
    if (!IsBlobLikeField(field))
        return {};
    // Unlike GetCellDisplayText, this asks the owner about NULL values as well and lets its errors
    // pass.
    const TVariant value = field->AsVariant();
    if (context.OnGetBlobDisplayText) {
        bool handled = false;
        QString text;
        context.OnGetBlobDisplayText(context.Sender, field, value, true, text, handled);
        if (handled)
            return text;
    }
    return value.IsNull() || value.IsEmpty() ? QString() : BlobCellLabel;
}

bool IsLinkText(const QString& text)
{
    // Two backslashes count only at the start, while the marks below count anywhere in the text.
    if (text.startsWith(QStringLiteral("\\\\")))
        return true;
    static const std::array<QString, 5> marks{QStringLiteral("://"), QStringLiteral("www."),
                                              QStringLiteral("mailto:"), QStringLiteral("callto:"),
                                              QStringLiteral("notes:")};
    return std::any_of(marks.begin(), marks.end(),
                       [&text](const QString& mark) { return text.contains(mark, Qt::CaseInsensitive); });
}

QUrl OpenableLinkUrl(const QString& linkText)
{
    QString text = linkText.trimmed();
    if (text.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        text.prepend(QStringLiteral("http://"));
    // Strict parsing rejects a malformed address, where Qt's default tolerant mode would try to
    // correct it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    // IsLinkText accepts more than can be opened: "notes:" and "callto:" texts pass there but
    // match neither test here, and a web link without a host is refused as well.
    const bool web = (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
    const bool mail = scheme == u"mailto" && !url.path().isEmpty();
    return web || mail ? url : QUrl();
}

namespace {

// Whether the bytes start as one of the six formats below does; the image reader asks every
// installed plugin, which on each blob cell of a large table costs more than the row read.
bool StartsLikeAListedPicture(const QByteArray& head)
{
    // The lengths are spelled out because several signatures hold zero bytes, at which a plain C
    // string would end.
    static constexpr std::array<std::string_view, 10> signatures{std::string_view("\xFF\xD8", 2),
                                                                 std::string_view("\x89PNG", 4),
                                                                 std::string_view("GIF8", 4),
                                                                 std::string_view("II\x2A\x00", 4),
                                                                 std::string_view("II\x2B\x00", 4),
                                                                 std::string_view("MM\x00\x2A", 4),
                                                                 std::string_view("MM\x00\x2B", 4),
                                                                 std::string_view("BM", 2),
                                                                 std::string_view("\x00\x00\x01\x00", 4),
                                                                 std::string_view("\x00\x00\x02\x00", 4)};
    const std::string_view bytes(head.constData(), std::size_t(head.size()));
    return std::any_of(signatures.begin(), signatures.end(),
                       [bytes](std::string_view signature) { return bytes.starts_with(signature); });
}

} // namespace

TCellPictureFormat DetectPictureFormat(const QByteArray& head)
{
    // A match here merely admits the bytes; the format is the one the image reader names
    // afterwards.
    if (!StartsLikeAListedPicture(head))
        return TCellPictureFormat::None;
    struct TFormatName
    {
        const char* Name;
        TCellPictureFormat Format;
    };
    static constexpr std::array<TFormatName, 6> names{{{"jpeg", TCellPictureFormat::Jpeg},
                                                       {"png", TCellPictureFormat::Png},
                                                       {"gif", TCellPictureFormat::Gif},
                                                       {"tiff", TCellPictureFormat::Tiff},
                                                       {"bmp", TCellPictureFormat::Bmp},
                                                       {"ico", TCellPictureFormat::Ico}}};
    try {
        // QBuffer wants a byte array it may change, so it gets a copy, declared first so that it
        // outlives the buffer and the reader.
        QByteArray bytes = head.left(PictureHeadSize);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        const QByteArray format = reader.format().toLower();
        for (const TFormatName& name : names)
            if (format == name.Name)
                return name.Format;
    } catch (...) {
        // A plugin that fails on odd bytes tells no format.
    }
    return TCellPictureFormat::None;
}

bool ReadCellPicture(const QByteArray& bytes, QImage& image)
{
    image = QImage();
    try {
        QByteArray data = bytes;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        // The answer is taken from image itself, so a failed read has to leave it null.
        if (!reader.read(&image))
            image = QImage();
    } catch (...) {
        image = QImage();
    }
    return !image.isNull();
}

QString LabelCellText(TCellEditorKind kind, const TCellTextContext& context, const QString& displayText)
{
    if (kind == TCellEditorKind::BlobLabel)
        return BlobCellLabel;
    if (kind == TCellEditorKind::EmptyLabel)
        return context.NullText;
    return displayText;
}

TCellEditorKind GetTextCellProperties(const TTextCellFacts& facts)
{
    if (facts.Row == TGridRowKind::FilterRow)
        return TCellEditorKind::Filter;
    if (!facts.Field)
        return TCellEditorKind::Text;
    // Binary content is asked before the field's type, so a blob stored in a number column gets
    // the label and not a number editor. The new item row ignores the flag and goes by type alone.
    if (facts.Row != TGridRowKind::NewItemRow && facts.HoldsBinary)
        return TCellEditorKind::BlobLabel;
    switch (facts.Field->DataType()) {
    case ftFloat:
    case ftLargeint:
        return facts.UseNumericButtonEdit ? TCellEditorKind::NumberButton : TCellEditorKind::Number;
    case ftCurrency:
        return TCellEditorKind::Currency;
    default:
        return facts.ShowHyperlinks && facts.HoldsLink ? TCellEditorKind::RichText : TCellEditorKind::Text;
    }
}

TCellEditorKind GetBooleanCellProperties(TGridRowKind row, const TField* field, bool suspicious)
{
    if (row != TGridRowKind::Record || !field)
        return TCellEditorKind::ColumnDefault;
    // A value that does not fit the column is shown as text, since a check box could not show what
    // is stored.
    if (suspicious)
        return TCellEditorKind::BlobText;
    // Only a field that may be NULL needs the check box with a third state.
    return field->Required() ? TCellEditorKind::ColumnDefault : TCellEditorKind::NullableCheck;
}

TCellEditorKind GetBlobCellProperties(const TCellTextContext& context, const TBlobCellFacts& facts)
{
    if (facts.Row == TGridRowKind::FilterRow)
        return TCellEditorKind::Filter;
    if (!facts.Field)
        return TCellEditorKind::ColumnDefault;
    const TVariant& value = facts.Value;
    if (value.IsNull() || value.IsEmpty())
        return !facts.SQLDataSet || facts.RecordHoldsNoData ? TCellEditorKind::EmptyLabel
                                                            : TCellEditorKind::BlobLabel;
    if (context.OnGetBlobDisplayText) {
        bool handled = false;
        QString text;
        context.OnGetBlobDisplayText(context.Sender, facts.Field, value, false, text, handled);
        if (handled)
            return TCellEditorKind::BlobText;
    }
    // Text values count by their 8-bit form, as the engine hands text over.
    const QByteArray bytes = value.IsArray() ? value.AsBytes() : value.AsString().toUtf8();
    // A value of exactly MaxBlobSize bytes still passes. With the default of 0, any value that
    // holds a byte keeps the label.
    if (!facts.ShowImages || bytes.size() > facts.MaxBlobSize || !facts.Detect)
        return TCellEditorKind::BlobLabel;
    // The editor per format, in the order of TCellPictureFormat.
    static constexpr std::array<TCellEditorKind, 7> pictureEditors{
        TCellEditorKind::BlobLabel, TCellEditorKind::JpegImage, TCellEditorKind::PngImage,
        TCellEditorKind::GifImage,  TCellEditorKind::TiffImage, TCellEditorKind::BmpImage,
        TCellEditorKind::IcoImage};
    const auto format = std::size_t(facts.Detect(bytes.left(PictureHeadSize)));
    // The format serves as an index, so this table and TCellPictureFormat must change together.
    // None is 0 and gives the label; a format past the end of the table gives the label too.
    return format < pictureEditors.size() ? pictureEditors[format] : TCellEditorKind::BlobLabel;
}

bool EvaluateOnRecord(TField* field, int recNo,
                      const std::function<bool(TDLSQLDataSet& dataSet, TField& field)>& test)
{
    if (!field || recNo < 1)
        return false;
    auto* dataSet = dynamic_cast<TDLSQLDataSet*>(field->DataSet());
    if (!dataSet)
        return false;
    try {
        // The scope has to live until the test has returned, as the fields read the record at
        // recNo through it. An inactive scope answers false and the test is not run.
        const TDLReadScope scope(dataSet, recNo);
        return scope.Active() && test(*dataSet, *field);
    } catch (...) {
        return false;
    }
}

bool IsSuspiciousValue(TField* field, int recNo)
{
    return EvaluateOnRecord(field, recNo,
                            [](TDLSQLDataSet& dataSet, TField& f) { return dataSet.IsSuspiciousValue(&f); });
}

bool HoldsBinaryValue(TField* field, int recNo)
{
    return EvaluateOnRecord(field, recNo, [](TDLSQLDataSet& dataSet, TField& f) {
        // The bytes are dropped; what counts is whether the dataset could hand them over.
        QByteArray bytes;
        return dataSet.SuspiciousValueAsBytes(&f, bytes);
    });
}

bool CellHoldsLink(TField* field, int recNo)
{
    return EvaluateOnRecord(field, recNo, [](TDLSQLDataSet&, TField& f) { return IsLinkText(f.AsString()); });
}

bool RecordHoldsNoData(TField* field, int recNo)
{
    return EvaluateOnRecord(field, recNo, [](TDLSQLDataSet& dataSet, TField& f) {
        // Without record data the question stays open, and the answer is false rather than "no
        // data".
        const TDLRecData* rec = GetActiveRecData(&dataSet);
        return rec && !rec->GetHasData(&f);
    });
}

// With a height of 100, 3 lines of 15 and a default height of 20, three lines make 45, less than
// 100, so the limit applies: 20 for the first line plus 2 times 15 gives 50.
int LimitedRowHeight(int height, int maxLines, int lineHeight, int defaultHeight)
{
    if (maxLines <= 0 || lineHeight <= 0 || maxLines * lineHeight >= height)
        return height;
    const int singleLine = std::max(defaultHeight, lineHeight);
    return std::min(height, singleLine + (maxLines - 1) * lineHeight);
}

// With a height of 20, lines of 15, nothing measured and 3 lines, the text takes 45 and the
// padding is 20 - 15 = 5, so the row gets 50. A height of 15 would leave no padding, and the
// minimum of 2 makes it 47. The row does not shrink below height.
int OwnerTextRowHeight(int height, int lineHeight, int measured, int lineCount)
{
    if (lineHeight < 1)
        return height;
    const int text = measured >= 1 ? measured : lineCount * lineHeight;
    return std::max(height, text + std::max(height - lineHeight, 2));
}
