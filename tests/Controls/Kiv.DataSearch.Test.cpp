/*
 * Checks TDataSearch, which looks for a text through the records and fields of an open table,
 * against a real SQLite database and two doubles in place of the grid and the dialogs. A test sets
 * the search options, calls SearchNext, SearchPrev or ShowSearchDialog, then reads the hit from
 * two places: the table's current record gives the id, and the field handed to the grid double
 * gives the column. That field also steers the next call: passed back as the focus it makes the
 * search continue after the hit, while a null or different focus starts over.
 */
#include "Kiv.DataSearch.h"

#include "SQLDataSetTestSupport.h"

#include "Kiv.SQLite3.Table.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the grid and keeps the field the search selected for a hit. Selected stays set
// until a test clears it, and the fixture feeds it back as the focus.
class TGridDouble : public IDataSearchGrid
{
public:
    void SetSelectedField(TField* field) override { Selected = field; }
    TField* Selected = nullptr;
};

// Answers the search dialog without a user: ShowDataSearchDialog writes Text into the options it
// got by reference and returns true, as if the dialog had been accepted. What the search passed in
// is kept for the tests to inspect.
class TDialogsDouble : public IDataSearchDialogs
{
public:
    bool ShowDataSearchDialog(TSearchOptions& options, bool& fromCursor, const QStringList& availableFields,
                              const QStringList&) override
    {
        Available = availableFields;
        ShownFromCursor = fromCursor;
        options.gsSearchText = Text;
        return true;
    }
    void TextNotFound() override { ++NotFound; }

    QString Text;
    QStringList Available;
    bool ShownFromCursor = false;
    int NotFound = 0;
};

// A real table on the system engine: five people with a name and a city.
class DataSearch : public SQLDataSetBase
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(SystemEngine);
        // A skip here ends SetUp and keeps the test body from running, so the tests can use FTable
        // without a null check.
        if (!FDriver)
            GTEST_SKIP() << "the system engine cannot be loaded here";
        FDb = NewConnection(FDriver, Path(QStringLiteral("people.db")));
        FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        // The rows tell the options apart: Smithson holds the word inside a longer one,
        // Smith-Jones holds it whole, record 3 has it in city alone, and record 5's name contains
        // the characters of a pattern.
        FDb->Execute(QStringLiteral(
            "create table people(id integer primary key, name text, city text);"
            "insert into people values (1, 'Smithson', 'Leeds'), (2, 'Smith-Jones', 'York'),"
            "(3, 'Brown', 'Smith Town (old)'), (4, 'Smith', 'Bath'), (5, 'x^S.*h$y', 'Ely');"));
        FTable.reset(new TDLTable);
        FTable->SetDatabase(FDb.get());
        FTable->SetTableName(QStringLiteral("people"));
        FTable->Open();
        // Hooked up after Open, so scrolling caused by the opening is not counted.
        FTable->AfterScroll = [this](TDataSet*) { ++FScrolls; };
        // Within a record name comes before city, so a forward search that continues after a hit
        // in city goes on to the next record.
        FSearch.SearchOptions.gsFieldsText = QStringLiteral("name, city");
    }

    // Searches forward with the focus on the given field or, when that is null, on the field the
    // grid double has selected. Two calls in a row therefore act as find-next, and a test that
    // wants to start at the first record clears FGrid.Selected first.
    bool Next(const QString& text, TField* focused = nullptr)
    {
        FSearch.SearchOptions.gsSearchText = text;
        return FSearch.SearchNext(FTable.get(), &FGrid, focused ? focused : FGrid.Selected, FDialogs);
    }

    QString HitName() const { return FGrid.Selected ? FGrid.Selected->FieldName() : QString(); }
    int Id() const { return int(FTable->FieldByName(QStringLiteral("id"))->AsLargeInt()); }

    TOwned<TDLTable> FTable;
    TDataSearch FSearch;
    TGridDouble FGrid;
    TDialogsDouble FDialogs;
    int FScrolls = 0;
};

