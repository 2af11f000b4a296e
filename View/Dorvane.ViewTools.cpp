/*
 * Gives the views stateless helpers that work on whatever control, grid or model they are handed.
 * Path shortening splits the text once and then adds whole folders while a width function from the
 * caller says they fit, so the routine itself needs no font. The dataset helpers look for an SQL
 * dataset by dynamic_cast and do less, or nothing, for another kind. The tab helpers find
 * properties by name through Qt's meta-object system, and BindTabBasics needs the property and
 * action bindings started first.
 */
#include "Dorvane.ViewTools.h"
#include "Dorvane.UISettings.Intf.h"
#include "Kiv.Binding.Action.h"
#include "Kiv.Binding.Properties.h"
#include "Kiv.UI.ViewModel.h"

#include "Kiv.DBGrid.DX.h"
#include "Kiv.UI.DockLayout.h"
#include "Kiv.UI.Tools.Vcl.h"

#include "Kiv.SQLite3.SQLDataSet.h"
#include "Kiv.System.StringBuilder.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMetaProperty>
#include <QVariant>

namespace {

const QString EditablePart = QStringLiteral("editable");
const QString EditableParagraph =
    QStringLiteral("The rows in this result can be changed, and the changes are written back to the table.");
const QString ReadOnlyPart = QStringLiteral("read-only");
const QString SequentialPart = QStringLiteral("sequential scrolling");
const QString SequentialParagraph = QStringLiteral(
    "This result has no ordering key the grid can seek on, so reaching a distant row means reading "
    "the rows before it. On a large table that takes a while.");
const QString KeysetPart = QStringLiteral("fast scrolling");
const QString KeysetParagraph =
    QStringLiteral("This result has an ordering key, so dragging the scrollbar seeks straight to a row.");

// The caption's parts joined by a middle dot, the hint's paragraphs by a blank line.
struct TStatusHint
{
    QString Caption;
    QString Hint;

    // The caption grows with every part, the hint only with a non-empty paragraph, so a part
    // without an explanation still shows in the caption.
    void AddStatusHintPart(const QString& part, const QString& paragraph)
    {
        if (!Caption.isEmpty())
            Caption += QStringLiteral(" \u00B7 ");
        Caption += part;
        if (paragraph.isEmpty())
            return;
        if (!Hint.isEmpty())
            Hint += QStringLiteral("\r\n\r\n");
        Hint += paragraph;
    }
};

} // namespace

void SplitBySeparator(const QString& text, const QString& separator, QStringList& parts)
{
    QString rest = text;
    for (;;) {
        // An empty separator has to count as not found: indexOf would report position 0 each time
        // and rest would never get shorter. The text then becomes a single part. With "/" the text
        // "a/b/" gives "a", "b" and an empty part.
        const qsizetype p = separator.isEmpty() ? -1 : rest.indexOf(separator);
        if (p < 0) {
            parts.append(rest);
            return;
        }
        parts.append(rest.left(p));
        rest = rest.mid(p + separator.size());
    }
}

QString ShortenPath(const QString& path, const QString& separator, const TTextWidthFunction& width,
                    int maximum, int mode)
{
    QStringList parts;
    SplitBySeparator(path, separator, parts);
    // The split appends at least one part even for an empty path, so front() and back() are valid
    // here.
    const bool drive = parts.front().size() > 1 && parts.front().endsWith(u':');
    if (path.isEmpty() || width(path) <= maximum)
        return path;
    const QString ellipsis = QStringLiteral("...") + separator;
    const QString& last = parts.back();
    // With one pixel per character and a maximum of 16, "/data/sql/docs/a.txt" (20) starts with
    // used = 5 + 4 = 9. Mode 0 adds "docs/" for 14, but "sql/docs/" would make 18, so the result
    // is ".../docs/a.txt". Mode 1 adds "/data/" for 15, stops at "/data/sql/" and gives
    // "/data/.../a.txt".
    int used = width(last) + width(ellipsis);
    if (used >= maximum)
        return last;
    const QString head = drive ? parts.front() + separator : QString();
    const qsizetype first = drive ? 1 : 0;
    // A drive that leaves no room is given up before the ellipsis is.
    if (used + width(head) >= maximum)
        return ellipsis + last;
    used += width(head);
    QString kept;
    if (mode == 0) {
        // Walks from the file towards the root and stops at the first folder that does not fit, so
        // the kept folders form an unbroken run; first keeps the drive, already in head, from
        // being added twice.
        for (qsizetype i = parts.size() - 2; i >= first; --i) {
            const QString candidate = parts[i] + separator + kept;
            if (used + width(candidate) > maximum)
                break;
            kept = candidate;
        }
        return head + ellipsis + kept + last;
    }
    for (qsizetype i = first; i <= parts.size() - 2; ++i) {
        const QString candidate = kept + parts[i] + separator;
        if (used + width(candidate) > maximum)
            break;
        kept = candidate;
    }
    return head + kept + ellipsis + last;
}

