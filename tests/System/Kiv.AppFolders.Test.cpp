/*
 * Checks the folder service as a plain base class, as a subclass that declares itself portable,
 * and as the Dorvane service steered by an ini flag, together with the functions that store and
 * release the shared service. Expected paths are worked out from Qt's standard locations and the
 * executable's folder, so they follow the machine the tests run on. The flag cases pass their own
 * ini path instead of using the one named after the executable.
 */
#include "Kiv.AppFolders.h"

#include "DiagnosticsTestSupport.h"
#include "Dorvane.AppFolders.h"
#include "TestPrinters.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TPortableFolders : public TAppFolders
{
public:
    bool IsPortable() override { return true; }
    // Named so that the portable test shows it is left out: the path must be the executable's
    // folder alone.
    QString GetAppDir() override { return QStringLiteral("Product/"); }
};

QString ExeFolder()
{
    return QCoreApplication::applicationDirPath() + u'/';
}

struct TPortableCase
{
    const char* Ini; // nullptr: no file
    bool Portable;
};

// gtest finds this by its name and argument type. The null check matters because streaming a null
// char pointer is undefined.
void PrintTo(const TPortableCase& c, std::ostream* os)
{
    *os << (c.Ini ? c.Ini : "(no file)") << " -> " << (c.Portable ? "portable" : "installed");
}

class DorvanePortableFlag : public ::testing::TestWithParam<TPortableCase>
{};

} // namespace

TEST(AppFolders, BaseClassGivesTheBareDataFolders)
{
    TAppFolders folders;
    EXPECT_EQ(folders.GetUserDataPath(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/');
    // The system folder differs between machines, so only its closing slash and its difference
    // from the user's folder are checked.
    EXPECT_TRUE(folders.GetCommonDataPath().endsWith(u'/'));
    EXPECT_NE(folders.GetCommonDataPath(), folders.GetUserDataPath());
}

TEST(AppFolders, PortableSubclassGivesTheExecutablesFolderForBoth)
{
    TPortableFolders folders;
    EXPECT_EQ(folders.GetUserDataPath(), ExeFolder());
    EXPECT_EQ(folders.GetCommonDataPath(), ExeFolder());
}

TEST(AppFolders, ModuleStoresAndReleasesTheService)
{
    InitializeAppFolders();
    ASSERT_TRUE(AppFolders());
    EXPECT_EQ(AppFolders()->GetUserDataPath(), TAppFolders().GetUserDataPath());
    // Replaces the plain service stored above; the cast gives null unless the stored object is now
    // a Dorvane one.
    InitializeDorvaneAppFolders();
    EXPECT_TRUE(std::dynamic_pointer_cast<TDorvaneAppFolders>(AppFolders()));
    FinalizeAppFolders();
    EXPECT_FALSE(AppFolders());
}

TEST(AppFolders, PortableIniIsNamedAfterTheExecutable)
{
    // The ini takes the base name of the test program, so renaming that program means changing
    // this text.
    EXPECT_EQ(PortableIniFileName(), ExeFolder() + QStringLiteral("kiv_system_tests.ini"));
}

TEST_P(DorvanePortableFlag, ReadsSettingsPortableOnce)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("dorvane.ini"));
    if (GetParam().Ini) {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().Ini);
    }
    TDorvaneAppFolders folders(ini);
    QFile::remove(ini); // read once: later changes do not matter
    EXPECT_EQ(folders.IsPortable(), GetParam().Portable);
    const QString installed = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                              QStringLiteral("/Dorvane/Kestrin 6 - 64bit/");
    EXPECT_EQ(folders.GetUserDataPath(), GetParam().Portable ? ExeFolder() : installed);
}

// Section, key and the word True are matched whatever their letter case. An unknown value, another
// section, unreadable content and a missing file all mean not portable.
INSTANTIATE_TEST_SUITE_P(Cases, DorvanePortableFlag,
                         ::testing::Values(TPortableCase{"[Settings]\nPortable=1\n", true},
                                           TPortableCase{"[settings]\nportable=True\n", true},
                                           TPortableCase{"[Settings]\nPortable=0\n", false},
                                           TPortableCase{"[Settings]\nPortable=maybe\n", false},
                                           TPortableCase{"[Other]\nPortable=1\n", false},
                                           TPortableCase{"\x01\x02garbage", false},
                                           TPortableCase{nullptr, false}));
