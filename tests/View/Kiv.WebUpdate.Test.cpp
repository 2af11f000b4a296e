// The version check and the update dialog against an HTTPS server on 127.0.0.1 whose
// certificate the test makes; nothing leaves the machine.
#include "Kiv.WebUpdate.h"

#include "Kiv.System.Download.h"
#include "Kiv.UI.Dialogs.Intf.h"

#include "HttpsTestServer.h"
#include "TestPrinters.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture for the check and dialog tests: a temporary home, a local server with an installer and a
// version file, and handlers that record messages and dialogs instead of showing them. SetUp adds
// no route for the MD5 file, so a test that needs a digest must add that route before it clicks
// the update button.
class WebUpdate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            FOldEnv.emplace_back(name, qgetenv(name));
        qputenv("HOME", FHome.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", FHome.filePath(QStringLiteral(".config")).toUtf8());
        qputenv("XDG_DATA_HOME", FHome.filePath(QStringLiteral(".local/share")).toUtf8());
        // The exchange stores ten seconds and hands back the previous timeout in one step, so
        // TearDown can restore it.
        FOldTimeout = DownloadTimeoutMilliseconds.exchange(10000);
        const QString reason = Server.Start();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        // Recording the text and answering at once keeps a modal message box from blocking the
        // test run.
        FOldMessages = SetMessageDialogHandler(
            [this](const QString& msg, TMsgDlgType, TMsgDlgButtons, int, int, int, const QString&) {
                Messages.append(msg);
                return 1;
            });
        FOldDialog = SetUpdateDialogHandler(
            [this](const QString& installed, const QString& newVersion, const TUpdateInfo&) {
                Dialogs.append(installed + u'>' + newVersion);
            });
        Info.ProductName = QStringLiteral("Dorvane Kestrin (x64)");
        Info.CompanyName = QStringLiteral("Dorvane");
        Info.UrlHomePage = Server.URL(QString());
        Info.UrlVersion = Server.URL(QStringLiteral("/v6/version.txt"));
        Info.UrlInstaller = Server.URL(QStringLiteral("/v6/DorvaneKestrinSetup64.exe"));
        Info.UrlMD5 = Server.URL(QStringLiteral("/v6/DorvaneKestrinSetup64.md5"));
        Info.Port = Server.Port();
        Marker = FHome.filePath(QStringLiteral("ran"));
        // The served installer is a real shell script that creates the marker file when run, so a
        // missing marker shows that it was not executed. The 200000 '#' characters form one shell
        // comment line: they add size without changing what the script does.
        Installer = "#!/bin/sh\ntouch '" + Marker.toUtf8() + "'\n" + QByteArray(200000, '#') + "\n";
        Server.Routes["/v6/DorvaneKestrinSetup64.exe"] = {Installer};
        Server.Routes["/v6/version.txt"] = {"6.1.10.0\r\n"};
    }
    // The check is stopped before the handlers are put back, because the recording handlers
    // capture this fixture and must not be called once it is gone.
    void TearDown() override
    {
        (void)StopVersionCheck(2000);
        SetMessageDialogHandler(FOldMessages);
        SetUpdateDialogHandler(FOldDialog);
        DownloadTimeoutMilliseconds.store(FOldTimeout);
        for (const auto& [name, value] : FOldEnv)
            qputenv(name, value);
    }

    // Upper-case hex MD5 of the bytes the server hands out, 32 characters long. It is computed
    // from Installer on each call, so it follows any change a test makes to that array.
    [[nodiscard]] QByteArray Digest() const
    {
        return QCryptographicHash::hash(Installer, QCryptographicHash::Md5).toHex().toUpper();
    }
    // Where the dialog is expected to save the installer. The name is appended directly, so
    // DownloadFolder() has to end with a separator.
    [[nodiscard]] QString Target() const
    {
        return TfrmWebUpdate::DownloadFolder() + QStringLiteral("DorvaneKestrinSetup64.exe");
    }
    // Waits by running the event loop, so results posted to this thread can still be delivered.
    // The 20 second limit is twice the download timeout set in SetUp, which leaves a stalled
    // request time to give up first.
    static bool WaitForCheck()
    {
        return QTest::qWaitFor([] { return !VersionCheckRunning(); }, 20000);
    }

    THttpsTestServer Server;
    TUpdateInfo Info;
    QByteArray Installer;
    QString Marker;
    QStringList Messages;
    QStringList Dialogs;

