/*
 * Checks how theme modes, skin names and the desktop's colour scheme lead to a light or dark skin.
 * Name mapping is tested directly; detection is tested over real D-Bus traffic, with TPrivateBus
 * starting a daemon and TFakePortalHost answering on it. Checks that need a particular session bus
 * run in a child process through RunChild, because Qt makes that connection once per process. The
 * daemon must outlive the portal host, and connection names must not clash within the process.
 * Tests with a private bus are skipped where dbus-daemon is not installed.
 */
#include "Kiv.UI.SystemTheme.h"

#include "TestPrinters.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

TEST(ThemeMode, NamesRoundTripAndUnknownNamesGiveTheDefault)
{
    // The fallback is tmLight, so for dark and system a failed lookup would show as the wrong
    // mode.
    for (const TThemeMode mode : {tmLight, tmDark, tmSystem})
        EXPECT_EQ(StringToThemeMode(ThemeModeToString(mode), tmLight), mode);
    EXPECT_EQ(ThemeModeToString(tmSystem), QStringLiteral("System"));
    EXPECT_EQ(StringToThemeMode(QStringLiteral("system"), tmLight), tmSystem);
    EXPECT_EQ(StringToThemeMode(QStringLiteral("DARK"), tmLight), tmDark);
    // An unknown name gives tmDark here and an empty one tmLight below, each being the default
    // passed in.
    EXPECT_EQ(StringToThemeMode(QStringLiteral("Dusk"), tmDark), tmDark);
    EXPECT_EQ(StringToThemeMode(QString(), tmLight), tmLight);
}

TEST(SkinChoice, EmptySkinFallsBackToTheBuiltInOfTheMode)
{
    struct TCase
    {
        TThemeMode Mode;
        QString Light, Dark, Chosen;
    };
    // The mode selects one of the two names and the other is ignored: dark with Caramel as the
    // light name and an empty dark name gives DeepBlack, not Caramel.
    const TCase cases[] = {
        {tmDark, QStringLiteral("Caramel"), QString(), QStringLiteral("DeepBlack")},
        {tmLight, QString(), QStringLiteral("DarkSide"), QStringLiteral("DeepWhite")},
        {tmLight, QStringLiteral("Caramel"), QStringLiteral("DarkSide"), QStringLiteral("Caramel")},
        {tmDark, QStringLiteral("Caramel"), QStringLiteral("DarkSide"), QStringLiteral("DarkSide")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ChooseSkinName(c.Mode, c.Light, c.Dark), c.Chosen);
    // A lower-case velkorblack is mapped to DeepBlack, while the other two names come back
    // unchanged; a similar spelling is not enough, as VelkorBlue shows.
    EXPECT_EQ(MigrateSkinName(QStringLiteral("velkorblack")), QStringLiteral("DeepBlack"));
    EXPECT_EQ(MigrateSkinName(QStringLiteral("DeepWhite")), QStringLiteral("DeepWhite"));
    EXPECT_EQ(MigrateSkinName(QStringLiteral("VelkorBlue")), QStringLiteral("VelkorBlue"));
}

namespace {

// The desktop portal's settings interface, answering one colour scheme (older portals'
// double variant), and an error for anything else.
class TFakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Atomic because the test's thread sets it while Read runs in the host's thread.
    std::atomic<uint> Scheme{1};

public slots:
    // Called over the bus, as the host exports all slots. After sendErrorReply the caller has its
    // answer, so the empty value returned with it is not sent.
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        if (nameSpace != QLatin1StringView("org.freedesktop.appearance") ||
            key != QLatin1StringView("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("not found"));
            return {};
        }
        // The inner variant holds the number and the outer one is the slot's declared result, so
        // the reader has to unwrap twice.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(uint(Scheme))));
    }
};

// Serves TFakePortal on a bus from a thread of its own, so a blocking call from the main
// thread gets its answer.
class TFakePortalHost
{
public:
    explicit TFakePortalHost(const QString& address)
        : FBus(QDBusConnection::connectToBus(address, QStringLiteral("dorvane-fake-portal")))
    {
        // Moved before it is registered, so no call from the bus can run it in the main thread.
        FPortal->moveToThread(&FThread);
        FThread.start();
        // The object is registered before the service name, so a client that finds the name finds
        // the object too. Registered is true only if both steps succeed.
        Registered = FBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), FPortal.get(),
                                         QDBusConnection::ExportAllSlots) &&
                     FBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    // Takes the object off the bus before stopping its thread, then waits, because a QThread must
    // not be destroyed while it runs. The portal is deleted after that, as members are destroyed
    // in reverse order.
    ~TFakePortalHost()
    {
        FBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("dorvane-fake-portal"));
        FThread.quit();
        FThread.wait();
    }

    void SetScheme(uint scheme) { FPortal->Scheme = scheme; }
    // The portal's notice of a changed setting.
    void Announce(const QString& nameSpace, const QString& key, uint value)
    {
        QDBusMessage notice = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        notice << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        FBus.send(notice);
    }

    bool Registered = false;

