// The built program opening a database named on its command line, as a user starts it,
// observed through the window report it writes once its window has settled.
#include "TestPrinters.h"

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

class MainWindowRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            GTEST_SKIP() << "the sqlite3 shell is not installed";
        // The settings a user would have chosen: objects grouped by type, with counts, and
        // no update check (nothing may reach the network).
        const QString settings = Data() + QStringLiteral("/Dorvane/Kestrin 6 - 64bit/Settings");
        ASSERT_TRUE(QDir().mkpath(settings));
        QFile file(settings + QStringLiteral("/Settings.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"Type":"TDorvaneSettings","Value":{"GroupObjectsByType":true,)"
                   R"("ShowRecordCounts":true,"CheckUpdateDays":0}})");
    }

    [[nodiscard]] QString Data() const { return FDir.filePath(QStringLiteral("data")); }

    QString MakeShop()
    {
        const QString file = FDir.filePath(QStringLiteral("shop.db"));
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"),
                    {file, QStringLiteral("create table tiny(a); insert into tiny values(1),(2),(3);"
                                          "create table orders(id integer primary key, note text);"
                                          "with recursive c(x) as (select 1 union all select x+1 from c "
                                          "where x<1000) insert into orders(note) select 'Ä€ '||x from c;"
                                          "create view cheap as select * from orders where id < 10;"
                                          "create virtual table notes using fts5(body);")});
        EXPECT_TRUE(shell.waitForFinished(30000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        return file;
    }

    // Runs the program with its window report; answers the report.
    QJsonObject Run(const QStringList& arguments)
    {
        const QString report = FDir.filePath(QStringLiteral("report.json"));
        QFile::remove(report);
        QProcess dorvane;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), FDir.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), Data());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("KIV_DIAG_DIR"), FDir.filePath(QStringLiteral("diag")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DORVANE_WINDOW_REPORT"), report);
        dorvane.setProcessEnvironment(env);
        dorvane.start(QStringLiteral(DORVANE_EXECUTABLE), arguments);
        EXPECT_TRUE(dorvane.waitForStarted(30000)) << dorvane.errorString().toStdString();
        EXPECT_TRUE(dorvane.waitForFinished(120000)) << "the program did not close itself";
        EXPECT_EQ(dorvane.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(dorvane.exitCode(), 0) << dorvane.readAllStandardError().toStdString();
        EXPECT_TRUE(QFileInfo(report + QStringLiteral(".png")).size() > 0) << "no picture of the window";
        QFile file(report);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "no report";
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    [[nodiscard]] static QStringList TreeTexts(const QJsonObject& report)
    {
        QStringList texts;
        for (const QJsonValue& node : report.value(QStringLiteral("tree")).toArray())
            texts.append(QString(node.toObject().value(QStringLiteral("level")).toInt() * 2, u' ') +
                         node.toObject().value(QStringLiteral("text")).toString());
        return texts;
    }

    QTemporaryDir FDir;
};

TEST_F(MainWindowRun, ADatabaseOnTheCommandLineShowsItsGroupedTreeWithCounts)
{
    const QString shop = MakeShop();
    const QJsonObject report = Run({shop});

    EXPECT_TRUE(
        report.value(QStringLiteral("title")).toString().startsWith(QStringLiteral("Dorvane Kestrin ")));
    EXPECT_TRUE(report.value(QStringLiteral("title")).toString().endsWith(QStringLiteral(" (x64)")));
    EXPECT_EQ(TreeTexts(report),
              QStringList({QStringLiteral("shop"), QStringLiteral("  Tables"),
                           QStringLiteral("    orders (1000)"), QStringLiteral("    tiny (3)"),
                           QStringLiteral("  Virtual Tables"), QStringLiteral("    notes (0)"),
                           QStringLiteral("  Views"), QStringLiteral("    cheap (9)")}));
    const QJsonObject header = report.value(QStringLiteral("header")).toObject();
    EXPECT_EQ(header.value(QStringLiteral("database")).toString(), QStringLiteral("Database: shop"));
    EXPECT_TRUE(header.value(QStringLiteral("fileHint")).toString().contains(shop));
    EXPECT_EQ(report.value(QStringLiteral("tabs")).toArray(),
              QJsonArray({QStringLiteral("Data"), QStringLiteral("DDL")}));
}

TEST_F(MainWindowRun, TwoParametersOrAMissingFileOpenNothing)
{
    const QString shop = MakeShop();
    EXPECT_TRUE(TreeTexts(Run({shop, QStringLiteral("-ns")})).isEmpty());
    EXPECT_TRUE(TreeTexts(Run({FDir.filePath(QStringLiteral("missing.db"))})).isEmpty());
}

TEST_F(MainWindowRun, AFileThatIsNoDatabaseOpensNothingAndTheProgramGoesOn)
{
    const QString text = FDir.filePath(QStringLiteral("notes.db"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    // The engine's error is shown in a message box (read and dismissed by the report).
    const QJsonObject report = Run({text});
    EXPECT_TRUE(TreeTexts(report).isEmpty());
    const QJsonArray messages = report.value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.at(0).toString().contains(QStringLiteral("not a database")))
        << messages.at(0).toString().toStdString();
}

} // namespace
