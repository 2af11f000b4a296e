// The built program under a virtual X server, driven by real mouse clicks and keys (xdotool)
// as a user drives it: a table picked in the object tree shows its rows on the Data tab and
// its text on the DDL tab. Each step is checked through the numbered window reports the
// program writes whenever it has settled after input.
#include "TestPrinters.h"
#include "WindowRunSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Makes file with the sqlite3 shell; false (with the shell's message) when it failed.
::testing::AssertionResult MakeDatabase(const QString& file, const QString& sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {file, sql});
    if (!shell.waitForFinished(600000) || shell.exitCode() != 0)
        return ::testing::AssertionFailure() << shell.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

// A table of rows numbered 1..count in big.db, made once and kept in the build tree (in a
// folder named after the count): making the ten-million-row file takes several seconds.
QString KeptEventsFile(int count)
{
    const QString folder = QStringLiteral(DORVANE_TEST_DATA_DIR "/events-") + QString::number(count);
    const QString file = folder + QStringLiteral("/big.db");
    if (QFileInfo::exists(file))
        return file;
    // Made under another name first, so an interrupted run leaves no half-made file.
    const QString partial = folder + QStringLiteral("/partial.db");
    if (!QDir().mkpath(folder))
        return {};
    QFile::remove(partial);
    const bool made = MakeDatabase(
        partial, QStringLiteral("pragma journal_mode=off; pragma synchronous=off;"
                                "create table events(id integer primary key, kind text, at real);"
                                "with recursive c(x) as (select 1 union all select x+1 from c where x<%1) "
                                "insert into events select x, 'kind ' || (x % 7), x / 3.0 from c;")
                     .arg(count));
    if (!made || !QFile::rename(partial, file))
        return {};
    return file;
}

QPoint Center(const QJsonObject& window, const QJsonArray& rect)
{
    const QJsonArray origin = window.value(QStringLiteral("window")).toArray();
    return {origin.at(0).toInt() + rect.at(0).toInt() + rect.at(2).toInt() / 2,
            origin.at(1).toInt() + rect.at(1).toInt() + rect.at(3).toInt() / 2};
}