// With no option set, smith matches inside Smithson. Whole words rejects that, as another letter
// follows, and takes Smith-Jones, where the hyphen ends the word. Once case counts too, none of
// the five records has a lower-case smith.
TEST_F(DataSearch, CaseAndWholeWords)
{
    EXPECT_TRUE(Next(QStringLiteral("smith")));
    EXPECT_EQ(Id(), 1);
    FGrid.Selected = nullptr;
    FSearch.SearchOptions.gbSearchWholeWords = true;
    EXPECT_TRUE(Next(QStringLiteral("smith")));
    EXPECT_EQ(Id(), 2) << "not Smithson, but Smith-Jones";
    FSearch.SearchOptions.gbSearchCaseSensitive = true;
    FGrid.Selected = nullptr;
    EXPECT_FALSE(Next(QStringLiteral("smith")));
    // The two hits before must not have raised the message, so the single miss brings the count to
    // 1.
    EXPECT_EQ(FDialogs.NotFound, 1);
}

TEST_F(DataSearch, PatternThenPlainText)
{
    FSearch.SearchOptions.gbSearchRegex = true;
    // Smithson and Smith-Jones begin with S but do not end in h, and Smith Town (old) ends in a
    // bracket, so the first value the pattern fits is Smith in record 4.
    EXPECT_TRUE(Next(QStringLiteral("^S.*h$")));
    EXPECT_EQ(Id(), 4);
    EXPECT_TRUE(Next(QStringLiteral("^S.*h$")));
    EXPECT_EQ(Id(), 5) << "the pattern's text itself also counts";
    FGrid.Selected = nullptr;
    EXPECT_TRUE(Next(QStringLiteral("(old")));
    EXPECT_EQ(Id(), 3) << "an invalid pattern leaves the plain test";
}

// A search goes on from the cursor when the focused field is the one of the last hit, even if the
// text has changed in between, as from Smith T to Smith here. Before the last call the hit was in
// name but the focus is on city, so Smithson is found again.
TEST_F(DataSearch, FindNextContinuesAfterTheHitField)
{
    EXPECT_TRUE(Next(QStringLiteral("Smith T")));
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(HitName(), QStringLiteral("city"));
    EXPECT_TRUE(Next(QStringLiteral("Smith")));
    EXPECT_EQ(Id(), 4) << "after city in record 3 comes record 4";
    EXPECT_EQ(HitName(), QStringLiteral("name"));
    EXPECT_TRUE(Next(QStringLiteral("Smith"), FTable->FieldByName(QStringLiteral("city"))));
    EXPECT_EQ(Id(), 1) << "focus moved: from the first record";
}

// With no focus the walk begins at record 5, which has no Smith, and stops at record 4. Continuing
// back from its name field leads to record 3, where the match is in city.
TEST_F(DataSearch, FindPreviousStartsAtTheLastRecord)
{
    FSearch.SearchOptions.gsSearchText = QStringLiteral("Smith");
    EXPECT_TRUE(FSearch.SearchPrev(FTable.get(), &FGrid, nullptr, FDialogs));
    EXPECT_EQ(Id(), 4);
    EXPECT_TRUE(FSearch.SearchPrev(FTable.get(), &FGrid, FGrid.Selected, FDialogs));
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(HitName(), QStringLiteral("city"));
}

// Closing must make the search forget its last hit field. Reopening puts the cursor on the first
// record, so a search that still continued after name would pass Smithson and end at record 2; a
// fresh one gives 1.
TEST_F(DataSearch, ClosingTheDataSetStartsOver)
{
    EXPECT_TRUE(Next(QStringLiteral("Smith")));
    EXPECT_TRUE(Next(QStringLiteral("Smith")));
    EXPECT_EQ(Id(), 2);
    // Taken before Close because HitName reads through the field pointer. After reopening, the
    // field is looked up again by this name.
    const QString selected = HitName();
    FTable->Close();
    EXPECT_EQ(FSearch.LastField(), nullptr);
    FTable->Open();
    FGrid.Selected = FTable->FieldByName(selected);
    EXPECT_TRUE(Next(QStringLiteral("Smith")));
    EXPECT_EQ(Id(), 1);
}

