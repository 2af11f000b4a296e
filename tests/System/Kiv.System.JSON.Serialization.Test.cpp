/*
 * Tests of how objects become JSON through their Qt properties and are read back. An object is
 * written as Type, its class name, and Value, which holds its content; nested objects and list
 * items take the same form. The small classes here stand for the cases that matter: plain kinds,
 * owned and borrowed children, lists, an unsupported kind and a class that writes its own form.
 * The fixture registers kinds and classes first, because reading creates objects by class name.
 * The moc file is included at the end because Q_OBJECT classes are defined in this source file.
 */
#include "Kiv.System.JSON.Serialization.h"

#include "Kiv.System.Collections.h"
#include "Kiv.System.Method.h"
#include "Kiv.System.Modules.h"
#include "Kiv.System.Variants.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace {

// Raised by both node constructors and lowered by the destructor, so a test can see whether a node
// was left behind.
int GLiveNodes = 0;

class TJsonNode : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER FCaption)
    Q_PROPERTY(int Weight MEMBER FWeight)

public:
    // Q_INVOKABLE lets the meta object create a node when just its class name is known, as it is
    // for list items.
    Q_INVOKABLE TJsonNode() { ++GLiveNodes; }
    TJsonNode(const QString& caption, int weight) : FCaption(caption), FWeight(weight) { ++GLiveNodes; }
    ~TJsonNode() override { --GLiveNodes; }

    QString FCaption;
    int FWeight = 0;
};

// A node kind of its own, which a list of nodes takes.
class TJsonHeavyNode : public TJsonNode
{
    Q_OBJECT
    Q_PROPERTY(int Load MEMBER FLoad)

public:
    // Runs the default constructor of TJsonNode, so heavy nodes are counted in GLiveNodes too.
    Q_INVOKABLE TJsonHeavyNode() = default;
    int FLoad = 0;
};

// A list with a property of its own, so that Title and the Items have to share one Value object.
class TJsonNodeList : public TKivObjectListBase
{
    Q_OBJECT
    Q_PROPERTY(QString Title MEMBER FTitle)

public:
    Q_INVOKABLE TJsonNodeList() = default;
    QString FTitle;
};

// Its list is a member shown through a property without a setter: reading has to fill the list
// that is there and cannot put another in its place.
class TJsonChild : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(bool Visible MEMBER FVisible)
    Q_PROPERTY(TJsonNodeList* Nodes READ Nodes)

public:
    Q_INVOKABLE TJsonChild() = default;
    [[nodiscard]] TJsonNodeList* Nodes() { return &FNodes; }

    bool FVisible = false;

private:
    TJsonNodeList FNodes;
};

// The main subject, with plain members, an enumeration, a set, lists, an object it owns, one it
// merely points to, a computed text and an event handler.
class TJsonSample : public TNotifyPropertyChanged
{
    Q_OBJECT

public:
    enum TColor
    {
        clRed,
        clGreen,
        clBlue
    };
    Q_ENUM(TColor)
    enum TStyle
    {
        // Each member has a bit of its own, so a set can hold them in any combination.
        fsBold = 1,
        fsItalic = 2,
        fsUnderline = 4
    };
    Q_DECLARE_FLAGS(TStyles, TStyle)
    Q_FLAG(TStyles)

    Q_INVOKABLE TJsonSample() = default;

    [[nodiscard]] TStyles Styles() const { return FStyles; }
    void SetStyles(TStyles value) { FStyles = value; }
    [[nodiscard]] TJsonChild* Child() { return &FChild; }
    // Null until SetSpare is called. It is then written as an empty object, and an object in the
    // text has nothing to be read into.
    [[nodiscard]] TJsonChild* Spare() const { return FSpare; }
    void SetSpare(TJsonChild* value) { FSpare = value; }
    // Computed from two fields and without a setter, so a Summary pair in a text being read
    // changes nothing and raises no error.
    [[nodiscard]] QString Summary() const { return FName + QStringLiteral(" x") + QString::number(FCount); }

