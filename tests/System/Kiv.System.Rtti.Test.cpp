/*
 * Copies, clones, compares and creates objects through their Qt meta-object properties and checks
 * the outcome. The classes at the top declare different mixes of properties, base classes and
 * constructors, and the Reflection fixture keeps the modules open around a test. A typical test
 * fills a source, hands it to CopyPublishedProperties, CloneObject or a compare call, and then
 * checks values, object identity or the exact error text. MessageOf and InnerMessageOf turn a
 * thrown error into a string for that purpose. Later tests cover property lookup, replaceable
 * comparers and the class registry.
 */
#include "Kiv.System.Rtti.h"

#include "Kiv.System.Cloneable.h"
#include "Kiv.System.Collections.h"
#include "Kiv.System.Modules.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <QPoint>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Serves both as the nested object and as the list item of TDerivedRecord.
class TChild : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    // Q_INVOKABLE records the constructor in the meta-object, so an instance can be made from a
    // QMetaObject alone. Without it, creation by class would find no constructor.
    Q_INVOKABLE TChild() = default;
    [[nodiscard]] QString Caption() const { return FCaption; }
    void SetCaption(const QString& value) { SetAndNotify(FCaption, value, QStringLiteral("Caption")); }

private:
    QString FCaption;
};

// Base level for several classes below, so that a walk over the properties has to cross from one
// class to the next.
class TBaseRecord : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(int Id READ Id WRITE SetId)
    Q_PROPERTY(QString Name READ Name WRITE SetName)

public:
    Q_INVOKABLE TBaseRecord() = default;
    [[nodiscard]] int Id() const { return FId; }
    void SetId(int value) { SetAndNotify(FId, value, QStringLiteral("Id")); }
    [[nodiscard]] QString Name() const { return FName; }
    void SetName(const QString& value) { SetAndNotify(FName, value, QStringLiteral("Name")); }

private:
    int FId = 0;
    QString FName;
};

// Owns its child and its list; both are published, so copies must fill the target's own.
class TDerivedRecord : public TBaseRecord
{
    Q_OBJECT
    Q_PROPERTY(double Weight READ Weight WRITE SetWeight)
    Q_PROPERTY(TChild* Child READ Child WRITE SetChild)
    Q_PROPERTY(TKivObjectListBase* Children READ Children WRITE SetChildren)
    Q_PROPERTY(QString Computed READ Computed)

public:
    Q_INVOKABLE TDerivedRecord() = default;
    [[nodiscard]] double Weight() const { return FWeight; }
    void SetWeight(double value) { FWeight = value; }
    [[nodiscard]] TChild* Child() const { return FChild.get(); }
    // Copies the content of value into the owned child instead of storing the pointer. The child
    // keeps its address over a copy, and ownership never moves between records.
    void SetChild(TChild* value) { CopyPublishedProperties(value, FChild.get()); }
    [[nodiscard]] TKivObjectListBase* Children() const { return FChildren.get(); }
    // Dereferences value, so a null list must not be passed. The owned list object stays the same
    // and only its items are refilled.
    void SetChildren(TKivObjectListBase* value) { FChildren->CopyFrom(*value); }
    [[nodiscard]] QString Computed() const { return FComputed; }

    // Public so that a test can set it directly: the Computed property has no WRITE accessor, and
    // a compare is expected to ignore it.
    QString FComputed;

private:
    double FWeight = 0;
    // Created together with the record, so SetChild and SetChildren have an object to fill from
    // the start.
    TOwned<TChild> FChild{new TChild};
    TOwned<TKivObjectList<TChild>> FChildren{new TKivObjectList<TChild>};
};

// Reflected through its base's meta-object: cloning must notice.
class TWithoutMetaObject : public TBaseRecord
{};

// Its one invokable constructor wants an int, which is neither the parameterless nor the owner
// form, so creation by class has to fail.
class TNeedsArguments : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TNeedsArguments(int) {}
};

// Offers only the owner form of constructor, with no parameterless one to fall back on.
class TWithOwner : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TWithOwner(QObject* owner) : QObject(owner) {}
};

