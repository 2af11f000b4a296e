/*
 * Checks how property binding converts a value when the source and target properties differ in
 * kind. TKinds publishes one property for each kind under test, and a table drives single copies
 * between two such objects: set the source, look up the converter, bind, then compare the target
 * or the error. The later tests cover what the table cannot show: equal values are not written
 * again, two-way bindings do not echo, references stay the same object, and a registered converter
 * takes over its pairs. TConverterModules must exist before any binding is used, as it starts the
 * modules and registers the interface kind.
 */
#include "Kiv.Binding.Converters.h"

#include "Kiv.Binding.Converters.EnumToOrdinal.h"
#include "Kiv.Binding.Properties.h"
#include "Kiv.System.NotifyProperty.h"

#include "BindingTestModules.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

// Has no members of its own, since the tests only compare which object a reference points to.
// TShapeRef becomes an interface kind only through the registration in TConverterModules.
class IShape
{
public:
    virtual ~IShape() = default;
};
using TShapeRef = std::shared_ptr<IShape>;

// One published property of every kind the classifier knows; each write that changes a
// value is counted under the property's name.
class TKinds : public TNotifyPropertyChanged
{
    Q_OBJECT

public:
    // A fixed underlying type, so an ordinal past the last name (7 below) is a valid value.
    enum TColour : int
    {
        clRed,
        clGreen,
        clBlue
    };
    // Puts the names into the meta-object, which the conversions between Enum and Str need.
    Q_ENUM(TColour)
    enum TStyle
    {
        // One bit for each style, so a set is the sum of its members: fsBold with fsUnderline is 1
        // + 4 = 5.
        fsBold = 1,
        fsItalic = 2,
        fsUnderline = 4
    };
    Q_DECLARE_FLAGS(TStyles, TStyle)
    Q_FLAG(TStyles)

private:
    // Declaring the properties in a private section does not hide them from the meta-object. The
    // binding reads and writes them through the public accessors below.
    Q_PROPERTY(int Int READ Int WRITE SetInt)
    Q_PROPERTY(qint64 Int64 READ Int64 WRITE SetInt64)
    Q_PROPERTY(double Float READ Float WRITE SetFloat)
    Q_PROPERTY(QString Str READ Str WRITE SetStr)
    Q_PROPERTY(QChar Char READ Char WRITE SetChar)
    Q_PROPERTY(bool Bool READ Bool WRITE SetBool)
    Q_PROPERTY(TColour Enum READ Enum WRITE SetEnum)
    Q_PROPERTY(TStyles Set READ Set WRITE SetSet)
    Q_PROPERTY(QVariant Var READ Var WRITE SetVar)
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
    Q_PROPERTY(TKinds* Obj READ Obj WRITE SetObj)
    Q_PROPERTY(TShapeRef Intf READ Intf WRITE SetIntf)
    Q_PROPERTY(TNotifyEvent Event READ Event WRITE SetEvent)

public:
    Q_INVOKABLE TKinds() = default;

