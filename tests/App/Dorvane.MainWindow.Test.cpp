// The built program opening a database named on its command line, as a user starts it,
// observed through the window report it writes once its window has settled.
#include "TestPrinters.h"
#include "WindowRunSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives the tests a prepared home folder and one way to run the program and read its report back
// as JSON. GoogleTest builds a new fixture object per test, so databases and reports do not carry
// over from one test to the next.
class MainWindowRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        // A skip raised in SetUp also keeps the test body from running; the reason filled in by
        // Prepare becomes the skip message.
        if (!FHome.Prepare(why))
            GTEST_SKIP() << why.toStdString();
    }

    QString MakeShop() { return FHome.MakeShop(); }

    // Runs the program offscreen with its window report; answers the report.
    QJsonObject Run(const QStringList& arguments)
    {
        const QString report = FHome.Path(QStringLiteral("report.json"));
        // A test may call Run twice with the same report path. Without the removal, a second run
        // that wrote nothing would be judged by the first run's report.
        QFile::remove(report);
        QProcess dorvane;
        dorvane.setProcessEnvironment(FHome.Environment(QStringLiteral("offscreen"), report));
        dorvane.start(QStringLiteral(DORVANE_EXECUTABLE), arguments);
        EXPECT_TRUE(dorvane.waitForStarted(30000)) << dorvane.errorString().toStdString();
        EXPECT_TRUE(dorvane.waitForFinished(120000)) << "the program did not close itself";
        EXPECT_EQ(dorvane.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(dorvane.exitCode(), 0) << dorvane.readAllStandardError().toStdString();
        EXPECT_TRUE(QFileInfo(report + QStringLiteral(".png")).size() > 0) << "no picture of the window";
        QFile file(report);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "no report";
        // A missing or malformed report parses to a null document and so to an empty object. The
        // caller's checks then still run, and a report that could not be opened has already failed
        // the test above.
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    [[nodiscard]] static QStringList TreeTexts(const QJsonObject& report)
    {
        return TWindowRunHome::TreeTexts(report);
    }

    TWindowRunHome FHome;
};

TEST_F(MainWindowRun, ADatabaseOnTheCommandLineShowsItsGroupedTreeWithCounts)
{
    const QString shop = MakeShop();
    const QJsonObject report = Run({shop});

    EXPECT_TRUE(
        report.value(QStringLiteral("title")).toString().startsWith(QStringLiteral("Dorvane Kestrin ")));
    EXPECT_TRUE(report.value(QStringLiteral("title")).toString().endsWith(QStringLiteral(" (x64)")));
    EXPECT_EQ(TreeTexts(report), TWindowRunHome::ShopTree());
    const QJsonObject header = report.value(QStringLiteral("header")).toObject();
    EXPECT_EQ(header.value(QStringLiteral("database")).toString(), QStringLiteral("Database: shop"));
    EXPECT_TRUE(header.value(QStringLiteral("fileHint")).toString().contains(shop));
    // JSON arrays compare element by element, so the order of the tabs counts as well as their
    // names.
    EXPECT_EQ(report.value(QStringLiteral("tabs")).toArray(),
              QJsonArray({QStringLiteral("Data"), QStringLiteral("DDL")}));
}

TEST_F(MainWindowRun, TwoParametersOrAMissingFileOpenNothing)
{
    const QString shop = MakeShop();
    // The database exists here, so the empty tree comes from the second parameter. Run still
    // demands exit code 0, a report and a picture, although nothing was opened.
    EXPECT_TRUE(TreeTexts(Run({shop, QStringLiteral("-ns")})).isEmpty());
    EXPECT_TRUE(TreeTexts(Run({FHome.Path(QStringLiteral("missing.db"))})).isEmpty());
}

TEST_F(MainWindowRun, AFileThatIsNoDatabaseOpensNothingAndTheProgramGoesOn)
{
    const QString text = FHome.Path(QStringLiteral("notes.db"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists and has content, which sets this case apart from the missing file above.
    file.write(QByteArray(4096, 'x'));
    // Closing flushes the buffered bytes to disk before the program opens the file.
    file.close();
    // The engine's error is shown in a message box (read and dismissed by the report).
    const QJsonObject report = Run({text});
    EXPECT_TRUE(TreeTexts(report).isEmpty());
    const QJsonArray messages = report.value(QStringLiteral("messages")).toArray();
    // Fatal, because at(0) below needs an element; a second message would fail here too.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.at(0).toString().contains(QStringLiteral("not a database")))
        << messages.at(0).toString().toStdString();
}

} // namespace
