#include "Kiv.DataSearch.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.BufferedData.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.DataSet.Data.h"
#include "Kiv.DataSet.ReadScope.h"
#include "Kiv.SQLite3.SQLDataSet.h"

#include <QRegularExpression>
#include <QStringMatcher>

#include <algorithm>
#include <functional>
#include <optional>
#include <typeinfo>
#include <vector>

namespace {

// Every character up to 255 except ASCII letters and digits ends a word; others do not.
bool IsWordDelimiter(QChar c)
{
    const char16_t code = c.unicode();
    if (code > 255)
        return false;
    return !((code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') ||
             (code >= u'0' && code <= u'9'));
}

// The test of one search, prepared once for all the values it looks at: the pattern
// compiled and the text's skip table built before the first record.
class TValueMatcher
{
public:
    explicit TValueMatcher(const TSearchOptions& options)
        : FText(options.gsSearchText,
                options.gbSearchCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive),
          FTextLength(options.gsSearchText.size()), FWholeWords(options.gbSearchWholeWords)
    {
        if (options.gbSearchRegex) {
            FPattern.setPattern(options.gsSearchText);
            FRegex = FPattern.isValid();
            if (FRegex)
                FPattern.optimize();
        }
    }

    [[nodiscard]] bool Matches(QStringView value) const
    {
        if (FRegex) {
            const QRegularExpressionMatch match = FPattern.match(value);
            if (match.hasMatch() && match.capturedLength() > 0)
                return true;
        }
        return PlainMatches(value);
    }

private:
    [[nodiscard]] bool PlainMatches(QStringView value) const
    {
        // Folding keeps the length of every UTF-16 unit, so a shorter value never holds the text.
        if (value.size() < FTextLength)
            return false;
        for (qsizetype index = FText.indexIn(value, 0); index >= 0; index = FText.indexIn(value, index + 1)) {
            if (!FWholeWords)
                return true;
            const qsizetype end = index + FTextLength;
            if ((index == 0 || IsWordDelimiter(value.at(index - 1))) &&
                (end >= value.size() || IsWordDelimiter(value.at(end))))
                return true;
        }
        return false;
    }

    QStringMatcher FText;
    qsizetype FTextLength;
    bool FWholeWords;
    QRegularExpression FPattern;
    bool FRegex = false;
};

// A field's text as the search tests it. The data layer's memo text is the record's UTF-16
// bytes, which a blob stream would hand over as well: read straight, no stream is made and
// dropped for each value.
bool ReadsMemoStraight(const TField& field)
{
    const std::type_info& kind = typeid(field);
    return field.FieldKind() == fkData && (kind == typeid(TDLMemoField) || kind == typeid(TDLWideMemoField));
}

// memo: what ReadsMemoStraight answers for field, asked once per search.
QString FieldText(const TDLDataSet& dataSet, const TField& field, bool memo)
{
    if (!memo)
        return field.AsString();
    TDLRecData* record = nullptr;
    if (!dataSet.FindActiveRecData(record))
        return {};
    const QByteArray bytes = record->GetBlobData(&field);
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

// Whether field's values may be loaded as the head of a long text, completed on request.
bool MayHoldTextHead(const TField& field)
{
    const TFieldType type = field.DataType();
    return field.FieldKind() == fkData && (type == ftMemo || type == ftFmtMemo || type == ftWideMemo);
}

// The fields one search tests in a record, in the order of its direction.
class TFieldTests
{
public:
    TFieldTests(const TDLDataSet& dataSet, const std::vector<TField*>& fields, const TValueMatcher& matcher,
                bool backwards)
        : FDataSet(dataSet), FFields(fields), FMatcher(matcher), FBackwards(backwards), FMemo(fields.size()),
          FHeld(fields.size(), -1), FHeads(fields.size())
    {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            FMemo[i] = ReadsMemoStraight(*fields[i]);
            FHeads[i] = MayHoldTextHead(*fields[i]);
            if (FMemo[i])
                FHeld[i] = dataSet.Store()->GetFieldIndex(fields[i]);
        }
    }

    // The first field, from the first-th on, whose text holds the search text; nullptr for
    // none. A text record holds whole is tested where it lies; for any other, point()
    // makes the fields read the record, answering false when there is none (ended is set).
    // A text read as its head alone that the head does not match goes to complete(field),
    // which answers whether the record now holds it whole, to be tested again.
    template <class Point, class Complete>
    TField* Hit(std::size_t first, const TDLRecData* record, Point&& point, Complete&& complete,
                bool& ended) const
    {
        ended = false;
        bool pointed = false;
        for (std::size_t i = first; i < FFields.size(); ++i) {
            const std::size_t at = FBackwards ? FFields.size() - 1 - i : i;
            QStringView text;
            if (!pointed && record && FHeld[at] >= 0 && record->HeldTextAt(FHeld[at], text)) {
                if (FMatcher.Matches(text))
                    return FFields[at];
                continue;
            }
            if (!pointed) {
                if (!point()) {
                    ended = true;
                    return nullptr;
                }
                pointed = true;
            }
            TField& field = *FFields[at];
            if (FMatcher.Matches(FieldText(FDataSet, field, FMemo[at] != 0)))
                return &field;
            if (FHeads[at] && !FDataSet.HasFullData(&field) && complete(field) &&
                FMatcher.Matches(FieldText(FDataSet, field, FMemo[at] != 0)))
                return &field;
        }
        return nullptr;
    }

private:
    const TDLDataSet& FDataSet;
    const std::vector<TField*>& FFields;
    const TValueMatcher& FMatcher;
    bool FBackwards;
    std::vector<char> FMemo;
    std::vector<int> FHeld;   // a memo's store index, for reading its text in place; -1 for others
    std::vector<char> FHeads; // what MayHoldTextHead answers for each field
};

// Whether the search can read the fields' columns of the dataset's result without its
// records: the rows the grid shows are then the result's own, in its order.
TDLSQLDataSet* ColumnScanSource(TDLDataSet* dataSet, const std::vector<TField*>& fields)
{
    auto* sql = dynamic_cast<TDLSQLDataSet*>(dataSet);
    if (!sql || sql->State() != dsBrowse || sql->IsLocalFilter() ||
        !dynamic_cast<const TDLBufferedData*>(sql->Store()))
        return nullptr;
    for (const TField* field : fields)
        if (field->FieldKind() != fkData || field->DataSet() != dataSet)
            return nullptr;
    return sql;
}

// The test of one row the walk reads: its record number and the record holding the
// searched values; whether the walk stops at the row.
using TRowTest = std::function<bool(int recNo, TDLRecData& record)>;

// Walks the result window by window from record startRecNo on and answers the record
// number of the first row in the walk's direction that test stops at; 0 for none.
int ScanColumns(TDLSQLDataSet& source, const std::vector<TField*>& fields, int startRecNo, bool backwards,
                const TRowTest& test)
{
    int stop = 0;
    const int rows = source.WindowRows();
    int end = startRecNo; // backward: the last record of the next window
    int offset = backwards ? std::max(0, end - rows) : startRecNo - 1;
    for (;;) {
        std::int64_t lastRow = -1;
        const int count = source.ScanWindow(offset, fields, [&](std::int64_t row, TDLRecData& record) {
            if (row <= lastRow)
                stop = 0; // the window started over
            lastRow = row;
            const int recNo = int(row + 1);
            // Forward the first stop counts; backward the last one up to the start.
            if ((!backwards && stop) || (backwards && recNo > end))
                return;
            if (test(recNo, record))
                stop = recNo;
        });
        if (stop)
            return stop;
        if (!backwards) {
            if (count < rows)
                return 0;
            offset += count;
        } else {
            if (offset == 0 || count < end - offset)
                return 0;
            end = offset;
            offset = std::max(0, end - rows);
        }
    }
}

} // namespace

bool DataSearchMatches(const QString& value, const TSearchOptions& options)
{
    return TValueMatcher(options).Matches(value);
}

TDataSearch::~TDataSearch()
{
    Unhook();
}

bool TDataSearch::AtLastHit(const TDLDataSet* dataSet, const IDataSearchGrid* grid, const TField* field) const
{
    return dataSet && dataSet == FLastDataSet && grid == FLastGrid && field && field == FLastField;
}

void TDataSearch::ShowSearchDialog(TDLDataSet* dataSet, IDataSearchGrid* grid, TField* field,
                                   IDataSearchDialogs& dialogs)
{
    if (!dataSet)
        return;
    QStringList names;
    QStringList displayNames;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField* each = dataSet->Fields(i);
        if (each->Visible() && !IsRecordIndexField(each)) {
            names << each->FieldName();
            displayNames << each->DisplayName();
        }
    }
    TSearchOptions options = SearchOptions;
    bool fromCursor = AtLastHit(dataSet, grid, field);
    if (!dialogs.ShowDataSearchDialog(options, fromCursor, names, displayNames))
        return;
    options.gbSearchFromCursor = fromCursor;
    SearchOptions = options;
    if (!SearchOptions.gsSearchText.isEmpty())
        Search(dataSet, grid, field, SearchOptions.gbSearchBackwards, fromCursor, dialogs);
}

