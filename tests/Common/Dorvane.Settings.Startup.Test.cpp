// The application's settings object from module start to module end, in a fake home whose
// per-user and all-users data folders the test makes.
#include "Dorvane.Settings.h"

#include "Kiv.SynHighlighter.h"

#include "RecordingLogger.h"
#include "SettingsStartupSupport.h"
#include "TestPrinters.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Compares the file names with the folder functions, and checks that the user's file lies below
// the test's own folder, so these tests do not touch the real home.
TEST_F(SettingsStartup, FilesLiveInTheUserAndAllUsersFolders)
{
    EXPECT_EQ(SettingsFileName(), UserDataFolder() + QStringLiteral("Settings/Settings.json"));
    EXPECT_EQ(CommonSettingsFileName(), CommonDataFolder() + QStringLiteral("Settings/Settings.json"));
    EXPECT_TRUE(SettingsFileName().startsWith(Path(QString()))) << SettingsFileName().toStdString();
    EXPECT_TRUE(QFileInfo(CommonSettingsFileName()).isAbsolute()) << CommonSettingsFileName().toStdString();
    EXPECT_NE(CommonSettingsFileName(), SettingsFileName());
}

TEST_F(SettingsStartup, FirstStartGetsDefaultsAndFixUps)
{
    InitializeApplicationSettings();
    TDorvaneSettings* settings = ApplicationSettings();
    ASSERT_NE(settings, nullptr);
    // No file was found, yet the object exists and is filled: this flag tells about the file, not
    // about the object.
    EXPECT_FALSE(SettingsFileLoaded());
    EXPECT_EQ(settings->GetHorzAlignment(), taDefault);
    EXPECT_EQ(settings->GetVertAlignment(), taVDefault);
    EXPECT_TRUE(settings->GetShowConstraintNames());
    // The two flags record that the alignment and constraint-name fix-ups have run, so that later
    // starts can leave the user's own choices alone.
    EXPECT_TRUE(settings->GetAlignmentFixed());
    EXPECT_TRUE(settings->GetConstraintNamesDefaulted());
    for (const char* type : {"INT", "INTEGER", "REAL", "TEXT", "BLOB", "ANY"})
        EXPECT_NE(settings->GetTypeMappings()->FindDeclaredType(QLatin1String(type)), nullptr) << type;
    EXPECT_GT(settings->GetHighlighters()->Count(), 0);
    ASSERT_NE(SyntaxHighlighters(), nullptr);
    // The process-wide highlighter list must hold as many schemes as the settings' list, so the
    // start has to hand them over.
    EXPECT_EQ(SyntaxHighlighters()->Count(), settings->GetHighlighters()->Count());
    EXPECT_TRUE(Dialogs.isEmpty());
    // The interfaces can be asked for once the module started.
    EXPECT_NE(FindService(IUISettings::IID), nullptr);
    // The module end writes the user's file.
    FinalizeApplicationSettings();
    EXPECT_TRUE(QFileInfo::exists(SettingsFileName()));
}

TEST_F(SettingsStartup, StoredValuesAndOneTimeFixUps)
{
    // Three rules meet in one file. AlignmentFixed is already true, so the stored taRightJustify
    // stays; MaxTextLength 10 is raised to the minimum of 128; the DataCompare placement is
    // dropped while TOther stays.
    Write(SettingsFileName(),
          SettingsJSON(
              R"("AlignmentFixed":true,"HorzAlignment":"taRightJustify","MaxTextLength":10,)"
              R"("Placements":{"Type":"TStringList","Value":{"Items":["DataCompare=0A0B","TOther=0C0D"]}})"));
    InitializeApplicationSettings();
    TDorvaneSettings* settings = ApplicationSettings();
    EXPECT_TRUE(SettingsFileLoaded());
    EXPECT_EQ(settings->GetHorzAlignment(), taRightJustify);
    EXPECT_EQ(settings->GetMaxTextLength(), 128);
    EXPECT_EQ(settings->GetPlacements(), QStringList{QStringLiteral("TOther=0C0D")});
}

