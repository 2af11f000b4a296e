/*
 * Checks both directions of the type mapping: from a declared column type such as VARCHAR(10) to a
 * field type, size and scale, and from a field type back to a declared type. The static split into
 * name, size and scale is tested first, then the lookup that uses rows filled in by each test. Two
 * parameterized suites run one body over a case table; the remaining tests build small row lists
 * whose order or contents decide the result. No row list is shared between tests, so each can be
 * changed by itself.
 */
#include "Kiv.DbCommon.TypeMapping.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

struct TSplitCase
{
    const char* Name;
    const char* Declared;
    // Expected name with its outer blanks removed and its letter case kept, since the split does
    // not fold case.
    const char* TypeName;
    const char* Size;
    const char* Scale;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TSplitCase. Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const TSplitCase& c, std::ostream* os)
{
    *os << c.Name;
}

class DeclaredTypeSplit : public ::testing::TestWithParam<TSplitCase>
{};

TEST_P(DeclaredTypeSplit, GivesNameSizeAndScale)
{
    QString name;
    QString size;
    QString scale;
    TDLTypeMappings::SQLStrToDataType(QString::fromUtf8(GetParam().Declared), name, size, scale);
    EXPECT_EQ(name, QString::fromUtf8(GetParam().TypeName));
    EXPECT_EQ(size, QString::fromUtf8(GetParam().Size));
    EXPECT_EQ(scale, QString::fromUtf8(GetParam().Scale));
}

