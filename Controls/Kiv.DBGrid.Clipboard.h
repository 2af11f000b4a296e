// The grid's paste without the grid: the clipboard's richest form read into a memory
// dataset (the typed "JSON DATASET" form by its own reader, the delimited forms by the
// text importer), its columns paired with the target's fields, and the rows inserted
// inside one savepoint so a failing row leaves the target as it was. Main thread.
#pragma once

#include "Kiv.ClipTools.h"
#include "Kiv.Data.FieldDefs.h"

#include <QByteArray>
#include <QIODevice>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class TDataSet;

// Turns a JSON text bound for a blob column into the bytes stored; empty bytes are a
// failure (the value becomes NULL).
using TJSONToBytesConverter = std::function<QByteArray(const QString& jsonText)>;

// The review of a paste's column mapping: on return, sourceFields[i] names a column of
// source and destFields[i] the field of dest that receives it, pair by pair over the
// shorter of the two lists.
using TMapFieldsEvent =
    std::function<void(QObject* sender, TDataSet* source, TDataSet* dest, QStringList& sourceFields,
                       QStringList& destFields, const QString& prompt)>;
// Set by name on a grid by hosts that do not link the grid's library.
Q_DECLARE_METATYPE(TMapFieldsEvent)

// The field type a column type name of the JSON form creates, compared without case:
// text names give ftWideString with a size and ftWideMemo for size 0. Raises
// "Unsupported data type <name>" for a name outside the table.
[[nodiscard]] TFieldType FieldClassForTypeName(const QString& typeName, int size);

// Whether text reads as padded Base64: letters, digits, "+" and "/", line breaks allowed,
// at most two trailing "=", and a length (line breaks left out) that is a multiple of four,
// so a plain word is not taken for encoded bytes.
[[nodiscard]] bool IsBase64Text(const QString& text);

// The bytes a JSON value gives a blob column: an empty string gives empty bytes, Base64
// text its decoding, a string holding JSON that JSON, and any other value its compact JSON
// text through converter (its UTF-8 bytes without one). False when no bytes come of it.
[[nodiscard]] bool JSONValueToBytes(const QJsonValue& value, const TJSONToBytesConverter& converter,
                                    QByteArray& bytes);

// Sets the current record's data fields that are not read-only from the members of row of
// the same names (missing or null: NULL). Raises "Conversion from <kind> to <type> is not
// supported" for a value of the wrong kind, ERangeError for a number beyond a 32-bit field,
// and EConvertError for a date text that does not read.
void ReadJSONRow(TDataSet& dataSet, const QJsonObject& row, const TJSONToBytesConverter& converter);

// Creates dataSet's fields from "columns" when it has none yet and appends one record per
// element of "rows"; the dataset is left open on its first record.
void ReadJSONDataSet(TDataSet& dataSet, const QJsonObject& object, const TJSONToBytesConverter& converter);

// Reads the whole stream as one JSON object (UTF-8) into memDataSet. Raises "The file does
// not contain a JSON object" for anything else, and what ReadJSONDataSet raises.
void LoadClipboardJSON(TDataSet& memDataSet, QIODevice& stream, const TJSONToBytesConverter& converter);

// The forms a paste reads, richest first.
[[nodiscard]] const QStringList& PasteFormats();

// Pastes the clipboard into target: nothing without target, when clipboardFormat is given
// and the clipboard lacks it, or when none of PasteFormats() is there with bytes. With
// mapFields onMapFields (when set) reviews the pairs, else columns pair with the fields of
// the same names (without case). An SQL dataset's rows go in inside the savepoint
// "dorvane_paste_transaction"; on a failure the pending insert is cancelled, the rows of
// the paste are rolled back, the target is refreshed, and the error is raised again.
// Errors reading the clipboard are raised before anything is written. Main thread.
void PasteClipboardIntoDataSet(TDataSet* target, const QString& clipboardFormat, bool mapFields,
                               const TMapFieldsEvent& onMapFields, QObject* sender,
                               IClipboard& clipboard = SystemClipboard());