    [[nodiscard]] int Int() const { return FInt; }
    void SetInt(int value) { Store(FInt, value, "Int"); }
    [[nodiscard]] qint64 Int64() const { return FInt64; }
    void SetInt64(qint64 value) { Store(FInt64, value, "Int64"); }
    [[nodiscard]] double Float() const { return FFloat; }
    void SetFloat(double value) { Store(FFloat, value, "Float"); }
    [[nodiscard]] QString Str() const { return FStr; }
    void SetStr(const QString& value) { Store(FStr, value, "Str"); }
    [[nodiscard]] QChar Char() const { return FChar; }
    void SetChar(QChar value) { Store(FChar, value, "Char"); }
    [[nodiscard]] bool Bool() const { return FBool; }
    void SetBool(bool value) { Store(FBool, value, "Bool"); }
    [[nodiscard]] TColour Enum() const { return FEnum; }
    void SetEnum(TColour value) { Store(FEnum, value, "Enum"); }
    [[nodiscard]] TStyles Set() const { return FSet; }
    void SetSet(TStyles value) { Store(FSet, value, "Set"); }
    [[nodiscard]] QVariant Var() const { return FVar; }
    void SetVar(const QVariant& value) { Store(FVar, value, "Var"); }
    [[nodiscard]] QStringList Lines() const { return FLines; }
    void SetLines(const QStringList& value) { Store(FLines, value, "Lines"); }
    [[nodiscard]] TKinds* Obj() const { return FObj; }
    void SetObj(TKinds* value) { Store(FObj, value, "Obj"); }
    [[nodiscard]] TShapeRef Intf() const { return FIntf; }
    void SetIntf(const TShapeRef& value) { Store(FIntf, value, "Intf"); }
    [[nodiscard]] TNotifyEvent Event() const { return FEvent; }
    void SetEvent(const TNotifyEvent& value) { Store(FEvent, value, "Event"); }

    // Counts real changes only, including those a test makes itself while setting up, so some
    // tests clear it before binding.
    std::map<std::string, int> Writes;

private:
    // The common path of the setters. SetAndNotify reports whether the value changed, and only
    // then is the write counted. The name must match the property's, because it is both announced
    // to listeners and used as the key in Writes.
    template <class T, class V>
    void Store(T& field, const V& value, const char* name)
    {
        if (SetAndNotify(field, value, QString::fromLatin1(name)))
            ++Writes[name];
    }

    int FInt = 0;
    qint64 FInt64 = 0;
    double FFloat = 0;
    QString FStr;
    QChar FChar;
    bool FBool = false;
    TColour FEnum = clRed;
    TStyles FSet;
    QVariant FVar;
    QStringList FLines;
    TKinds* FObj = nullptr;
    TShapeRef FIntf;
    TNotifyEvent FEvent;
};

// An enumeration without names in the meta-object, registered by kind as the
// application's settings register theirs.
enum TPlainShade : std::uint8_t
{
    psLight,
    psMedium,
    psDark
};

class TShaded : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(TPlainShade Shade READ Shade WRITE SetShade)

public:
    [[nodiscard]] TPlainShade Shade() const { return FShade; }
    void SetShade(TPlainShade value)
    {
        // An equal value returns before the notification, so writing the same shade again starts
        // no further copy.
        if (value == FShade)
            return;
        // The value is stored before the change is announced, so a binding that reads Shade in
        // response gets the new one.
        FShade = value;
        NotifyPropertyChanged(QStringLiteral("Shade"));
    }

private:
    TPlainShade FShade = psLight;
};

// The constructor's body runs after FModules is built and the destructor's body before it is
// destroyed. The interface kind is therefore registered only while the modules are up.
class TConverterModules
{
public:
    TConverterModules() { RegisterPropertyKind(QMetaType::fromType<TShapeRef>(), tkInterface); }
    ~TConverterModules() { UnregisterPropertyKind(QMetaType::fromType<TShapeRef>()); }

private:
    TBindingModules FModules;
};

// Source and target are both TKinds in the tests that use this, so one lookup serves either side.
QMetaProperty Prop(const char* name)
{
    return FindPublishedProperty(&TKinds::staticMetaObject, QString::fromLatin1(name));
}

// One copy through the binding: source property with its value, target property, the
// value the target then holds (or the error the copy raises), and the converter chosen.
struct TConversionCase
{
    const char* Source;
    // An invalid value means that the source keeps its default, as in the row that starts from
    // Event.
    QVariant SourceValue;
    const char* Target;
    QVariant Expected;
    // Null when the copy should succeed; otherwise the exact message, and Expected has no meaning.
    const char* Error;
    const char* Converter;
};

// GoogleTest finds this by its name and prints a failing case as, for example, "Str -> Int".
void PrintTo(const TConversionCase& c, std::ostream* os)
{
    *os << c.Source << " -> " << c.Target;
}