    int FCount = 0;
    qint64 FBig = 0;
    bool FEnabled = false;
    TColor FColor = clRed;
    TStyles FStyles;
    double FRatio = 0;
    TDateTime FStamp;
    Currency FPrice;
    QString FName;
    QStringList FLines;
    // Left out when writing, while a pair of this name in a text being read raises an error.
    TNotifyEvent FOnChange;

private:
    // Properties are written in the order of these lines, so moving one changes the text that is
    // compared with the golden file.
    Q_PROPERTY(int Count MEMBER FCount)
    Q_PROPERTY(qint64 Big MEMBER FBig)
    Q_PROPERTY(bool Enabled MEMBER FEnabled)
    Q_PROPERTY(TColor Color MEMBER FColor)
    Q_PROPERTY(TStyles Styles READ Styles WRITE SetStyles)
    Q_PROPERTY(double Ratio MEMBER FRatio)
    Q_PROPERTY(TDateTime Stamp MEMBER FStamp)
    Q_PROPERTY(Currency Price MEMBER FPrice)
    Q_PROPERTY(QString Name MEMBER FName)
    Q_PROPERTY(QStringList Lines MEMBER FLines)
    Q_PROPERTY(TJsonChild* Child READ Child)
    Q_PROPERTY(TJsonChild* Spare READ Spare WRITE SetSpare)
    Q_PROPERTY(QString Summary READ Summary)
    Q_PROPERTY(TNotifyEvent OnChange MEMBER FOnChange)

    TJsonChild FChild;
    TJsonChild* FSpare = nullptr; // not owned
};
// Lets fsBold | fsUnderline give a TStyles; a plain int would not convert to the set.
Q_DECLARE_OPERATORS_FOR_FLAGS(TJsonSample::TStyles)

class TJsonEmpty : public QObject, public TObject
{
    Q_OBJECT

public:
    Q_INVOKABLE TJsonEmpty() = default;
};

// A QVariant is a kind the serializer refuses. The class is used on its own and inside
// TJsonHolder, where the outcome differs.
class TJsonOdd : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant Any MEMBER FAny)

public:
    QVariant FAny;
};

// After is declared behind Odd to show that writing goes on once the nested object has failed.
class TJsonHolder : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(TJsonOdd* Odd READ Odd)
    Q_PROPERTY(int After MEMBER FAfter)

public:
    [[nodiscard]] TJsonOdd* Odd() { return &FOdd; }
    int FAfter = 7;

private:
    TJsonOdd FOdd;
};

// Writes its own content: a list of numbers.
class TJsonOwnForm : public QObject, public TObject, public IJSONObjectSerializer
{
    Q_OBJECT
    Q_PROPERTY(int Ignored MEMBER FIgnored)

public:
    Q_INVOKABLE TJsonOwnForm() = default;

    // What this returns becomes the Value of the object, in the order of FNumbers; the Ignored
    // property has no part in it.
    [[nodiscard]] TJSONValue ToJSON() const override
    {
        TJSONValue numbers = TJSONValue::Array();
        for (int n : FNumbers)
            numbers.Add(n);
        TJSONValue value = TJSONValue::Object();
        value.AddPair(QStringLiteral("Numbers"), numbers);
        return value;
    }
    void FromJSON(const TJSONValue& value) override
    {
        // Cleared first, so that reading replaces the numbers and does not add to them.
        FNumbers.clear();
        for (const TJSONValue& n : value.Find(QStringLiteral("Numbers"))->Elements())
            FNumbers.push_back(int(n.AsInteger()));
    }

    std::vector<int> FNumbers;
    // A value set before reading has to survive it, since FromJSON does not touch this field.
    int FIgnored = 0;
};

// Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
// one. If the file does not open, the result is empty.
QByteArray ReadBytes(const QString& fileName)
{
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return file.readAll();
}

// A failed ASSERT leaves this helper only; the calling test goes on.
void WriteBytes(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The build supplies the folder as a string literal, which the compiler joins with the slash.
QString GoldenFile(const char* name)
{
    return QStringLiteral(DORVANE_JSON_GOLDEN_DIR "/") + QLatin1String(name);
}

// Runs f and gives the message of the Exception it raises, or a fixed text that none of the
// expected messages equals. Anything not derived from Exception passes through.
QString Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(nothing raised)");
}