// One run of the program on a virtual screen.
class TSession
{
public:
    // home: the fake home folder; reports: a new folder for this run's reports.
    TSession(const QString& home, const QString& reports, const QStringList& arguments) : FFolder(reports)
    {
        QDir().mkpath(FFolder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("KIV_DIAG_DIR"), home + QStringLiteral("/diag"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LSAN_OPTIONS"),
                   QStringLiteral("suppressions=" DORVANE_SOURCE_DIR "/tests/UI/xcb-lsan.supp"));
        env.insert(QStringLiteral("DORVANE_WINDOW_REPORT"), ReportBase());
        env.insert(QStringLiteral("DORVANE_WINDOW_REPORT_STEPS"), QStringLiteral("1"));
        env.remove(QStringLiteral("DISPLAY"));
        FProcess.setProcessEnvironment(env);
        // The server's display and its key go to a file, so xdotool can reach the same screen.
        QStringList shell = XvfbRunOptions();
        shell << QStringList{
            QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("printf '%s\\n%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" $$ > \"$0.part\" && "
                           "mv \"$0.part\" \"$0\" && exec \"$@\""),
            DisplayFile(), QStringLiteral(DORVANE_EXECUTABLE)};
        FProcess.start(QStringLiteral("xvfb-run"), shell + arguments);
    }

    ~TSession()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        // xvfb-run does not pass its end on to the program: that is ended by its own id.
        ReadDisplay();
        if (FProgram > 0)
            QProcess::execute(QStringLiteral("kill"), {QString::number(FProgram)});
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }

    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    // The next numbered report, waited for up to timeout; nullopt when none came.
    std::optional<QJsonObject> NextReport(int timeoutMs = 60000)
    {
        const QString name = ReportBase() + u'-' + QString::number(FNext);
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(name)) {
            if (clock.elapsed() > timeoutMs || FProcess.state() == QProcess::NotRunning)
                return std::nullopt;
            FProcess.waitForFinished(50);
        }
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        ++FNext;
        FLast = QJsonDocument::fromJson(file.readAll()).object();
        return FLast;
    }

    [[nodiscard]] const QJsonObject& Last() const { return FLast; }

    // Copies this run's pictures into the build tree for review, as <name>-<n>.png.
    void KeepPictures(const QString& name) const
    {
        const QString folder = QStringLiteral(DORVANE_TEST_DATA_DIR "/data-tab-pictures");
        QDir().mkpath(folder);
        for (int number = 0; number < FNext; ++number) {
            const QString kept = QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(number);
            QFile::remove(kept);
            QFile::copy(ReportBase() + u'-' + QString::number(number) + QStringLiteral(".png"), kept);
        }
    }

    // Runs xdotool on the program's screen.
    ::testing::AssertionResult Xdo(const QStringList& arguments)
    {
        if (!ReadDisplay())
            return ::testing::AssertionFailure() << "the virtual screen did not say its display";
        QProcess xdo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), FDisplay);
        env.insert(QStringLiteral("XAUTHORITY"), FAuthority);
        xdo.setProcessEnvironment(env);
        xdo.start(QStringLiteral("xdotool"), arguments);
        if (!xdo.waitForFinished(30000) || xdo.exitCode() != 0)
            return ::testing::AssertionFailure() << "xdotool " << arguments.join(u' ').toStdString() << ": "
                                                 << xdo.readAllStandardError().toStdString();
        return ::testing::AssertionSuccess();
    }

    // A left click in the middle of rect (window coordinates of the last report).
    ::testing::AssertionResult Click(const QJsonArray& rect)
    {
        if (rect.size() != 4 || rect.at(2).toInt() <= 0 || rect.at(3).toInt() <= 0)
            return ::testing::AssertionFailure() << "nothing to click: the rectangle is empty";
        const QPoint at = Center(FLast, rect);
        return Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    ::testing::AssertionResult Key(const QString& keys) { return Xdo({QStringLiteral("key"), keys}); }

    // Waits for the program to end by itself; its exit code, or -1.
    int WaitForExit(int timeoutMs = 60000)
    {
        if (!FProcess.waitForFinished(timeoutMs))
            return -1;
        FErrors = QString::fromUtf8(FProcess.readAllStandardError());
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    }

    [[nodiscard]] const QString& Errors() const { return FErrors; }

private:
    // The display, its key and the program's process id, as the shell wrote them.
    bool ReadDisplay()
    {
        if (!FDisplay.isEmpty())
            return true;
        QFile file(DisplayFile());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        FDisplay = lines.value(0);
        FAuthority = lines.value(1);
        FProgram = lines.value(2).toLongLong();
        return !FDisplay.isEmpty();
    }

    [[nodiscard]] QString ReportBase() const { return FFolder + QStringLiteral("/report.json"); }
    [[nodiscard]] QString DisplayFile() const { return FFolder + QStringLiteral("/display"); }

    QString FFolder;
    QProcess FProcess;
    int FNext = 0;
    QJsonObject FLast;
    QString FDisplay;
    QString FAuthority;
    qint64 FProgram = 0;
    QString FErrors;
};

// The tree node at path ("shop", "Tables", "orders"), each step matched by the start of
// the node's text (a table's text ends with its count); empty when there is none.
QJsonObject Node(const QJsonObject& report, const QStringList& path)
{
    int depth = 0;
    for (const QJsonValue& value : report.value(QStringLiteral("tree")).toArray()) {
        const QJsonObject node = value.toObject();
        const int level = node.value(QStringLiteral("level")).toInt();
        if (level < depth)
            depth = level; // left the branch matched so far
        if (level == depth && node.value(QStringLiteral("text")).toString().startsWith(path.at(depth))) {
            if (++depth == path.size())
                return node;
        }
    }
    return {};
}

