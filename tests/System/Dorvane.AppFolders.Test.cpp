/*
 * Checks how the folder service chooses its data folders and how the settings of an earlier
 * version are found and copied. The fixture builds a home inside a temporary folder, points the
 * environment at it and installs a service whose ini file lies there. The tests plant files below
 * that home, then ask the free functions for paths or run the import. A test that needs another
 * ini calls Install again, which replaces the whole service, because the ini path is handed over
 * at construction.
 */
#include "Dorvane.AppFolders.h"

#include "Kiv.AppFolders.h"
#include "Kiv.System.Download.h"
#include "TestPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void WriteFile(const QString& fileName, const QByteArray& bytes)
{
    // Opening a QFile for writing does not make folders, so the parents come first; a test can
    // then plant a file at any depth.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    // A fatal assertion leaves only this helper: the calling test goes on after a failed open.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << fileName.toStdString();
    file.write(bytes);
}

QByteArray ReadFile(const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened reads as a text that no test expects, so a missing copy is not
    // taken for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A fake home: the user's and the system's data folders point into a temporary folder,
// and the folder service is installed from an ini file made by the test.
class FakeHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        FOldHome = qgetenv("HOME");
        FOldDataHome = qgetenv("XDG_DATA_HOME");
        FOldDataDirs = qgetenv("XDG_DATA_DIRS");
        // Set before GetAppDataFolder is called below, so that the path it gives lies inside the
        // temporary folder.
        qputenv("HOME", FHome.path().toUtf8());
        qputenv("XDG_DATA_HOME", (Home() + QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", (Home() + QStringLiteral("system")).toUtf8());
        // The test main's test mode puts the user's data below HOME whatever XDG says.
        FData = GetAppDataFolder() + u'/';
        // Guards the real home: a data folder outside the temporary one fails the set-up here, and
        // gtest then skips the test body that would write there.
        ASSERT_TRUE(FData.startsWith(Home())) << FData.toStdString();
        Install(nullptr);
    }
    void TearDown() override
    {
        SetAppFolders(nullptr);
        qputenv("HOME", FOldHome);
        qputenv("XDG_DATA_HOME", FOldDataHome);
        qputenv("XDG_DATA_DIRS", FOldDataDirs);
    }

    // The folder helpers end in '/', so names are appended directly and results can be compared
    // with the service's paths, which end the same way.
    QString Home() const { return FHome.path() + u'/'; }
    QString UserFolder() const { return FData + QStringLiteral("Dorvane/Kestrin 6 - 64bit/"); }
    // The width becomes part of the folder name: "32bit" gives Dorvane/Kestrin 5 - 32bit/Settings/
    // below the user's data folder.
    QString Previous(const char* width) const
    {
        return FData + QStringLiteral("Dorvane/Kestrin 5 - %1/Settings/").arg(QLatin1String(width));
    }

    // iniText nullptr: no ini file.
    void Install(const char* iniText)
    {
        const QString ini = Home() + QStringLiteral("dorvane.ini");
        // The ini of an earlier call goes first, so nullptr really leaves no file. The service is
        // built last, once the file is in its final state.
        QFile::remove(ini);
        if (iniText)
            WriteFile(ini, iniText);
        SetAppFolders(std::make_shared<TDorvaneAppFolders>(ini));
    }

private:
    QTemporaryDir FHome;
    QString FData; // the user's data folder under the fake home
    QByteArray FOldHome;
    QByteArray FOldDataHome;
    QByteArray FOldDataDirs;
};

struct TModeCase
{
    // nullptr stands for no ini file, as in Install.
    const char* Ini;
    bool Portable;
};

class FolderModes : public FakeHome, public ::testing::WithParamInterface<TModeCase>
{};

} // namespace

TEST_P(FolderModes, NameBothFoldersAndTheImportSource)
{
    // Planted in the portable case too: the empty import source there must come from the mode, not
    // from a lack of earlier settings.
    WriteFile(Previous("64bit") + QStringLiteral("Settings.json"), "{}");
    Install(GetParam().Ini);
    const QString exe = QCoreApplication::applicationDirPath() + u'/';
    const std::shared_ptr<IAppFolders> service = AppFolders();
    if (GetParam().Portable) {
        EXPECT_EQ(UserDataFolder(), exe);
        EXPECT_EQ(CommonDataFolder(), exe);
        EXPECT_EQ(service->GetUserDataPath(), exe);
        EXPECT_EQ(service->GetCommonDataPath(), exe);
        EXPECT_EQ(PreviousSettingsToImport(), QString());
    } else {
        EXPECT_EQ(UserDataFolder(), UserFolder());
        EXPECT_EQ(service->GetUserDataPath(), UserFolder());
        // Comes from XDG_DATA_DIRS, which SetUp points at system/. Nothing here creates that
        // folder, so the path is given whether or not it exists.
        EXPECT_EQ(CommonDataFolder(), Home() + QStringLiteral("system/Dorvane/Kestrin 6 - 64bit/"));
        EXPECT_EQ(PreviousSettingsToImport(), Previous("64bit"));
    }
}

