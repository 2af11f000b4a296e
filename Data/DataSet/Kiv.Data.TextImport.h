// Reading delimited text into data: a field per column is worked out first (its name
// taken from the header row or made up, its type the narrowest that every value fits),
// then each row is appended to a dataset or passed on as the parameters of an INSERT;
// pasted text fills a memory dataset the same way.
#pragma once

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Params.h"
#include "Kiv.Data.TextParser.h"
#include "Kiv.Data.Tools.h"
#include "Kiv.MemDataSet.h"
#include "Kiv.System.TextEncoding.h"
#include "Kiv.System.Variants.h"

#include <QIODevice>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TKeptRows;

// A column as detection sees it: its name, the types still possible, the longest text.
struct TFieldInfo
{
    QString FieldName;
    TFieldTypes FieldTypes;
    int MaxLength = 0;
};
using TFieldInfoArray = std::vector<TFieldInfo>;

// Progress: setting canceled stops the importer for good.
using TImportProgressEvent = std::function<void(TObject* sender, const QString& msg, bool& canceled)>;
// Progress by numbers: rows (lines while detecting) and bytes of the input read so far;
// setting stop stops the importer for good, keeping what was done.
using TImportRowsEvent = std::function<void(std::int64_t rows, std::int64_t bytes, bool& stop)>;

// What an import did. Padded rows held fewer values than there are columns (the rest
// stays empty); cut rows held more (the extra values were dropped). Messages says, line
// by line, what was skipped, padded, cut, dropped or merged, and where a stop ended it.
struct TTextImportResult
{
    std::int64_t Imported = 0;
    std::int64_t Skipped = 0;
    std::int64_t Padded = 0;
    std::int64_t Cut = 0;
    bool Stopped = false;
    QStringList Messages;
};
using TSQLCallbackEvent = std::function<void(const QString& sql, const TParams& params)>;

// A value of a row as its number column reads it, converted once by the importer;
// Type is ftUnknown for a value left as text.
struct TImportNumber
{
    TFieldType Type = ftUnknown;
    double Real = 0;
    std::int64_t Integer = 0;
};
using TImportNumbers = std::vector<TImportNumber>;

// Where imported rows go.
// Targets resolve the names once and again only when they are handed another list.
class TTextImportTarget : public TObject
{
public:
    virtual void AddRow(const QStringList& names, const TVariantArray& values) = 0;
    // The row as read, with its converted numbers (one per value, or fewer): by default
    // the row as variants, numbers in place of their texts, to AddRow.
    virtual void AddTextRow(const QStringList& names, const TTextRow& row, const TImportNumbers& numbers);

private:
    TVariantArray FValues; // reused for each row
};

// Appends each row to a dataset and posts it. A row whose values cannot be stored is
// cancelled, never left half-written in the dataset.
// With bulkLoad, a memory dataset that no event handler or filter watches gets its rows
// packed straight into its store, each as Append and Post would have stored it; rows
// holding values only the fields themselves can convert still go through Append and
// Post. The caller then moves the cursor (First), which reads the new rows.
class TTextImportTargetDataSet : public TTextImportTarget
{
public:
    // expectedRows: how many rows are likely to come (0: unknown).
    explicit TTextImportTargetDataSet(TDataSet& dataSet, bool bulkLoad = false, std::int64_t expectedRows = 0)
        : FDataSet(dataSet), FBulkLoad(bulkLoad), FExpectedRows(expectedRows)
    {}
    ~TTextImportTargetDataSet() override;
    void AddRow(const QStringList& names, const TVariantArray& values) override;
    void AddTextRow(const QStringList& names, const TTextRow& row, const TImportNumbers& numbers) override;

private:
    // How a column's values go into the store, decided once per import.
    enum class TPackKind : std::uint8_t
    {
        None,      // no field: the value is dropped
        SizedText, // wide string: cut to its size and at a NUL, as the field keeps it
        Memo,      // memo and wide memo: the whole text
        Boolean,
        Number, // float and large integer: converted by the importer
        Blob,   // x'..' literals as their bytes, other texts as their UTF-8
        Other   // anything but an empty value goes through the field
    };
    struct TPackColumn
    {
        TPackKind Kind = TPackKind::None;
        TFieldType Type = ftUnknown;
        bool Text = false; // a text field: NULL and the empty text are values
        int Index = -1;    // in the store
        int Size = 0;
    };
    [[nodiscard]] static TPackColumn PackColumn(const TField* field, int index);

    void Resolve(const QStringList& names);
    // Packs the row into the store; false (nothing stored) when a value needs its field.
    bool AddPacked(const TTextRow& row, const TImportNumbers& numbers);
    bool PackSizedText(const TTextRow& row, std::size_t i, const TPackColumn& column);

    TDataSet& FDataSet; // not owned
    bool FBulkLoad;
    std::int64_t FExpectedRows;
    QStringList FNames; // the names FFields were resolved for
    std::vector<TField*> FFields;
    TDLMemDataSetData* FStore = nullptr; // set while rows are packed; not owned
    std::vector<TPackColumn> FColumns;   // per column, of FFields
    std::unique_ptr<TMemRecordBuilder> FBuilder;
};