// Fills the Expected column of rows that should raise an error.
const QVariant kError;

// Some rows mark limits. The number 7 goes into Enum although the last name stands for 2. The
// number 3 becomes fsBold and fsItalic, as 1 + 2. 2.5 becomes 2 in an integer. Names are found in
// any case, and set texts may have brackets and blanks. The text "x\r\ny\nz\r" uses three kinds of
// line break and gives three lines, with no empty one for the break at the end.
const TConversionCase ConversionCases[] = {
    {"Bool", true, "Int", 1, nullptr, "TPropertyConverterEnumToOrdinal"},
    {"Int", 1, "Bool", true, nullptr, "TPropertyConverterOrdinalToEnum"},
    {"Enum", QVariant::fromValue(TKinds::clBlue), "Int", 2, nullptr, "TPropertyConverterEnumToOrdinal"},
    {"Int", 1, "Enum", QVariant::fromValue(TKinds::clGreen), nullptr, "TPropertyConverterOrdinalToEnum"},
    {"Int", 7, "Enum", QVariant::fromValue(TKinds::TColour(7)), nullptr, "TPropertyConverterOrdinalToEnum"},
    {"Set", QVariant::fromValue(TKinds::TStyles(TKinds::fsBold | TKinds::fsUnderline)), "Int", 5, nullptr,
     "TPropertyConverterSetToInteger"},
    {"Int", 3, "Set", QVariant::fromValue(TKinds::TStyles(TKinds::fsBold | TKinds::fsItalic)), nullptr,
     "TPropertyConverterIntegerToSet"},
    {"Int", 7, "Str", QStringLiteral("7"), nullptr, "TPropertyConverter"},
    {"Str", QStringLiteral("42"), "Int", 42, nullptr, "TPropertyConverter"},
    {"Str", QStringLiteral("abc"), "Int", kError,
     "Could not convert variant of type (UnicodeString) into type (Integer)", "TPropertyConverter"},
    {"Int64", qint64(1234567890123), "Str", QStringLiteral("1234567890123"), nullptr, "TPropertyConverter"},
    {"Str", QStringLiteral("-1234567890123"), "Int64", qint64(-1234567890123), nullptr, "TPropertyConverter"},
    {"Float", 2.5, "Str", QStringLiteral("2.5"), nullptr, "TPropertyConverter"},
    {"Str", QStringLiteral("3.25"), "Float", 3.25, nullptr, "TPropertyConverter"},
    {"Str", QStringLiteral("x1"), "Float", kError,
     "Could not convert variant of type (UnicodeString) into type (Double)", "TPropertyConverter"},
    {"Float", 2.5, "Int", 2, nullptr, "TPropertyConverter"},
    {"Int", 3, "Float", 3.0, nullptr, "TPropertyConverter"},
    {"Enum", QVariant::fromValue(TKinds::clBlue), "Str", QStringLiteral("clBlue"), nullptr,
     "TPropertyConverter"},
    {"Str", QStringLiteral("clgreen"), "Enum", QVariant::fromValue(TKinds::clGreen), nullptr,
     "TPropertyConverter"},
    {"Str", QStringLiteral("clPurple"), "Enum", kError, "Invalid property element: clPurple",
     "TPropertyConverter"},
    {"Set", QVariant::fromValue(TKinds::TStyles(TKinds::fsBold | TKinds::fsUnderline)), "Str",
     QStringLiteral("fsBold,fsUnderline"), nullptr, "TPropertyConverter"},
    {"Str", QStringLiteral("[fsItalic, fsBold]"), "Set",
     QVariant::fromValue(TKinds::TStyles(TKinds::fsBold | TKinds::fsItalic)), nullptr, "TPropertyConverter"},
    {"Str", QStringLiteral("fsBold,fsHuge"), "Set", kError, "Invalid property element: fsHuge",
     "TPropertyConverter"},
    {"Bool", true, "Str", QStringLiteral("True"), nullptr, "TPropertyConverter"},
    {"Str", QStringLiteral("true"), "Bool", true, nullptr, "TPropertyConverter"},
    {"Str", QStringLiteral("maybe"), "Bool", kError,
     "Could not convert variant of type (UnicodeString) into type (Boolean)", "TPropertyConverter"},
    {"Char", QChar(u'x'), "Str", QStringLiteral("x"), nullptr, "TPropertyConverter"},
    {"Str", QStringLiteral("y"), "Char", QChar(u'y'), nullptr, "TPropertyConverter"},
    {"Str", QStringLiteral("yz"), "Char", kError,
     "Could not convert variant of type (UnicodeString) into type (Char)", "TPropertyConverter"},
    {"Var", 5, "Int", 5, nullptr, "TPropertyConverter"},
    {"Int", 9, "Var", 9, nullptr, "TPropertyConverter"},
    {"Var", QStringLiteral("text"), "Str", QStringLiteral("text"), nullptr, "TPropertyConverter"},
    {"Lines", QStringList{QStringLiteral("a"), QStringLiteral("b")}, "Str", QStringLiteral("a\r\nb"), nullptr,
     "TPropertyConverterStringsToString"},
    {"Str", QStringLiteral("x\r\ny\nz\r"), "Lines",
     QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}, nullptr,
     "TPropertyConverterStringToStrings"},
    {"Lines", QStringList{QStringLiteral("a"), QString()}, "Lines",
     QStringList{QStringLiteral("a"), QString()}, nullptr, "TPropertyConverterStrings"},
    {"Event", QVariant(), "Str", kError, "Invalid property type: TMethod<TObject*>", "TPropertyConverter"},
    {"Str", QStringLiteral("x"), "Event", kError, "Invalid property type: TMethod<TObject*>",
     "TPropertyConverter"},
    {"Lines", QStringList{QStringLiteral("a")}, "Int", kError, "Invalid property type: QStringList",
     "TPropertyConverter"},
    {"Int", 1, "Obj", kError, "Invalid property type: {anonymous}::TKinds*", "TPropertyConverter"},
};