private:
    QTemporaryDir FHome;
    std::vector<std::pair<const char*, QByteArray>> FOldEnv;
    int FOldTimeout = 0;
    TMessageDialogHandler FOldMessages;
    TUpdateDialogHandler FOldDialog;
};

TEST_F(WebUpdate, NewerVersionOnTheServerShowsTheDialog)
{
    ASSERT_TRUE(StartVersionCheck(QStringLiteral("6.1.2.9"), Info, true));
    // A second request while one runs is dropped.
    EXPECT_FALSE(StartVersionCheck(QStringLiteral("6.1.2.9"), Info, false));
    ASSERT_TRUE(WaitForCheck());
    EXPECT_EQ(Dialogs, QStringList{QStringLiteral("6.1.2.9>6.1.10.0")});
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(LastVersionCheckTime().isValid());
}

TEST_F(WebUpdate, SameVersionReportsUpToDateWhenAsked)
{
    Server.Routes["/v6/version.txt"] = {"  6.1.0.0\n"};
    ASSERT_TRUE(StartVersionCheck(QStringLiteral("6.1"), Info, false));
    ASSERT_TRUE(WaitForCheck());
    EXPECT_EQ(Messages, QStringList{QStringLiteral(
                            "You are running the most recent version of Dorvane Kestrin (x64): 6.1.")});
}

struct TNoConnectionCase
{
    const char* Name;
    bool Http;      // the address names plain http
    bool NoServer;  // nothing listens on the port
    bool Untrusted; // the certificate is not trusted
};

class WebUpdateNoConnection : public WebUpdate, public ::testing::WithParamInterface<TNoConnectionCase>
{};

// The silent check runs first and the manual one second. Exactly one recorded message after both
// runs shows that they do not both warn.
TEST_P(WebUpdateNoConnection, WarnsForAManualCheckOnly)
{
    const TNoConnectionCase& c = GetParam();
    if (c.Http)
        Info.UrlVersion = QStringLiteral("http://127.0.0.1/v6/version.txt");
    if (c.NoServer) {
        // Listening on port 0 makes the system pick a free port. The probe closes at the end of
        // this block, which leaves a port number that was just free and has no listener.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        Info.Port = probe.serverPort();
    }
    // Replaces the process-wide default TLS configuration with a blank one, so the test's
    // certificate is no longer accepted.
    if (c.Untrusted)
        QSslConfiguration::setDefaultConfiguration(QSslConfiguration());
    for (const bool silent : {true, false}) {
        ASSERT_TRUE(StartVersionCheck(QStringLiteral("6.1"), Info, silent));
        ASSERT_TRUE(WaitForCheck());
    }
    EXPECT_EQ(Messages,
              QStringList{QStringLiteral("Could not connect to %1. Please check your Internet connection.")
                              .arg(Info.UrlHomePage)});
    EXPECT_TRUE(Dialogs.isEmpty());
    // A plain http address has to be turned down before anything is sent, not after a failed
    // reply.
    if (c.Http) {
        EXPECT_EQ(Server.Requests(), 0);
    }
}