// The search may look at many records on its way, but handlers of the table's scroll event must
// not run for them: they see one move to the hit, or none.
TEST_F(DataSearch, CursorMovesOnceForAHitAndNeverForAMiss)
{
    FTable->SetRecNo(2);
    // SetRecNo is itself a cursor move, so counting restarts after it.
    FScrolls = 0;
    EXPECT_FALSE(Next(QStringLiteral("nobody")));
    EXPECT_EQ(FScrolls, 0);
    EXPECT_EQ(Id(), 2) << "a miss leaves the cursor where it was";
    EXPECT_TRUE(Next(QStringLiteral("Bath")));
    EXPECT_EQ(FScrolls, 1);
    EXPECT_EQ(Id(), 4);
}

// A search while a record is edited keeps the edit, as moving the cursor would: a hit in
// the edited record or in another one, and a miss.
TEST_F(DataSearch, AnEditInProgressIsKept)
{
    const struct
    {
        const char* Text;
        int Id; // 0: not found
    } cases[] = {{"Zed", 3}, {"Bath", 4}, {"nobody", 0}};
    // Record 3 holds the new name Zed, not yet posted. Finding Zed needs the edited value to be
    // searched, Bath makes the cursor leave for record 4, and nobody must end on record 3 again.
    for (const auto& c : cases) {
        FTable->SetRecNo(3);
        FTable->Edit();
        FTable->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Zed"));
        FGrid.Selected = nullptr;
        EXPECT_EQ(Next(QString::fromLatin1(c.Text)), c.Id != 0) << c.Text;
        EXPECT_EQ(Id(), c.Id != 0 ? c.Id : 3) << c.Text;
        // Posts the edit if the search left it open, so the database can be compared in all three
        // cases.
        FTable->CheckBrowseMode();
        EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select name from people where id = 3")),
                  QStringLiteral("Zed"))
            << c.Text;
        // Makes sure that the edited name did not land in the record the search moved to.
        EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select name from people where id = 4")),
                  QStringLiteral("Smith"))
            << c.Text;
        // Puts the old name back and rereads the table, so the next case starts from the same
        // data.
        FDb->Execute(QStringLiteral("update people set name = 'Brown' where id = 3"));
        FTable->Refresh();
    }
}

// Smithson in record 1 would match through name, yet the error must come: the whole field list has
// to be resolved before a hit can end the search.
TEST_F(DataSearch, UnknownFieldRaisesWithControlsEnabled)
{
    FSearch.SearchOptions.gsFieldsText = QStringLiteral("name, nope");
    try {
        Next(QStringLiteral("Smith"));
        FAIL() << "no error";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Field 'nope' not found"));
    }
    // The error path has to enable the controls as well, or they would stop following the table
    // after a mistyped field name.
    EXPECT_FALSE(FTable->ControlsDisabled());
}

// An empty list means all fields, not none: city is named nowhere in the options and still gives
// the hit.
TEST_F(DataSearch, EmptyFieldsTextSearchesEveryField)
{
    FSearch.SearchOptions.gsFieldsText.clear();
    EXPECT_TRUE(Next(QStringLiteral("Ely")));
    EXPECT_EQ(HitName(), QStringLiteral("city"));
    EXPECT_EQ(Id(), 5);
}

