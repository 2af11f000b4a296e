// Identifier-valued properties in design diffs and copies.
#include "Kiv.Data.Identifier.h"

#include "Kiv.Data.Modules.h"
#include "Kiv.System.Modules.h"
#include "Kiv.System.NotifyProperty.h"

#include "ModuleScope.h"

#include <gtest/gtest.h>

namespace {

// The accessors for TableName and Display use plain QString just as Comment does, so only the type
// declared in Q_PROPERTY sets the names apart from ordinary text. What the diff does differently
// for them must come from that declared type.
class TNamedThing : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(TIdentString TableName READ TableName WRITE SetTableName)
    Q_PROPERTY(QString Comment READ Comment WRITE SetComment)
    Q_PROPERTY(TIdentString Display READ Display)

public:
    // Q_INVOKABLE puts the default constructor into the meta-object, so an instance can be made
    // from class information alone.
    Q_INVOKABLE TNamedThing() = default;
    [[nodiscard]] QString TableName() const { return FTableName; }
    void SetTableName(const QString& value) { SetAndNotify(FTableName, value, QStringLiteral("TableName")); }
    [[nodiscard]] QString Comment() const { return FComment; }
    void SetComment(const QString& value) { SetAndNotify(FComment, value, QStringLiteral("Comment")); }
    [[nodiscard]] QString Display() const { return FDisplay; }

    // Public because the property has no setter; a test writes the field directly.
    QString FDisplay;

private:
    QString FTableName;
    QString FComment;
};

class IdentifierComparer : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the system scope is up before
    // the data scope and goes down after it.
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Rtti"}};
    TModuleScope FData{DlDataSetModules(), {"Kiv.Data.Identifier"}};
};

struct TDiffCase
{
    const char* A;
    const char* B;
    bool Changed;
};

class IdentifierDiff : public IdentifierComparer, public ::testing::WithParamInterface<TDiffCase>
{};

TEST_P(IdentifierDiff, ComparesLetterCaseButNotQuoting)
{
    TNamedThing a;
    TNamedThing b;
    a.SetTableName(QString::fromUtf8(GetParam().A));
    b.SetTableName(QString::fromUtf8(GetParam().B));
    QStringList changed;
    // Both objects are fresh, so Comment and Display are equal and only TableName can end up in
    // the list.
    GetChangedProperties(&a, &b, changed);
    EXPECT_EQ(changed, GetParam().Changed ? QStringList{QStringLiteral("TableName")} : QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, IdentifierDiff,
                         ::testing::Values(TDiffCase{"t", "t", false}, TDiffCase{"t", "[t]", false},
                                           TDiffCase{"main.t", "[main].[t]", false},
                                           TDiffCase{"t", "T", true}, TDiffCase{"t", "\"t\"", false},
                                           TDiffCase{"Ä", "ä", true}, TDiffCase{"t", "u", true}));

TEST_F(IdentifierComparer, PlainTextPropertiesStillCompareExactly)
{
    TNamedThing a;
    TNamedThing b;
    a.SetComment(QStringLiteral("t"));
    b.SetComment(QStringLiteral("[t]"));
    QStringList changed;
    GetChangedProperties(&a, &b, changed);
    EXPECT_EQ(changed, QStringList{QStringLiteral("Comment")});
}

TEST_F(IdentifierComparer, AReadOnlyNameNeverCountsAsAChange)
{
    TNamedThing a;
    TNamedThing b;
    // Display now differs, "x" against an empty string, yet it must not be listed because it has
    // no WRITE accessor.
    a.FDisplay = QStringLiteral("x");
    QStringList changed;
    GetChangedProperties(&a, &b, changed);
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(IdentifierComparer, ClonesCopyTheNameAndVariantsConvertToText)
{
    TNamedThing a;
    a.SetTableName(QStringLiteral("[my table]"));
    TInstance clone = CloneObject(&a);
    // The downcast holds only because the clone has the same class as its source. The brackets
    // must survive, since copying does not normalise the name.
    EXPECT_EQ(static_cast<TNamedThing*>(clone.get())->TableName(), QStringLiteral("[my table]"));
    const QVariant value = a.property("TableName");
    EXPECT_EQ(value.toString(), QStringLiteral("[my table]"));
    EXPECT_EQ(PropertyKind(FindPublishedProperty(a.metaObject(), QStringLiteral("TableName"))), tkUString);
}

TEST_F(IdentifierComparer, StartingTwiceRegistersOnce)
{
    InitializeIdentifierComparer();
    EXPECT_EQ(TPropertyComparer::GetComparer(QMetaType::fromType<TIdentString>()).GetTypeInfo(),
              QMetaType::fromType<TIdentString>());
}

} // namespace

#include "Kiv.Data.Identifier.Comparer.Test.moc"