// The generator puts the case name into the test name, which ends in "/Http" for the first case.
// GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Cases, WebUpdateNoConnection,
                         ::testing::Values(TNoConnectionCase{"Http", true, false, false},
                                           TNoConnectionCase{"NoServer", false, true, false},
                                           TNoConnectionCase{"SelfSignedWithoutTrust", false, false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WebUpdate, QuittingDuringAStalledCheckDropsItsResult)
{
    Server.Routes["/v6/version.txt"] = {"6.9", THttpsTestServer::Silent};
    ASSERT_TRUE(StartVersionCheck(QStringLiteral("6.1"), Info, false));
    // Waiting for the request to reach the server makes sure the stop hits a check in progress,
    // not one that has yet to connect.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Server.Requests() > 0; }, 10000));
    EXPECT_TRUE(StopVersionCheck(2000));
    EXPECT_FALSE(VersionCheckRunning());
    // Runs the event loop a little longer, so a result that was already queued when the check
    // stopped would show up in the lists below.
    QTest::qWait(100);
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(Dialogs.isEmpty());
}

// The text is given as a function because the digest is known only after SetUp has built the
// installer, while the case table is made earlier.
struct TDigestCase
{
    const char* Name;
    // How the served MD5 text is made from the upper-case digest.
    QByteArray (*Text)(const QByteArray& digest);
    bool Verified;
};

class WebUpdateDigest : public WebUpdate, public ::testing::WithParamInterface<TDigestCase>
{};

TEST_P(WebUpdateDigest, KeepsTheFileOnlyWhenTheDigestMatches)
{
    Server.Routes["/v6/DorvaneKestrinSetup64.md5"] = {GetParam().Text(Digest())};
    TfrmWebUpdate dialog;
    dialog.SetValues(QStringLiteral("6.1"), QStringLiteral("6.2"), Info);
    dialog.show();
    // The click returns only when the download and the digest check are over, since the dialog
    // runs its own event loop meanwhile. The checks below can therefore follow directly.
    dialog.FUpdateButton->click();
    EXPECT_FALSE(dialog.Downloading());
    EXPECT_EQ(dialog.FUpdateButton->text(), QStringLiteral("Download and Install"));
    EXPECT_EQ(dialog.FProgressBar->value(), 0);
    EXPECT_EQ(dialog.FileName(), Target());
    const QDir folder(TfrmWebUpdate::DownloadFolder());
    if (GetParam().Verified) {
        EXPECT_EQ(dialog.FFileTextLabel->text(), QStringLiteral("Downloaded to ") + Target());
        QFile file(Target());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), Installer);
        // Qt reports the current user's rights next to the owner's, so the user flags are masked
        // out first. What remains must be owner read and write only, which also means no execute
        // bit.
        EXPECT_EQ(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_TRUE(dialog.FManualDownloadLabel->isVisible());
        EXPECT_TRUE(
            dialog.FManualDownloadLabel->text().contains(QUrl::fromLocalFile(folder.path()).toString()));
    } else {
        EXPECT_EQ(dialog.FFileTextLabel->text(), QStringLiteral("Setup file failed MD5 check!"));
        EXPECT_TRUE(dialog.FManualDownloadLabel->isVisible());
        EXPECT_FALSE(QFileInfo::exists(Target()));
        // Hidden files are listed too, so a partial or temporary file left behind after a failed
        // check is caught as well.
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    // Never run.
    EXPECT_FALSE(QFileInfo::exists(Marker));
    EXPECT_TRUE(Messages.isEmpty());
}

// The accepted form is the upper-case digest followed by a blank; what comes after the blank is
// ignored. The same digest in lower case or without the blank fails, and "Wrong" has the right
// shape with 32 'A' characters but the wrong value.
INSTANTIATE_TEST_SUITE_P(
    Texts, WebUpdateDigest,
    ::testing::Values(
        TDigestCase{"DigestBlankName",
                    [](const QByteArray& d) { return d + "  DorvaneKestrinSetup64.exe\n"; }, true},
        TDigestCase{"DigestBlank", [](const QByteArray& d) { return d + " "; }, true},
        TDigestCase{"LowerCase",
                    [](const QByteArray& d) { return d.toLower() + "  DorvaneKestrinSetup64.exe"; }, false},
        TDigestCase{"NoBlank", [](const QByteArray& d) { return d; }, false},
        TDigestCase{"Wrong", [](const QByteArray&) { return QByteArray(32, 'A') + " x"; }, false},
        TDigestCase{"Empty", [](const QByteArray&) { return QByteArray(); }, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The installer itself downloads, but its digest has no route. A digest that cannot be fetched
// must count as a failed check, and the file must go.
TEST_F(WebUpdate, MissingDigestFileFailsTheCheck)
{
    TfrmWebUpdate dialog;
    dialog.SetValues(QStringLiteral("6.1"), QStringLiteral("6.2"), Info);
    dialog.FUpdateButton->click();
    EXPECT_EQ(dialog.FFileTextLabel->text(), QStringLiteral("Setup file failed MD5 check!"));
    EXPECT_FALSE(QFileInfo::exists(Target()));
}

TEST_F(WebUpdate, FailedDownloadSaysSo)
{
    // With the route gone the installer request itself fails, which is reported through the
    // message handler and not as a failed MD5 check.
    Server.Routes.remove("/v6/DorvaneKestrinSetup64.exe");
    TfrmWebUpdate dialog;
    dialog.SetValues(QStringLiteral("6.1"), QStringLiteral("6.2"), Info);
    dialog.FUpdateButton->click();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Cannot download data!")});
    EXPECT_FALSE(dialog.FManualDownloadLabel->isVisible());
    EXPECT_FALSE(QFileInfo::exists(Target()));
}

TEST_F(WebUpdate, SecondClickAbortsWhileCloseAndEscapeDoNothing)
{
    Server.Routes["/v6/DorvaneKestrinSetup64.exe"] = {Installer, THttpsTestServer::HalfStall};
    Server.Routes["/v6/DorvaneKestrinSetup64.md5"] = {Digest() + " x"};
    TfrmWebUpdate dialog;
    dialog.SetValues(QStringLiteral("6.1"), QStringLiteral("6.2"), Info);
    dialog.show();
    bool stayedOpen = false;
    QString caption;
    // Runs inside the download's own event loop, once half the file has arrived.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &dialog, [&] {
        // Progress above zero shows that data has arrived and the download is under way; until
        // then the timer simply tries again 20 ms later.
        if (dialog.FProgressBar->value() == 0)
            return;
        // Stopped before the dialog is touched, so the steps below run once even if they process
        // events.
        probe.stop();
        caption = dialog.FUpdateButton->text();
        dialog.close();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.reject();
        // Read before the last click, so it reflects only the close, Escape and reject attempts.
        stayedOpen = dialog.isVisible();
        dialog.FUpdateButton->click();
    });
    probe.start(20);
    // Blocks until the probe's click cancels the download. The server stalls halfway, so the
    // transfer cannot finish by itself first.
    dialog.FUpdateButton->click();
    EXPECT_EQ(caption, QStringLiteral("Cancel"));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(dialog.FFileTextLabel->text(), QStringLiteral("Download aborted."));
    EXPECT_TRUE(dialog.FManualDownloadLabel->isVisible());
    EXPECT_TRUE(dialog.FManualDownloadLabel->text().contains(Info.UrlInstaller));
    EXPECT_FALSE(QFileInfo::exists(Target()));
    // Not downloading any more: Escape closes.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

// The query is cut off, so "setup.exe?x=1" gives "setup.exe". An empty last part, ".." or a name
// with a backslash falls back to the default name, because the result is appended to the download
// folder and must stay a plain file name.
TEST(WebUpdateNames, InstallerFileNameIsThePartAfterTheLastSlash)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://h/v6/DorvaneKestrinSetup64.exe", "DorvaneKestrinSetup64.exe"},
        {"https://h/v6/setup.exe?x=1", "setup.exe"},
        {"https://h/v6/", "DorvaneKestrinSetup64.exe"},
        {"https://h/v6/..", "DorvaneKestrinSetup64.exe"},
        {"https://h/v6/a\\b.exe", "DorvaneKestrinSetup64.exe"},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(TfrmWebUpdate::InstallerFileName(QLatin1String(url)), QLatin1String(name)) << url;
}

} // namespace