// Text read straight from the record must be the text the field reads: outside ASCII and
// in another letter case, over two lines, a number stored in a text column.
TEST_F(DataSearch, ValuesOfEveryShapeAreSearchedAsTheFieldReadsThem)
{
    FTable->Close();
    // Both columns have text affinity, so SQLite stores 12345 and 4.5 as text, and the part 234
    // can be found in record 7.
    FDb->Execute(
        QStringLiteral("insert into people values (6, 'Z\u00fcrich \u6771\u4eac', 'two' || char(10) || "
                       "'lines'), (7, 12345, null), (8, '', 4.5);"));
    FTable->Open();
    // The first text differs from the stored name in the case of each letter, the umlaut included,
    // so folding ASCII letters alone would miss it.
    const struct
    {
        const char* Text;
        int Id;
        const char* Field;
    } cases[] = {{"z\xC3\x9CRICH", 6, "name"},
                 {"\xE6\x9D\xB1\xE4\xBA\xAC", 6, "name"},
                 {"o\nl", 6, "city"},
                 {"234", 7, "name"},
                 {"4.5", 8, "city"}};
    for (const auto& c : cases) {
        FGrid.Selected = nullptr;
        EXPECT_TRUE(Next(QString::fromUtf8(c.Text))) << c.Text;
        EXPECT_EQ(Id(), c.Id) << c.Text;
        EXPECT_EQ(HitName(), QLatin1String(c.Field)) << c.Text;
        // Ties the hit to what the field itself returns, whichever way the search read the value.
        const TField* field = FTable->FieldByName(QLatin1String(c.Field));
        EXPECT_TRUE(field->AsString().contains(QString::fromUtf8(c.Text), Qt::CaseInsensitive)) << c.Text;
    }
}

// A table longer than the rows read at opening, its count not yet known: the walk goes on
// to the true end both ways, and the last record is found where it is.
TEST_F(DataSearch, WalksPastTheRowsReadSoFar)
{
    FTable->Close();
    // Each row but the last says Near, so a backward search for Near has to turn down record 1500
    // and stop at 1499, which shows that it began at the true end.
    FDb->Execute(QStringLiteral(
        "create table many(id integer primary key, name text, city text);"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1500) "
        "insert into many select i, 'n' || i, case when i = 1500 then 'Far' else 'Near' end from n;"));
    FTable->SetTableName(QStringLiteral("many"));
    // A background count could finish in the meantime and make the end known, which is the state
    // this test must avoid.
    FTable->SetBackgroundRecordCounting(false);
    const struct
    {
        const char* Text;
        bool Backwards;
        int Id; // 0: not found
    } cases[] = {{"Far", false, 1500}, {"Near", true, 1499}, {"nowhere", false, 0}, {"nowhere", true, 0}};
    for (const auto& c : cases) {
        FTable->Open();
        ASSERT_FALSE(FTable->ValidRecordCount()) << "the count must still be unknown";
        // Record 7 is neither end of the table, so a miss that failed to return the cursor would
        // show.
        FTable->SetRecNo(7);
        FGrid.Selected = nullptr;
        FSearch.SearchOptions.gsSearchText = QString::fromLatin1(c.Text);
        const bool found = c.Backwards ? FSearch.SearchPrev(FTable.get(), &FGrid, nullptr, FDialogs)
                                       : FSearch.SearchNext(FTable.get(), &FGrid, nullptr, FDialogs);
        EXPECT_EQ(found, c.Id != 0) << c.Text << c.Backwards;
        EXPECT_EQ(Id(), c.Id != 0 ? c.Id : 7) << c.Text << c.Backwards;
        FTable->Close();
    }
}

