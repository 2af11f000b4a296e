// Version texts, their comparison and what a finished check shows; the network side runs
// in the views' suite against a local HTTPS server.
#include "Kiv.VersionCheck.h"

#include "Kiv.UI.Dialogs.Intf.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

// A text, the four numbers read from it, and the text that is kept once its ends are trimmed.
struct TParseCase
{
    const char* Text;
    int Major, Minor, Release, Build;
    const char* Trimmed;
};

TEST(VersionText, ParsesFourPartsInTextOrder)
{
    // A part that is no number counts as 0 but keeps its place: "6.x.3" gives 6, 0, 3, 0, so the 3
    // lands in Release. An empty part does the same in "6..9". A fifth part is ignored in the
    // numbers yet stays in the text. Control characters at the ends are trimmed like blanks.
    const TParseCase cases[] = {
        {"6.1.2.345", 6, 1, 2, 345, "6.1.2.345"},
        {"  6.1\r\n", 6, 1, 0, 0, "6.1"},
        {"\t7\x01", 7, 0, 0, 0, "7"},
        {"6.x.3", 6, 0, 3, 0, "6.x.3"},
        {"<html>error</html>", 0, 0, 0, 0, "<html>error</html>"},
        {"", 0, 0, 0, 0, ""},
        {"1.2.3.4.5", 1, 2, 3, 4, "1.2.3.4.5"},
        {"6..9", 6, 0, 9, 0, "6..9"},
    };
    for (const TParseCase& c : cases) {
        const TVersionValue v = ParseVersionText(QString::fromLatin1(c.Text));
        EXPECT_EQ(v.Major, c.Major) << c.Text;
        EXPECT_EQ(v.Minor, c.Minor) << c.Text;
        EXPECT_EQ(v.Release, c.Release) << c.Text;
        EXPECT_EQ(v.Build, c.Build) << c.Text;
        EXPECT_EQ(v.Text, QString::fromLatin1(c.Trimmed)) << c.Text;
    }
}

struct TCompareCase
{
    const char* A;
    const char* B;
    // Negative when A is the older version, 0 when equal, positive when A is newer.
    int Sign;
};

TEST(VersionText, ComparesPartsAsNumbers)
{
    const TCompareCase cases[] = {
        {"6.1.2.9", "6.1.10.0", -1}, {"6.1", "6.1.0.0", 0},      {"6.2", "6.1.99.99", 1},
        {"7", "6.9.9.9", 1},         {"6.1.0.1", "6.1", 1},      {"junk", "0.0.0.0", 0},
        {"2147483647", "-5", 1},     {"6.1.2.10", "6.1.2.9", 1},
    };
    for (const TCompareCase& c : cases) {
        const int result = CompareVersionTexts(QString::fromLatin1(c.A), QString::fromLatin1(c.B));
        // Reduces the result to -1, 0 or 1, so the test relies on its sign and not its size.
        EXPECT_EQ((result > 0) - (result < 0), c.Sign) << c.A << " vs " << c.B;
    }
}

// Puts recorders in place of the message and update dialogs, so a report can be checked without a
// window.
class VersionReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOldMessages = SetMessageDialogHandler([this](const QString& msg, TMsgDlgType type,
                                                      TMsgDlgButtons buttons, int, int, int, const QString&) {
            Messages.append(msg);
            Types.push_back(type);
            EXPECT_EQ(buttons, TMsgDlgButtons({mbOK}));
            return 1;
        });
        FOldDialog = SetUpdateDialogHandler(
            [this](const QString& installed, const QString& newVersion, const TUpdateInfo&) {
                // Joined as "installed>new", so a swap of the two versions would show.
                Dialogs.append(installed + u'>' + newVersion);
            });
        Info = DefaultUpdateInfo(QStringLiteral("Dorvane Kestrin (x64)"));
    }
    void TearDown() override
    {
        // The handlers hold this fixture's pointer, so they must be replaced before it is
        // destroyed.
        SetMessageDialogHandler(FOldMessages);
        SetUpdateDialogHandler(FOldDialog);
    }

    TUpdateInfo Info;
    QStringList Messages;
    std::vector<TMsgDlgType> Types;
    QStringList Dialogs;

