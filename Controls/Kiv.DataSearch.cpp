#include "Kiv.DataSearch.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.DataSet.Data.h"
#include "Kiv.DataSet.ReadScope.h"

#include <QRegularExpression>
#include <QStringMatcher>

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
    std::vector<char> memo(fields.size());
    // A memo's store index, for reading its text in place; -1 for the other fields.
    std::vector<int> held(fields.size(), -1);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        memo[i] = ReadsMemoStraight(*fields[i]);
        if (memo[i])
            held[i] = dataSet->Store()->GetFieldIndex(fields[i]);
    }
    // While browsing, the store's records are what the fields read: a text held whole is
    // tested where it lies. Other values, and every value while a record is edited, are
    // read through a scope, one copy of a record serving the whole walk.
    const bool inPlace = dataSet->State() == dsBrowse;
    TDLReadBuffer buffer;
    for (int recNo = startRecNo; recNo >= 1 && recNo <= dataSet->RecordCount(); recNo += step) {
        TField* hit = nullptr;
        {
            const TDLRecData* record = inPlace ? dataSet->RecordAtRecNo(recNo) : nullptr;
            if (inPlace && !record)
                break;
            std::optional<TDLReadScope> scope;
            for (std::size_t i = recNo == startRecNo ? skip : 0; i < fields.size() && !hit; ++i) {
                const std::size_t at = backwards ? fields.size() - 1 - i : i;
                QStringView text;
                if (!scope && record && held[at] >= 0 && record->HeldTextAt(held[at], text)) {
                    if (matcher.Matches(text))
                        hit = fields[at];
                    continue;
                }
                if (!scope) {
                    scope.emplace(dataSet, recNo, buffer);
                    if (!scope->Active())
                        break;
                }
                if (matcher.Matches(FieldText(*dataSet, *fields[at], memo[at] != 0)))
                    hit = fields[at];
            }
            if (scope && !scope->Active())
                break;
        }
        if (hit) {
            if (dataSet->RecNo() != recNo)
                dataSet->SetRecNo(recNo);
            FLastField = hit;
            if (grid)
                grid->SetSelectedField(hit);
            return true;
        }
    }
    dialogs.TextNotFound();
    return false;
}