// Far past the rows the grid holds, in the grid's order and under its filter, each value
// is searched as its field reads it: numbers and a blob in a text column, NULL, other
// scripts, two lines, and the keys through every field (the hidden rowid comes first).
TEST_F(DataSearch, FarRecordsAreSearchedInTheGridsOrderAndFilter)
{
    FTable->Close();
    FDb->Execute(QStringLiteral(
        "create table many(id integer primary key, name text, city text);"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1500) "
        "insert into many select i, 'n' || i, 'Near' from n;"
        "update many set name = 12345, city = 4.5 where id = 900;"
        "update many set name = 'Z\u00fcrich \u6771\u4eac', city = 'two' || char(10) || 'lines' "
        "where id = 1000;"
        "update many set name = x'736d697468', city = null where id = 1100;"
        "update many set name = 'Smith-Jones' where id = 1200;"));
    FTable->SetTableName(QStringLiteral("many"));
    FTable->SetBackgroundRecordCounting(false);
    enum TFilter
    {
        None,
        Statement, // "id > 300", a filter text the table's statement takes
        Records,   // a filter handler over the records: ids over 1300
    };
    // Some rows traced: n2 backward in descending order starts at id 1 and stops at id 2. By name
    // the values sort as text, so n999 comes after n1500 and 99 backward gives 999. Under the
    // handler, n1 backward starts at 1301, the lowest id let through. With no field list, 1250 is
    // met in rowid before name n1250 is reached.
    const struct
    {
        const char* Text;
        bool Backwards;
        const char* Order;
        TFilter Filter;
        const char* Fields;
        int Id;
        const char* Field;
    } cases[] = {
        {"2345", false, "", None, "name, city", 900, "name"},
        {"4.5", false, "", None, "name, city", 900, "city"},
        {"z\xC3\x9CRICH", false, "", None, "name, city", 1000, "name"},
        {"\xE6\x9D\xB1\xE4\xBA\xAC", false, "", None, "name, city", 1000, "name"},
        {"o\nl", false, "", None, "name, city", 1000, "city"},
        {"smith", true, "", None, "name, city", 1200, "name"},
        {"12345", true, "", None, "city, name", 900, "name"},
        {"1250", false, "", None, "", 1250, "rowid"},
        {"12345", false, "id desc", None, "name, city", 900, "name"},
        {"n2", true, "id desc", None, "name, city", 2, "name"},
        {"99", true, "name", None, "name, city", 999, "name"},
        {"smith", true, "name", None, "name, city", 1200, "name"},
        {"12345", false, "", Statement, "name, city", 900, "name"},
        {"smith", true, "", Statement, "name, city", 1200, "name"},
        {"Near", false, "", Records, "name, city", 1301, "city"},
        {"n1", true, "id desc", Records, "name, city", 1301, "name"},
    };
    for (const auto& c : cases) {
        const QString label = QString::fromUtf8(c.Text) + QLatin1String(c.Order) + QString::number(c.Filter);
        // The grid's sort: an index of fields, descending where named so.
        FTable->SetIndexFieldNames(QString::fromLatin1(c.Order).section(u' ', 0, 0));
        FTable->SetDescFields(
            QString::fromLatin1(c.Order).endsWith(QLatin1String(" desc")) ? QStringLiteral("id") : QString());
        // The same table serves all cases, so the handler and filter text of the case before are
        // cleared first; a leftover would hide rows this case expects.
        FTable->OnFilterRecord = nullptr;
        FTable->SetFilterText(QString());
        FTable->SetFiltered(c.Filter != None);
        if (c.Filter == Statement)
            FTable->SetFilterText(QStringLiteral("id > 300"));
        if (c.Filter == Records)
            FTable->OnFilterRecord = [](TDataSet* dataSet, bool& accept) {
                accept = dataSet->FieldByName(QStringLiteral("id"))->AsLargeInt() > 1300;
            };
        FTable->Open();
        FGrid.Selected = nullptr;
        FSearch.SearchOptions.gsFieldsText = QString::fromLatin1(c.Fields);
        FSearch.SearchOptions.gsSearchText = QString::fromUtf8(c.Text);
        const bool found = c.Backwards ? FSearch.SearchPrev(FTable.get(), &FGrid, nullptr, FDialogs)
                                       : FSearch.SearchNext(FTable.get(), &FGrid, nullptr, FDialogs);
        EXPECT_TRUE(found) << label.toStdString();
        EXPECT_EQ(Id(), c.Id) << label.toStdString();
        EXPECT_EQ(HitName(), QLatin1String(c.Field)) << label.toStdString();
        FTable->Close();
    }
}

