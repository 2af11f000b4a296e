// The plain-text forms of a result: a table of aligned columns or one block per record,
// and the short texts of single values they use ("(null)", JSON of JSONB blobs, the kind
// and size of other blobs). Both layouts stop reading once the text outgrows a limit.
// Main thread only.
#pragma once

#include "Kiv.Data.FieldDefs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class TDataSet;
class TField;

// A table of strings, FieldCount cells a row, rows appended as cells beyond them are set.
class TDataSetData
{
public:
    explicit TDataSetData(int FieldCount);

    // Raises EAssertionFailed for a negative row or column, or a column past FieldCount.
    void SetValues(int Col, int Row, const QString& Value);
    // Raises EAssertionFailed also for a row not stored yet.
    [[nodiscard]] const QString& GetValues(int Col, int Row) const;
    [[nodiscard]] int FieldCount() const { return FFieldCount; }
    [[nodiscard]] int RowCount() const { return int(FRows.size()); }

private:
    int FFieldCount;
    std::vector<std::vector<QString>> FRows;
};

// Told the writers' progress texts; may be empty.
using TDataToolsProgress = std::function<void(const QString& Message)>;

// Replaces Lines with the result's text: nothing for a null or closed dataset, else the
// record layout (ByRecords) or the table layout. Errors reading values reach the caller
// with the dataset's controls enabled again; Lines may then hold a part.
void WriteResultsAsText(TDataSet* DataSet, QStringList& Lines, std::int64_t Limit,
                        const TDataToolsProgress& Progress, bool ByRecords);
void WriteResultsTable(TDataSet& DataSet, QStringList& Lines, std::int64_t Limit,
                       const TDataToolsProgress& Progress);
void WriteResultsRecords(TDataSet& DataSet, QStringList& Lines, std::int64_t Limit,
                         const TDataToolsProgress& Progress);

// A cell's text: Mode 0 on one line of at most 60 characters (table), Mode 1 whole.
[[nodiscard]] QString FieldDisplayText(TField* Field, int Mode);
// A blob cell's text: the JSON of a complete JSONB value (indented by 2 with
// FormatJson), else BlobKindText.
[[nodiscard]] QString BlobDisplayText(TField* Field, bool FormatJson);
// "(blob)" for a value read only in part; else "(<kind>, <n> bytes)".
[[nodiscard]] QString BlobKindText(const QByteArray& Bytes, bool Complete);
// "PNG", "PDF", "ZIP", "SQLite database" ... from the first bytes; empty when unknown.
// Pictures are told by the image service when one is registered.
[[nodiscard]] QString SniffBlobKind(const QByteArray& Bytes);
[[nodiscard]] bool IsRightAlignedFieldType(TFieldType DataType);
[[nodiscard]] QString DashLine(int Count);