// Carries a QPoint, a record type that copy and compare are both expected to reject by property
// name.
class TWithRecord : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QPoint Where READ Where WRITE SetWhere)

public:
    Q_INVOKABLE TWithRecord() = default;
    [[nodiscard]] QPoint Where() const { return FWhere; }
    void SetWhere(QPoint value) { FWhere = value; }

private:
    QPoint FWhere;
};

// Holds a borrowed pointer. SetTarget stores what it is given, unlike TDerivedRecord::SetChild, so
// a copy that simply assigned the property would leave two objects pointing at the same target.
class TWithReference : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* Target READ Target WRITE SetTarget)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)

public:
    Q_INVOKABLE TWithReference() = default;
    [[nodiscard]] QObject* Target() const { return FTarget; }
    void SetTarget(QObject* value) { FTarget = value; }
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }

private:
    QObject* FTarget = nullptr;
    TNotifyEvent FOnChange;
};

// Offers one property per row of the classification table. The tests use its static meta-object
// and its enum types, and never create an instance.
class TKinds : public QObject
{
    Q_OBJECT

public:
    enum TColor
    {
        clRed,
        clGreen
    };
    // Q_ENUM, and Q_FLAG below, register the types with the meta-object, which lets QMetaProperty
    // report Color as an enum and Styles as a flag type.
    Q_ENUM(TColor)
    enum TStyle
    {
        // Single bits, so that styles can be combined: bold with italic is 1 | 2 = 3.
        fsBold = 1,
        fsItalic = 2
    };
    Q_DECLARE_FLAGS(TStyles, TStyle)
    Q_FLAG(TStyles)

    [[nodiscard]] TStyles Styles() const { return FStyles; }
    void SetStyles(TStyles value) { FStyles = value; }

private:
    // MEMBER lets the generated meta-object code read and write a field directly, so most of these
    // properties need no accessors.
    Q_PROPERTY(int Integer MEMBER FInteger)
    Q_PROPERTY(qint64 Int64 MEMBER FInt64)
    Q_PROPERTY(bool Boolean MEMBER FBoolean)
    Q_PROPERTY(TColor Color MEMBER FColor)
    Q_PROPERTY(TStyles Styles READ Styles WRITE SetStyles)
    Q_PROPERTY(double Float MEMBER FFloat)
    Q_PROPERTY(QString Text MEMBER FText)
    Q_PROPERTY(QChar Letter MEMBER FLetter)
    Q_PROPERTY(QVariant Any MEMBER FAny)
    Q_PROPERTY(QObject* Object MEMBER FObject)
    Q_PROPERTY(QStringList Lines MEMBER FLines)
    Q_PROPERTY(TNotifyEvent OnClick MEMBER FOnClick)
    Q_PROPERTY(QByteArray Bytes MEMBER FBytes)
    Q_PROPERTY(QList<int> Numbers MEMBER FNumbers)
    Q_PROPERTY(QPoint Point MEMBER FPoint)
    Q_PROPERTY(IObjectList* List MEMBER FList)

    int FInteger = 0;
    qint64 FInt64 = 0;
    bool FBoolean = false;
    TColor FColor = clRed;
    TStyles FStyles;
    double FFloat = 0;
    QString FText;
    QChar FLetter;
    QVariant FAny;
    QObject* FObject = nullptr;
    QStringList FLines;
    TNotifyEvent FOnClick;
    QByteArray FBytes;
    QList<int> FNumbers;
    QPoint FPoint;
    // An interface pointer, expected to classify as tkPointer, while the QObject pointer in
    // FObject counts as tkClass.
    IObjectList* FList = nullptr;
};

// Every kind a copy carries as a value, over two class levels: the base's properties
// through its own accessors, the descendant's partly as plain members.
class TValueKinds : public TBaseRecord
{
    Q_OBJECT

public:
    Q_INVOKABLE TValueKinds() = default;
    [[nodiscard]] TKinds::TStyles Styles() const { return FStyles; }
    void SetStyles(TKinds::TStyles value) { FStyles = value; }
    [[nodiscard]] QStringList Lines() const { return FLines; }
    void SetLines(const QStringList& value) { FLines = value; }