QString ShortenPathForLabel(const QString& path, int maximum, const QFont& font)
{
    const QFontMetrics metrics(font);
    // The lambda holds metrics by reference, which is enough because ShortenPath calls it only
    // before returning.
    return ShortenPath(
        path, QStringLiteral("/"), [&](const QString& text) { return metrics.horizontalAdvance(text); },
        maximum, 0);
}

void DataSetStatusHint(QWidget* control, TDataSet* dataSet)
{
    if (!control)
        return;
    TStatusHint status;
    // Another kind of dataset, or none, gives null here: the caption then has no scrolling part,
    // and "read-only" comes without a reason.
    auto* sql = dynamic_cast<TDLSQLDataSet*>(dataSet);
    if (dataSet && dataSet->Active()) {
        if (dataSet->CanModify())
            status.AddStatusHintPart(EditablePart, EditableParagraph);
        else
            status.AddStatusHintPart(ReadOnlyPart, sql ? sql->CannotModifyReason() : QString());
        if (sql) {
            switch (sql->ScrollStrategy()) {
            case ssSequential:
                status.AddStatusHintPart(SequentialPart, SequentialParagraph + QStringLiteral("\r\n") +
                                                             sql->ScrollStrategyDescription());
                break;
            case ssKeyset:
                status.AddStatusHintPart(KeysetPart, KeysetParagraph + QStringLiteral("\r\n") +
                                                         sql->ScrollStrategyDescription());
                break;
            case ssUnknown:
                break;
            }
        }
    }
    // An unchanged caption is left alone: a label repaints on every write.
    if (control->property("text").toString() != status.Caption)
        control->setProperty("text", status.Caption);
    SetHintParts(control, QString(), status.Hint);
}

QObject* FindBarManager(QWidget* control)
{
    QWidget* form = control ? control->window() : nullptr;
    // window() returns the control itself at the top level, so the active window is asked only
    // when no control was given.
    if (!form)
        form = QApplication::activeWindow();
    return form ? form->findChild<QObject*>(QStringLiteral("BarManager")) : nullptr;
}

void ApplyControlMargins(QWidget* control, int left, int top, int right, int bottom)
{
    // The check comes before the cast, so negative margins raise even for a control that is no
    // TDockControl; valid ones are ignored there.
    if (left < 0 || top < 0 || right < 0 || bottom < 0)
        throw ERangeError(
            Format(QStringLiteral("Invalid margins %d, %d, %d, %d"), {left, top, right, bottom}));
    if (auto* dock = dynamic_cast<TDockControl*>(control))
        dock->SetMargins({left, top, right, bottom});
}

void ApplyGridSortToDataSet(TKivDBGridDX* grid)
{
    auto* sql = grid ? dynamic_cast<TDLSQLDataSet*>(grid->DataSet()) : nullptr;
    if (!sql)
        return;
    try {
        sql->SetOrderClause(grid->OrderClause());
        grid->ClearSelection();
    } catch (const std::exception&) {
        // The grid goes back to the dataset's own order; the failed sort is not worth a
        // message of its own.
        grid->ClearSorting();
        try {
            sql->SetOrderClause(QString());
        } catch (const std::exception&) {
            // The natural order could not be read either: the dataset shows what it has.
        }
    }
}

QString ContainerCaptionProperty(const QObject* container)
{
    // indexOfProperty would miss a name that differs in case, so the properties are compared one
    // by one.
    const QMetaObject* meta = container->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (QString::fromLatin1(meta->property(i).name())
                .compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Caption");
    return QStringLiteral("windowTitle");
}

QObject* UISettingsObject()
{
    // The returned pointer owns nothing: this shared_ptr ends with the call, so the object lives
    // on only through its other owners.
    const std::shared_ptr<IDorvaneUISettings> settings = FindService<IDorvaneUISettings>();
    return dynamic_cast<QObject*>(settings.get());
}

QObject* MainMetadataList(const TViewModel* mainViewModel)
{
    if (!mainViewModel)
        return nullptr;
    const QMetaObject* meta = mainViewModel->metaObject();
    // Reading by name needs no more than the TViewModel type; a missing property gives -1, and a
    // value that is no QObject pointer converts to null.
    const int index = meta->indexOfProperty("MetadataList");
    return index < 0 ? nullptr : meta->property(index).read(mainViewModel).value<QObject*>();
}

void BindTabBasics(QObject* model, QWidget* container, QObject* view)
{
    TPropertyBinding* binding = PropertyBinding();
    // Checked before the first Add, so a failure here leaves no tab half bound.
    if (!binding || !ActionBinding())
        throw Exception(QStringLiteral("The binding modules are not started"));
    binding->Add(model, QStringLiteral("Title"), container, ContainerCaptionProperty(container));
    binding->Add(view, QStringLiteral("Selected"), model, QStringLiteral("Selected"),
                 QStringLiteral("OnSelectedChange"));
    binding->Add(model, QStringLiteral("Selected"), view, QStringLiteral("Selected"));
}
