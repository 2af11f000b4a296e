// The grid's copy to the clipboard: one selection placed at once as plain text and the
// private CSV and JSON forms, so other programs find text and this program's paste finds
// the richest form it reads; and the transfer of copied schema objects.
#pragma once

#include "Kiv.ClipObjects.h"
#include "Kiv.ClipTools.h"
#include "Kiv.Data.DbTypes.h"

#include <QString>
#include <QStringList>

class TDataSet;

// Replaces the clipboard content with the records of bookmarks (all records when empty)
// and the fields of fieldNames (all visible data fields when null or empty), in these
// forms: CF_TEXT (TAB-separated, no terminator), CF_CSV (UTF-16LE with its byte-order
// mark, blobs as "(BLOB)"), CF_CSV_BINARY (blobs as x'..'), CF_CSV_BINARY_QUOTED (names
// and text values always quoted), one zero byte under markerFormat when it is not empty,
// and CF_JSON_DATASET (compact, pure ASCII, blobs in Base64). The dataset's controls are
// disabled and the wait cursor shown meanwhile. Errors of the writers and the dataset
// propagate after both are restored; the forms made before the error are then the
// clipboard's content (none made: the clipboard is unchanged). Main thread.
void CopyGridSelection(TDataSet* dataSet, const TBookmarkArray& bookmarks, const QStringList* fieldNames,
                       const QString& markerFormat = {}, IClipboard& clipboard = SystemClipboard());

// Replaces the clipboard content with the persisted text of clipObjects under format.
// Main thread.
void CopyClipObjects(const QString& format, const TClipObjects& clipObjects,
                     IClipboard& clipboard = SystemClipboard());
// False, component untouched, when the clipboard holds nothing under format. Otherwise
// true, and component receives a new carrier read from the bytes (null for an empty
// block). Whatever class the bytes name, only a TClipObjects is ever made. Raises
// "The clipboard holds no copied objects" for bytes that are not a carrier's JSON text and
// the JSON object form's reading errors for JSON of another shape; component is then
// untouched. Main thread.
[[nodiscard]] bool PasteClipObjects(const QString& format, TOwned<TClipObjects>& component,
                                    IClipboard& clipboard = SystemClipboard());
