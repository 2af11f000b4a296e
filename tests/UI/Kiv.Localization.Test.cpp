/*
 * Exercises the language-file reader and the text lookup behind it, from the value of a single
 * line up to Qt's own translate calls. Most tests share one localizer that lives as long as the
 * fixture's module scopes. They fill it with RegisterText or by loading small files written to a
 * temporary folder, then read it back with FindText, which reports a miss, or Localize, which
 * falls back to other texts. The last test runs without those scopes and shows that texts then
 * pass through unchanged.
 */
#include "Kiv.Localization.h"

#include "Kiv.System.Modules.h"
#include "Kiv.UI.Modules.h"

#include "ErrorText.h"
#include "ModuleScope.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct TValueCase
{
    const char* Line;
    const char* Value;
};

// Blanks and tabs around a value are trimmed, but quotes that enclose the whole value protect the
// blanks inside them. A lone quote, or a pair that closes before the end as in "a" b, stays part
// of the text. Only the first equals sign splits the line, so Text=a = b gives a = b, and a line
// without one gives an empty value.
const TValueCase ValueCases[] = {
    {"Text=Datei", "Datei"},
    {"Text = \t Datei \t", "Datei"},
    {"Text=\"  Datei  \"", "  Datei  "},
    {"Text=\"\"", ""},
    {"Text=\"", "\""},
    {"Text=a = b", "a = b"},
    {"Text", ""},
    {"Text=\"a\" b", "\"a\" b"},
};

class LanguageLineValueTest : public ::testing::TestWithParam<TValueCase>
{};

TEST_P(LanguageLineValueTest, TakesWhatFollowsTheFirstEquals)
{
    EXPECT_EQ(LanguageLineValue(QString::fromUtf8(GetParam().Line)), QString::fromUtf8(GetParam().Value));
}

INSTANTIATE_TEST_SUITE_P(Lines, LanguageLineValueTest, ::testing::ValuesIn(ValueCases));

class LocalizerTest : public ::testing::Test
{
protected:
    // The localizer is fetched, not created: the module scopes are members, so they are already up
    // when this runs. A failed ASSERT in SetUp keeps the test body from running with a null
    // pointer.
    void SetUp() override
    {
        Loc = Localizer();
        ASSERT_NE(Loc, nullptr);
    }
    // Writes a language file in the folder, UTF-8 or UTF-16 with its byte-order mark.
    QString Write(const QString& name, const QString& text, bool utf16 = false)
    {
        const QString path = Dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        if (utf16) {
            // WriteBom is what puts the mark in front. The UTF-8 branch adds none, so a test that
            // wants one puts U+FEFF into the text itself.
            QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
            file.write(encoder.encode(text));
        } else {
            file.write(text.toUtf8());
        }
        // The QFile flushes and closes as it goes out of scope, so the returned path is ready for
        // loading.
        return path;
    }

    // Members are destroyed in reverse order, so the UI module goes down before the system modules
    // that were started ahead of it. Loc is only borrowed and is not deleted here.
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.SmartReferences", "Kiv.System.ValidObject"}};
    TModuleScope FUI{KivUIModules(), {"Kiv.Localization"}};
    TLocalizer* Loc = nullptr;
    QTemporaryDir Dir;
};

struct TLookupCase
{
    const char* Name;
    const char* Current;
    const char* TextID;
    const char* Expected;
};

// Each case runs against two entries, a German "Open" and an English "Save". A text found only in
// English comes back in upper case, so Store shows as STORE under German. An ID found in neither
// is upper-cased between ### marks, except when the current language is spelled exactly "English",
// where the ID itself is the answer.
const TLookupCase LookupCases[] = {
    {"LanguageCaseIgnored", "GERMAN", "Open", "Öffnen"},
    {"TextCaseIgnored", "German", "OPEN", "Öffnen"},
    {"EnglishEntryInUpperCase", "German", "Save", "STORE"},
    {"MissingUnderAnotherLanguage", "German", "Close %s", "###CLOSE %S###"},
    {"MissingUnderEnglish", "English", "Close %s", "Close %s"},
    {"EnglishNameIsCaseSensitive", "english", "Close", "###CLOSE###"},
    {"LanguageWithoutEntries", "French", "Open", "###OPEN###"},
};