bool TDataSearch::SearchNext(TDLDataSet* dataSet, IDataSearchGrid* grid, TField* field,
                             IDataSearchDialogs& dialogs)
{
    return Search(dataSet, grid, field, false, AtLastHit(dataSet, grid, field), dialogs);
}

bool TDataSearch::SearchPrev(TDLDataSet* dataSet, IDataSearchGrid* grid, TField* field,
                             IDataSearchDialogs& dialogs)
{
    return Search(dataSet, grid, field, true, AtLastHit(dataSet, grid, field), dialogs);
}

void TDataSearch::DataSetBeforeClose(TDataSet* dataSet)
{
    TDataSet::TDataSetNotifyEvent chained = FChainedBeforeClose;
    Unhook();
    FLastGrid = nullptr;
    FLastField = nullptr;
    if (chained)
        chained(dataSet);
}

void TDataSearch::Unhook() noexcept
{
    if (FLastDataSet)
        FLastDataSet->BeforeClose = std::move(FChainedBeforeClose);
    FChainedBeforeClose = nullptr;
    FLastDataSet = nullptr;
}

bool TDataSearch::Search(TDLDataSet* dataSet, IDataSearchGrid* grid, TField* field, bool backwards,
                         bool fromCursor, IDataSearchDialogs& dialogs)
{
    if (!dataSet || !dataSet->Active() || SearchOptions.gsSearchText.isEmpty())
        return false;
    QStringList names;
    SplitIdentifierList(SearchOptions.gsFieldsText, names, u',');
    std::vector<TField*> fields;
    if (names.isEmpty())
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            fields.push_back(dataSet->Fields(i));
    else
        for (const QString& name : std::as_const(names))
            fields.push_back(dataSet->FieldByName(name));

    // The walk reads other records and may move to one: an edit in progress is posted
    // first, as any move of the cursor does, so it is neither lost nor moved to the hit.
    dataSet->CheckBrowseMode();

    if (dataSet != FLastDataSet) {
        Unhook();
        FLastDataSet = dataSet;
        FChainedBeforeClose = std::move(dataSet->BeforeClose);
        dataSet->BeforeClose = [this](TDataSet* closing) { DataSetBeforeClose(closing); };
    }
    FLastGrid = grid;

    // Until the dataset has read to its end its count only guesses: a walk back from the end
    // needs the true one, a walk forward asks again after each record, as reading on finds more.
    if (backwards && !fromCursor && !dataSet->ValidRecordCount())
        dataSet->CalcRecordCount();
    const int startRecNo = fromCursor ? dataSet->RecNo() : (backwards ? dataSet->RecordCount() : 1);
    const int step = backwards ? -1 : 1;
    // The fields up to the focused one are passed over in the starting record.
    std::size_t skip = 0;
    if (fromCursor && field) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::size_t at = backwards ? fields.size() - 1 - i : i;
            if (fields[at] == field) {
                skip = i + 1;
                break;
            }
        }
    }
    const TValueMatcher matcher(SearchOptions);
    const TFieldTests tests(*dataSet, fields, matcher, backwards);
    const auto firstField = [&](int recNo) { return recNo == startRecNo ? skip : 0; };
    // While browsing, the store's records are what the fields read: a text held whole is
    // tested where it lies. Other values, and every value while a record is edited, are
    // read through a scope, one copy of a record serving the whole walk.
    TDLReadBuffer buffer;
    const auto testRecord = [&](int recNo, bool& ended, auto&& complete) -> TField* {
        const TDLRecData* record = dataSet->State() == dsBrowse ? dataSet->RecordAtRecNo(recNo) : nullptr;
        if (dataSet->State() == dsBrowse && !record) {
            ended = true;
            return nullptr;
        }
        std::optional<TDLReadScope> scope;
        return tests.Hit(
            firstField(recNo), record,
            [&] {
                scope.emplace(dataSet, recNo, buffer);
                return scope->Active();
            },
            complete, ended);
    };
    // The record a scope reads gets the rest of a long text by its row's key.
    const auto completeByKey = [&](TField& field) { return dataSet->RequestFullData(&field); };
    int hitRecNo = 0;
    TField* hit = nullptr;
    int walkFrom = startRecNo;
    if (TDLSQLDataSet* source = startRecNo >= 1 ? ColumnScanSource(dataSet, fields) : nullptr) {
        // Only the searched columns are read, row after row, with no record made. The
        // records the store holds are the grid's and are tested as they are; the one hit
        // elsewhere is checked against the record the cursor will land on.
        const auto* store = static_cast<const TDLBufferedData*>(source->Store());
        // A text read as its head alone is not completed while the scan's statement runs:
        // the scan stops at its row, which is then tested whole through its record.
        bool partial = false;
        const auto leaveForRecord = [&](TField&) {
            partial = true;
            return false;
        };
        TField* rowHit = nullptr;
        bool rowPartial = false;
        const TRowTest test = [&](int recNo, TDLRecData& record) {
            bool ended = false;
            partial = false;
            TField* found = nullptr;
            if (store->IsRecordLoaded(recNo - 1)) {
                found = testRecord(recNo, ended, leaveForRecord);
            } else {
                std::optional<TDLReadScope> scope;
                found = tests.Hit(
                    firstField(recNo), &record,
                    [&] {
                        scope.emplace(dataSet, recNo, record);
                        return true;
                    },
                    leaveForRecord, ended);
            }
            if (!found && !partial)
                return false;
            rowHit = found;
            rowPartial = partial;
            return true;
        };
        walkFrom = 0;
        for (int from = startRecNo; from >= 1;) {
            // In the key's order one statement reads just the searched columns; any other
            // order is read along the dataset's own windows.
            int stop = 0;
            const bool byKey =
                source->ScanByKey(from, backwards, fields, [&](std::int64_t row, TDLRecData& record) {
                    if (!test(int(row + 1), record))
                        return true;
                    stop = int(row + 1);
                    return false;
                });
            if (!byKey)
                stop = ScanColumns(*source, fields, from, backwards, test);
            if (stop == 0)
                break;
            bool ended = false;
            if (rowPartial) {
                hit = testRecord(stop, ended, completeByKey);
                hitRecNo = stop;
                if (hit || ended)
                    break;
                from = stop + step;
                continue;
            }
            hit = rowHit;
            hitRecNo = stop;
            if (!store->IsRecordLoaded(hitRecNo - 1) && testRecord(hitRecNo, ended, completeByKey) != hit)
                walkFrom = hitRecNo;
            break;
        }
    }
    if (walkFrom != 0) {
        hit = nullptr;
        for (int recNo = walkFrom; recNo >= 1 && recNo <= dataSet->RecordCount(); recNo += step) {
            bool ended = false;
            hit = testRecord(recNo, ended, completeByKey);
            if (hit) {
                hitRecNo = recNo;
                break;
            }
            if (ended)
                break;
        }
    }
    if (hit) {
        if (dataSet->RecNo() != hitRecNo)
            dataSet->SetRecNo(hitRecNo);
        FLastField = hit;
        if (grid)
            grid->SetSelectedField(hit);
        return true;
    }
    dialogs.TextNotFound();
    return false;
}
