/*
 * Writes one grid selection through the TSV, CSV and JSON exporters into a single QMimeData, which
 * is then handed to the clipboard as a whole. Copied schema objects take a shorter path: their
 * carrier is turned to bytes under one format and read back through TClipObjects.
 */
#include "Kiv.ClipData.h"

#include "Kiv.ObjectPersist.h"

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.ExportToCSV.h"
#include "Kiv.Data.ExportToJSON.h"
#include "Kiv.Data.ExportToTSV.h"

#include "Kiv.System.ScopeExit.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

// Gives each exporter the same dataset, records and fields, so that all forms describe one
// selection. A null fieldNames clears the exporter's list.
template <class TExporter>
void Select(TExporter& exporter, TDataSet* dataSet, const TBookmarkArray& bookmarks,
            const QStringList* fieldNames)
{
    exporter.DataSet = dataSet;
    exporter.Bookmarks = bookmarks;
    exporter.SetFieldNames(fieldNames);
}

// Adds each form to forms as soon as it is written, so an exporter that throws leaves the earlier
// ones in place for the caller.
void PlaceForms(TDataSet* dataSet, const TBookmarkArray& bookmarks, const QStringList* fieldNames,
                const QString& markerFormat, QMimeData& forms)
{
    // One buffer serves every export and is cleared before each reuse.
    QByteArray bytes;
    {
        TTSVExporter tsv;
        Select(tsv, dataSet, bookmarks, fieldNames);
        tsv.IncludeBlobs = false;
        tsv.Encoding = TEncoding::Unicode();
        tsv.Export(bytes);
        // One plain-text form: Qt offers it in every encoding a reader asks for, so the
        // terminators of the platform's own text formats have no place here.
        forms.setText(TEncoding::Unicode().GetString(bytes));
    }
    TCSVExporter csv;
    Select(csv, dataSet, bookmarks, fieldNames);
    csv.WriteEncodingPreamble = true;
    csv.Encoding = TEncoding::Unicode();
    csv.IncludeBlobs = false;
    csv.Delimiter = u',';
    bytes.clear();
    csv.Export(bytes);
    forms.setData(CF_CSV, bytes);
    // The same writer goes on with its settings kept: this form and the quoted one below still
    // have the preamble and the comma. Changing the order of these steps would change the forms.
    csv.IncludeBlobs = true;
    bytes.clear();
    csv.Export(bytes);
    forms.setData(CF_CSV_BINARY, bytes);
    csv.AlwaysQuoteTextValues = true;
    bytes.clear();
    csv.Export(bytes);
    forms.setData(CF_CSV_BINARY_QUOTED, bytes);
    if (!markerFormat.isEmpty())
        forms.setData(markerFormat, QByteArray(1, '\0'));
    TJSONExporter json;
    Select(json, dataSet, bookmarks, fieldNames);
    json.Indented = false;
    json.JsonValues = jvfSource;
    json.IncludeBlobs = true;
    bytes.clear();
    json.Export(bytes);
    forms.setData(CF_JSON_DATASET, bytes);
}

} // namespace

void CopyGridSelection(TDataSet* dataSet, const TBookmarkArray& bookmarks, const QStringList* fieldNames,
                       const QString& markerFormat, IClipboard& clipboard)
{
    Assert(dataSet != nullptr, QStringLiteral("A grid copy needs a dataset"), "Kiv.ClipData");
    // The dataset's controls stay disabled and the wait cursor shows for the whole copy.
    const TControlsDisabled disabled(dataSet);
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const TScopeExit cursor([] { QGuiApplication::restoreOverrideCursor(); });
    // Declared before the guard that uses it. Guards run in reverse order: the forms are placed
    // first, then the cursor is restored, then the controls are released.
    auto forms = std::make_unique<QMimeData>();
    // Forms placed before a failure still reach the clipboard.
    const TScopeExit place([&] {
        if (!forms->formats().isEmpty())
            clipboard.SetMimeData(std::move(forms));
    });
    PlaceForms(dataSet, bookmarks, fieldNames, markerFormat, *forms);
}

void CopyClipObjects(const QString& format, const TClipObjects& clipObjects, IClipboard& clipboard)
{
    PutClipboardBytes(format, ComponentToBytes(clipObjects), clipboard);
}

bool PasteClipObjects(const QString& format, TOwned<TClipObjects>& component, IClipboard& clipboard)
{
    QByteArray bytes;
    if (!GetClipboardBytes(format, bytes, clipboard))
        return false;
    // An empty block means a null carrier, not an error. Otherwise FromCarrierText may throw,
    // which happens before the assignment and so leaves component as it was.
    if (bytes.isEmpty())
        component.reset();
    else
        component = TClipObjects::FromCarrierText(QString::fromUtf8(bytes));
    return true;
}