// Blanks are treated unevenly, and the rows pin that down: "NUMERIC ( 5 ) " gives the size "5",
// but "DECIMAL(10, 2)" gives the scale " 2" with its leading blank.
const TSplitCase SplitCases[] = {
    {"Plain", "  text ", "text", "", ""},
    {"Size", "VARCHAR(10)", "VARCHAR", "10", ""},
    {"SizeAndScale", "DECIMAL(10, 2)", "DECIMAL", "10", " 2"},
    {"BlanksInside", "NUMERIC ( 5 ) ", "NUMERIC", "5", ""},
    {"Empty", "", "", "", ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, DeclaredTypeSplit, ::testing::ValuesIn(SplitCases));

TEST(DeclaredTypeSplit, TextAfterTheSizeOrNoClosingParenthesisIsAnError)
{
    // One input for each way to fail: text after the closing parenthesis, no closing parenthesis,
    // and a second parenthesized group.
    for (const char* declared : {"DECIMAL(10,2) NOT NULL", "DECIMAL(10", "CHAR(1)(2)"}) {
        QString name;
        QString size;
        QString scale;
        try {
            TDLTypeMappings::SQLStrToDataType(QString::fromUtf8(declared), name, size, scale);
            // Reached only if the call returns normally; without it, accepting a malformed type
            // would pass unnoticed.
            ADD_FAILURE() << declared << ": nothing raised";
        } catch (const ETypeMappingError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Error reading field size")) << declared;
        }
    }
}

struct TMapCase
{
    const char* Name;
    const char* Declared;
    TFieldType Type;
    // Expected size, 0 when the declaration gives none, when it is not a number, or when the text
    // becomes a memo.
    int Size;
    // Expected scale, -1 when none could be read, which keeps it apart from a declared scale of 0.
    int Scale;
};

void PrintTo(const TMapCase& c, std::ostream* os)
{
    *os << c.Name;
}

// The rows the settings ensure for SQLite: INT, INTEGER, REAL, TEXT, BLOB, ANY.
void AddSQLiteRows(TDLTypeMappings& rows)
{
    rows.AddTypeMapping(QStringLiteral("INT"), ftLargeint);
    rows.AddTypeMapping(QStringLiteral("INTEGER"), ftLargeint);
    rows.AddTypeMapping(QStringLiteral("REAL"), ftFloat);
    // No row here is a memo type: TEXT(9000) finds this row, and the declared size then turns the
    // result into ftWideMemo.
    rows.AddTypeMapping(QStringLiteral("TEXT"), ftWideString);
    rows.AddTypeMapping(QStringLiteral("BLOB"), ftBlob);
    rows.AddTypeMapping(QStringLiteral("ANY"), ftWideString);
}

class SQLiteRowMapping : public ::testing::TestWithParam<TMapCase>
{};

TEST_P(SQLiteRowMapping, FollowsTheAffinityRules)
{
    TDLTypeMappings rows;
    AddSQLiteRows(rows);
    TFieldType type = ftUnknown;
    // No case expects 99, so a call that leaves size or scale unwritten fails.
    int size = 99;
    int scale = 99;
    rows.SQLStrToDataType(QString::fromUtf8(GetParam().Declared), type, size, scale);
    EXPECT_EQ(FieldTypeName(type), FieldTypeName(GetParam().Type));
    EXPECT_EQ(size, GetParam().Size);
    EXPECT_EQ(scale, GetParam().Scale);
}

// Most names here have no row of their own. BIGINT, for example, contains INT and so gets
// ftLargeint, with size 0 and scale -1 because no parentheses follow. FLOAT(10, 2) ends at the
// REAL row and yields the numbers 10 and 2, so the blank before the 2 does no harm here.
const TMapCase SQLiteCases[] = {
    {"BigintThroughInt", "BIGINT", ftLargeint, 0, -1},
    {"LowerCaseName", "bigint", ftLargeint, 0, -1},
    {"NVarcharThroughText", "NVARCHAR(20)", ftWideString, 20, -1},
    {"ClobThroughText", "CLOB", ftWideString, 0, -1},
    {"BlobAffinity", "MYBLOB", ftBlob, 0, -1},
    // The ensured rows call the real affinity REAL; it must still be found.
    {"DoubleThroughReal", "DOUBLE", ftFloat, 0, -1},
    {"FloatThroughReal", "FLOAT(10, 2)", ftFloat, 10, 2},
    {"NumericAsText", "NUMERIC", ftWideString, 0, -1},
    {"EmptyAsText", "", ftWideString, 0, -1},
    {"UnknownAsText", "GEOMETRY", ftWideString, 0, -1},
    // SQLite itself gives POINT integer affinity: it contains "INT".
    {"PointHoldsInt", "POINT", ftLargeint, 0, -1},
    {"LongTextBecomesMemo", "TEXT(9000)", ftWideMemo, 0, -1},
    {"SizeNotANumber", "TEXT(x, y)", ftWideString, 0, -1},
};
INSTANTIATE_TEST_SUITE_P(Cases, SQLiteRowMapping, ::testing::ValuesIn(SQLiteCases));

TEST(TypeMappingLookup, NarrowTextRowsGiveWideTypes)
{
    TDLTypeMappings rows;
    rows.AddTypeMapping(QStringLiteral("char"), ftString);
    TFieldType type = ftUnknown;
    int size = 0;
    int scale = 0;
    rows.SQLStrToDataType(QStringLiteral("CHAR(10)"), type, size, scale);
    EXPECT_EQ(type, ftWideString);
    EXPECT_EQ(size, 10);
    // The previous call left size at 10, so the 0 expected below shows that the change to a memo
    // resets it.
    rows.SQLStrToDataType(QStringLiteral("char(8001)"), type, size, scale);
    EXPECT_EQ(type, ftWideMemo);
    EXPECT_EQ(size, 0);
}

TEST(TypeMappingLookup, WithoutAFittingRowTheCallersTypeStays)
{
    const TDLTypeMappings none;
    // A recognizable starting value: when nothing fits, the lookup leaves type alone, so callers
    // must set it before the call.
    TFieldType type = ftGuid;
    QString size;
    QString scale;
    none.SQLStrToDataType(QStringLiteral("UUID"), type, size, scale);
    EXPECT_EQ(type, ftGuid);
}

struct TSameTypeCase
{
    const char* A;
    const char* B;
    bool Same;
};

// Only the ASCII letters fold: the characters 32 apart from them, and letters beyond ASCII,
// stay as they are.
const TSameTypeCase SameTypeCases[] = {
    {"integer", "INTEGER", true},
    {"Int", "iNT", true},
    {"a_b", "A_B", true},
    {"", "", true},
    {"INT", "INTEGER", false},
    {"varchar", "VARCHAR2", false},
    {"[", "{", false},
    {"`", "@", false},
    {"\xc3\xa9", "\xc3\x89", false},
    {"\xc3\xa9", "\xc3\xa9", true},
    {"text ", "TEXT", false},
};

TEST(TypeMappingLookup, DeclaredTypesCompareWithoutLetterCase)
{
    for (const TSameTypeCase& c : SameTypeCases) {
        SCOPED_TRACE(std::string(c.A) + " / " + c.B);
        // Decoding turns the two bytes \xc3\xa9 into one letter beyond ASCII, which is what the
        // folding rule is about.
        const QString a = QString::fromUtf8(c.A);
        const QString b = QString::fromUtf8(c.B);
        EXPECT_EQ(SameDeclaredType(a, b), c.Same);
        EXPECT_EQ(SameDeclaredType(b, a), c.Same);
        // The comparison must agree with comparing the upper-cased texts, because rows are stored
        // in upper case; if the two drifted apart, a lookup could miss a stored row.
        EXPECT_EQ(SameDeclaredType(a, b), DeclaredTypeUpper(a) == DeclaredTypeUpper(b));
    }
}

TEST(TypeMappingLookup, DeclaredTypesAreStoredInUpperCaseAndAddedOnce)
{
    TDLTypeMappings rows;
    rows.AddTypeMapping(QStringLiteral("Varchar"), ftWideString);
    EXPECT_EQ(rows.Items(0).DeclaredType, QStringLiteral("VARCHAR"));
    // Comparing addresses shows that the lookup returns the stored row itself, not a copy.
    EXPECT_EQ(rows.FindDeclaredType(QStringLiteral("varCHAR")), &rows.Items(0));
    EXPECT_EQ(rows.FindDeclaredType(QStringLiteral("VARCHAR2")), nullptr);
    try {
        // The field type differs from the first row's, yet the name alone decides that it is a
        // duplicate.
        rows.AddTypeMapping(QStringLiteral("VARCHAR"), ftString);
        ADD_FAILURE() << "nothing raised";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Type mapping already exists: VARCHAR (Kiv.DbCommon.TypeMapping)"));
    }
    // The refused row must not have been added before the exception was raised.
    EXPECT_EQ(rows.Count(), 1);
}

TEST(TypeMappingNames, PreferTheDefaultNameOfTheSameFamilyThenTheFirstFamilyRow)
{
    TDLTypeMappings rows;
    rows.AddTypeMapping(QStringLiteral("BIGINT"), ftLargeint);
    rows.AddTypeMapping(QStringLiteral("NUMBER"), ftFloat);
    // Must run before INTEGER is added: with no row of that name, ftInteger takes the first row of
    // its family, BIGINT. Afterwards INTEGER wins although it comes later in the list.
    EXPECT_EQ(rows.DataTypeToSQLStr(ftInteger), QStringLiteral("BIGINT"));
    rows.AddTypeMapping(QStringLiteral("INTEGER"), ftLargeint);
    EXPECT_EQ(rows.DataTypeToSQLStr(ftInteger), QStringLiteral("INTEGER"));
    EXPECT_EQ(rows.DataTypeToSQLStr(ftFloat, 10, 2), QStringLiteral("NUMBER(10,2)"));
    // No text row exists, so the default name TEXT is used; the scale of 0 is left out.
    EXPECT_EQ(rows.DataTypeToSQLStr(ftWideString, 20, 0), QStringLiteral("TEXT(20)"));
    // Without a size no parentheses are written, so the scale of 5 is dropped.
    EXPECT_EQ(rows.DataTypeToSQLStr(ftGuid, 0, 5), QStringLiteral("GUID"));
    EXPECT_EQ(TDLTypeMappings::DefaultDataTypeToSQLStr(ftTimeStamp), QStringLiteral("TEXT"));
}

TEST(TypeMappingNames, WideTextRowsServeMemos)
{
    TDLTypeMappings rows;
    rows.AddTypeMapping(QStringLiteral("NVARCHAR"), ftWideString);
    EXPECT_TRUE(rows.SupportsDataType(ftWideMemo));
    EXPECT_FALSE(rows.SupportsDataType(ftMemo));
    // Serving memos does not add them to the set: only the type held by the row is reported.
    EXPECT_TRUE(rows.GetDataTypes() == TFieldTypes{ftWideString});
}

TEST(DefaultTypeMappings, AreSortedUniqueAndCoverTheAffinityRows)
{
    TDLTypeMappings rows;
    AddDefaultTypeMappings(rows);
    QStringList names;
    rows.GetDeclaredTypes(names);
    // Pins the size of the default table, so adding or removing a default row means changing this
    // number.
    ASSERT_EQ(names.size(), 50);
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    // removeDuplicates changes the list and returns how many entries it removed, so it comes after
    // the order check.
    EXPECT_EQ(names.removeDuplicates(), 0);
    for (const char* row : {"INT", "TEXT", "BLOB", "FLOAT"})
        EXPECT_NE(rows.FindDeclaredType(QLatin1String(row)), nullptr) << row;
    // Shared by all passes of the loop below. Neighbouring entries expect different types, so a
    // name that matched nothing would keep the previous type and fail.
    TFieldType type = ftUnknown;
    int size = 0;
    int scale = 0;
    for (const auto& [declared, expected] :
         std::initializer_list<std::pair<const char*, TFieldType>>{{"double precision", ftFloat},
                                                                   {"JSONB", ftBlob},
                                                                   {"json", ftWideString},
                                                                   {"TIMESTAMP", ftDateTime},
                                                                   {"MEDIUMINT", ftLargeint},
                                                                   {"UNIQUEIDENTIFIER", ftGuid},
                                                                   {"MONEY", ftCurrency},
                                                                   {"PHOTO", ftGraphic},
                                                                   {"varchar(9000)", ftWideMemo}}) {
        rows.SQLStrToDataType(QLatin1String(declared), type, size, scale);
        EXPECT_EQ(FieldTypeName(type), FieldTypeName(expected)) << declared;
    }
}

TEST(DefaultTypeMappings, AssignCopiesTheRows)
{
    TDLTypeMappings defaults;
    AddDefaultTypeMappings(defaults);
    TDLTypeMappings copy;
    // Filled beforehand so that Assign has to replace the six rows; appending to them would break
    // the count check.
    AddSQLiteRows(copy);
    copy.Assign(defaults);
    ASSERT_EQ(copy.Count(), defaults.Count());
    EXPECT_NE(&copy.Items(0), &defaults.Items(0));
    EXPECT_EQ(copy.Items(0).DeclaredType, defaults.Items(0).DeclaredType);
}

} // namespace