private:
    QDBusConnection FBus;
    // Has no parent, since a QObject with one can't be moved to another thread.
    std::unique_ptr<TFakePortal> FPortal = std::make_unique<TFakePortal>();
    QThread FThread;
};

// A private session bus daemon for the life of a test.
class TPrivateBus
{
public:
    // Address stays empty if a step fails. Each wait is limited to 5 seconds, so a daemon that
    // hangs does not hang the tests.
    TPrivateBus()
    {
        FProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (FProgram.isEmpty() || !FDir.isValid())
            return;
        // With nofork the daemon stays the process that QProcess started, so the destructor can
        // end it. It prints its address to descriptor 1, standard output, where the first line is
        // read below. The socket lies in the temporary directory, apart from the user's own bus.
        FDaemon.start(FProgram,
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=unix:path=") + FDir.filePath(QStringLiteral("bus"))});
        if (FDaemon.waitForStarted(5000) && FDaemon.waitForReadyRead(5000))
            Address = QString::fromLocal8Bit(FDaemon.readLine()).trimmed();
    }
    ~TPrivateBus()
    {
        // Asks the daemon to end, kills it after 5 seconds, and waits again so that it is gone
        // before the directory with its socket is removed.
        if (FDaemon.state() != QProcess::NotRunning) {
            FDaemon.terminate();
            if (!FDaemon.waitForFinished(5000))
                FDaemon.kill();
            FDaemon.waitForFinished(5000);
        }
    }

    // Tells a missing program, for which tests are skipped, from one that did not start, which
    // leaves Address empty and fails them.
    [[nodiscard]] bool Present() const { return !FProgram.isEmpty(); }

    QString Address;

private:
    QString FProgram;
    QTemporaryDir FDir;
    QProcess FDaemon;
};

// Runs one disabled test of this program in a child process with the given session bus
// (none when empty), so the session bus connection is made afresh.
int RunChild(const char* test, const QString& busAddress, QString& output)
{
    // Must live until the child has ended, as the child looks for its runtime directory here.
    QTemporaryDir runtimeDir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Without a display the child can't reach a bus through the desktop session either.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path()); // no bus socket there
    if (!busAddress.isEmpty()) {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        // The child's portal host reads its address from this variable; the one above is what Qt
        // uses for the session bus.
        env.insert(QStringLiteral("DORVANE_PRIVATE_BUS"), busAddress);
    }
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child tests carry the DISABLED_ prefix so a normal run leaves them out; the flag and the
    // filter together run just the one.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=SystemThemeChild.") + QString::fromLatin1(test)});
    if (!child.waitForFinished(30000))
        child.kill();
    output = QString::fromLocal8Bit(child.readAll());
    // A filter that matches nothing would pass as well.
    if (!output.contains(QLatin1StringView("[  PASSED  ] 1 test.")))
        return -2;
    // Gives the child's exit code, or -1 if it did not exit normally. A failed test has already
    // returned -2 above, since its summary does not report one passed test.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace

TEST(SystemThemeDetection, DisconnectedBusGivesNoAnswer)
{
    // The socket path does not exist, so this yields a connection object that is not connected.
    const QDBusConnection bus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/dorvane-bus"), QStringLiteral("dorvane-none"));
    EXPECT_EQ(DetectSystemTheme(bus), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("dorvane-none"));
}

TEST(SystemThemeDetection, NoSessionBusMeansLight)
{
    QString output;
    EXPECT_EQ(RunChild("DISABLED_WithoutSessionBus", QString(), output), 0) << output.toStdString();
}

TEST(SystemThemeDetection, PortalAnswersAreMappedAndRemembered)
{
    TPrivateBus daemon;
    if (!daemon.Present())
        GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_FALSE(daemon.Address.isEmpty()) << "dbus-daemon did not start";

    {
        // The end of this scope takes the portal off the bus, so the later checks use the same
        // daemon with the service name free.
        TFakePortalHost portal(daemon.Address);
        ASSERT_TRUE(portal.Registered);
        const QDBusConnection client =
            QDBusConnection::connectToBus(daemon.Address, QStringLiteral("dorvane-portal-client"));
        ASSERT_TRUE(client.isConnected());
        // Scheme 1 is answered with 2, which the child test shows to be dark, and scheme 2 with 1.
        // Both 0 and the unknown 7 give 0. The answer follows each SetScheme, so asking with an
        // explicit connection does not use a remembered one.
        for (const auto& [scheme, answer] : {std::pair{1u, 2}, {2u, 1}, {0u, 0}, {7u, 0}}) {
            portal.SetScheme(scheme);
            EXPECT_EQ(DetectSystemTheme(client), answer) << scheme;
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("dorvane-portal-client"));
    }
    // Without the portal on the bus there is no answer.
    const QDBusConnection client =
        QDBusConnection::connectToBus(daemon.Address, QStringLiteral("dorvane-no-portal"));
    EXPECT_EQ(DetectSystemTheme(client, 2000), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("dorvane-no-portal"));

    QString output;
    // The child registers a portal of its own on this daemon, which works only because the one
    // above has released the name.
    EXPECT_EQ(RunChild("DISABLED_OverThePrivateSessionBus", daemon.Address, output), 0)
        << output.toStdString();
}

TEST(SystemThemeDetection, TheWatcherHearsOnlyTheColourScheme)
{
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/dorvane-bus"), QStringLiteral("dorvane-watch-none"));
    // A watcher on an unconnected bus can be made, but reports that it is not listening.
    EXPECT_FALSE(TSystemThemeWatcher(none, nullptr).Listening());
    QDBusConnection::disconnectFromBus(QStringLiteral("dorvane-watch-none"));

    TPrivateBus daemon;
    if (!daemon.Present())
        GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_FALSE(daemon.Address.isEmpty()) << "dbus-daemon did not start";
    TFakePortalHost portal(daemon.Address);
    ASSERT_TRUE(portal.Registered);
    const QDBusConnection client =
        QDBusConnection::connectToBus(daemon.Address, QStringLiteral("dorvane-watch-client"));
    ASSERT_TRUE(client.isConnected());
    // Declared outside the watcher's scope: the lambda writes to it, and the last check reads it
    // after the watcher is gone.
    int heard = 0;
    {
        TSystemThemeWatcher watcher(client, nullptr);
        ASSERT_TRUE(watcher.Listening());
        QObject::connect(&watcher, &TSystemThemeWatcher::SchemeChanged, [&heard] { ++heard; });
        // First the right namespace with another key, then the right key in another namespace, and
        // last the pair that counts. Only the third may raise heard.
        portal.Announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 3);
        portal.Announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 1);
        portal.Announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
        // One sender's signals arrive in order: once the last is heard the others were seen.
        QDeadlineTimer deadline(10000);
        // The notices are handled by this thread's event loop, so it has to run while waiting; the
        // deadline ends the wait if nothing comes.
        while (heard == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(heard, 1);
    }
    // A watcher that is gone is no longer called.
    portal.Announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
    // Nothing should arrive, so there is no event to wait for; running the loop for 200 ms gives a
    // wrong delivery time to show.
    QDeadlineTimer settle(200);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(heard, 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("dorvane-watch-client"));
}

// Run by the tests above in a child process only.
TEST(SystemThemeChild, DISABLED_WithoutSessionBus)
{
    EXPECT_EQ(DetectSystemTheme(), 0);
    EXPECT_FALSE(IsDarkThemeMode(tmSystem));
    // System mode without an answer counts as light, so the dark name is ignored and the empty
    // light name gives DeepWhite.
    EXPECT_EQ(ChooseSkinName(tmSystem, QString(), QStringLiteral("DarkSide")), QStringLiteral("DeepWhite"));
}

TEST(SystemThemeChild, DISABLED_OverThePrivateSessionBus)
{
    // Makes a connection of its own to the daemon, apart from the session bus connection that
    // detection uses, so the two meet as portal and client.
    TFakePortalHost portal(qEnvironmentVariable("DORVANE_PRIVATE_BUS"));
    ASSERT_TRUE(portal.Registered);
    // The portal starts with scheme 1, which is answered with 2.
    EXPECT_EQ(DetectSystemTheme(), 2);
    EXPECT_TRUE(IsDarkThemeMode(tmSystem));
    EXPECT_EQ(ChooseSkinName(tmSystem, QString(), QString()), QStringLiteral("DeepBlack"));
    // The first answer holds until the cache is reset.
    portal.SetScheme(2);
    // With the scheme now 2, a fresh question would give light, so true can only come from the
    // remembered answer.
    EXPECT_TRUE(IsDarkThemeMode(tmSystem));
    ResetSystemThemeCache();
    EXPECT_FALSE(IsDarkThemeMode(tmSystem));
}

#include "Kiv.UI.SystemTheme.Test.moc"