class ConversionTest : public ::testing::TestWithParam<TConversionCase>
{
protected:
    // Declared first so that both objects are destroyed before the modules.
    TConverterModules FModules;
    TOwned<TKinds> Source{new TKinds};
    TOwned<TKinds> Target{new TKinds};
};

} // namespace

TEST_P(ConversionTest, CopiesByKindOrRaises)
{
    const TConversionCase& c = GetParam();
    if (c.SourceValue.isValid()) {
        ASSERT_TRUE(Prop(c.Source).write(Source.get(), c.SourceValue));
    }
    // Looked up outside the try block, so the choice is also checked for rows whose copy then
    // fails. The choice depends on the two properties, not on the value: "42" and "abc" get the
    // same converter.
    EXPECT_EQ(FindPropertyConverter(Prop(c.Source), Prop(c.Target))->ClassName(),
              QString::fromLatin1(c.Converter));
    // Kept to show that a failed conversion leaves the target as it was.
    const QVariant before = Prop(c.Target).read(Target.get());
    try {
        // Add copies the value at once, so the target can be read without another change to the
        // source.
        PropertyBinding()->Add(Source.get(), QString::fromLatin1(c.Source), Target.get(),
                               QString::fromLatin1(c.Target));
        EXPECT_EQ(c.Error, nullptr) << "no error";
        EXPECT_EQ(Prop(c.Target).read(Target.get()), c.Expected);
    } catch (const Exception& e) {
        // Reached with a null Error when a row that should succeed raises; the text of that
        // exception is then shown.
        ASSERT_NE(c.Error, nullptr) << e.what();
        EXPECT_EQ(e.Message(), QString::fromLatin1(c.Error));
        EXPECT_EQ(Prop(c.Target).read(Target.get()), before);
    }
    // Source and Target belong to this one case, so their binding is ended while both still exist.
    PropertyBinding()->RemoveBindingsForObject(Source.get());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConversionTest, ::testing::ValuesIn(ConversionCases));