class LocalizerLookupTest : public LocalizerTest, public ::testing::WithParamInterface<TLookupCase>
{};

TEST_P(LocalizerLookupTest, FallsBackInOrder)
{
    Loc->RegisterText(QStringLiteral("German"), QStringLiteral("Open"), QStringLiteral("Öffnen"));
    Loc->RegisterText(QStringLiteral("English"), QStringLiteral("Save"), QStringLiteral("Store"));
    Loc->SetCurrentLanguage(QString::fromUtf8(GetParam().Current));
    EXPECT_EQ(Loc->Localize(QString::fromUtf8(GetParam().TextID)), QString::fromUtf8(GetParam().Expected));
}

// The case name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LocalizerLookupTest, ::testing::ValuesIn(LookupCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LocalizerTest, StartsWithEnglishOnly)
{
    EXPECT_EQ(Loc->Language(), QStringLiteral("English"));
    EXPECT_EQ(Loc->CurrentLanguage(), QStringLiteral("English"));
    EXPECT_EQ(Loc->Languages(), QStringList{QStringLiteral("English")});
    Loc->LoadLanguages(Dir.path()); // no files
    EXPECT_EQ(Loc->Localize(QStringLiteral("Main Menu")), QStringLiteral("Main Menu"));
}

TEST_F(LocalizerTest, LineRulesOfOneFile)
{
    // Each entry tries one line rule. A Text with no TextID before it is dropped, the first
    // Language line wins, and a second TextID in a row replaces the first, so "Open" gets no text.
    // A key with a blank in front is not recognised, which leaves "Close" waiting for the quoted
    // line after it. Both kinds of line end are accepted, and the last line needs none.
    Write(QStringLiteral("de.lng"), QStringLiteral("; comment\n"
                                                   "Text=before any TextID\n"
                                                   "Language=German\n"
                                                   "Language=Ignored\n"
                                                   "TextID=Open\n"
                                                   "TextID=Open File\n"
                                                   "Text=Datei öffnen\n"
                                                   "TextID=Close\n"
                                                   " Text=leading blank\r\n"
                                                   "Text=\"  Schließen \"\r\n"
                                                   "TextID=Empty\n"
                                                   "Text=\"\"\n"
                                                   "TextID=Error %s at %d\n"
                                                   "Text=Fehler %s bei %d"));
    Loc->LoadLanguages(Dir.path());
    EXPECT_EQ(Loc->Languages(), (QStringList{QStringLiteral("English"), QStringLiteral("German")}));
    EXPECT_EQ(Loc->FindText(QStringLiteral("Open File"), QStringLiteral("German")),
              QStringLiteral("Datei öffnen"));
    EXPECT_EQ(Loc->FindText(QStringLiteral("Open"), QStringLiteral("German")), std::nullopt);
    EXPECT_EQ(Loc->FindText(QStringLiteral("Close"), QStringLiteral("German")),
              QStringLiteral("  Schließen "));
    // An entry with an empty translation is reported as missing, not as an empty string.
    EXPECT_EQ(Loc->FindText(QStringLiteral("Empty"), QStringLiteral("German")), std::nullopt);
    EXPECT_EQ(Loc->FindText(QStringLiteral("Open"), QStringLiteral("Ignored")), std::nullopt);
    Loc->SetCurrentLanguage(QStringLiteral("German"));
    // The arguments go into the translated text, not the ID: %s takes x and %d takes 7.
    EXPECT_EQ(Loc->Localize(QStringLiteral("Error %s at %d"), {QStringLiteral("x"), 7}),
              QStringLiteral("Fehler x bei 7"));
}

