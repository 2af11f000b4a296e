/*
 * Checks the texts the version module reports for a file: the full set for the running program,
 * and nothing but the name for a file that holds no version record or does not exist. The fixture
 * opens the module before each of its tests and closes it afterwards, because GetVersionInfo
 * asserts when the module is not open. The last two tests do without the fixture: one drives a
 * TVersion object directly, the other asks while the module is closed and expects the exception.
 */
#include "Kiv.System.Version.h"

#include "TestPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class VersionList : public ::testing::Test
{
protected:
    void SetUp() override { InitializeVersion(); }
    void TearDown() override { FinalizeVersion(); }

    QTemporaryDir FDir;
};

void ExpectOnlyFileName(const TVersion& version, const QString& fileName)
{
    EXPECT_EQ(version.FileName(), fileName);
    // The list holds the addresses of what the getters return, which compiles only while they
    // return references. QString() equals any empty string, so null and empty texts both pass.
    for (const QString* text :
         {&version.CompanyName(), &version.FileDescription(), &version.FileVersion(), &version.InternalName(),
          &version.LegalCopyright(), &version.LegalTradeMarks(), &version.OriginalFilename(),
          &version.ProductName(), &version.ProductVersion(), &version.Comments(), &version.Language()})
        EXPECT_EQ(*text, QString());
}

} // namespace

TEST_F(VersionList, RunningProgramHasTheBuildsVersionTexts)
{
    const TVersion* version = GetVersionInfo(QCoreApplication::applicationFilePath());
    EXPECT_EQ(version->FileName(), QCoreApplication::applicationFilePath());
    EXPECT_EQ(version->ProductName(), QStringLiteral("Dorvane"));
    EXPECT_EQ(version->FileVersion(), QStringLiteral("6.0.0"));
    EXPECT_EQ(version->ProductVersion(), QStringLiteral("6.0.0"));
    EXPECT_EQ(version->FileDescription(), QStringLiteral("Dorvane, a manager for SQLite database files"));
    EXPECT_EQ(version->InternalName(), QStringLiteral("dorvane"));
    EXPECT_EQ(version->OriginalFilename(), QStringLiteral("dorvane"));
    EXPECT_EQ(version->Language(), QStringLiteral("English (United States)"));
    // The record has none of these, so they stay empty.
    EXPECT_EQ(version->CompanyName(), QString());
    EXPECT_EQ(version->LegalCopyright(), QString());
    EXPECT_EQ(version->Comments(), QString());
}

TEST_F(VersionList, OtherAndMissingFilesKeepOnlyTheirName)
{
    const QString other = FDir.filePath(QStringLiteral("tool"));
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("MZ not a version resource");
    // Closing flushes the bytes, so the query below finds the whole text on disk.
    file.close();
    ExpectOnlyFileName(*GetVersionInfo(other), other);
    const QString missing = FDir.filePath(QStringLiteral("missing.exe"));
    ExpectOnlyFileName(*GetVersionInfo(missing), missing);
}

TEST_F(VersionList, OneObjectPerFileWhateverTheSpelling)
{
    const QString exe = QCoreApplication::applicationFilePath();
    TVersion* first = GetVersionInfo(exe);
    const QFileInfo info(exe);
    // Turns /opt/app/tests into /opt/app/./tests, another string for the same file. The same
    // pointer must come back, not just an equal object.
    const QString roundabout = info.absolutePath() + QStringLiteral("/./") + info.fileName();
    EXPECT_EQ(GetVersionInfo(roundabout), first);
    EXPECT_EQ(GetVersionInfo(exe), first);
}

TEST_F(VersionList, NamesDifferingInCaseAreTwoFiles)
{
    // Neither file is created, so only the names can tell the two objects apart.
    const QString lower = FDir.filePath(QStringLiteral("a.db"));
    const QString upper = FDir.filePath(QStringLiteral("A.db"));
    EXPECT_NE(GetVersionInfo(lower), GetVersionInfo(upper));
    EXPECT_EQ(GetVersionInfo(upper)->FileName(), upper);
}

TEST(VersionObject, RenamingReadsTheNewFile)
{
    // Starts from a path with no file, so the texts found after SetFileName can only come from the
    // second read.
    TOwned<TVersion> version(new TVersion(QStringLiteral("/nonexistent/file")));
    EXPECT_EQ(version->ProductName(), QString());
    version->SetFileName(QCoreApplication::applicationFilePath());
    EXPECT_EQ(version->ProductName(), QStringLiteral("Dorvane"));
}

TEST(VersionModule, AskingOutsideTheModulesLifeIsAnAssertion)
{
    try {
        (void)GetVersionInfo(QStringLiteral("x"));
        // Reached only if the call above did not throw. FAIL records the failure and returns from
        // the test.
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Assertion failure (Kiv.System.Version)"));
    }
}