QJsonArray TabRect(const QJsonObject& report, const QString& caption)
{
    for (const QJsonValue& value : report.value(QStringLiteral("tabRects")).toArray())
        if (value.toObject().value(QStringLiteral("text")).toString() == caption)
            return value.toObject().value(QStringLiteral("rect")).toArray();
    return {};
}

QJsonArray MenuRect(const QJsonObject& report, const QString& list, const QString& caption)
{
    const QJsonObject menus = report.value(QStringLiteral("menus")).toObject();
    for (const QJsonValue& value : menus.value(list).toArray())
        if (value.toObject().value(QStringLiteral("text")).toString() == caption)
            return value.toObject().value(QStringLiteral("rect")).toArray();
    return {};
}

QJsonObject Grid(const QJsonObject& report)
{
    return report.value(QStringLiteral("current")).toObject().value(QStringLiteral("grid")).toObject();
}

QJsonArray Rows(const QJsonObject& report)
{
    return Grid(report).value(QStringLiteral("rows")).toArray();
}

QStringList Cells(const QJsonValue& row)
{
    QStringList cells;
    for (const QJsonValue& cell : row.toObject().value(QStringLiteral("cells")).toArray())
        cells.append(cell.toString());
    return cells;
}

QStringList StatusTexts(const QJsonObject& report)
{
    QStringList texts;
    for (const QJsonValue& text : report.value(QStringLiteral("status")).toArray())
        texts.append(text.toString());
    return texts;
}

// The lines of the program's error stream that report an error: the sanitizers' reports,
// uncaught exceptions and the program's own error lines (Qt's notices are left out).
QString ErrorsLogged(const QString& errors)
{
    QStringList lines;
    for (const QString& line : errors.split(u'\n'))
        for (const char* mark : {"ERROR", "runtime error", "Sanitizer", "terminate called", "exception"})
            if (line.contains(QLatin1StringView(mark), Qt::CaseInsensitive)) {
                lines.append(line);
                break;
            }
    return lines.join(u'\n');
}

class DataTabRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        for (const char* tool : {"xvfb-run", "xdotool", "sqlite3"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        // The settings a user would have chosen; no update check (nothing may reach the network).
        const QString settings = FDir.filePath(QStringLiteral("data/Dorvane/Kestrin 6 - 64bit/Settings"));
        ASSERT_TRUE(QDir().mkpath(settings));
        QFile file(settings + QStringLiteral("/Settings.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"Type":"TDorvaneSettings","Value":{"GroupObjectsByType":true,"ShowRecordCounts":true,)"
                   R"("ShowNullValues":true,"AutoRefreshData":true,"CheckUpdateDays":0}})");
    }

    // Waits for the first report, opens the folders on the way to the table's node with a
    // click and the Right key each, clicks the node, then the Data tab; answers the report
    // of the Data tab (or fails).
    std::optional<QJsonObject> ShowTable(TSession& run, const QStringList& node)
    {
        std::optional<QJsonObject> report = run.NextReport();
        EXPECT_TRUE(report) << "the window never settled";
        for (qsizetype depth = 1; report && depth <= node.size(); ++depth) {
            const QStringList path = node.mid(0, depth);
            const QJsonObject found = Node(*report, path);
            EXPECT_TRUE(run.Click(found.value(QStringLiteral("rect")).toArray()))
                << path.join(u'/').toStdString();
            report = run.NextReport();
            EXPECT_TRUE(report) << "no report after the click on " << path.join(u'/').toStdString();
            if (report && depth < node.size() && !found.value(QStringLiteral("expanded")).toBool()) {
                EXPECT_TRUE(run.Key(QStringLiteral("Right")));
                report = run.NextReport();
                EXPECT_TRUE(report) << "no report after opening " << path.join(u'/').toStdString();
            }
        }
        if (!report)
            return std::nullopt;
        EXPECT_TRUE(run.Click(TabRect(*report, QStringLiteral("Data"))));
        report = run.NextReport();
        EXPECT_TRUE(report) << "no report after the click on the Data tab";
        return report;
    }

    // Ends the program through its File menu, as a user without a close box does; its
    // exit code, or -1.
    int Exit(TSession& run)
    {
        EXPECT_TRUE(run.Click(MenuRect(run.Last(), QStringLiteral("bar"), QStringLiteral("File"))));
        const std::optional<QJsonObject> menu = run.NextReport();
        EXPECT_TRUE(menu) << "no report with the File menu open";
        if (!menu)
            return run.WaitForExit();
        const ::testing::AssertionResult clicked =
            run.Click(MenuRect(*menu, QStringLiteral("popup"), QStringLiteral("Exit")));
        const int code = run.WaitForExit();
        // The program ends on this click and the virtual screen ends with it, so xdotool may
        // lose its connection before it returns; the click failed only if the program goes on.
        if (!clicked) {
            EXPECT_NE(code, -1) << clicked.message();
        }
        return code;
    }

    QTemporaryDir FDir;
};

TEST_F(DataTabRun, ATableClickedInTheTreeShowsItsRowsAndItsDDL)
{
    const QString shop = FDir.filePath(QStringLiteral("shop.db"));
    ASSERT_TRUE(MakeDatabase(
        shop, QStringLiteral("create table tiny(a); insert into tiny values(1),(2),(3);"
                             "create table orders(id integer primary key, note text, picture blob);"
                             "with recursive c(x) as (select 1 union all select x+1 from c where x<1000) "
                             "insert into orders(note) select 'Ä€ ' || x from c;"
                             "update orders set note = null where id = 2;"
                             "update orders set picture = x'00FF10' where id = 3;")));
    TSession run(FDir.path(), FDir.filePath(QStringLiteral("reports")), {shop});
    const std::optional<QJsonObject> data =
        ShowTable(run, {QStringLiteral("shop"), QStringLiteral("Tables"), QStringLiteral("orders")});
    ASSERT_TRUE(data);

    // The status line follows the grid the user works in: a click on the first row.
    ASSERT_FALSE(Rows(*data).isEmpty()) << QJsonDocument(Grid(*data)).toJson().toStdString();
    ASSERT_TRUE(run.Click(Rows(*data).at(0).toObject().value(QStringLiteral("rect")).toArray()));
    const std::optional<QJsonObject> rows = run.NextReport();
    ASSERT_TRUE(rows) << "no report after the click on the first row";

    const QJsonObject grid = Grid(*rows);
    const QJsonArray columns = grid.value(QStringLiteral("columns")).toArray();
    const qsizetype id = columns.toVariantList().indexOf(QStringLiteral("id"));
    ASSERT_GE(id, 0) << QJsonDocument(columns).toJson().toStdString();
    ASSERT_EQ(columns.size(), id + 3) << QJsonDocument(columns).toJson().toStdString();
    EXPECT_EQ(columns.at(id + 1).toString(), QStringLiteral("note"));
    EXPECT_EQ(columns.at(id + 2).toString(), QStringLiteral("picture"));
    const QJsonArray shown = Rows(*rows);
    ASSERT_GE(shown.size(), 3);
    const QStringList expected[] = {{QStringLiteral("1"), QStringLiteral("Ä€ 1"), QStringLiteral("(null)")},
                                    {QStringLiteral("2"), QStringLiteral("(null)"), QStringLiteral("(null)")},
                                    {QStringLiteral("3"), QStringLiteral("Ä€ 3"), QStringLiteral("(blob)")}};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Cells(shown.at(row)).mid(id), expected[row]) << "row " << row + 1;
    EXPECT_EQ(grid.value(QStringLiteral("top")).toInt(), 1);
    EXPECT_EQ(grid.value(QStringLiteral("focused")).toInt(), 1);
    EXPECT_TRUE(StatusTexts(*rows).contains(QStringLiteral("Record 1 of 1000")))
        << StatusTexts(*rows).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(rows->value(QStringLiteral("current")).toObject().value(QStringLiteral("state")).toString(),
              QStringLiteral("editable · fast scrolling"));

    ASSERT_TRUE(run.Click(TabRect(*rows, QStringLiteral("DDL"))));
    const std::optional<QJsonObject> ddl = run.NextReport();
    ASSERT_TRUE(ddl) << "no report after the click on the DDL tab";
    const QString text =
        ddl->value(QStringLiteral("current")).toObject().value(QStringLiteral("text")).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("CREATE TABLE orders"), Qt::CaseInsensitive))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("picture blob"), Qt::CaseInsensitive)) << text.toStdString();

    EXPECT_EQ(Exit(run), 0);
    EXPECT_EQ(ErrorsLogged(run.Errors()), QString());
    run.KeepPictures(QStringLiteral("shop"));
}

