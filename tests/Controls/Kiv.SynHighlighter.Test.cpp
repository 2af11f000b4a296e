/*
 * Checks the list of colour schemes: its defaults, its JSON form, copying, lookup and how a theme
 * picks a scheme. A scheme is a highlighter object owned by the list, and its name is derived from
 * its language and the darkness of its background. Most tests fill the list with the defaults
 * first, then compare names, JSON text or published properties. The fixture counts OnChange, since
 * a bulk load or copy must notify once and a failed load not at all.
 */
#include "Kiv.SynHighlighter.h"

#include "Dorvane.SynHighlighters.h"
#include "HighlighterTestSupport.h"
#include "Kiv.SynHighlighterSQLite.h"
#include "Kiv.System.JSON.Serialization.h"
#include "Kiv.UI.EditorThemes.h"
#include "SynEditPackHighlighters.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Gives class and scheme name in list order, such as TKivSynSQLiteSyn:SQL Dark, so one comparison
// covers types, names and sequence.
QStringList SchemeNames(const TKivSyntaxHighlighterList& list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << QString::fromLatin1(list.Items(i)->metaObject()->className()) + QLatin1Char(':') +
                     GetSchemeName(*list.Items(i));
    return names;
}

TJSONValue ParseJSON(const QString& text)
{
    // Text that does not parse to a JSON object gives an empty object here, not an error.
    return TJSONValue::FromQJsonValue(QJsonDocument::fromJson(text.toUtf8()).object());
}

class HighlighterSchemes : public HighlighterModules
{
protected:
    TKivSyntaxHighlighterList FList;
    int FChanges = 0;

    void SetUp() override
    {
        QObject::connect(&FList, &TKivSyntaxHighlighterList::OnChange, [this] { ++FChanges; });
    }
};