class JSONObjectForm : public ::testing::Test
{
protected:
    // Members are built before this body runs, so the modules named in FModules are up when kinds
    // and classes are registered.
    JSONObjectForm()
    {
        RegisterPropertyKind(QMetaType::fromType<TDateTime>(), tkFloat);
        RegisterPropertyKind(QMetaType::fromType<Currency>(), tkFloat);
        // TJsonChild and TJsonHeavyNode are not registered here. A child is normally read into the
        // one its sample already has, which needs no creation by name.
        for (const QMetaObject* aClass : {&TJsonNode::staticMetaObject, &TJsonNodeList::staticMetaObject,
                                          &TJsonSample::staticMetaObject, &TJsonOwnForm::staticMetaObject})
            RegisterClass(aClass);
    }

    // Every kind the form knows, nested two levels deep, with texts that need escapes.
    static void Fill(TJsonSample& sample)
    {
        sample.FCount = -42;
        // 9223372036854775807 lies above 2^53, so a detour through double would lose its last
        // digits.
        sample.FBig = std::numeric_limits<qint64>::max();
        sample.FEnabled = true;
        sample.FColor = TJsonSample::clBlue;
        sample.FStyles = TJsonSample::fsBold | TJsonSample::fsUnderline;
        // This sum is not the double nearest to 0.3: it needs 17 significant digits,
        // 0.30000000000000004, to come back unchanged.
        sample.FRatio = 0.1 + 0.2;
        // Three quarters are exact in binary, so the value can be compared without a tolerance.
        sample.FStamp = TDateTime(45000.75);
        sample.FPrice = Currency::FromScaled(123456);
        // Brings together line breaks, a tab, quotes, both slashes, a control character and
        // letters beyond ASCII. U+1F600 does not fit into 16 bits and is held as a surrogate pair,
        // so its escape has two parts.
        sample.FName = QStringLiteral("Line 1\r\nTab\t\"quoted\" a/b \\ caf\u00E9 \U0001F600 \x01");
        // The empty line in the middle must be kept, or the list would come back with two entries.
        sample.FLines = {QStringLiteral("first"), QString(), QStringLiteral("x\u00FF")};
        sample.Child()->FVisible = true;
        sample.Child()->Nodes()->FTitle = QStringLiteral("Nodes");
        sample.Child()->Nodes()->Add(MakeOwned<TJsonNode>(QStringLiteral("one"), 1));
        sample.Child()->Nodes()->Add(MakeOwned<TJsonNode>(QStringLiteral("two"), 2));
    }

    TModuleScope FModules{KivSystemModules(), {"Kiv.System.SmartReferences", "Kiv.System.Rtti"}};
};

TEST_F(JSONObjectForm, WritesTheSampleByteForByte)
{
    TJsonSample sample;
    Fill(sample);
    const QByteArray golden = ReadBytes(GoldenFile("sample-compact.json"));
    EXPECT_EQ(ObjectToJSONText(&sample).toLatin1(), golden);
    // Characters beyond ASCII have to be written as escapes, which is also why toLatin1 above
    // loses nothing.
    for (const char c : golden)
        ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "not pure ASCII: " << int(c);
}

TEST_F(JSONObjectForm, ReadingTheGoldenTextAndWritingAgainIsByteIdentical)
{
    const QString golden = QString::fromLatin1(ReadBytes(GoldenFile("sample-compact.json")));
    TJsonSample read;
    EXPECT_EQ(JSONTextToObject(golden, &read), TJSONTextResult::Read);
    // Compares the whole object at once through its text. The single values checked after it would
    // show an error that reading and writing make alike and so cancel out.
    EXPECT_EQ(ObjectToJSONText(&read), golden);
    EXPECT_EQ(read.FStamp, TDateTime(45000.75));
    EXPECT_EQ(read.FPrice, Currency::FromScaled(123456));
    EXPECT_EQ(read.FBig, std::numeric_limits<qint64>::max());
    ASSERT_EQ(read.Child()->Nodes()->Count(), 2);
    EXPECT_EQ(static_cast<TJsonNode*>(read.Child()->Nodes()->GetItem(1))->FCaption, QStringLiteral("two"));

    // The other way in: no target is given, so the object is created from its Type. QJsonObject
    // sorts its pairs by name, so this also shows that reading does not depend on their order.
    const TInstance created =
        JSONToObject(TJSONValue::FromQJsonValue(QJsonDocument::fromJson(golden.toLatin1()).object()));
    ASSERT_NE(qobject_cast<TJsonSample*>(created.get()), nullptr);
    EXPECT_EQ(ObjectToJSONText(created.get()), golden);
}

