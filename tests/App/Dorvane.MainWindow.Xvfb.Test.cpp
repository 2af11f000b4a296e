// The built program on a real X server (Xvfb through xvfb-run, the xcb platform), as a
// user's desktop runs it: it opens the database named on its command line and shows it in
// its tree, and a picture of the whole screen is taken while the window is up.
#include "TestPrinters.h"
#include "WindowRunSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Starts the program in the background and takes numbered screen pictures for as long as it
// runs, then waits for it and answers its exit code. The program closes itself after the
// report; which picture caught the window depends on the machine's speed, so the test keeps
// the most drawn one.
constexpr const char* RunScript = R"sh(
"$DORVANE" "$@" & pid=$!
i=0
while kill -0 "$pid" 2>/dev/null; do
  if [ -n "$IMPORT" ]; then "$IMPORT" -window root "$SHOT.$i.png" 2>/dev/null
  else xwd -root -silent -out "$SHOT.$i" 2>/dev/null; fi
  i=$((i + 1))
  sleep 0.05
done
wait "$pid"
)sh";

// How many sampled pixels differ from the top-left one: an empty screen gives 0.
int DrawnPixels(const QImage& screen)
{
    const QRgb corner = screen.pixel(0, 0);
    int differing = 0;
    for (int y = 0; y < screen.height(); y += 16)
        for (int x = 0; x < screen.width(); x += 16)
            differing += screen.pixel(x, y) != corner;
    return differing;
}

class MainWindowOnX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FXvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (FXvfbRun.isEmpty())
            GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
        FImport = QStandardPaths::findExecutable(QStringLiteral("import"));
        QString why;
        if (!FHome.Prepare(why))
            GTEST_SKIP() << why.toStdString();
    }

    TWindowRunHome FHome;
    QString FXvfbRun;
    QString FImport;
};

TEST_F(MainWindowOnX, ADatabaseOnTheCommandLineShowsItsGroupedTreeWithCounts)
{
    const QString shop = FHome.MakeShop();
    const QString report = FHome.Path(QStringLiteral("report.json"));
    // Kept beside the build for review.
    const QString shot = QDir::current().absoluteFilePath(
        FImport.isEmpty() ? QStringLiteral("MainWindowOnX.xwd") : QStringLiteral("MainWindowOnX.png"));
    QFile::remove(shot);

    QProcessEnvironment env = FHome.Environment(QStringLiteral("xcb"), report);
    env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" DORVANE_XCB_LSAN_SUPPRESSIONS));
    env.insert(QStringLiteral("DORVANE"), QStringLiteral(DORVANE_EXECUTABLE));
    env.insert(QStringLiteral("REPORT"), report);
    env.insert(QStringLiteral("SHOT"), shot);
    env.insert(QStringLiteral("IMPORT"), FImport);
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(FXvfbRun, XvfbRunOptions() << QStringLiteral("sh") << QStringLiteral("-c")
                                         << QString::fromLatin1(RunScript) << QStringLiteral("sh") << shop);
    ASSERT_TRUE(run.waitForStarted(30000)) << run.errorString().toStdString();
    ASSERT_TRUE(run.waitForFinished(180000)) << "the program did not close itself";
    const QByteArray errors = run.readAllStandardError();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << errors.toStdString();
    // Qt's notices may come; an error line, a sanitizer's report or an escaped exception may not.
    for (const char* mark : {"ERROR", "runtime error", "Sanitizer", "terminate called"})
        EXPECT_FALSE(errors.contains(mark)) << errors.toStdString();

    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no report; the program said: " << errors.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(file.readAll()).object();
    const QString title = result.value(QStringLiteral("title")).toString();
    EXPECT_TRUE(title.startsWith(QStringLiteral("Dorvane Kestrin ")) &&
                title.endsWith(QStringLiteral(" (x64)")))
        << title.toStdString();
    EXPECT_EQ(TWindowRunHome::TreeTexts(result), TWindowRunHome::ShopTree());
    const QJsonObject header = result.value(QStringLiteral("header")).toObject();
    EXPECT_EQ(header.value(QStringLiteral("database")).toString(), QStringLiteral("Database: shop"));
    EXPECT_FALSE(header.value(QStringLiteral("file")).toString().isEmpty());
    EXPECT_TRUE(header.value(QStringLiteral("fileHint")).toString().contains(shop));
    EXPECT_EQ(result.value(QStringLiteral("tabs")).toArray(),
              QJsonArray({QStringLiteral("Data"), QStringLiteral("DDL")}));
    EXPECT_TRUE(result.value(QStringLiteral("messages")).toArray().isEmpty()) << "no error is shown";
    EXPECT_GT(QFileInfo(report + QStringLiteral(".png")).size(), 0) << "no picture of the window";

    // Keep the picture that shows most of the window; the others go.
    const QFileInfo shotInfo(shot);
    const QStringList taken =
        QDir(shotInfo.absolutePath()).entryList({shotInfo.fileName() + QStringLiteral(".*")}, QDir::Files);
    ASSERT_FALSE(taken.isEmpty()) << "no screen picture was taken";
    QString best;
    int bestDrawn = -1;
    for (const QString& name : taken) {
        const QString path = QDir(shotInfo.absolutePath()).filePath(name);
        const QImage screen(path);
        if (!FImport.isEmpty() && screen.size() != QSize(1280, 1024))
            continue;
        const int drawn = FImport.isEmpty() ? 0 : DrawnPixels(screen);
        if (drawn >= bestDrawn) {
            if (!best.isEmpty())
                QFile::remove(best);
            best = path;
            bestDrawn = drawn;
        } else {
            QFile::remove(path);
        }
    }
    ASSERT_FALSE(best.isEmpty()) << "no screen picture could be read";
    QFile::rename(best, shot);
}

} // namespace