// Hands each row to a callback as "insert into <table>(<columns>) values(?, …)" with
// one parameter per column: values are bound, never written into the SQL text.
class TTextImportDestSQL : public TTextImportTarget
{
public:
    TTextImportDestSQL(const QString& tableName, TSQLCallbackEvent onCallback)
        : FTableName(tableName), FOnCallback(std::move(onCallback))
    {}
    void AddRow(const QStringList& names, const TVariantArray& values) override;

private:
    QString FTableName;
    TSQLCallbackEvent FOnCallback;
    QStringList FNames; // the names FSQL was made for
    QString FSQL;
};

// Main thread (it drives datasets). An importer may run several operations in a row;
// Errors collects over all of them, and once canceled it stays canceled.
class TTextImporter : public TObject
{
public:
    TTextImporter();
    ~TTextImporter() override;

    TImportProgressEvent OnProgress;
    TImportRowsEvent OnRows;
    TSQLCallbackEvent OnSQLCallback;
    // Off: the first row that is skipped (unreadable, or not storable) or cut raises
    // "Line <n>: <reason>". On: such rows are counted and their messages collected.
    // Text that cannot be read (EReadError) raises either way.
    bool IgnoreErrors = false;
    // The messages of skipped, padded and cut rows and of text the reader dropped or
    // merged, "Line <n>: <reason>", <n> being the line of the input the row began on.
    [[nodiscard]] const QStringList& Errors() const { return FErrors; }
    [[nodiscard]] bool Canceled() const { return FCanceled; }
    // The counts of the last LoadDataSet or SQLImport, with all messages so far.
    [[nodiscard]] TTextImportResult Result() const;

    // Reads the whole text once and replaces dataSet's fields by one per column.
    // Throws "Error: duplicate field name: '<name>'".
    void DetectFields(TDataSet& dataSet, QIODevice& stream, bool autoDetect, QChar delimiter,
                      QChar decimalSeparator, const TEncoding& encoding, bool hasFieldNames);
    // Appends every row to dataSet (opened first). A line that cannot be imported raises
    // "Line <n>: <reason>" unless IgnoreErrors is set, when it is collected in Errors;
    // the rows posted before it stay.
    void LoadDataSet(TDataSet& dataSet, QIODevice& stream, QChar delimiter, QChar decimalSeparator,
                     const TEncoding& encoding, bool skipFirstRow);
    // Hands every row to OnSQLCallback (EAssertionFailed when it is not set); dataSet
    // gives the column names.
    void SQLImport(TDataSet& dataSet, QIODevice& stream, const QString& tableName, QChar delimiter,
                   QChar decimalSeparator, const TEncoding& encoding, bool skipFirstRow);

private:
    friend void TextToMemDataSet(TDLMemDataSet&, QIODevice&, const TEncoding&, QChar, QChar,
                                 TTextImportResult*, const TImportRowsEvent&);
    // DetectFields keeps the rows it read (within the kept rows' budget) for the next
    // ImportRows, which then reads them instead of the text (the same text with the
    // same delimiter and encoding).
    bool FKeepRows = false;
    std::unique_ptr<TKeptRows> FKept;
    bool FBulkLoad = false;         // LoadDataSet packs rows into a memory dataset it may
    std::int64_t FDetectedRows = 0; // the rows the last DetectFields read, header aside

    void ImportRows(TDataSet& dataSet, QIODevice& stream, QChar delimiter, QChar decimalSeparator,
                    const TEncoding& encoding, bool skipFirstRow, TTextImportTarget& target);
    // Calls OnProgress and OnRows; answers whether the importer is now canceled.
    bool Progress(const QString& msg, std::int64_t rows, std::int64_t bytes);

    QStringList FErrors;
    bool FCanceled = false;
    bool FStopped = false;  // a stop ended an operation before the end of its input
    std::int64_t FLine = 0; // the line of the input the last row read began on
    std::int64_t FImported = 0;
    std::int64_t FSkipped = 0;
    std::int64_t FPadded = 0;
    std::int64_t FCut = 0;
};

// Replaces dataSet's fields (closed first) by one field per info. Throws "Error:
// duplicate field name: '<name>'".
void CreateFieldsFromInfo(TDataSet& dataSet, const TFieldInfoArray& infos);

// Detects the columns of text with a header row and loads the rows into memDataSet; on
// an error its pending insert is cancelled and the error raised (the first skipped or
// cut row raises). result, when given, receives the counts and messages, onRows hears
// of progress and may stop the import (the rows loaded so far stay).
void TextToMemDataSet(TDLMemDataSet& memDataSet, QIODevice& stream, const TEncoding& encoding,
                      QChar delimiter, QChar decimalSeparator, TTextImportResult* result = nullptr,
                      const TImportRowsEvent& onRows = {});
