/*
 * Checks the list that maps declared column types to field types, and its single rows. The tests
 * build rows in memory and look at three things: which changes reach an observer and in what
 * order, how filling in defaults treats rows already present, and what survives sorting, copying
 * to and from the plain connection list, and a trip through JSON. The fixture brings up the
 * modules the tests rely on before each body runs. Observers are plain callbacks into local
 * recorders, so each test removes its observer before it ends.
 */
#include "Kiv.DbCommon.TypeMappingExt.h"

#include "Kiv.Data.Modules.h"
#include "Kiv.System.JSON.Serialization.h"
#include "Kiv.System.Modules.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Collects reported property names in order, so that a test can compare the whole sequence and
// also see that a repeated assignment reported nothing.
class TChangeRecorder : public TObject
{
public:
    void Changed(TObject*, const QString& name) { Names.append(name); }
    QStringList Names;
};

// Keeps just the action of each notification. Their order shows whether the additions were wrapped
// in an update, and counting them shows how many rows were added.
class TListRecorder : public TObject
{
public:
    void Notify(TObject*, TObject*, TKivCollectionNotification action) { Seen.push_back(action); }
    std::vector<TKivCollectionNotification> Seen;
};

class TypeMappingSettings : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the system modules are up
    // before the data modules start and stay up until those are gone.
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.SmartReferences", "Kiv.System.Rtti"}};
    TModuleScope FData{DlDataSetModules(), {"Kiv.DbCommon.TypeMappingExt"}};
};

TEST_F(TypeMappingSettings, DisplayTypeSetsTheFieldTypeByItsShortName)
{
    TDLTypeMappingExt row(QStringLiteral("INT"), ftInteger);
    TChangeRecorder recorder;
    const TPropertyChangedEvent event(&recorder, &TChangeRecorder::Changed);
    row.AddObserver(event);
    row.SetDisplayType(QStringLiteral("largeint"));
    EXPECT_EQ(row.DataType(), ftLargeint);
    EXPECT_EQ(row.DisplayType(), QStringLiteral("Largeint"));
    // The same type in other letter case is not a change, so the recorder still holds just the two
    // names from the first call, DataType before DisplayType.
    row.SetDisplayType(QStringLiteral("LARGEINT"));
    EXPECT_EQ(recorder.Names, (QStringList{QStringLiteral("DataType"), QStringLiteral("DisplayType")}));
    // A name that matches no field type is accepted without an error and turns the type into
    // ftUnknown.
    row.SetDisplayType(QStringLiteral("NoSuchType"));
    EXPECT_EQ(row.DataType(), ftUnknown);
    // The row is declared before the recorder and so outlives it; without this call it would keep
    // a callback to a destroyed object.
    row.RemoveObserver(event);
}

TEST_F(TypeMappingSettings, EnsuringKeepsRowsThatAreThere)
{
    TDLTypeMappingsExt rows;
    rows.AddTypeMapping(QStringLiteral("int"), ftInteger);
    // The row added as "int" is held as INT and counts as the INT default, so it keeps its place
    // and its ftInteger while the five other names are appended after it.
    rows.EnsureSQLiteTypeMappings();
    QStringList names;
    for (int i = 0; i < rows.Count(); ++i)
        names.append(rows.Items(i)->DeclaredType());
    EXPECT_EQ(names, QStringList({"INT", "INTEGER", "REAL", "TEXT", "BLOB", "ANY"}));
    EXPECT_EQ(rows.Items(0)->DataType(), ftInteger);
    // Declared types are compared without regard to case, so "Real" collides with the REAL row and
    // the assertion fires.
    EXPECT_THROW(rows.AddTypeMapping(QStringLiteral("Real"), ftFloat), EAssertionFailed);
}