    // Public so that the test can fill the source and look into the clone without going through
    // the property system it is checking.
    qint64 FInt64 = 0;
    bool FBoolean = false;
    TKinds::TColor FColor = TKinds::clRed;
    TKinds::TStyles FStyles;
    double FFloat = 0;
    QChar FLetter;
    QVariant FAny;
    QStringList FLines;
    TNotifyEvent FOnClick;

private:
    Q_PROPERTY(qint64 Int64 MEMBER FInt64)
    Q_PROPERTY(bool Boolean MEMBER FBoolean)
    Q_PROPERTY(TKinds::TColor Color MEMBER FColor)
    Q_PROPERTY(TKinds::TStyles Styles READ Styles WRITE SetStyles)
    Q_PROPERTY(double Float MEMBER FFloat)
    Q_PROPERTY(QChar Letter MEMBER FLetter)
    Q_PROPERTY(QVariant Any MEMBER FAny)
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
    Q_PROPERTY(TNotifyEvent OnClick MEMBER FOnClick)
};

// Counts the bracket and the extra step a copy gives its object.
class TCountingFaces : public IUpdateBracket, public ICopyProperties
{
public:
    void BeginUpdate() override { ++Begins; }
    void EndUpdate() override { ++Ends; }
    void CopyProperties(const TObject* source) override { CopiedFrom = source; }

    // A copy must raise Begins and Ends by one each on its target and leave both at zero on its
    // source.
    int Begins = 0;
    int Ends = 0;
    // The source handed over by the latest copy; the tests compare the address and do not follow
    // it.
    const TObject* CopiedFrom = nullptr;
};

// The faces sit behind the reflected base; in the second class as a virtual base.
class TBracketed : public TBaseRecord, public TCountingFaces
{
    Q_OBJECT

public:
    Q_INVOKABLE TBracketed() = default;
};

// The position of a virtual base is looked up at run time. Code that reached the faces at a fixed
// offset could pass with TBracketed and still break here.
class TVirtuallyBracketed : public TBaseRecord, public virtual TCountingFaces
{
    Q_OBJECT

public:
    Q_INVOKABLE TVirtuallyBracketed() = default;
};

class TLines : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList Lines MEMBER FLines)

public:
    Q_INVOKABLE TLines() = default;
    QStringList FLines;
};

// Has two handlers, so that events can share a receiver and differ only in the method they call.
class TClickTarget : public TObject
{
public:
    void Clicked(TObject*) {}
    void Pressed(TObject*) {}
};

class Reflection : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so the module scope opens before a
    // test body runs and closes after it.
    TModuleScope FModules{KivSystemModules(), {"Kiv.System.SmartReferences", "Kiv.System.Rtti"}};
};

template <class T>
TOwned<T> Make()
{
    return TOwned<T>(new T);
}

// Gives all five writable properties (Id, Name, Weight, Child and Children) content that differs
// from a fresh record. Tests comparing against a default record rely on every one of them being
// different, so a new writable property should be filled here too.
TOwned<TDerivedRecord> MakeFilled()
{
    auto record = Make<TDerivedRecord>();
    record->SetId(7);
    record->SetName(QStringLiteral("orders"));
    record->SetWeight(2.5);
    record->Child()->SetCaption(QStringLiteral("inner"));
    for (const char* caption : {"a", "b"}) {
        auto* child = new TChild;
        child->SetCaption(QString::fromLatin1(caption));
        // The list receives the bare pointer and nothing here deletes it, so the list has to own
        // its items.
        record->Children()->Add(child);
    }
    return record;
}

// Returns a fixed text when nothing was thrown, so a missing exception shows up as a readable
// mismatch. Anything not derived from Exception passes through and fails the test.
QString MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("no exception");
}