TEST_F(JSONObjectForm, EmptyReferenceAndClassWithoutPropertiesGiveTheirShortForms)
{
    TJsonEmpty empty;
    // No object gives an empty object, not null and not an error.
    EXPECT_EQ(ObjectToJSONText(nullptr), QStringLiteral("{}"));
    EXPECT_EQ(ObjectToJSONText(&empty), QStringLiteral(R"({"Type":"TJsonEmpty","Value":{}})"));
}

TEST_F(JSONObjectForm, EmptySetAndOtherTwoMemberValues)
{
    TJsonSample sample;
    const TJSONValue form = ObjectToJSON(&sample);
    const TJSONValue& value = *form.Find(QStringLiteral("Value"));
    // An empty set is an empty text and not an empty array.
    EXPECT_EQ(*value.Find(QStringLiteral("Styles")), TJSONValue(QString()));
    EXPECT_EQ(*value.Find(QStringLiteral("Enabled")), TJSONValue(false));
    EXPECT_EQ(*value.Find(QStringLiteral("Color")), TJSONValue(QStringLiteral("clRed")));
    // FSpare is null here.
    EXPECT_EQ(*value.Find(QStringLiteral("Spare")), TJSONValue::Object());
    // The event handler leaves no pair at all, so Find gives null.
    EXPECT_EQ(value.Find(QStringLiteral("OnChange")), nullptr);
}