TEST_F(TypeMappingSettings, EnsureFromAddsTheMissingRowsInOneUpdate)
{
    TDLTypeMappings defaults;
    AddDefaultTypeMappings(defaults);
    TDLTypeMappingsExt rows;
    rows.EnsureSQLiteTypeMappings();
    TListRecorder recorder;
    const TKivCollectionNotifyEvent event(&recorder, &TListRecorder::Notify);
    rows.AddObserver(event);
    // The six SQLite rows are already there, so 44 rows are added to reach 50. The null source
    // after it is accepted and leaves the count alone.
    rows.EnsureFrom(&defaults);
    rows.EnsureFrom(nullptr);
    rows.RemoveObserver(event);
    EXPECT_EQ(rows.Count(), 50);
    ASSERT_FALSE(recorder.Seen.empty());
    EXPECT_EQ(recorder.Seen.front(), vnBeginUpdate);
    EXPECT_EQ(recorder.Seen.back(), vnEndUpdate);
    EXPECT_EQ(std::count(recorder.Seen.begin(), recorder.Seen.end(), vnAdded), 44);
}

TEST_F(TypeMappingSettings, SortsAndCopiesIntoAConnectionList)
{
    TDLTypeMappingsExt rows;
    rows.AddTypeMapping(QStringLiteral("text"), ftWideString);
    rows.AddTypeMapping(QStringLiteral("BLOB"), ftBlob);
    rows.AddTypeMapping(QStringLiteral("any"), ftWideString);
    rows.Sort();
    TDLTypeMappings target;
    target.AddTypeMapping(QStringLiteral("OLD"), ftFloat);
    // The copy replaces what the target held: the OLD row must be gone afterwards.
    rows.AssignTo(target);
    QStringList names;
    target.GetDeclaredTypes(names);
    EXPECT_EQ(names, QStringList({"ANY", "BLOB", "TEXT"}));

    TDLTypeMappingsExt back;
    back.Assign(target);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Items(1)->DataType(), ftBlob);
    TDLTypeMappingsExt copy;
    copy.Assign(back);
    ASSERT_EQ(copy.Count(), 3);
    // Copying between two lists of this class makes new row objects; the lists must not share
    // rows.
    EXPECT_NE(copy.Items(0), back.Items(0));
    EXPECT_EQ(copy.Items(2)->DeclaredType(), QStringLiteral("TEXT"));
}

TEST_F(TypeMappingSettings, RoundTripsThroughTheJSONFormWithTypeNames)
{
    TDLTypeMappingsExt rows;
    rows.AddTypeMapping(QStringLiteral("INT"), ftLargeint);
    rows.AddTypeMapping(QStringLiteral("NOTE"), ftWideMemo);
    const QString text = ObjectToJSONText(&rows);
    EXPECT_EQ(text,
              QStringLiteral(
                  R"({"Type":"TDLTypeMappingsExt","Value":{"Items":[)"
                  R"({"Type":"TDLTypeMappingExt","Value":{"DeclaredType":"INT","DataType":"ftLargeint",)"
                  R"("DisplayType":"Largeint"}},)"
                  R"({"Type":"TDLTypeMappingExt","Value":{"DeclaredType":"NOTE","DataType":"ftWideMemo",)"
                  R"("DisplayType":"WideMemo"}}]}})"));
    // Writing the read list again and comparing the text checks names, types and order in one
    // step.
    TDLTypeMappingsExt read;
    EXPECT_EQ(JSONTextToObject(text, &read), TJSONTextResult::Read);
    EXPECT_EQ(ObjectToJSONText(&read), text);
}

TEST_F(TypeMappingSettings, UnknownFieldTypeNameInTheJSONFormIsRefused)
{
    TDLTypeMappingExt row(QStringLiteral("INT"), ftLargeint);
    try {
        // The row starts as ftLargeint, so the check after the catch shows that a refused name
        // leaves the old type in place.
        JSONTextToObject(QStringLiteral(R"({"Type":"X","Value":{"DataType":"ftNope"}})"), &row);
        ADD_FAILURE() << "nothing raised";
    } catch (const EPropertyConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid property element: ftNope"));
    }
    EXPECT_EQ(row.DataType(), ftLargeint);
}

} // namespace