class ConverterTest : public ::testing::Test
{
protected:
    TConverterModules FModules;
    TOwned<TKinds> Source{new TKinds};
    TOwned<TKinds> Target{new TKinds};
    TPropertyBinding& Binding = *PropertyBinding();
};

TEST_F(ConverterTest, EqualValuesWriteNothing)
{
    Source->SetStr(QStringLiteral("same"));
    Target->SetStr(QStringLiteral("same"));
    TKinds shared;
    Source->SetObj(&shared);
    Target->SetObj(&shared);
    Source->SetInt(7);
    // Text against a number: the two count as equal, so Var must keep its text and not be
    // overwritten by the integer 7.
    Target->SetVar(QStringLiteral("7"));
    // The setters above have counted their own writes. Cleared here, each count can only come from
    // the bindings.
    Target->Writes.clear();
    Binding.Add(Source.get(), QStringLiteral("Str"), Target.get(), QStringLiteral("Str"));
    Binding.Add(Source.get(), QStringLiteral("Obj"), Target.get(), QStringLiteral("Obj"));
    Binding.Add(Source.get(), QStringLiteral("Int"), Target.get(), QStringLiteral("Var")); // "7" is 7
    EXPECT_EQ(Target->Writes["Str"], 0);
    EXPECT_EQ(Target->Writes["Obj"], 0);
    EXPECT_EQ(Target->Writes["Var"], 0);
    Binding.RemoveBindingsForObject(Source.get());
}

TEST_F(ConverterTest, EnumerationsRegisteredByKindCopyTheirValue)
{
    // The type has no names in the meta-object, so its kind has to be registered before the
    // property is bound.
    RegisterPropertyKind(QMetaType::fromType<TPlainShade>(), tkEnumeration);
    TOwned<TShaded> source(new TShaded);
    TOwned<TShaded> target(new TShaded);
    // Differs from the target's default psLight, so the first copy can be seen.
    source->SetShade(psDark);
    Binding.Add(source.get(), QStringLiteral("Shade"), target.get(), QStringLiteral("Shade"));
    EXPECT_EQ(target->Shade(), psDark);
    source->SetShade(psMedium);
    EXPECT_EQ(target->Shade(), psMedium);
    // Goes back to the value 0, to show that a zero ordinal is copied like the others.
    source->SetShade(psLight);
    EXPECT_EQ(target->Shade(), psLight);
    Binding.RemoveBindingsForObject(source.get());
    UnregisterPropertyKind(QMetaType::fromType<TPlainShade>());
}

TEST_F(ConverterTest, ListTextsCompareWithoutTrailingBlanksAndLineBreaks)
{
    // Joined, the source ends in blanks and a line break after "b". Without them it equals the
    // target's text, so the binding writes nothing.
    Source->SetLines({QStringLiteral("a"), QStringLiteral("b  "), QString()});
    Target->SetLines({QStringLiteral("a"), QStringLiteral("b")});
    Binding.Add(Source.get(), QStringLiteral("Lines"), Target.get(), QStringLiteral("Lines"));
    EXPECT_EQ(Target->Writes["Lines"], 1); // its own first write only
    // A blank at the start of a line does count: " b" differs from "b" and is copied.
    Source->SetLines({QStringLiteral("a"), QStringLiteral(" b")});
    EXPECT_EQ(Target->Lines(), (QStringList{QStringLiteral("a"), QStringLiteral(" b")}));
    Binding.RemoveBindingsForObject(Source.get());
}