// Reaches one level deeper than MessageOf: it catches the reflection error and reads the message
// of the error stored inside. An outer exception of another type passes through, while an inner
// one of another type ends in the closing text.
QString InnerMessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EReflectionError& e) {
        try {
            // An exception_ptr can only be inspected by throwing it again. The pointer must not be
            // null here, so the action has to fail with a stored inner error.
            std::rethrow_exception(e.InnerException());
        } catch (const Exception& inner) {
            return inner.Message();
        } catch (...) {
        }
    }
    return QStringLiteral("no inner exception");
}

} // namespace

struct TKindCase
{
    const char* property;
    const char* kind;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as TKindCase.
void PrintTo(const TKindCase& c, std::ostream* os)
{
    *os << c.property << " -> " << c.kind;
}

// Reflection already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class PropertyKinds : public Reflection, public ::testing::WithParamInterface<TKindCase>
{};

TEST_P(PropertyKinds, ClassifiesEveryKind)
{
    const QMetaProperty property =
        FindPublishedProperty(&TKinds::staticMetaObject, QString::fromLatin1(GetParam().property));
    // Stops the case when the lookup fails, since an invalid property has no kind to ask for.
    ASSERT_TRUE(property.isValid());
    EXPECT_EQ(TypeKindName(PropertyKind(property)), QString::fromLatin1(GetParam().kind));
}

// Some kinds are less obvious: a bool counts as an enumeration, a QStringList as a class and a
// QByteArray as a dynamic array. The closing lambda names each case after its property, so those
// names must stay unique and free of characters that GoogleTest rejects.
INSTANTIATE_TEST_SUITE_P(Cases, PropertyKinds,
                         ::testing::Values(TKindCase{"Integer", "tkInteger"}, TKindCase{"Int64", "tkInt64"},
                                           TKindCase{"Boolean", "tkEnumeration"},
                                           TKindCase{"Color", "tkEnumeration"}, TKindCase{"Styles", "tkSet"},
                                           TKindCase{"Float", "tkFloat"}, TKindCase{"Text", "tkUString"},
                                           TKindCase{"Letter", "tkWChar"}, TKindCase{"Any", "tkVariant"},
                                           TKindCase{"Object", "tkClass"}, TKindCase{"Lines", "tkClass"},
                                           TKindCase{"OnClick", "tkMethod"}, TKindCase{"Bytes", "tkDynArray"},
                                           TKindCase{"Numbers", "tkDynArray"}, TKindCase{"Point", "tkRecord"},
                                           TKindCase{"List", "tkPointer"}),
                         [](const auto& info) { return std::string(info.param.property); });

TEST_F(Reflection, WalksBaseClassPropertiesFirstThenDeclarationOrder)
{
    auto a = MakeFilled();
    // Left at its defaults, so each writable property differs from the filled record.
    auto b = Make<TDerivedRecord>();
    b->FComputed = QStringLiteral("read-only differences never count");
    QStringList names;
    GetChangedProperties(a.get(), b.get(), names);
    // Id and Name come from TBaseRecord; the other three follow in the order of their Q_PROPERTY
    // lines.
    EXPECT_EQ(names, (QStringList{"Id", "Name", "Weight", "Child", "Children"}));
}

TEST_F(Reflection, CopyRoundTripsNestedObjectsWithoutSharingThem)
{
    auto source = MakeFilled();
    auto target = Make<TDerivedRecord>();
    // Remembered before the copy, to show afterwards that the target filled its own child and did
    // not take over another one.
    TChild* ownChild = target->Child();
    CopyPublishedProperties(source.get(), target.get());

    EXPECT_TRUE(ComparePublishedProperties(source.get(), target.get()));
    EXPECT_EQ(target->Child(), ownChild);
    EXPECT_EQ(target->Child()->Caption(), QStringLiteral("inner"));
    // An ASSERT rather than an EXPECT, because items 0 and 1 are read further down.
    ASSERT_EQ(target->Children()->Count(), 2);
    EXPECT_NE(target->Children()->GetItem(0), source->Children()->GetItem(0));

    // Changing the source after the copy would show through in the target if the two shared a
    // child.
    source->Child()->SetCaption(QStringLiteral("changed"));
    source.reset(); // freeing the source must leave the copy whole
    EXPECT_EQ(target->Child()->Caption(), QStringLiteral("inner"));
    EXPECT_EQ(static_cast<TChild*>(target->Children()->GetItem(1))->Caption(), QStringLiteral("b"));
}

TEST_F(Reflection, CloneIsAnEqualObjectOfTheSameClass)
{
    auto source = MakeFilled();
    TInstance clone = CloneObject(source.get());
    // Checks the real class of the clone, which also makes the static_cast on the next line valid.
    ASSERT_NE(dynamic_cast<TDerivedRecord*>(clone.get()), nullptr);
    EXPECT_NE(static_cast<TDerivedRecord*>(clone.get())->Child(), source->Child());
    EXPECT_TRUE(ComparePublishedProperties(source.get(), clone.get()));
    // Cloning null gives null and does not raise an error.
    EXPECT_EQ(CloneObject(nullptr), nullptr);
}

TEST_F(Reflection, CloneCarriesEveryValueKindAtEveryClassLevel)
{
    // Declared before the source and the clone, so it is destroyed after both; their events point
    // at it.
    TClickTarget target;
    TValueKinds source;
    source.SetId(-42);
    // Contains letters outside Latin-1, which a narrowing text conversion on the way would lose.
    source.SetName(QStringLiteral("Größe \u65e5\u672c"));
    // The lowest 64-bit value would be cut off if the copy passed it through a 32-bit integer.
    source.FInt64 = std::numeric_limits<qint64>::min();
    source.FBoolean = true;
    source.FColor = TKinds::clGreen;
    source.FStyles = TKinds::TStyles(TKinds::fsBold) | TKinds::fsItalic;
    // A sum of powers of two, exact in binary, so the check can use plain equality.
    source.FFloat = -0.125;
    source.FLetter = QChar(0x00DF);
    source.FAny = QVariant(QStringLiteral("inside a variant"));
    // The empty middle line would vanish if the list were joined and split again with empty parts
    // dropped.
    source.FLines = {QStringLiteral("first"), QString(), QStringLiteral("third")};
    source.FOnClick = TNotifyEvent(&target, &TClickTarget::Clicked);

    const TInstance instance = CloneObject(&source);
    const auto* clone = dynamic_cast<const TValueKinds*>(instance.get());
    ASSERT_NE(clone, nullptr);
    // Each row is read back from the clone by property name. OnClick has no row and is compared
    // with == after the loop.
    const struct
    {
        const char* Property;
        QVariant Expected;
    } cases[] = {
        {"Id", -42},
        {"Name", source.Name()},
        {"Int64", QVariant::fromValue(std::numeric_limits<qint64>::min())},
        {"Boolean", true},
        {"Color", QVariant::fromValue(TKinds::clGreen)},
        {"Styles", QVariant::fromValue(TKinds::TStyles(TKinds::fsBold) | TKinds::fsItalic)},
        {"Float", -0.125},
        {"Letter", QVariant(QChar(0x00DF))},
        {"Any", QVariant(QStringLiteral("inside a variant"))},
        {"Lines", QStringList{QStringLiteral("first"), QString(), QStringLiteral("third")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clone->property(c.Property), c.Expected) << c.Property;
    EXPECT_TRUE(clone->FOnClick == source.FOnClick);
    EXPECT_TRUE(ComparePublishedProperties(&source, clone));
    // QStringList shares its data until one side writes. Changing the source here detaches it, and
    // the clone must still hold the old first line.
    source.FLines.front() = QStringLiteral("changed after the copy");
    EXPECT_EQ(clone->FLines.front(), QStringLiteral("first"));
}

TEST_F(Reflection, CopyBracketsATargetAndHandsItsExtraStepTheSource)
{
    const auto check = [&]<class T>() {
        // Adds the class name to any failure message, since the same checks run for two classes.
        SCOPED_TRACE(T::staticMetaObject.className());
        TBaseRecord base;
        base.SetName(QStringLiteral("from the base class"));
        T source;
        source.SetName(QStringLiteral("from its own class"));
        T target;
        // A plain TBaseRecord has no update bracket of its own, so this copy shows that the target
        // alone decides whether one is used.
        CopyPublishedProperties(&base, &target);
        EXPECT_EQ(target.Name(), base.Name());
        EXPECT_EQ(target.CopiedFrom, static_cast<const TObject*>(&base));
        CopyPublishedProperties(&source, &target);
        EXPECT_EQ(target.Name(), source.Name());
        EXPECT_EQ(target.CopiedFrom, static_cast<const TObject*>(&source));
        // Two copies went into this target, each with one begin and one end: 1 + 1 = 2.
        EXPECT_EQ(target.Begins, 2);
        EXPECT_EQ(target.Ends, 2);
        EXPECT_EQ(source.Begins, 0) << "the source is only read";
    };
    // T appears in no parameter and cannot be deduced, so it is named through an explicit
    // operator() call.
    check.operator()<TBracketed>();
    check.operator()<TVirtuallyBracketed>();
}

TEST_F(Reflection, ComparesOwnedListsItemByItemInOrder)
{
    auto a = MakeFilled();
    auto b = MakeFilled();
    EXPECT_TRUE(ComparePublishedProperties(a.get(), b.get()));
    // The captions of b now read "b", "a" against "a", "b". The content is the same, so only the
    // order can make the lists differ.
    static_cast<TKivObjectList<TChild>*>(b->Children())->Exchange(0, 1);
    EXPECT_FALSE(ComparePublishedProperties(a.get(), b.get()));
    QStringList names;
    GetChangedProperties(a.get(), b.get(), names);
    EXPECT_EQ(names, QStringList{"Children"});
}

TEST_F(Reflection, ComparesValuesObjectsAndHandlers)
{
    auto a = Make<TDerivedRecord>();
    auto b = Make<TDerivedRecord>();
    a->SetWeight(std::numeric_limits<double>::quiet_NaN());
    b->SetWeight(std::numeric_limits<double>::quiet_NaN());
    // Plain == says that NaN differs from itself, so two unset weights are equal only if the
    // compare treats NaN specially.
    EXPECT_TRUE(ComparePublishedProperties(a.get(), b.get())) << "NaN is the same unset value";

    TWithReference x;
    TWithReference y;
    TClickTarget target;
    TBaseRecord referenced;
    x.SetTarget(&referenced);
    EXPECT_FALSE(ComparePublishedProperties(&x, &y)) << "an empty reference differs from a set one";
    TBaseRecord equalContent;
    y.SetTarget(&equalContent);
    // The targets are two separate objects with the same class and default values, so references
    // are compared by content and not by address.
    EXPECT_TRUE(ComparePublishedProperties(&x, &y));

    x.SetOnChange(TNotifyEvent(&target, &TClickTarget::Clicked));
    // The targets still compare equal from the check above and the receiver is the same, so only
    // the handler method can decide the result.
    y.SetOnChange(TNotifyEvent(&target, &TClickTarget::Pressed));
    EXPECT_FALSE(ComparePublishedProperties(&x, &y));
    y.SetOnChange(TNotifyEvent(&target, &TClickTarget::Clicked));
    EXPECT_TRUE(ComparePublishedProperties(&x, &y));
}

TEST_F(Reflection, StringListsCompareByLinesWithLetterCase)
{
    TLines a;
    TLines b;
    a.FLines = QStringList{"One", "two"};
    b.FLines = QStringList{"one", "two"};
    QStringList names;
    GetChangedProperties(&a, &b, names);
    // "One" and "one" differ only in the case of a letter, and that is enough to report the
    // property.
    EXPECT_EQ(names, QStringList{"Lines"});
    CopyPublishedProperties(&a, &b);
    EXPECT_EQ(b.FLines, a.FLines);
    EXPECT_TRUE(ComparePublishedProperties(&a, &b));
}

TEST_F(Reflection, ObjectsOfDifferentClassesDifferInClassTypeOnly)
{
    auto base = Make<TBaseRecord>();
    auto derived = Make<TDerivedRecord>();
    QStringList names;
    GetChangedProperties(base.get(), derived.get(), names);
    // A class mismatch is reported as the single entry ClassType, without listing Weight, Child or
    // Children.
    EXPECT_EQ(names, QStringList{"ClassType"});
    names.clear();
    // Neither an object against itself nor one against null may add a name. Both calls write to
    // the same list, so an entry from either would fail the check below.
    GetChangedProperties(base.get(), base.get(), names);
    GetChangedProperties(base.get(), nullptr, names);
    EXPECT_EQ(names, QStringList());
    EXPECT_FALSE(ComparePublishedProperties(base.get(), derived.get()));
    EXPECT_TRUE(ComparePublishedProperties(nullptr, nullptr));
}

TEST_F(Reflection, CopiesOnlyFromABaseClassToItsDescendants)
{
    auto base = Make<TBaseRecord>();
    base->SetName(QStringLiteral("shared"));
    auto derived = Make<TDerivedRecord>();
    // The source is the base class, so each property it has also exists on the target.
    CopyPublishedProperties(base.get(), derived.get());
    EXPECT_EQ(derived->Name(), QStringLiteral("shared"));
    // The other direction is refused, and the message names both classes.
    EXPECT_EQ(MessageOf([&] { CopyPublishedProperties(derived.get(), base.get()); }),
              QStringLiteral("Cannot copy TDerivedRecord to TBaseRecord"));
}

TEST_F(Reflection, CopyNeverHandsOverAReferenceItCannotFill)
{
    TWithReference source;
    TWithReference target;
    TBaseRecord referenced;
    source.SetTarget(&referenced);
    // Kept as a lambda because it runs twice, once for the outer message and once for the inner
    // one.
    const auto copy = [&] { CopyPublishedProperties(&source, &target); };
    EXPECT_EQ(MessageOf(copy), QStringLiteral("Can not copy property TWithReference.Target"));
    // The outer error names the property and the inner one gives the reason: the target holds no
    // object that could be filled.
    EXPECT_EQ(InnerMessageOf(copy), QStringLiteral("Cannot copy TBaseRecord to nil"));
    // The source's pointer must not have been passed on, even after two failed copies.
    EXPECT_EQ(target.Target(), nullptr);
}

TEST_F(Reflection, UnsupportedPropertyTypesFailWithTheirNames)
{
    TWithRecord record;
    const auto clone = [&] { (void)CloneObject(&record); };
    EXPECT_EQ(MessageOf(clone), QStringLiteral("Can not copy property TWithRecord.Where"));
    // Cloning reads the property as part of its copy step, so the outer text is the copy wording
    // while the inner one names the unsupported property.
    EXPECT_EQ(InnerMessageOf(clone), QStringLiteral("Unsupported property type: Where"));
    TWithRecord other;
    EXPECT_EQ(MessageOf([&] { (void)ComparePublishedProperties(&record, &other); }),
              QStringLiteral("Can not compare property TWithRecord.Where"));
}

TEST_F(Reflection, CreatesThroughAParameterlessOrOwnerConstructor)
{
    TInstance made = CreateInstanceOfClass(&TWithOwner::staticMetaObject);
    ASSERT_NE(made, nullptr);
    // The owner constructor was used with a null owner, so the caller holds the only claim on the
    // new object.
    EXPECT_EQ(made->parent(), nullptr);
    EXPECT_EQ(MessageOf([] { (void)CreateInstanceOfClass(&TNeedsArguments::staticMetaObject); }),
              QStringLiteral("Constructor not found for class TNeedsArguments"));
}

TEST_F(Reflection, CloneNoticesASubclassWithoutItsOwnMetaObject)
{
    // Without Q_OBJECT the class inherits the meta-object of TBaseRecord. Creating by meta-object
    // therefore yields a TBaseRecord, and returning that as a clone would silently lose the real
    // class.
    TOwned<TWithoutMetaObject> source(new TWithoutMetaObject);
    EXPECT_EQ(
        MessageOf([&] { (void)CloneObject(source.get()); }),
        QStringLiteral("Error creating class: expected (anonymous namespace)::TWithoutMetaObject actual "
                       "(anonymous namespace)::TBaseRecord"));
}

TEST_F(Reflection, FindsPropertiesWithoutLetterCase)
{
    auto record = Make<TDerivedRecord>();
    EXPECT_EQ(GetPropertyTypeInfo(record.get(), QStringLiteral("wEIGHT")), QMetaType::fromType<double>());
    // objectName comes from QObject itself and must stay hidden from the lookup. Like an unknown
    // name, it gives an invalid type and no error.
    EXPECT_FALSE(GetPropertyTypeInfo(record.get(), QStringLiteral("objectName")).isValid());
    EXPECT_FALSE(GetPropertyTypeInfo(record.get(), QStringLiteral("Missing")).isValid());
}

namespace {

// Replaces the normal text comparison with one that ignores letter case, so that its effect can be
// seen from outside.
class TCaselessTextComparer : public TPropertyComparer
{
public:
    // Names the property type this comparer decides for; the same type is passed to
    // UnregisterComparer later.
    [[nodiscard]] QMetaType GetTypeInfo() const override { return QMetaType::fromType<QString>(); }
    [[nodiscard]] bool SameProperty(const QObject* source, const QObject* target,
                                    const QString& propertyName) const override
    {
        // QObject::property takes a plain character pointer, so the converted name is kept in a
        // variable that outlives both calls.
        const QByteArray name = propertyName.toLatin1();
        return source->property(name).toString().compare(target->property(name).toString(),
                                                         Qt::CaseInsensitive) == 0;
    }
};

} // namespace

TEST_F(Reflection, RegisteredComparerDecidesForItsTypeOnce)
{
    auto a = Make<TBaseRecord>();
    auto b = Make<TBaseRecord>();
    a->SetName(QStringLiteral("Orders"));
    b->SetName(QStringLiteral("ORDERS"));
    // Fixes the normal case-sensitive result first, so that the change after registering can only
    // come from the comparer.
    EXPECT_FALSE(ComparePublishedProperties(a.get(), b.get()));
    TPropertyComparer::RegisterComparer(std::make_unique<TCaselessTextComparer>());
    EXPECT_TRUE(ComparePublishedProperties(a.get(), b.get()));
    // A second comparer for the same type is refused and does not replace the first.
    EXPECT_EQ(
        MessageOf([] { TPropertyComparer::RegisterComparer(std::make_unique<TCaselessTextComparer>()); }),
        QStringLiteral("Property comparer already registered"));
    // Brings back the case-sensitive rule for QString, which the last check confirms.
    TPropertyComparer::UnregisterComparer(QMetaType::fromType<QString>());
    EXPECT_FALSE(ComparePublishedProperties(a.get(), b.get()));
}

TEST_F(Reflection, FindsRegisteredClassesByName)
{
    // Having a meta-object is not enough: a class is found by name only once it is registered.
    EXPECT_EQ(FindClass(QStringLiteral("TChild")), nullptr);
    RegisterClass(&TChild::staticMetaObject);
    // Registering twice is allowed and not counted, since a single UnregisterClass below removes
    // the class again.
    RegisterClass(&TChild::staticMetaObject);
    EXPECT_EQ(FindClass(QStringLiteral("TChild")), &TChild::staticMetaObject);
    // Class names are matched with letter case, unlike property names.
    EXPECT_EQ(FindClass(QStringLiteral("tchild")), nullptr);
    UnregisterClass(&TChild::staticMetaObject);
    EXPECT_EQ(FindClass(QStringLiteral("TChild")), nullptr);
}

#include "Kiv.System.Rtti.Test.moc"