TEST_F(HighlighterSchemes, DefaultsMatchTheGoldenFile)
{
    ResetDefaultHighlighters(FList);
    QFile golden(QStringLiteral(DORVANE_CONTROLS_TEST_DATA "/Highlighters.golden.json"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // Trimming lets the golden file end with a newline. The rest is compared as text, so key order
    // and spacing count too.
    const QString expected = QString::fromUtf8(golden.readAll()).trimmed();
    EXPECT_EQ(TJSONWriter().Write(FList.ToJSON()), expected);
    EXPECT_EQ(
        SchemeNames(FList),
        (QStringList{QStringLiteral("TKivSynSQLiteSyn:SQL"), QStringLiteral("TKivSynSQLiteSyn:SQL Dark"),
                     QStringLiteral("TSynJSONSyn:JSON"), QStringLiteral("TSynJSONSyn:JSON Dark")}));
}

TEST_F(HighlighterSchemes, RoundTripGivesTheSameSchemesAndOneChange)
{
    ResetDefaultHighlighters(FList);
    // A colour changed from the default shows that the copy gets its values from the JSON and not
    // from fresh defaults.
    FList.Items(0)->FindAttribute(QStringLiteral("Comment"))->SetForeground(0x123456);
    const TJSONValue json = FList.ToJSON();
    TKivSyntaxHighlighterList copy;
    int changes = 0;
    QObject::connect(&copy, &TKivSyntaxHighlighterList::OnChange, [&changes] { ++changes; });
    copy.FromJSON(json);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(SchemeNames(copy), SchemeNames(FList));
    EXPECT_EQ(TJSONWriter().Write(copy.ToJSON()), TJSONWriter().Write(json));
    // Comparing the objects as well can reveal a differing published property that the JSON text
    // does not carry.
    for (int i = 0; i < FList.Count(); ++i)
        EXPECT_TRUE(ComparePublishedProperties(FList.Items(i), copy.Items(i))) << i;
}

TEST_F(HighlighterSchemes, UnregisteredClassFailsAfterTheEarlierSchemes)
{
    ResetDefaultHighlighters(FList);
    QString text = TJSONWriter().Write(FList.ToJSON());
    // The quotes limit the replacement to whole names. Both JSON schemes follow the two SQL ones,
    // so reading fails at the third item.
    text.replace(QStringLiteral("\"TSynJSONSyn\""), QStringLiteral("\"TSynMissingSyn\""));
    TKivSyntaxHighlighterList read;
    int changes = 0;
    QObject::connect(&read, &TKivSyntaxHighlighterList::OnChange, [&changes] { ++changes; });
    try {
        read.FromJSON(ParseJSON(text));
        FAIL() << "no error";
    } catch (const EClassNotFound& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Class TSynMissingSyn not found"));
    }
    // The two schemes read before the error stay in the list, but no change is announced.
    EXPECT_EQ(SchemeNames(read), (QStringList{QStringLiteral("TKivSynSQLiteSyn:SQL"),
                                              QStringLiteral("TKivSynSQLiteSyn:SQL Dark")}));
    EXPECT_EQ(changes, 0);
}

TEST_F(HighlighterSchemes, WrongTypeRaisesAndKeepsTheList)
{
    ResetDefaultHighlighters(FList);
    // The count restarts once the defaults are in, so it covers only the rejected load.
    FChanges = 0;
    EXPECT_THROW(FList.FromJSON(ParseJSON(QStringLiteral("{\"Type\":\"TOtherList\",\"Items\":[]}"))),
                 EAssertionFailed);
    // The type is checked before the old contents are given up, so the four defaults remain.
    EXPECT_EQ(FList.Count(), 4);
    EXPECT_EQ(FChanges, 0);
}

TEST_F(HighlighterSchemes, MissingDefaultsFollowTheKeptScheme)
{
    TOwned<TSynCustomHighlighter> own(new TKivSynSQLiteSyn());
    ApplyPlainThemeColor(*own, clWhite);
    own->FindAttribute(QStringLiteral("ReservedWord"))->SetForeground(0x0000FF);
    // The list takes ownership in Add and own becomes null, so the pointer is saved first to
    // recognise the object later.
    TSynCustomHighlighter* kept = own.get();
    FList.Add(std::move(own));
    AddMissingDefaultHighlighters(FList);
    // The light SQL scheme is already present, so three are added and the customised one stays
    // first.
    EXPECT_EQ(
        SchemeNames(FList),
        (QStringList{QStringLiteral("TKivSynSQLiteSyn:SQL"), QStringLiteral("TKivSynSQLiteSyn:SQL Dark"),
                     QStringLiteral("TSynJSONSyn:JSON"), QStringLiteral("TSynJSONSyn:JSON Dark")}));
    EXPECT_EQ(FList.Items(0), kept);
    EXPECT_EQ(kept->FindAttribute(QStringLiteral("ReservedWord"))->GetForeground(), 0x0000FF);
}

TEST_F(HighlighterSchemes, DarkSpaceBackgroundMakesADarkScheme)
{
    TOwned<TSynCustomHighlighter> scheme(new TKivSynSQLiteSyn());
    ApplyPlainThemeColor(*scheme, clWhite);
    scheme->FindAttribute(QStringLiteral("Space"))->SetBackground(0x202020);
    TSynCustomHighlighter* stored = scheme.get();
    FList.Add(std::move(scheme));
    // The scheme is not told that it is dark; the Space background 0x202020 alone turns its name
    // into SQL Dark.
    EXPECT_EQ(GetSchemeName(*stored), QStringLiteral("SQL Dark"));
    EXPECT_EQ(FList.Find(QStringLiteral("sql"), true), stored);
    EXPECT_EQ(FList.Find(QStringLiteral("SQL"), false), nullptr);
    // With one argument the full scheme name is matched, without case. With two, the language name
    // and the darkness are matched separately.
    EXPECT_EQ(FList.Find(QStringLiteral("sql dark")), stored);
}

TEST_F(HighlighterSchemes, ThemeTakesTheSchemeOfItsDarkness)
{
    ResetDefaultHighlighters(*SyntaxHighlighters());
    TKivSynSQLiteSyn highlighter;
    ApplyThemeColor(highlighter, 0x102030);
    // Text colours come from the dark scheme because 0x102030 is a dark background, while the
    // background itself is the theme's own colour.
    EXPECT_EQ(highlighter.GetKeyAttri()->GetForeground(), 0xFFFF00);
    EXPECT_EQ(highlighter.GetCommentAttri()->GetForeground(), clSilver);
    for (int i = 0; i < highlighter.AttrCount(); ++i)
        EXPECT_EQ(highlighter.Attribute(i)->GetBackground(), 0x102030) << i;
}

TEST_F(HighlighterSchemes, WithoutADarkSchemeTextIsWhiteInDefaultStyles)
{
    ResetDefaultHighlighters(*SyntaxHighlighters());
    // Extract hands ownership to the caller, hence the delete. With the dark SQL scheme gone, the
    // theme has to fall back to plain white text.
    delete SyntaxHighlighters()->Extract(SyntaxHighlighters()->Find(QStringLiteral("SQL"), true));
    TKivSynSQLiteSyn highlighter;
    ApplyThemeColor(highlighter, 0x302010);
    for (int i = 0; i < highlighter.AttrCount(); ++i) {
        EXPECT_EQ(highlighter.Attribute(i)->GetForeground(), clWhite) << i;
        EXPECT_EQ(highlighter.Attribute(i)->GetBackground(), 0x302010) << i;
    }
    EXPECT_EQ(highlighter.GetKeyAttri()->GetStyle(), TSynHighlighterAttributes::fsBold);
    EXPECT_EQ(highlighter.GetCommentAttri()->GetStyle(), TSynHighlighterAttributes::fsItalic);
}

TEST_F(HighlighterSchemes, AssignCopiesEverySchemeAndChangesOnce)
{
    TKivSyntaxHighlighterList source;
    ResetDefaultHighlighters(source);
    FList.Assign(source);
    EXPECT_EQ(FChanges, 1);
    EXPECT_EQ(SchemeNames(FList), SchemeNames(source));
    // Different addresses show that the schemes are copied, so the two lists do not share objects.
    EXPECT_NE(FList.Items(0), source.Items(0));
    EXPECT_TRUE(ComparePublishedProperties(FList.Items(1), source.Items(1)));
}

TEST_F(HighlighterSchemes, CopyingOntoAnotherClassFails)
{
    TKivSynSQLiteSyn sql;
    TSynJSONSyn json;
    try {
        CopyHighlighterSettings(sql, json);
        // Reached only if the copy does not throw; FAIL then ends the test with an error.
        FAIL() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Cannot copy TKivSynSQLiteSyn to TSynJSONSyn"));
    }
}

} // namespace