TEST_F(JSONObjectForm, OwnFormReplacesThePropertiesBothWays)
{
    TJsonOwnForm own;
    own.FNumbers = {3, 1, 2};
    const QString text = ObjectToJSONText(&own);
    EXPECT_EQ(text, QStringLiteral(R"({"Type":"TJsonOwnForm","Value":{"Numbers":[3,1,2]}})"));
    TJsonOwnForm read;
    // Differs from the initial 0, so a reader that set the property as well would be noticed.
    read.FIgnored = 9;
    JSONTextToObject(text, &read);
    EXPECT_EQ(read.FNumbers, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(read.FIgnored, 9);
}

TEST_F(JSONObjectForm, UnsupportedKindFailsAtTopButNestedItBecomesNull)
{
    TJsonOdd odd;
    EXPECT_EQ(Message([&] { (void)ObjectToJSON(&odd); }),
              QStringLiteral("TSerializer: Unsupported property type: TJsonOdd.Any :tkVariant"));
    // The same class that raised an error at the top is now the value of a property: it becomes
    // null, and the pairs after it are still written.
    TJsonHolder holder;
    EXPECT_EQ(ObjectToJSONText(&holder),
              QStringLiteral(R"({"Type":"TJsonHolder","Value":{"Odd":null,"After":7}})"));
}

TEST_F(JSONObjectForm, TypeIsComparedWithoutLetterCaseAndMissingPairsKeepValues)
{
    TJsonSample sample;
    sample.FCount = 5;
    sample.FName = QStringLiteral("kept");
    // Unknown names no property and Summary cannot be set, yet neither raises an error. Name has
    // no pair and keeps its text.
    JSONTextToObject(
        QStringLiteral(R"({"Type":"tjsonSAMPLE","Value":{"Count":6,"Unknown":1,"Summary":"x"}})"), &sample);
    EXPECT_EQ(sample.FCount, 6);
    EXPECT_EQ(sample.FName, QStringLiteral("kept"));
}

TEST_F(JSONObjectForm, TextThatIsNotJSONChangesNothing)
{
    TJsonSample sample;
    sample.FCount = 5;
    // Two closing braces are missing. Count would become 6 if pairs were applied while parsing, so
    // the text has to be parsed in full before the object is touched.
    EXPECT_EQ(JSONTextToObject(QStringLiteral(R"({"Type":"TJsonSample","Value":{"Count":6)"), &sample),
              TJSONTextResult::NotJSON);
    EXPECT_EQ(JSONTextToObject(QString(), &sample), TJSONTextResult::Empty);
    EXPECT_EQ(sample.FCount, 5);
}

TEST_F(JSONObjectForm, ListWithoutItemsIsEmptied)
{
    TJsonNodeList list;
    list.Add(MakeOwned<TJsonNode>(QStringLiteral("old"), 1));
    // A missing Items pair means a list without items, unlike a missing property pair, which
    // leaves the value alone.
    JSONTextToObject(QStringLiteral(R"({"Type":"TJsonNodeList","Value":{"Title":"t"}})"), &list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FTitle, QStringLiteral("t"));
}

// Records the order of the notifications and drops the sender and the item.
class TJsonListRecorder : public TObject
{
public:
    void Notify(TObject*, TObject*, TKivCollectionNotification action) { Seen.push_back(action); }
    std::vector<TKivCollectionNotification> Seen;
};

TEST_F(JSONObjectForm, ListItemsReachTheObserversAsAdded)
{
    TJsonNodeList list;
    list.Add(MakeOwned<TJsonNode>(QStringLiteral("old"), 1));
    TJsonListRecorder recorder;
    const TKivCollectionNotifyEvent event(&recorder, &TJsonListRecorder::Notify);
    // Observed from here on, so adding the old item is not recorded.
    list.AddObserver(event);
    JSONTextToObject(
        QStringLiteral(
            R"({"Type":"TJsonNodeList","Value":{"Items":[{"Type":"TJsonNode","Value":{"Weight":4}}]}})"),
        &list);
    // The recorder is declared after the list and destroyed before it, so the list must have let
    // go of it by then.
    list.RemoveObserver(event);
    // The old item is removed within one update; the new one is added after that update has ended
    // and is announced by itself.
    EXPECT_EQ(recorder.Seen, (std::vector<TKivCollectionNotification>{vnBeginUpdate, vnRemoved,
                                                                      vnListModified, vnEndUpdate, vnAdded}));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(static_cast<TJsonNode*>(list.GetItem(0))->FWeight, 4);
}

TEST_F(JSONObjectForm, ListItemsOfAForeignClassAreRefusedAfterTheEarlierOnes)
{
    // Both classes are registered so that the refusal comes from the item class of the list and
    // not from an unknown name.
    RegisterClass(&TJsonHeavyNode::staticMetaObject);
    RegisterClass(&TJsonChild::staticMetaObject);
    TJsonNodeList list;
    // Descendants are accepted too: the heavy node derives from TJsonNode and enters, the child
    // does not derive from it and is refused.
    list.SetItemClass(&TJsonNode::staticMetaObject);
    try {
        JSONTextToObject(QStringLiteral(R"({"Type":"TJsonNodeList","Value":{"Items":[)"
                                        R"({"Type":"TJsonNode","Value":{"Weight":1}},)"
                                        R"({"Type":"TJsonHeavyNode","Value":{"Load":2}},)"
                                        R"({"Type":"TJsonChild","Value":{}},)"
                                        R"({"Type":"TJsonNode","Value":{"Weight":4}}]}})"),
                         &list);
        ADD_FAILURE() << "a child object entered a list of nodes";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Class type mismatch in JSONToObject"));
    }
    // The fourth item would fit, but is never reached.
    ASSERT_EQ(list.Count(), 2) << "the items before the refused one stay";
    EXPECT_STREQ(dynamic_cast<QObject*>(list.GetItem(1))->metaObject()->className(), "TJsonHeavyNode");
}

TEST_F(JSONObjectForm, FailedCreationFreesTheNewObject)
{
    // Compared as a difference, so the test does not need the count to start at zero.
    const int before = GLiveNodes;
    // A text for the integer Weight fails when the node already exists, so JSONToObject has to
    // free it before the exception leaves.
    const TJSONValue bad = TJSONValue::FromQJsonValue(
        QJsonDocument::fromJson(R"({"Type":"TJsonNode","Value":{"Weight":"heavy"}})").object());
    EXPECT_EQ(Message([&] { (void)JSONToObject(bad); }), QStringLiteral("Invalid class typecast"));
    EXPECT_EQ(GLiveNodes, before);
}

// Name labels the case, Json is the text to read and Message is the complete message expected.
struct TReadErrorCase
{
    const char* Name;
    const char* Json;
    const char* Message;
};

// Prints the label alone, because the JSON texts are long.
void PrintTo(const TReadErrorCase& c, std::ostream* os)
{
    *os << c.Name;
}

class JSONObjectFormErrors : public JSONObjectForm, public ::testing::WithParamInterface<TReadErrorCase>
{};

TEST_P(JSONObjectFormErrors, RaisesItsMessage)
{
    TJsonSample sample;
    EXPECT_EQ(Message([&] { JSONTextToObject(QString::fromUtf8(GetParam().Json), &sample); }),
              QString::fromUtf8(GetParam().Message));
}

// The target is a TJsonSample each time. OtherClass is therefore refused although TJsonNode is
// registered, and TextForInteger shows that "5" is not converted to a number. UnknownSetMember
// names fsWide alone, since fsBold is known, and EventHandlerPair fails even with null as its
// value. The two item cases reach through Child and Nodes, so an error deep inside comes out with
// its own message.
const TReadErrorCase ReadErrorCases[] = {
    {"NoType", R"({"Value":{}})", "Field [Type] not found in JSONToObject"},
    {"OtherClass", R"({"Type":"TJsonNode","Value":{}})", "Class type mismatch in JSONToObject"},
    {"NoValue", R"({"Type":"TJsonSample"})", "Field [Value] not found in JSONToObject"},
    {"ValueNotObject", R"({"Type":"TJsonSample","Value":[]})", "Invalid class typecast"},
    {"TopValueArray", R"([1])", "Invalid class typecast"},
    {"TextForInteger", R"({"Type":"TJsonSample","Value":{"Count":"5"}})", "Invalid class typecast"},
    {"NumberForBoolean", R"({"Type":"TJsonSample","Value":{"Enabled":1}})", "Invalid class typecast"},
    {"TextForFloat", R"({"Type":"TJsonSample","Value":{"Ratio":"0.5"}})", "Invalid class typecast"},
    {"ArrayForText", R"({"Type":"TJsonSample","Value":{"Name":[]}})", "Invalid class typecast"},
    {"UnknownMember", R"({"Type":"TJsonSample","Value":{"Color":"clPurple"}})",
     "Invalid property element: clPurple"},
    {"UnknownSetMember", R"({"Type":"TJsonSample","Value":{"Styles":"fsBold,fsWide"}})",
     "Invalid property element: fsWide"},
    {"EventHandlerPair", R"({"Type":"TJsonSample","Value":{"OnChange":null}})",
     "TSerializer: Unsupported property type: TJsonSample.OnChange :tkMethod"},
    {"UnregisteredItem",
     R"({"Type":"TJsonSample","Value":{"Child":{"Type":"TJsonChild","Value":{"Nodes":{"Type":"TJsonNodeList",)"
     R"("Value":{"Items":[{"Type":"TNope","Value":{}}]}}}}}})",
     "JSONToObject: unregistered class \"TNope\""},
    {"ItemWithoutType",
     R"({"Type":"TJsonSample","Value":{"Child":{"Type":"TJsonChild","Value":{"Nodes":{"Type":"TJsonNodeList",)"
     R"("Value":{"Items":[{"Value":{}}]}}}}}})",
     "JSONToObject: missing \"Type\" property"},
    {"ObjectIntoNoObject", R"({"Type":"TJsonSample","Value":{"Spare":{"Type":"TJsonChild","Value":{}}}})",
     "JSONToObject: no object to read TJsonSample.Spare into"},
};
INSTANTIATE_TEST_SUITE_P(Cases, JSONObjectFormErrors, ::testing::ValuesIn(ReadErrorCases));

TEST_F(JSONObjectForm, EnumerationAndSetNamesAreReadWithoutLetterCase)
{
    TJsonSample sample;
    // A set may stand in brackets, with a blank after the comma and its members in another order
    // than declared.
    JSONTextToObject(
        QStringLiteral(R"({"Type":"TJsonSample","Value":{"Color":"CLGREEN","Styles":"[fsitalic, fsBold]"}})"),
        &sample);
    EXPECT_EQ(sample.FColor, TJsonSample::clGreen);
    EXPECT_EQ(sample.FStyles, TJsonSample::fsBold | TJsonSample::fsItalic);
}

TEST_F(JSONObjectForm, ReadingStopsAtAnErrorKeepingWhatWasRead)
{
    TJsonSample sample;
    EXPECT_EQ(
        Message([&] {
            // Count is stored, Enabled raises the error and Name is not reached. What was read
            // before the error is not taken back.
            JSONTextToObject(
                QStringLiteral(R"({"Type":"TJsonSample","Value":{"Count":3,"Enabled":"yes","Name":"n"}})"),
                &sample);
        }),
        QStringLiteral("Invalid class typecast"));
    EXPECT_EQ(sample.FCount, 3);
    EXPECT_EQ(sample.FName, QString());
}

class JSONFileRead : public JSONObjectForm
{
protected:
    QString Path(const char* name) const { return FDir.filePath(QLatin1String(name)); }
    // Gives bare file names without the folder, which callers have to add.
    QStringList Backups() const
    {
        return QDir(FDir.path()).entryList({QStringLiteral("Settings.json.bad-*")}, QDir::Files);
    }

    QTemporaryDir FDir;
};

TEST_F(JSONFileRead, CorruptFileIsReportedAndKeptAsABackup)
{
    // Cut off after a comma. The text is 41 bytes long, so the offset 41 in the expected error is
    // its end.
    const QByteArray damaged = R"({"Type":"TJsonSample","Value":{"Count":3,)";
    WriteBytes(Path("Settings.json"), damaged);
    TJsonSample sample;
    sample.FCount = 1;
    const TJSONFileReadResult result = ReadJSONFileToObject(Path("Settings.json"), &sample);
    EXPECT_TRUE(result.Found);
    EXPECT_FALSE(result.Read);
    EXPECT_EQ(result.Error,
              Path("Settings.json") + QStringLiteral(" is not JSON: unterminated object at offset 41"));
    EXPECT_EQ(sample.FCount, 1);
    ASSERT_EQ(Backups().size(), 1);
    EXPECT_EQ(result.BackupFileName, FDir.filePath(Backups().at(0)));
    EXPECT_EQ(ReadBytes(result.BackupFileName), damaged);
    // The backup is a copy; the damaged file stays where it was.
    EXPECT_EQ(ReadBytes(Path("Settings.json")), damaged);
}

TEST_F(JSONFileRead, FileThatStopsAtAnErrorIsKeptTooAndEveryDamageGetsItsOwnBackup)
{
    // Well-formed JSON, but for another class: the error comes from reading the object and not
    // from parsing.
    WriteBytes(Path("Settings.json"), R"({"Type":"TJsonNode","Value":{}})");
    TJsonSample sample;
    const TJSONFileReadResult first = ReadJSONFileToObject(Path("Settings.json"), &sample);
    // The same file is read again at once, and the second backup must not overwrite the first.
    const TJSONFileReadResult second = ReadJSONFileToObject(Path("Settings.json"), &sample);
    EXPECT_EQ(first.Error, QStringLiteral("Class type mismatch in JSONToObject"));
    EXPECT_NE(first.BackupFileName, second.BackupFileName);
    EXPECT_EQ(Backups().size(), 2);
}

TEST_F(JSONFileRead, ReadsAFileWithAByteOrderMarkAndAnswersNotFound)
{
    // The three bytes of the mark and the line break at the end do not count as JSON.
    WriteBytes(Path("Settings.json"), "\xEF\xBB\xBF{\"Type\":\"TJsonSample\",\"Value\":{\"Count\":8}}\r\n");
    TJsonSample sample;
    const TJSONFileReadResult result = ReadJSONFileToObject(Path("Settings.json"), &sample);
    EXPECT_TRUE(result.Read);
    EXPECT_EQ(result.Error, QString());
    EXPECT_EQ(sample.FCount, 8);
    EXPECT_TRUE(Backups().isEmpty());
    // A missing file is answered through Found and raises nothing.
    EXPECT_FALSE(ReadJSONFileToObject(Path("Missing.json"), &sample).Found);
}

} // namespace

#include "Kiv.System.JSON.Serialization.Test.moc"
