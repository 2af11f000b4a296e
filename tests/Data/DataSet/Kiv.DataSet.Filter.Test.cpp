// The dataset's own filter: values read in place from the records must accept exactly the
// records the field objects' variants accept, over NULLs, loaded values the field cuts or
// decodes on reading, LIKE, the filter options and names no field answers to.
#include "Kiv.DataSet.h"

#include "Kiv.Data.Modules.h"
#include "Kiv.MemDataSet.Data.h"

#include "Kiv.System.DataConversion.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using TRaw = std::optional<QByteArray>; // a loaded value, nullopt for NULL

QByteArray Utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// One record of the loaded values: row number, then id, big, amount, flag, name, code, at.
struct TFilterRow
{
    TRaw Id, Big, Amount, Flag, Name, Code, At;
};

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Rows 1-5 hold values as the fields write them; 6-11 values as a store may load them,
// which the fields cut or decode on reading.
const std::vector<TFilterRow>& FilterRows()
{
    static const std::vector<TFilterRow> rows = {
        {IntegerToBytes(5), Int64ToBytes(5'000'000'000), DoubleToBytes(1.5), BooleanToBytes(true),
         Utf16(u"alpha"_qs), Utf16(u"ab"_qs), DoubleToBytes(45000.5)},
        {std::nullopt, Int64ToBytes(-1), DoubleToBytes(NaN), BooleanToBytes(false), Utf16(u"Beta"_qs),
         Utf16(u"\u00C4\u00D6"_qs), std::nullopt},
        {IntegerToBytes(-7), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {IntegerToBytes(0), Int64ToBytes(0), DoubleToBytes(-0.0), BooleanToBytes(true), Utf16(u""_qs),
         Utf16(u""_qs), DoubleToBytes(0)},
        {IntegerToBytes(12), Int64ToBytes(7), DoubleToBytes(2.25), BooleanToBytes(false), Utf16(u"alpha"_qs),
         Utf16(u"x"_qs), DoubleToBytes(45001)},
        // name longer than its 8 characters: read cut to 8
        {IntegerToBytes(1), {}, {}, {}, Utf16(u"abcdefghij"_qs), {}, {}},
        // name with a zero inside: read up to it
        {IntegerToBytes(2), {}, {}, {}, Utf16(u"ab"_qs + QChar(0) + u"cd"_qs), {}, {}},
        // code of 9 UTF-8 bytes in a field of 2 characters (8 bytes): read cut to two characters
        {IntegerToBytes(3), {}, {}, {}, {}, Utf16(u"\u20AC\u20AC\u20AC"_qs), {}},
        // code with a lone surrogate: its UTF-8 form has a question mark in its place
        {IntegerToBytes(4), {}, {}, {}, {}, Utf16(u"a"_qs + QChar(0xD800)), {}},
        // name of an odd number of bytes: the last byte is one more character
        {IntegerToBytes(6), {}, {}, {}, Utf16(u"ab"_qs) + QByteArray("c"), {}, {}},
        // id of two bytes, a zero-extended integer; a Boolean of two bytes reads False
        {QByteArray("\xFF\xFF", 2), {}, {}, QByteArray("\x01\x01", 2), {}, {}, {}},
    };
    return rows;
}

// The rows above in a memory store that is filled again on every open, as a store over
// a query is. Its text fields are the data layer's (which read the stored text whole) or
// the framework's (which read it through a buffer form of their size).
class TFilterTestDataSet : public TDLDataSet
{
public:
    explicit TFilterTestDataSet(bool frameworkText) : FFrameworkText(frameworkText)
    {
        FieldDefs().Add("row", ftInteger);
        FieldDefs().Add("id", ftInteger);
        FieldDefs().Add("big", ftLargeint);
        FieldDefs().Add("amount", ftFloat);
        FieldDefs().Add("flag", ftBoolean);
        FieldDefs().Add("name", ftWideString, 8);
        FieldDefs().Add("code", ftString, 2);
        FieldDefs().Add("at", ftDateTime);
    }
    ~TFilterTestDataSet() override { Close(); }

    // The rows the dataset shows, by number.
    std::vector<int> Rows()
    {
        std::vector<int> rows;
        for (First(); !Eof(); Next())
            rows.push_back(FieldByName("row")->AsInteger());
        return rows;
    }

protected:
    TFieldClass GetFieldClass(TFieldType type) const override
    {
        if (FFrameworkText && type == ftString)
            return &CreateFieldOf<TStringField>;
        if (FFrameworkText && type == ftWideString)
            return &CreateFieldOf<TWideStringField>;
        return TDLDataSet::GetFieldClass(type);
    }

    TOwned<TDLDataSetData> CreateDataSetData() override
    {
        auto store = MakeOwned<TDLMemDataSetData>(this);
        int number = 0;
        for (const TFilterRow& row : FilterRows()) {
            TDLRecData* rec = store->CreateRecData(GetRecDataClass());
            const auto load = [&](const char* name, const TRaw& value) {
                TField* field = FieldByName(name);
                if (value)
                    rec->SetRawData(field, *value);
                rec->SetHasData(field, value.has_value());
            };
            load("row", IntegerToBytes(++number));
            load("id", row.Id);
            load("big", row.Big);
            load("amount", row.Amount);
            load("flag", row.Flag);
            load("name", row.Name);
            load("code", row.Code);
            load("at", row.At);
            store->Append(rec);
        }
        return store;
    }

private:
    bool FFrameworkText;
};

// The rows the filter accepts when every identifier is read as its field's variant: the
// dataset's rule, evaluated without it.
std::vector<int> RowsByVariants(TFilterTestDataSet& ds, const QString& filter)
{
    TDLExpr expr;
    expr.SetExpression(filter);
    expr.OnGetIdentifier = [&ds](const QString& ident, TVariant& value) {
        QString name = ident;
        if (name.startsWith(u'[') || name.startsWith(u'"'))
            name = name.mid(1, name.size() - 2);
        value = ds.FieldByName(name)->AsVariant();
    };
    expr.OnCustomLike = [](const TVariant&, const TVariant&, bool&) {};
    std::vector<int> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        bool accept = false;
        try {
            expr.Execute();
            accept = expr.Successful() &&
                     VarCompareValue(expr.Value(), TVariant(true)) == TVariantRelationship::vrEqual;
        } catch (...) {
            accept = false;
        }
        if (accept)
            rows.push_back(ds.FieldByName("row")->AsInteger());
    }
    return rows;
}

struct TFilterCase
{
    const char* Name;
    QString Filter;
    TFilterOptions Options;
    std::vector<int> Rows; // accepted, by row number
    // accepted with the framework's text fields, when they read other text
    std::optional<std::vector<int>> FrameworkRows = std::nullopt;
};

void PrintTo(const TFilterCase& c, std::ostream* os)
{
    *os << c.Name;
}

class DataSetFilter : public ::testing::TestWithParam<TFilterCase>
{
protected:
    TModuleScope FModules{DlDataSetModules(), {"Kiv.Data.Blobs"}};
};

TEST_P(DataSetFilter, AcceptsWhatTheFieldsVariantsAccept)
{
    const TFilterCase& c = GetParam();
    for (const bool frameworkText : {false, true}) {
        SCOPED_TRACE(frameworkText ? "framework text fields" : "data layer text fields");
        const std::vector<int>& expected = frameworkText && c.FrameworkRows ? *c.FrameworkRows : c.Rows;
        TFilterTestDataSet ds(frameworkText);
        ds.Open();
        EXPECT_EQ(RowsByVariants(ds, c.Filter), expected);
        ds.SetFilterOptions(c.Options);
        ds.SetFilterText(c.Filter);
        ds.SetFiltered(true);
        EXPECT_EQ(ds.Rows(), expected);
        EXPECT_EQ(ds.RecordCount(), int(expected.size()));
        // Opened again, the store and the fields are new: the filter resolves them again.
        ds.Close();
        ds.Open();
        EXPECT_EQ(ds.Rows(), expected);
    }
}

const std::vector<int> AllRows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

const TFilterCase FilterCases[] = {
    {"IntegerAgainstConstantSkipsNull", u"id > 0"_qs, 0, {1, 5, 6, 7, 8, 9, 10, 11}},
    {"NullDiffersFromAValue", u"id <> 5"_qs, 0, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"IsNull", u"id IS NULL"_qs, 0, {2}},
    {"NullIsNotGreater", u"NOT (id > 0)"_qs, 0, {2, 3, 4}},
    {"ShortIntegerIsZeroExtended", u"id = 65535"_qs, 0, {11}},
    {"LargeintBeyond32Bits", u"big > 4294967296"_qs, 0, {1}},
    {"OrOverNulls", u"big = -1 OR amount IS NULL"_qs, 0, {2, 3, 6, 7, 8, 9, 10, 11}},
    {"FloatSkipsNaN", u"amount >= 1.5"_qs, 0, {1, 5}},
    {"NegativeZeroEqualsZero", u"amount = 0"_qs, 0, {4}},
    {"BetweenAndIn", u"id BETWEEN 0 AND 5 OR big IN 7, 8"_qs, 0, {1, 4, 5, 6, 7, 8, 9}},
    {"BareBoolean", u"flag"_qs, 0, {1, 4}},
    {"BooleanComparison", u"flag = False"_qs, 0, {2, 5, 11}},
    // True is -1 as a number: a value equal to True is accepted, not only True itself.
    {"IntegerEqualToTrue", u"big"_qs, 0, {2}},
    {"TextByCodeUnit", u"name > 'B'"_qs, 0, {1, 2, 5, 6, 7, 10}},
    {"TextLongerThanTheField", u"name = 'abcdefghij'"_qs, 0, {6}, {{}}},
    {"TextCutToTheFieldSize", u"name = 'abcdefgh'"_qs, 0, {}, {{6}}},
    {"TextWithAZero", u"name > 'ab' AND name < 'ab0'"_qs, 0, {7}, {{}}},
    {"TextUpToAZero", u"name = 'ab'"_qs, 0, {}, {{7}}},
    {"TextOfAnOddByteCount", u"name = 'abc'"_qs, 0, {10}},
    {"BracketsAndQuotes", u"[name] = 'Beta' OR \"code\" = 'x'"_qs, 0, {2, 5}},
    {"NarrowTextRoundTrip", u"code = '\u00C4\u00D6'"_qs, 0, {2}},
    {"NarrowTextLongerThanItsBytes", u"code = '\u20AC\u20AC\u20AC'"_qs, 0, {8}, {{}}},
    {"NarrowTextCutToItsBytes", u"code = '\u20AC\u20AC'"_qs, 0, {}, {{8}}},
    {"NarrowLoneSurrogateKept", u"code = 'a"_qs + QChar(0xD800) + u"'"_qs, 0, {9}, {{}}},
    {"NarrowLoneSurrogateReadsAsReplacement", u"code = 'a?'"_qs, 0, {}, {{9}}},
    {"EmptyTextIsNotNull", u"code = '' AND name = ''"_qs, 0, {4}},
    // A dataset that does not decide LIKE itself accepts nothing through it.
    {"LikeIsDecidedByTheDataset", u"name LIKE 'a%'"_qs, 0, {}},
    {"NotLikeAcceptsWhatLikeRejects", u"name NOT LIKE 'a%'"_qs, 0, AllRows},
    {"LikeInsideACondition", u"id > 10 OR name LIKE 'a%'"_qs, 0, {5, 11}},
    // The filter's text comparisons are by code unit whatever the options say, and a
    // trailing asterisk is no prefix search.
    {"CaseInsensitiveOptionLeavesComparisons", u"name = 'ALPHA'"_qs, foCaseInsensitive, {}},
    {"CaseInsensitiveOptionExactText", u"name = 'alpha'"_qs, foCaseInsensitive, {1, 5}},
    {"AsteriskIsText", u"name = 'al*'"_qs, 0, {}},
    {"NoPartialCompareOption", u"name = 'al*'"_qs, foNoPartialCompare, {}},
    // Values read as variants (a date-time) and in place in one condition.
    {"DateTimeNextToLocatedFields", u"at > 45000 AND id > 0"_qs, 0, {1, 5}},
    {"ArithmeticOverLocatedFields", u"id * 2 + big = 24"_qs, 0, {}},
    {"ArithmeticOverLocatedFieldsMatches", u"id * 2 + big = 31"_qs, 0, {5}},
    // A name no field answers to rejects every record where it is read.
    {"MissingField", u"nosuch = 1"_qs, 0, {}},
    {"MissingFieldNextToAFalseCondition", u"id = 12 AND nosuch = 1"_qs, 0, {}},
    {"MissingFieldAfterATrueOperandIsNotRead", u"id = 5 OR nosuch = 1"_qs, 0, {1}},
    {"MissingFieldInBrackets", u"[no such] IS NULL"_qs, 0, {}},
    {"MalformedFilter", u"id = = 1"_qs, 0, {}},
};
INSTANTIATE_TEST_SUITE_P(Cases, DataSetFilter, ::testing::ValuesIn(FilterCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The text changes between evaluations: each filter is resolved against the fields anew.
TEST(DataSetFilterText, EachNewTextResolvesItsOwnFields)
{
    TModuleScope modules(DlDataSetModules(), {"Kiv.Data.Blobs"});
    TFilterTestDataSet ds(false);
    ds.Open();
    ds.SetFiltered(true);
    ds.SetFilterText(u"name = 'Beta'"_qs);
    EXPECT_EQ(ds.Rows(), (std::vector<int>{2}));
    ds.SetFilterText(u"id = 12"_qs);
    EXPECT_EQ(ds.Rows(), (std::vector<int>{5}));
    ds.SetFilterText(u"name = 'Beta' OR id = 12"_qs);
    EXPECT_EQ(ds.Rows(), (std::vector<int>{2, 5}));
}

} // namespace