// A missing ini must act like Portable=0.
INSTANTIATE_TEST_SUITE_P(Cases, FolderModes,
                         ::testing::Values(TModeCase{"[Settings]\nPortable=1\n", true},
                                           TModeCase{"[Settings]\nPortable=0\n", false},
                                           TModeCase{nullptr, false}));

TEST_F(FakeHome, PreviousVersionPrefersSixtyFourBitAndNeedsItsSettingsFile)
{
    EXPECT_EQ(FindPreviousSettingsFolder(), QString());
    WriteFile(Previous("32bit") + QStringLiteral("Settings.json"), "{}");
    // The 64bit folder now exists but holds only a query, so 32bit still wins; it takes over once
    // its own Settings.json appears.
    WriteFile(Previous("64bit") + QStringLiteral("Query_1.sql"), "select 1;");
    EXPECT_EQ(FindPreviousSettingsFolder(), Previous("32bit"));
    WriteFile(Previous("64bit") + QStringLiteral("Settings.json"), "{}");
    EXPECT_EQ(FindPreviousSettingsFolder(), Previous("64bit"));
}

TEST_F(FakeHome, OwnSettingsFileStopsTheImportQuestion)
{
    WriteFile(Previous("64bit") + QStringLiteral("Settings.json"), "{}");
    WriteFile(UserFolder() + QStringLiteral("Settings/Settings.json"), "{}");
    EXPECT_EQ(PreviousSettingsToImport(), QString());
}

TEST_F(FakeHome, ImportCopiesFilesNotSubFoldersAndReplaces)
{
    const QString from = Previous("64bit");
    WriteFile(from + QStringLiteral("Settings.json"), "{\"old\":1}");
    WriteFile(from + QStringLiteral("Query_1.sql"), "select 'ä';\r\n");
    WriteFile(from + QStringLiteral("Sub/Inner.sql"), "no");
    // The target already holds a file of this name with other text, so the check below shows that
    // the import overwrites it.
    WriteFile(UserFolder() + QStringLiteral("Settings/Query_1.sql"), "replaced");
    ImportPreviousSettings(from);
    const QString to = UserFolder() + QStringLiteral("Settings/");
    EXPECT_EQ(ReadFile(to + QStringLiteral("Settings.json")), "{\"old\":1}");
    // The umlaut and the CRLF would show a copy that converts text instead of moving bytes.
    EXPECT_EQ(ReadFile(to + QStringLiteral("Query_1.sql")), "select 'ä';\r\n");
    EXPECT_FALSE(QFileInfo::exists(to + QStringLiteral("Sub")));
}

TEST_F(FakeHome, ImportOfMissingFolderOnlyCreatesTheTarget)
{
    // A missing source is no error: an exception escaping from here would fail the test.
    ImportPreviousSettings(Home() + QStringLiteral("nowhere/"));
    EXPECT_TRUE(QFileInfo(UserFolder() + QStringLiteral("Settings")).isDir());
}

TEST_F(FakeHome, FailingCopyNamesTheFileAndTheSystemsReason)
{
    const QString from = Previous("64bit");
    WriteFile(from + QStringLiteral("Settings.json"), "{}");
    // A folder where the copy must go cannot be replaced by a file.
    QDir().mkpath(UserFolder() + QStringLiteral("Settings/Settings.json/x"));
    try {
        ImportPreviousSettings(from);
        // Reached only if the import threw nothing. What the test wants is the exception caught
        // below.
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        const QString message = e.Message();
        EXPECT_TRUE(message.contains(QStringLiteral("Settings.json"))) << message.toStdString();
        EXPECT_GT(message.size(), message.indexOf(QStringLiteral(": ")) + 2) << message.toStdString();
    }
}

TEST(DorvaneCommonDataFolder, InstallationShareFolderWhenItExists)
{
    QTemporaryDir prefix;
    // The shared folder is looked for beside bin: from prefix/bin/ the answer is
    // prefix/share/Dorvane/Kestrin 6 - 64bit/, and a null string until that folder exists.
    const QString exe = prefix.path() + QStringLiteral("/bin/");
    QDir().mkpath(exe);
    EXPECT_EQ(InstalledCommonDataFolder(exe), QString());
    const QString shared = prefix.path() + QStringLiteral("/share/Dorvane/Kestrin 6 - 64bit/");
    QDir().mkpath(shared);
    EXPECT_EQ(InstalledCommonDataFolder(exe), shared);
}