// The peak resident memory after opening events, clicking its first row and pressing
// Ctrl+End; checks the first and last rows on the way. -1 when a step failed.
class BigTableRun : public DataTabRun
{
protected:
    qint64 FirstThenLast(int count)
    {
        const QString file = KeptEventsFile(count);
        EXPECT_FALSE(file.isEmpty()) << "the table of " << count << " rows could not be made";
        if (file.isEmpty())
            return -1;
        TSession run(FDir.path(), FDir.filePath(QStringLiteral("reports-%1").arg(count)), {file});
        const std::optional<QJsonObject> first =
            ShowTable(run, {QStringLiteral("big"), QStringLiteral("Tables"), QStringLiteral("events")});
        if (!first)
            return -1;
        const QJsonArray rows = Rows(*first);
        EXPECT_GE(rows.size(), 2);
        if (rows.isEmpty())
            return -1;
        EXPECT_EQ(Cells(rows.at(0)).value(0), QStringLiteral("1"));
        EXPECT_EQ(Cells(rows.at(1)).value(0), QStringLiteral("2"));

        EXPECT_TRUE(run.Click(rows.at(0).toObject().value(QStringLiteral("rect")).toArray()));
        EXPECT_TRUE(run.NextReport()) << "no report after the click on the first row";
        EXPECT_TRUE(run.Key(QStringLiteral("ctrl+End")));
        const std::optional<QJsonObject> end = run.NextReport(120000);
        EXPECT_TRUE(end) << "no report after Ctrl+End";
        if (!end)
            return -1;
        const QJsonArray last = Rows(*end);
        EXPECT_FALSE(last.isEmpty());
        if (!last.isEmpty()) {
            EXPECT_EQ(Cells(last.at(last.size() - 1)).value(0), QString::number(count));
        }
        EXPECT_EQ(Grid(*end).value(QStringLiteral("focused")).toInt(), count);
        const QString record = QStringLiteral("Record %1 of %1").arg(count);
        EXPECT_TRUE(StatusTexts(*end).contains(record))
            << StatusTexts(*end).join(QStringLiteral(" | ")).toStdString();
        const qint64 peak = end->value(QStringLiteral("peakResidentKiB")).toInteger();
        EXPECT_EQ(Exit(run), 0);
        EXPECT_EQ(ErrorsLogged(run.Errors()), QString());
        run.KeepPictures(QStringLiteral("events-%1").arg(count));
        return peak;
    }
};

// The peaks are recorded for the reader; the memory bound itself is the Data tab benchmark's,
// in an optimized build: a sanitized process's peak wanders by more than the bound between
// two runs of the same table.
TEST_F(BigTableRun, TenMillionRowsShowTheirFirstAndLastRows)
{
    const qint64 peakOfOneMillion = FirstThenLast(1000000);
    const qint64 peakOfTenMillion = FirstThenLast(10000000);
    RecordProperty("VmHWM_1M_KiB", std::to_string(peakOfOneMillion));
    RecordProperty("VmHWM_10M_KiB", std::to_string(peakOfTenMillion));
    ASSERT_GT(peakOfOneMillion, 0);
    ASSERT_GT(peakOfTenMillion, 0);
}

} // namespace