TEST_F(SettingsStartup, OnlyTheAllUsersFileIsReadAndLeftAsItWas)
{
    // With no user file the all-users file supplies the values. The final save goes to the user's
    // file, which then carries the 5000, and the shared file keeps its bytes.
    const QByteArray common = SettingsJSON(R"("MaxTextLength":5000)");
    Write(CommonSettingsFileName(), common);
    InitializeApplicationSettings();
    EXPECT_TRUE(SettingsFileLoaded());
    EXPECT_EQ(ApplicationSettings()->GetMaxTextLength(), 5000);
    FinalizeApplicationSettings();
    EXPECT_EQ(ReadAll(CommonSettingsFileName()), common);
    EXPECT_TRUE(ReadAll(SettingsFileName()).contains("\"MaxTextLength\":5000"));
}

struct TDamagedCase
{
    // Becomes the end of the test's name, where GoogleTest accepts letters, digits and
    // underscores.
    const char* Name;
    QByteArray Bytes;
};

class SettingsStartupDamaged : public SettingsStartup, public ::testing::WithParamInterface<TDamagedCase>
{};

// A damaged user file still counts as the user's file: the flag is true and MaxTextLength is the
// default 1024, not the 5000 of the all-users file.
TEST_P(SettingsStartupDamaged, IsLoggedKeptAsideAndTheAllUsersFileStaysUnread)
{
    Write(SettingsFileName(), GetParam().Bytes);
    Write(CommonSettingsFileName(), SettingsJSON(R"("MaxTextLength":5000)"));
    // Must exist before the start, or the message about the damaged file would go unrecorded.
    TRecordedLogging logging;
    InitializeApplicationSettings();
    EXPECT_TRUE(SettingsFileLoaded());
    EXPECT_EQ(ApplicationSettings()->GetMaxTextLength(), 1024);
    EXPECT_EQ(ApplicationSettings()->GetThemeMode(), QString());
    EXPECT_FALSE(logging.Logger->Lines().isEmpty());
    const QDir folder(QFileInfo(SettingsFileName()).absolutePath());
    // The copy's name has a varying end, so it is found by pattern. Exactly one match shows that
    // the file was set aside once.
    const QStringList bad = folder.entryList({QStringLiteral("Settings.json.bad-*")});
    ASSERT_EQ(bad.size(), 1);
    EXPECT_EQ(ReadAll(folder.filePath(bad[0])), GetParam().Bytes);
    // The next save writes a good file and keeps the copy.
    SaveSettings();
    EXPECT_TRUE(ReadAll(SettingsFileName()).startsWith(R"({"Type":"TDorvaneSettings")"));
    EXPECT_EQ(ReadAll(folder.filePath(bad[0])), GetParam().Bytes);
}

// The first case breaks off inside the object, so it cannot be parsed. The second is valid JSON
// whose root is an array instead of an object, so parsing alone would not reject it.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsStartupDamaged,
    ::testing::Values(TDamagedCase{"Truncated", R"({"Type":"TDorvaneSettings","Value":{"MaxTextLength":50)"},
                      TDamagedCase{"JSONArray", "[1,2,3]\r\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SettingsStartup, FolderThatCannotBeMadeRaisesWithTheFolder)
{
    // Needed first because ApplicationSettings() is dereferenced below.
    InitializeApplicationSettings();
    // A file where the folder should be.
    Write(Path(QStringLiteral("blocked")), "x");
    const QString target = Path(QStringLiteral("blocked/Settings/Settings.json"));
    // Caught by hand because the text matters: it must name the folder, with its closing slash,
    // and not the file.
    try {
        SaveSettingsFile(*ApplicationSettings(), target);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Failed to create folder: ") + Path(QStringLiteral("blocked/Settings/")));
    }
}

TEST_F(SettingsStartup, FailingFinalSaveIsLoggedAndShutdownGoesOn)
{
    InitializeApplicationSettings();
    // A folder where the file should be: no save can replace it.
    ASSERT_TRUE(QDir().mkpath(SettingsFileName()));
    TRecordedLogging logging;
    EXPECT_NO_THROW(FinalizeApplicationSettings());
    // The object is taken down even though its save failed, so the error must not end the shutdown
    // early.
    EXPECT_EQ(ApplicationSettings(), nullptr);
    EXPECT_TRUE(logging.Logger->Lines().join(u'\n').contains(QStringLiteral("Saving the settings failed")));
}

} // namespace