TEST_F(ConverterTest, MemoTextAndListBindBothWaysWithoutEcho)
{
    Source->SetLines({QStringLiteral("one"), QStringLiteral("two")});
    Binding.Add(Source.get(), QStringLiteral("Lines"), Target.get(), QStringLiteral("Str"));
    // Closes the circle between the list and the text. This Add copies "one\r\ntwo" back to a list
    // that already says the same, so the list still has only the one write from the setup.
    Binding.Add(Target.get(), QStringLiteral("Str"), Source.get(), QStringLiteral("Lines"));
    EXPECT_EQ(Target->Str(), QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(Source->Writes["Lines"], 1);
    Target->SetStr(QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(Source->Writes["Lines"], 1);
    // A real change does travel back: the list is replaced by a single line.
    Target->SetStr(QStringLiteral("three"));
    EXPECT_EQ(Source->Lines(), QStringList{QStringLiteral("three")});
    Binding.RemoveBindingsForObject(Source.get());
}

TEST_F(ConverterTest, InterfaceAndObjectReferencesAreCopiedNotCloned)
{
    // The checks below compare pointers, so a copy of the shape or of the item, however alike,
    // would fail.
    const auto shape = std::make_shared<IShape>();
    TKinds item;
    Source->SetIntf(shape);
    Source->SetObj(&item);
    Binding.Add(Source.get(), QStringLiteral("Intf"), Target.get(), QStringLiteral("Intf"));
    Binding.Add(Source.get(), QStringLiteral("Obj"), Target.get(), QStringLiteral("Obj"));
    EXPECT_EQ(FindPropertyConverter(Prop("Intf"), Prop("Intf"))->ClassName(),
              QStringLiteral("TPropertyConverterInterface"));
    EXPECT_EQ(Target->Intf(), shape);
    EXPECT_EQ(Target->Obj(), &item);
    Binding.RemoveBindingsForObject(Source.get());
}

TEST_F(ConverterTest, ConverterCalledForAForeignPairRaises)
{
    try {
        // Called directly, past the lookup that would have picked another converter for text and a
        // list. The converter must raise an error for a pair it does not handle.
        TPropertyConverterEnumToOrdinal::Class()->UpdateProperty(Source.get(), Prop("Str"), Target.get(),
                                                                 Prop("Lines"));
        ADD_FAILURE() << "no error";
    } catch (const EBindingException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unhandled conversion from QString to QStringList"));
    }
}

namespace {

// Serves every integer pair by doubling, to show who is asked.
class TDoublingConverter : public TPropertyConverter
{
public:
    [[nodiscard]] bool Handles(const QMetaProperty& s, const QMetaProperty& t) const override
    {
        // Both sides must be plain integers. Bool has another kind, so the pair of Bool and Int is
        // left to the converters registered before.
        return PropertyKind(s) == tkInteger && PropertyKind(t) == tkInteger;
    }
    void UpdateProperty(QObject* source, const QMetaProperty& s, QObject* target,
                        const QMetaProperty& t) const override
    {
        SetOrdProp(target, t, 2 * GetOrdProp(source, s));
    }
};

} // namespace

TEST_F(ConverterTest, LaterRegistrationServesItsPairs)
{
    // Registered by its address and living only as long as this test, so it must be unregistered
    // before the test returns.
    const TDoublingConverter doubling;
    RegisterPropertyConverter(&doubling);
    Source->SetInt(21);
    Binding.Add(Source.get(), QStringLiteral("Int"), Target.get(), QStringLiteral("Int"));
    // 2 * 21. A plain copy would give 21, so the result proves that the later registration was
    // asked first.
    EXPECT_EQ(Target->Int(), 42);
    // The new converter declines this pair in Handles, and the search goes on to the one that
    // served it before.
    EXPECT_EQ(FindPropertyConverter(Prop("Bool"), Prop("Int")), TPropertyConverterEnumToOrdinal::Class());
    UnregisterPropertyConverter(&doubling);
    Binding.RemoveBindingsForObject(Source.get());
}

#include "Kiv.Binding.Converters.Test.moc"
