// Find, find next and find previous over the records of a data grid: the options and
// texts kept between searches, and the walk that reads each record without moving the
// cursor and moves it once, to the hit.
#pragma once

#include "Kiv.DataSet.h"

#include <QString>
#include <QStringList>

class TField;

struct TSearchOptions
{
    bool gbSearchBackwards = false;
    bool gbSearchCaseSensitive = false;
    bool gbSearchFromCursor = false;
    bool gbSearchWholeWords = false;
    bool gbSearchRegex = false;
    QString gsSearchText;
    QString gsSearchTextHistory;
    QString gsFieldsText;
    QString gsFieldsTextHistory;
};

// The grid side a search needs: focusing the column of a field.
class IDataSearchGrid
{
public:
    virtual void SetSelectedField(TField* field) = 0;

protected:
    ~IDataSearchGrid() = default;
};

// The data search dialog and the not-found notice; replaced by a double in tests.
class IDataSearchDialogs
{
public:
    virtual ~IDataSearchDialogs() = default;
    // Shows the dialog preset from options (fromCursor ticked as given, the available
    // fields with their display names); on OK writes the choices back and answers true.
    virtual bool ShowDataSearchDialog(TSearchOptions& options, bool& fromCursor,
                                      const QStringList& availableFields,
                                      const QStringList& displayNames) = 0;
    virtual void TextNotFound() = 0;
};

// Whether value holds the search text under the options: as a regular expression first
// (case-sensitive; an empty or invalid match counts as none), then as plain text.
[[nodiscard]] bool DataSearchMatches(const QString& value, const TSearchOptions& options);

class TDataSearch
{
public:
    TDataSearch() = default;
    TDataSearch(const TDataSearch&) = delete;
    TDataSearch& operator=(const TDataSearch&) = delete;
    ~TDataSearch();

    TSearchOptions SearchOptions;

    void ShowSearchDialog(TDLDataSet* dataSet, IDataSearchGrid* grid, TField* field,
                          IDataSearchDialogs& dialogs);
    // Answers whether a record was found. Throws the dataset's field-not-found error for
    // a name the dataset lacks.
    bool SearchNext(TDLDataSet* dataSet, IDataSearchGrid* grid, TField* field, IDataSearchDialogs& dialogs);
    bool SearchPrev(TDLDataSet* dataSet, IDataSearchGrid* grid, TField* field, IDataSearchDialogs& dialogs);
    // Forgets the last data set, grid and hit (its close ends the continuation).
    void DataSetBeforeClose(TDataSet* dataSet);

    [[nodiscard]] TField* LastField() const noexcept { return FLastField; }

private:
    [[nodiscard]] bool AtLastHit(const TDLDataSet* dataSet, const IDataSearchGrid* grid,
                                 const TField* field) const;
    bool Search(TDLDataSet* dataSet, IDataSearchGrid* grid, TField* field, bool backwards, bool fromCursor,
                IDataSearchDialogs& dialogs);
    void Unhook() noexcept;

    TDLDataSet* FLastDataSet = nullptr; // observed until its close
    IDataSearchGrid* FLastGrid = nullptr;
    TField* FLastField = nullptr;
    TDataSet::TDataSetNotifyEvent FChainedBeforeClose; // the handler the hook replaced
};