// A text too long to load whole is held as its head: the search still sees all of it, on
// every road (the key walk, the windows in another order, the record walk under a filter
// handler), both ways, with whole words, patterns and the start at the cursor.
TEST_F(DataSearch, ALongTextIsSearchedWhole)
{
    // 150,000 characters over many lines; the head's last character, a euro sign, lies
    // across the 512th byte.
    QString text =
        QStringLiteral("Start here\n") + QString(249, QChar(0xE9)) + QStringLiteral("x\u20acSplit here\n");
    // Pads the text to the wanted length with accented letters, making each 80th character a line
    // break.
    const auto fill = [&text](qsizetype size) {
        while (text.size() < size)
            text += text.size() % 80 == 79 ? QChar(u'\n') : QChar(0xE9);
    };
    fill(70'000);
    text += QStringLiteral("Middle\nline ");
    // Leaves room for the five letters of Omega, which then end the text at exactly 150,000
    // characters. The character before them is a letter, not a line break (149,994 % 80 is 74), so
    // ^Omega has nothing to match, while the whole-words row still expects its hit there.
    fill(150'000 - 5);
    text += QStringLiteral("Omega");
    ASSERT_EQ(text.size(), 150'000);
    FTable->Close();
    FDb->Execute(
        QStringLiteral("create table docs(id integer primary key, title text, body text);"
                       "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1500) "
                       "insert into docs select i, 't' || i, 'b' || i from n;"));
    FDb->Execute(QStringLiteral("update docs set body = ? where id = 1200"), std::vector<TVariant>{text});
    FTable->SetTableName(QStringLiteral("docs"));
    FTable->SetBackgroundRecordCounting(false);
    FSearch.SearchOptions.gsFieldsText = QStringLiteral("title, body");

    enum TRoad
    {
        ByKey,
        Windows, // ordered by title, not by the key
        Records, // a filter handler
    };
    enum TStart
    {
        First,
        AtTitle, // the cursor on the long text's record, the title focused
        AtBody,  // the same, the body focused
    };
    // The last four rows fix where a continued search goes. Forward from the title, the body of
    // the same record comes next and Omega is found. Forward from the body, or backward from
    // either field, that body is not searched again and the search does not wrap round, so it
    // misses.
    const struct
    {
        const char* Text;
        bool Backwards;
        bool WholeWords;
        bool Regex;
        TStart Start;
        bool Found;
    } cases[] = {
        {"Start here", false, false, false, First, true},
        {"\xC3\xA9x\xE2\x82\xACSplit", false, false, false, First, true},
        {"Middle\nline", false, false, false, First, true},
        {"Omega", false, false, false, First, true},
        {"x\xE2\x82\xACSplit", true, false, false, First, true},
        {"Middle\nline", true, false, false, First, true},
        {"Omega", true, false, false, First, true},
        {"Omeg", false, true, false, First, false},
        {"Omega", true, true, false, First, true},
        {"e\\nl\\w+e", false, false, true, First, true},
        {"^Omega", true, false, true, First, false},
        {"Omega$", false, false, true, First, true},
        {"nowhere", false, false, false, First, false},
        {"Omega", false, false, false, AtTitle, true},
        {"Omega", false, false, false, AtBody, false},
        {"Start here", true, false, false, AtBody, false},
        {"Omega", true, false, false, AtTitle, false},
    };
    for (const TRoad road : {ByKey, Windows, Records}) {
        FTable->SetIndexFieldNames(road == Windows ? QStringLiteral("title") : QString());
        FTable->SetFiltered(road == Records);
        FTable->OnFilterRecord = nullptr;
        if (road == Records)
            FTable->OnFilterRecord = [](TDataSet*, bool& accept) { accept = true; };
        FTable->Open();
        TField* title = FTable->FieldByName(QStringLiteral("title"));
        TField* body = FTable->FieldByName(QStringLiteral("body"));
        ASSERT_TRUE(FTable->Locate(QStringLiteral("id"), 1200, {}));
        ASSERT_FALSE(FTable->HasFullData(body)) << "the long text must load as its head";
        // In UTF-8 the first line takes 11 bytes, the 249 accented letters 498 and the x one more,
        // so the euro sign fills bytes 511 to 513. Up to and including it there are 262
        // characters, well under the limit here.
        ASSERT_LT(body->AsString().size(), 600);
        // Depends on the road: 1200 in key order, but titles sort as text, which puts t1200 in
        // place 226, after t1, t10, t100 and their like.
        const int longRecNo = FTable->RecNo();
        for (const auto& c : cases) {
            const std::string label = std::to_string(road) + " " + c.Text + (c.Backwards ? " back" : "") +
                                      " " + std::to_string(c.Start);
            FTable->SetRecNo(c.Start == First ? 1 : longRecNo);
            FGrid.Selected = nullptr;
            FSearch.SearchOptions.gbSearchWholeWords = c.WholeWords;
            FSearch.SearchOptions.gbSearchRegex = c.Regex;
            FSearch.SearchOptions.gsSearchText = QString::fromUtf8(c.Text);
            TField* focused = c.Start == AtTitle ? title : c.Start == AtBody ? body : nullptr;
            if (focused) {
                // A hit in the field is what lets the next search start at the cursor.
                FSearch.SearchOptions.gsSearchText =
                    focused == title ? QStringLiteral("1200") : QStringLiteral("Omega");
                // Narrowing the list to the focused field makes the preparing hit land there; the
                // full list is restored before the search under test.
                FSearch.SearchOptions.gsFieldsText = focused->FieldName();
                ASSERT_TRUE(FSearch.SearchNext(FTable.get(), &FGrid, nullptr, FDialogs)) << label;
                ASSERT_EQ(FTable->RecNo(), longRecNo) << label;
                ASSERT_EQ(FSearch.LastField(), focused) << label;
                FSearch.SearchOptions.gsFieldsText = QStringLiteral("title, body");
                FSearch.SearchOptions.gsSearchText = QString::fromUtf8(c.Text);
            }
            // Record 1 or the long text's record, depending on the start; a miss has to leave the
            // cursor there.
            const int before = FTable->RecNo();
            const bool found = c.Backwards ? FSearch.SearchPrev(FTable.get(), &FGrid, focused, FDialogs)
                                           : FSearch.SearchNext(FTable.get(), &FGrid, focused, FDialogs);
            EXPECT_EQ(found, c.Found) << label;
            EXPECT_EQ(FTable->RecNo(), c.Found ? longRecNo : before) << label;
            if (c.Found) {
                EXPECT_EQ(Id(), 1200) << label;
                EXPECT_EQ(HitName(), QStringLiteral("body")) << label;
            }
        }
        FTable->Close();
    }
}

// The records the grid holds are searched as it shows them, even when another connection
// has changed their rows since they were read.
TEST_F(DataSearch, TheRecordsTheGridHoldsAreSearchedAsShown)
{
    TOwned<TDLSQLiteDatabase> other = NewConnection(FDriver, Path(QStringLiteral("people.db")));
    other->SetConnected(true);
    // The open table is not refreshed after this, so it still holds Smith-Jones while the database
    // already has Changed, and the search has to agree with the table.
    other->Execute(QStringLiteral("update people set name = 'Changed' where id = 2"));
    EXPECT_TRUE(Next(QStringLiteral("Smith-Jones")));
    EXPECT_EQ(Id(), 2);
    FGrid.Selected = nullptr;
    EXPECT_FALSE(Next(QStringLiteral("Changed")));
}

TEST_F(DataSearch, DialogOffersTheVisibleFieldsAndSearches)
{
    FDialogs.Text = QStringLiteral("York");
    FSearch.ShowSearchDialog(FTable.get(), &FGrid, nullptr, FDialogs);
    EXPECT_FALSE(FDialogs.ShownFromCursor);
    EXPECT_EQ(Id(), 2);
    // The hit for York selected city. Passing that field back as the focus is what turns the
    // dialog's from-cursor flag on; the null focus of the first call left it off.
    FSearch.ShowSearchDialog(FTable.get(), &FGrid, FGrid.Selected, FDialogs);
    EXPECT_TRUE(FDialogs.ShownFromCursor);
    EXPECT_FALSE(FDialogs.Available.isEmpty());
    EXPECT_TRUE(FDialogs.Available.contains(QStringLiteral("city")));
}

} // namespace