TEST_F(LocalizerTest, ReadsUtf16WithItsMarkAndUtf8)
{
    Write(QStringLiteral("a.lng"), QStringLiteral("Language=Русский\r\nTextID=Open\r\nText=Открыть\r\n"),
          true);
    // Here the mark is the first character of a UTF-8 file. If the reader left it in the text, the
    // first line would no longer start with Language and "Deutsch" would be missing from the list.
    Write(QStringLiteral("b.lng"), QStringLiteral("\uFEFFLanguage=Deutsch\nTextID=Open\nText=Öffnen\n"));
    Write(QStringLiteral("c.txt"), QStringLiteral("Language=Skipped\nTextID=Open\nText=x\n"));
    Loc->LoadLanguages(Dir.path());
    // The list comes back sorted: Deutsch stands before the English that was there from the start.
    // "Skipped" is absent because c.txt does not have the .lng ending.
    EXPECT_EQ(Loc->Languages(),
              (QStringList{QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("Русский")}));
    EXPECT_EQ(Loc->FindText(QStringLiteral("Open"), QStringLiteral("Русский")), QStringLiteral("Открыть"));
    EXPECT_EQ(Loc->FindText(QStringLiteral("Open"), QStringLiteral("Deutsch")), QStringLiteral("Öffnen"));
}

TEST_F(LocalizerTest, DuplicateStopsLoadingAndKeepsEarlierEntries)
{
    const QString first =
        Write(QStringLiteral("1.lng"), QStringLiteral("Language=German\nTextID=Open\nText=Öffnen\n"));
    // Languages and IDs are compared without regard to case, so OPEN in "german" collides with the
    // Open already held for "German". The error quotes the spelling of the second file. Save
    // stands before the collision and is kept; Close stands after it and is never reached.
    const QString second =
        Write(QStringLiteral("2.lng"), QStringLiteral("Language=german\nTextID=Save\nText=Speichern\n"
                                                      "TextID=OPEN\nText=Aufmachen\n"
                                                      "TextID=Close\nText=Schließen\n"));
    Loc->LoadLanguageFile(first);
    EXPECT_EQ(ErrorOf([&] { Loc->LoadLanguageFile(second); }),
              QStringLiteral("Text already exists in dictionary: OPEN german"));
    EXPECT_EQ(Loc->FindText(QStringLiteral("Open"), QStringLiteral("German")), QStringLiteral("Öffnen"));
    EXPECT_EQ(Loc->FindText(QStringLiteral("Save"), QStringLiteral("German")), QStringLiteral("Speichern"));
    EXPECT_EQ(Loc->FindText(QStringLiteral("Close"), QStringLiteral("German")), std::nullopt);
    // An empty translation still meets the duplicate test.
    EXPECT_EQ(
        ErrorOf([&] { Loc->RegisterText(QStringLiteral("German"), QStringLiteral("Save"), QString()); }),
        QStringLiteral("Text already exists in dictionary: Save German"));
}

TEST_F(LocalizerTest, MissingFileRaises)
{
    EXPECT_FALSE(ErrorOf([&] { Loc->LoadLanguageFile(Dir.filePath(QStringLiteral("none.lng"))); }).isEmpty());
}

TEST_F(LocalizerTest, QtTextsComeBackTranslated)
{
    Loc->RegisterText(QStringLiteral("German"), QStringLiteral("&Undo"), QStringLiteral("&Rückgängig"));
    // Qt's source text serves as the ID, and the entry was registered without any context. While
    // English is current the source comes back as it is; changing the language is enough to change
    // the next call, with nothing reloaded.
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
    Loc->SetCurrentLanguage(QStringLiteral("German"));
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Rückgängig"));
    EXPECT_EQ(LocalizedLoadResString(QStringLiteral("&Undo")), QStringLiteral("&Rückgängig"));
}

// A plain TEST without the fixture, so no module scope is alive. It also shows that the scopes of
// earlier tests took the localizer and its hook into Qt's translation down with them.
TEST(LocalizerLife, TextsPassUnchangedWithoutTheModule)
{
    EXPECT_EQ(Localizer(), nullptr);
    EXPECT_EQ(LocalizedLoadResString(QStringLiteral("Main Menu")), QStringLiteral("Main Menu"));
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
}

} // namespace