private:
    TMessageDialogHandler FOldMessages;
    TUpdateDialogHandler FOldDialog;
};

TEST_F(VersionReport, NewerShowsTheDialogEvenWhenSilent)
{
    // The third argument asks for silence. It makes no difference here: both calls show the same
    // dialog.
    ReportVersionCheck(QStringLiteral("6.1.2.9"), QStringLiteral("6.1.10.0"), true, Info);
    ReportVersionCheck(QStringLiteral("6.1.2.9"), QStringLiteral("6.1.10.0"), false, Info);
    EXPECT_EQ(Dialogs, QStringList({QStringLiteral("6.1.2.9>6.1.10.0"), QStringLiteral("6.1.2.9>6.1.10.0")}));
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(VersionReport, UpToDateAndNoConnectionOnlyWhenAsked)
{
    ReportVersionCheck(QStringLiteral("6.1"), QStringLiteral("6.1.0.0"), true, Info);
    // A null text stands for a check that got no answer from the server.
    ReportVersionCheck(QStringLiteral("6.1"), QString(), true, Info);
    EXPECT_TRUE(Messages.isEmpty());
    ReportVersionCheck(QStringLiteral("6.1"), QStringLiteral("6.1.0.0"), false, Info);
    // An older version on the server counts as up to date too, with the same message.
    ReportVersionCheck(QStringLiteral("6.1"), QStringLiteral("5.9"), false, Info);
    ReportVersionCheck(QStringLiteral("6.1"), QString(), false, Info);
    ASSERT_EQ(Messages.size(), 3);
    // The message quotes the installed version as given, "6.1", not filled up to four parts.
    EXPECT_EQ(Messages[0],
              QStringLiteral("You are running the most recent version of Dorvane Kestrin (x64): 6.1."));
    EXPECT_EQ(Types[0], mtInformation);
    EXPECT_EQ(Messages[1], Messages[0]);
    EXPECT_EQ(Messages[2],
              QStringLiteral("Could not connect to https://www.dorvane.example. Please check your "
                             "Internet connection."));
    EXPECT_EQ(Types[2], mtWarning);
    EXPECT_TRUE(Dialogs.isEmpty());
}

TEST(VersionCheckAddresses, BuildSettingGivesTheThreeFiles)
{
    const TUpdateInfo info = DefaultUpdateInfo(QStringLiteral("P"));
    EXPECT_TRUE(info.UrlHomePage.startsWith(QStringLiteral("https://")));
    EXPECT_EQ(info.UrlVersion, info.UrlHomePage + QStringLiteral("/v6/version.txt"));
    EXPECT_EQ(info.UrlInstaller, info.UrlHomePage + QStringLiteral("/v6/DorvaneKestrinSetup64.exe"));
    EXPECT_EQ(info.UrlMD5, info.UrlHomePage + QStringLiteral("/v6/DorvaneKestrinSetup64.md5"));
    EXPECT_EQ(info.ProductName, QStringLiteral("P"));
}

TEST(VersionCheckAddresses, OnlyHttpsIsFetched)
{
    // Left false, so an empty answer below cannot be put down to an abort.
    std::atomic<bool> abort{false};
    // A local file holding a version is no server.
    EXPECT_EQ(FetchVersionText(QStringLiteral("/etc/hostname"), 0, abort), QString());
    EXPECT_EQ(FetchVersionText(QStringLiteral("file:///etc/hostname"), 0, abort), QString());
    EXPECT_EQ(FetchVersionText(QStringLiteral("http://127.0.0.1/v6/version.txt"), 1, abort), QString());
}

} // namespace
