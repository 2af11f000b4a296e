// What the whole-program tests share: a fake home whose settings group the objects by type
// with counts and never check for updates, the shop database made by the sqlite3 shell,
// the program's environment, and the tree of a window report as indented texts.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoreApplication>

#include <gtest/gtest.h>

// xvfb-run's options for a 1280 x 1024 screen. "-a" alone makes two runs started at the same
// moment pick the same free display and one of them fail, so each test process starts its
// search at a display number of its own.
inline QStringList XvfbRunOptions()
{
    return {QStringLiteral("-a"), QStringLiteral("-n"),
            QString::number(100 + QCoreApplication::applicationPid() % 800), QStringLiteral("-s"),
            QStringLiteral("-screen 0 1280x1024x24")};
}

class TWindowRunHome
{
public:
    // False (with the reason) when the sqlite3 shell is missing or the home cannot be made.
    bool Prepare(QString& why)
    {
        if (!FDir.isValid()) {
            why = QStringLiteral("no temporary folder");
            return false;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
            why = QStringLiteral("the sqlite3 shell is not installed");
            return false;
        }
        const QString settings = Data() + QStringLiteral("/Dorvane/Kestrin 6 - 64bit/Settings");
        QFile file(settings + QStringLiteral("/Settings.json"));
        if (!QDir().mkpath(settings) || !file.open(QIODevice::WriteOnly)) {
            why = QStringLiteral("cannot write the settings file");
            return false;
        }
        file.write(R"({"Type":"TDorvaneSettings","Value":{"GroupObjectsByType":true,)"
                   R"("ShowRecordCounts":true,"CheckUpdateDays":0}})");
        return true;
    }

    [[nodiscard]] QString Path(const QString& name) const { return FDir.filePath(name); }
    [[nodiscard]] QString Data() const { return FDir.filePath(QStringLiteral("data")); }

    // Tables of 3 and 1,000 rows (non-ASCII text), a view of 9 rows and an FTS5 table.
    QString MakeShop()
    {
        const QString file = Path(QStringLiteral("shop.db"));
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

    // The program's environment: the fake home, its own diagnostics folder and the report.
    [[nodiscard]] QProcessEnvironment Environment(const QString& platform, const QString& report) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), FDir.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), Data());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
        env.insert(QStringLiteral("KIV_DIAG_DIR"), Path(QStringLiteral("diag")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("DORVANE_WINDOW_REPORT"), report);
        return env;
    }

    [[nodiscard]] static QStringList TreeTexts(const QJsonObject& report)
    {
        QStringList texts;
        for (const QJsonValue& node : report.value(QStringLiteral("tree")).toArray())
            texts.append(QString(node.toObject().value(QStringLiteral("level")).toInt() * 2, u' ') +
                         node.toObject().value(QStringLiteral("text")).toString());
        return texts;
    }

    // The grouped tree of the shop database with its counts.
    [[nodiscard]] static QStringList ShopTree()
    {
        return {QStringLiteral("shop"),
                QStringLiteral("  Tables"),
                QStringLiteral("    orders (1000)"),
                QStringLiteral("    tiny (3)"),
                QStringLiteral("  Virtual Tables"),
                QStringLiteral("    notes (0)"),
                QStringLiteral("  Views"),
                QStringLiteral("    cheap (9)")};
    }

private:
    QTemporaryDir FDir;
};
