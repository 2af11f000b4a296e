#include "Kiv.SQLite3.Repair.h"

#include "ConnectionTestSupport.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>

namespace {

constexpr int Rows = 2000;

// One row of t as text, the same whether read from the source or the copy.
const QString RowText = QStringLiteral("id || '|' || name || '|' || n || '|' || r || '|' || hex(b)");

// Records what a run says and when the swap events come.
class TRepairLog : public TObject
{
public:
    QStringList Lines;
    QStringList Events;
    QString AbortAt; // the first line beginning with it aborts the run
    std::vector<std::int64_t> Totals, Positions;

    void Attach(TSQLiteRepair& repair)
    {
        repair.Callback = TRepairCallback(this, &TRepairLog::OnLine);
        repair.BeforeRepair = TNotifyEvent(this, &TRepairLog::OnBefore);
        repair.AfterRepair = TNotifyEvent(this, &TRepairLog::OnAfter);
        repair.OnTotal = TRepairTotalEvent(this, &TRepairLog::OnTotal);
        repair.OnProgress = TRepairProgressEvent(this, &TRepairLog::OnProgress);
    }
    [[nodiscard]] int Count(const QString& line) const { return int(Lines.count(line)); }
    [[nodiscard]] QStringList Starting(const QString& head) const
    {
        QStringList found;
        for (const QString& line : Lines)
            if (line.startsWith(head))
                found.append(line);
        return found;
    }

private:
    void OnLine(const QString& text, bool& go)
    {
        Lines.append(text);
        if (!AbortAt.isEmpty() && text.startsWith(AbortAt)) {
            AbortAt.clear();
            go = false;
        }
    }
    void OnBefore(TObject*) { Events.append(QStringLiteral("before")); }
    void OnAfter(TObject*) { Events.append(QStringLiteral("after")); }
    void OnTotal(std::int64_t total) { Totals.push_back(total); }
    void OnProgress(std::int64_t position) { Positions.push_back(position); }
};

// A source of 2000 rows in t (integer key, text, integer, real, blob) with an index and a
// view, plus a WITHOUT ROWID table; keyed when the test asks.
class RepairBase : public ConnectionTest
{
protected:
    void Start(const QString& engine)
    {
        FDriver = EngineDriver(engine);
        if (!FDriver)
            GTEST_SKIP() << engine.toStdString() << " cannot be loaded here";
        FLog.Attach(FRepair);
        FSource = Path(QStringLiteral("source.db"));
    }

    void MakeSource(const QByteArray& key = QByteArray())
    {
        FKey = key;
        auto db = NewConnection(FDriver, FSource);
        // A keyed file keeps the engine's own page size: this engine's keyed pages are
        // 1024 bytes, and a keyed file told another size is unreadable once it grows.
        FPageSize = key.isEmpty() ? 4096 : 1024;
        db->CreateDatabase(0, FPageSize, QStringLiteral("UTF-8"), key);
        db->Execute(
            QStringLiteral("create table t(id integer primary key, name text, n integer, r real, b blob);"
                           "with recursive c(i) as (select 1 union all select i + 1 from c where i < %1) "
                           "insert into t select i, printf('row %05d of the source', i), i * 7, i / 4.0, "
                           "cast(printf('%040d', i) as blob) from c;"
                           "create index t_name on t(name);"
                           "create view v as select id from t where n > 100;"
                           "create table w(k text primary key, v integer) without rowid;"
                           "insert into w select printf('k%03d', id), id from t where id <= 50;")
                .arg(Rows));
    }

    TOwned<TDLSQLiteDatabase> Open(const QString& file, const QByteArray& key)
    {
        auto db = NewConnection(FDriver, file);
        if (!key.isEmpty())
            db->SetEncryptionKeys(QStringLiteral("main"), key);
        db->SetConnected(true);
        return db;
    }
    QStringList Values(const QString& file, const QString& sql, const QByteArray& key)
    {
        QStringList values;
        Open(file, key)->GetColumnValues(sql, values, 0);
        return values;
    }
    QStringList Values(const QString& file, const QString& sql) { return Values(file, sql, FKey); }
    QString Value(const QString& file, const QString& sql) { return Open(file, FKey)->GetStringValue(sql); }

    // The rows of t that can still be read one by one through the key.
    QStringList ReadableRows()
    {
        auto db = Open(FSource, FKey);
        QStringList rows;
        for (int id = 1; id <= Rows; ++id) {
            try {
                const QString row =
                    db->GetStringValue(QStringLiteral("select %1 from t where id = %2").arg(RowText).arg(id));
                if (!row.isEmpty())
                    rows.append(row);
            } catch (const std::exception&) {
            }
        }
        return rows;
    }

    // Overwrites one leaf page of t, in the middle of the table, with bytes no page holds.
    void DamageLeafPage()
    {
        int page = 0;
        {
            auto db = Open(FSource, FKey);
            try {
                page =
                    db->GetStringValue(QStringLiteral("select pageno from dbstat where name = 't' and "
                                                      "pagetype = 'leaf' order by pageno limit 1 offset 10"))
                        .toInt();
            } catch (const ESQLiteException&) {
                // Without the page statistics: rows inserted in key order fill the pages
                // after the root one by one, so a page in the middle of the file is a leaf.
                page = db->PageCount() / 3;
            }
        }
        ASSERT_GT(page, 2);
        OverwritePage(page, char(0xAB), FPageSize);
    }

    // Overwrites the page (numbered from 1) of the source with the byte.
    void OverwritePage(int page, char byte, int pageSize = 4096)
    {
        QFile file(FSource);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(qint64(page - 1) * pageSize));
        ASSERT_EQ(file.write(QByteArray(pageSize, byte)), pageSize);
    }

    void Run(const QString& dest, bool inPlace = false)
    {
        FRepair.SQLiteRepair(FDriver, FSource, dest, FKey, inPlace);
    }

    TSQLite3Driver* FDriver = nullptr;
    TSQLiteRepair FRepair;
    TRepairLog FLog;
    QString FSource;
    QByteArray FKey;
    int FPageSize = 4096;
};

// A repair test run once per engine.
class RepairTest : public RepairBase, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override { Start(GetParam()); }
};

// --- Damaged sources ------------------------------------------------------------------

class RepairDamagedLeaf : public RepairTest
{
protected:
    void Check(const QByteArray& key)
    {
        MakeSource(key);
        DamageLeafPage();
        const QStringList readable = ReadableRows();
        ASSERT_LT(readable.size(), Rows);
        ASSERT_GT(readable.size(), Rows / 2);
        const QString dest = Path(QStringLiteral("copy.db"));
        Run(dest);

        EXPECT_EQ(FLog.Count(QStringLiteral("Copying table t")), 1);
        const int lost = Rows - int(readable.size());
        const QStringList skips = FLog.Starting(QStringLiteral("Skipped record "));
        ASSERT_EQ(skips.size(), lost);
        EXPECT_TRUE(skips.first().contains(QLatin1String(": "))) << skips.first().toStdString();
        // Rows are numbered from 1 in key order, so the first skipped one follows the
        // readable rows before the damage.
        const int firstLost = [&] {
            for (int i = 0; i < int(readable.size()); ++i)
                if (!readable[i].startsWith(QString::number(i + 1) + u'|'))
                    return i + 1;
            return int(readable.size()) + 1;
        }();
        EXPECT_TRUE(skips.first().startsWith(QStringLiteral("Skipped record %1: ").arg(firstLost)));
        EXPECT_EQ(
            FLog.Count(QStringLiteral("Records copied: %1, skipped: %2").arg(readable.size()).arg(lost)), 1);
        EXPECT_EQ(
            FLog.Lines.last(),
            QStringLiteral("Repair finished with problems: %1 record(s) skipped, 0 object(s) not copied.")
                .arg(lost));

        // Opening the copy without the key fails when it has one.
        if (!key.isEmpty()) {
            EXPECT_THROW(Values(dest, QStringLiteral("select count(*) from t"), QByteArray()),
                         ESQLiteException);
        }
        EXPECT_EQ(Value(dest, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
        EXPECT_EQ(Values(dest, QStringLiteral("select %1 from t order by id").arg(RowText)), readable);
        EXPECT_EQ(Value(dest, QStringLiteral("select count(*) from w")), QStringLiteral("50"));
        EXPECT_EQ(
            Values(dest, QStringLiteral("select name from sqlite_master where type in ('index', 'view') "
                                        "order by name")),
            QStringList({"t_name", "v"}));
    }
};

TEST_P(RepairDamagedLeaf, CopiesEveryReadableRowAndReportsEachSkippedOne)
{
    Check(QByteArray());
}

TEST_P(RepairDamagedLeaf, AKeyedSourceGivesAKeyedCopy)
{
    if (!FDriver->sqlite3_key)
        GTEST_SKIP() << "this engine has no keys";
    Check(QByteArrayLiteral("repair-key"));
}

DORVANE_BOTH_ENGINES(RepairDamagedLeaf);

class RepairBadFiles : public RepairTest
{};

TEST_P(RepairBadFiles, ABadHeaderRaisesAndCreatesNothing)
{
    MakeSource();
    {
        QFile file(FSource);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(QByteArray(100, 'x')), 100);
    }
    const QStringList files = FilesIn(Path(QString()));
    EXPECT_THROW(Run(Path(QStringLiteral("copy.db"))), ESQLiteException);
    EXPECT_EQ(FilesIn(Path(QString())), files);
}

TEST_P(RepairBadFiles, ATruncatedFileGivesTheRowsBeforeTheCutAndStaysAsItWas)
{
    MakeSource();
    ASSERT_TRUE(QFile::resize(FSource, QFileInfo(FSource).size() / 2));
    const QByteArray before = Sha256(FSource);
    const QString dest = Path(QStringLiteral("copy.db"));
    Run(dest);
    EXPECT_TRUE(FLog.Lines.last().startsWith(QLatin1String("Repair finished with problems: ")))
        << FLog.Lines.join(u'\n').toStdString();
    EXPECT_EQ(Sha256(FSource), before);
    EXPECT_EQ(Value(dest, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    // The rows live in key order at the front of the file: the first ones survive the cut.
    const int rows = Value(dest, QStringLiteral("select count(*) from t")).toInt();
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, Rows);
    EXPECT_EQ(Value(dest, QStringLiteral(
                              "select count(*) from t where name <> printf('row %05d of the source', id)")),
              QStringLiteral("0"));
}

// A small file whose table t cannot be read from its first row on; the repair has to find
// that out and end.
struct TUnreadableStartCase
{
    const char* name;
    bool zeroRootPage; // else the schema row names the index's root page as the table's
};

class RepairUnreadableStart : public RepairBase,
                              public ::testing::WithParamInterface<std::tuple<QString, TUnreadableStartCase>>
{
protected:
    void SetUp() override { Start(std::get<0>(GetParam())); }

    void MakeDamagedSource()
    {
        auto db = NewConnection(FDriver, FSource);
        db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        // 200 rows of 32 KiB: t's root is page 2, the first page after the schema's.
        db->Execute(
            QStringLiteral("create table t(id integer primary key, name text);"
                           "with recursive c(i) as (select 1 union all select i + 1 from c where i < 200) "
                           "insert into t select i, printf('Zeile %03d: größer als nichts', i) from c;"
                           "create index t_name on t(name);"));
        ASSERT_EQ(db->GetStringValue(QStringLiteral("select rootpage from sqlite_master where name = 't'")),
                  QStringLiteral("2"));
        if (!std::get<1>(GetParam()).zeroRootPage)
            db->Execute(QStringLiteral("pragma writable_schema = on;"
                                       "update sqlite_master set rootpage = (select rootpage from "
                                       "sqlite_master where name = 't_name') "
                                       "where name = 't';"
                                       "pragma writable_schema = off;"));
        db.reset();
        EXPECT_LE(QFileInfo(FSource).size(), 32 * 1024);
        if (std::get<1>(GetParam()).zeroRootPage)
            OverwritePage(2, '\0');
    }
};

TEST_P(RepairUnreadableStart, EndsAndReportsTheTableAsSkipped)
{
    MakeDamagedSource();
    const QByteArray before = Sha256(FSource);
    const QString dest = Path(QStringLiteral("copy.db"));
    Run(dest);
    EXPECT_EQ(FLog.Count(QStringLiteral("Copying table t")), 1);
    EXPECT_EQ(FLog.Count(QStringLiteral("Records copied: 0, skipped: 1")), 1)
        << FLog.Lines.join(u'\n').toStdString();
    EXPECT_TRUE(
        FLog.Lines.last().startsWith(QLatin1String("Repair finished with problems: 1 record(s) skipped")))
        << FLog.Lines.last().toStdString();
    EXPECT_EQ(Sha256(FSource), before);
    EXPECT_EQ(Value(dest, QStringLiteral("select count(*) from t")), QStringLiteral("0"));
}

TEST_P(RepairUnreadableStart, ACancelDuringTheSearchForReadableRowsStopsTheRun)
{
    MakeDamagedSource();
    const QByteArray before = Sha256(FSource);
    FLog.AbortAt = QStringLiteral("\bLooking for readable rows");
    Run(Path(QStringLiteral("copy.db")));
    EXPECT_EQ(FLog.Starting(QStringLiteral("\bLooking for readable rows")).size(), 1);
    EXPECT_EQ(FLog.Count(QStringLiteral("Records copied: 0, skipped: 0")), 1);
    EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Repair aborted!"));
    EXPECT_EQ(Sha256(FSource), before);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RepairUnreadableStart,
    ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                       ::testing::Values(TUnreadableStartCase{"ZeroedRootPage", true},
                                         TUnreadableStartCase{"SchemaRowNamesTheIndexRoot", false})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == SystemEngine ? "System" : "Cipher") +
               std::get<1>(info.param).name;
    });

TEST_P(RepairBadFiles, AWithoutRowidTableIsReadByKeyOnBothSidesOfADamagedPage)
{
    auto db = NewConnection(FDriver, FSource);
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    // A two-column key of text and number, with values that are not ASCII, over more rows
    // than one window holds.
    db->Execute(QStringLiteral(
        "create table k(land text, nr integer, wert text, primary key (land, nr)) without rowid;"
        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 6000) "
        "insert into k select printf('Städte-%02d', i % 7), i, printf('Wert №%d\nzweite Zeile', i) from c;"));
    int page = 0;
    try {
        page = db->GetStringValue(QStringLiteral("select pageno from dbstat where name = 'k' and "
                                                 "pagetype = 'leaf' order by pageno limit 1 offset 20"))
                   .toInt();
    } catch (const ESQLiteException&) {
        page = db->PageCount() / 2;
    }
    db.reset();
    ASSERT_GT(page, 2);
    OverwritePage(page, char(0xAB));
    const QByteArray before = Sha256(FSource);
    // The rows a lookup by key still finds.
    QStringList readable;
    {
        auto source = Open(FSource, QByteArray());
        for (int i = 1; i <= 6000; ++i) {
            try {
                const QString row =
                    source->GetStringValue(QStringLiteral("select land || '/' || nr || '/' || wert from k "
                                                          "where land = printf('Städte-%02d', %1 % 7) "
                                                          "and nr = %1")
                                               .arg(i));
                if (!row.isEmpty())
                    readable.append(row);
            } catch (const std::exception&) {
            }
        }
    }
    ASSERT_LT(readable.size(), 6000);
    ASSERT_GT(readable.size(), 5000);
    readable.sort();
    const QString dest = Path(QStringLiteral("copy.db"));
    Run(dest);
    EXPECT_EQ(Sha256(FSource), before);
    const QStringList copied = Values(dest, QStringLiteral("select land || '/' || nr || '/' || wert from k"));
    // A key the scan meets on an inner page may be one that a lookup misses; every row a
    // lookup finds is there, and nothing else but true rows.
    for (const QString& row : readable)
        EXPECT_TRUE(copied.contains(row)) << row.toStdString();
    EXPECT_LE(copied.size(), readable.size() + 5);
    EXPECT_EQ(
        Value(dest, QStringLiteral("select count(*) from k where land <> printf('Städte-%02d', nr % 7) or "
                                   "wert <> printf('Wert №%d' || char(10) || 'zweite Zeile', nr)")),
        QStringLiteral("0"));
    EXPECT_EQ(Value(dest, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    EXPECT_TRUE(FLog.Lines.last().startsWith(QLatin1String("Repair finished with problems: ")));
}

TEST_P(RepairBadFiles, ARowWhoseValuesAreLostIsSkippedAloneAndTheRestFollows)
{
    auto db = NewConnection(FDriver, FSource);
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    // Only row 10 is too long for its page: its value goes on overflow pages, the first of
    // them page 3 in this freshly filled file.
    db->Execute(QStringLiteral(
        "create table o(id integer primary key, v blob);"
        "with recursive s(i) as (select 1 union all select i + 1 from s where i < 20) "
        "insert into o select i, case when i = 10 then zeroblob(20000) else x'01' end from s;"));
    int page = 3;
    try {
        page = db->GetStringValue(QStringLiteral("select pageno from dbstat where name = 'o' and "
                                                 "pagetype = 'overflow' order by pageno limit 1"))
                   .toInt();
    } catch (const ESQLiteException&) {
    }
    db.reset();
    OverwritePage(page, char(0xAB));
    const QString dest = Path(QStringLiteral("copy.db"));
    Run(dest);
    const QStringList skips = FLog.Starting(QStringLiteral("Skipped record "));
    ASSERT_EQ(skips.size(), 1) << FLog.Lines.join(u'\n').toStdString();
    EXPECT_TRUE(skips[0].startsWith(QStringLiteral("Skipped record 10: "))) << skips[0].toStdString();
    EXPECT_EQ(FLog.Count(QStringLiteral("Records copied: 19, skipped: 1")), 1);
    EXPECT_EQ(Value(dest, QStringLiteral("select group_concat(id, ',') from o")),
              QStringLiteral("1,2,3,4,5,6,7,8,9,11,12,13,14,15,16,17,18,19,20"));
    EXPECT_EQ(Value(dest, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

TEST_P(RepairBadFiles, RowsTheNewFileRefusesAreSkippedOneByOne)
{
    auto db = NewConnection(FDriver, FSource);
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    // The check holds for every row but two, which went in while checks were off.
    db->Execute(
        QStringLiteral("create table c(a integer check (a > 0));"
                       "pragma ignore_check_constraints = on;"
                       "with recursive s(i) as (select 1 union all select i + 1 from s where i < 100) "
                       "insert into c select case when i in (37, 38) then -i else i end from s;"
                       "pragma ignore_check_constraints = off;"));
    db.reset();
    const QString dest = Path(QStringLiteral("copy.db"));
    Run(dest);
    const QStringList skips = FLog.Starting(QStringLiteral("Skipped record "));
    ASSERT_EQ(skips.size(), 2);
    EXPECT_TRUE(skips[0].startsWith(QStringLiteral("Skipped record 37: "))) << skips[0].toStdString();
    EXPECT_TRUE(skips[0].contains(QLatin1String("constraint failed"), Qt::CaseInsensitive));
    EXPECT_TRUE(skips[1].startsWith(QStringLiteral("Skipped record 38: ")));
    EXPECT_EQ(FLog.Count(QStringLiteral("Records copied: 98, skipped: 2")), 1);
    EXPECT_EQ(Value(dest, QStringLiteral("select count(*) || ' ' || sum(a) from c")),
              QStringLiteral("98 %1").arg(5050 - 37 - 38));
}

DORVANE_BOTH_ENGINES(RepairBadFiles);

// --- Healthy sources --------------------------------------------------------------------

class RepairHealthy : public RepairTest
{};

TEST_P(RepairHealthy, CopiesEveryTableAndEndsWithSuccess)
{
    MakeSource();
    const QString dest = Path(QStringLiteral("copy.db"));
    Run(dest);
    EXPECT_EQ(FLog.Lines.first(), QStringLiteral("Creating database ") + dest);
    EXPECT_EQ(FLog.Starting(QStringLiteral("Copying table ")),
              QStringList({"Copying table t", "Copying table w"}));
    EXPECT_EQ(FLog.Starting(QStringLiteral("Records copied: ")),
              QStringList({QStringLiteral("Records copied: %1, skipped: 0").arg(Rows),
                           "Records copied: 50, skipped: 0"}));
    EXPECT_TRUE(FLog.Starting(QStringLiteral("Skipped")).isEmpty());
    EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Repair successful!"));
    EXPECT_EQ(Values(dest, QStringLiteral("select %1 from t order by id").arg(RowText)),
              Values(FSource, QStringLiteral("select %1 from t order by id").arg(RowText)));
    EXPECT_EQ(Values(dest, QStringLiteral("select k || v from w order by k")),
              Values(FSource, QStringLiteral("select k || v from w order by k")));
    // Counted before copying, and the progress reaches the total.
    EXPECT_EQ(FLog.Totals, std::vector<std::int64_t>({Rows + 50}));
    EXPECT_EQ(FLog.Count(QStringLiteral("\bCounting records: %1").arg(Rows + 50)), 1);
    EXPECT_EQ(FLog.Count(QStringLiteral("\bCopied 1000 records.")), 1);
    EXPECT_EQ(FLog.Count(QStringLiteral("\bCopied 2000 records.")), 1);
    ASSERT_FALSE(FLog.Positions.empty());
    EXPECT_EQ(FLog.Positions.front(), 1000);
    EXPECT_EQ(FLog.Positions.back(), Rows + 50);
}

TEST_P(RepairHealthy, KeepsTheSourcesPageSizeVacuumModeAndEncoding)
{
    auto db = NewConnection(FDriver, FSource);
    db->CreateDatabase(1, 8192, QStringLiteral("UTF-16le"));
    db->Execute(QStringLiteral("create table t(a text); insert into t values ('zwölf €');"));
    db.reset();
    const QString dest = Path(QStringLiteral("copy.db"));
    Run(dest);
    EXPECT_EQ(Value(dest, QStringLiteral("pragma page_size")), QStringLiteral("8192"));
    EXPECT_EQ(Value(dest, QStringLiteral("pragma auto_vacuum")), QStringLiteral("1"));
    EXPECT_EQ(Value(dest, QStringLiteral("pragma encoding")), QStringLiteral("UTF-16le"));
    EXPECT_EQ(Value(dest, QStringLiteral("select a from t")), QStringLiteral("zwölf €"));
}

struct TRowIDCase
{
    bool preserve;
    const char* rowids;
};

class RepairRowIDs : public RepairBase, public ::testing::WithParamInterface<TRowIDCase>
{
protected:
    void SetUp() override { Start(SystemEngine); }
};

TEST_P(RepairRowIDs, AreKeptOnlyWhenAsked)
{
    auto db = NewConnection(FDriver, FSource);
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    db->Execute(QStringLiteral("create table p(a text); insert into p values ('a'), ('b'), ('c'), ('d');"
                               "delete from p where a in ('a', 'c');"));
    db.reset();
    FRepair.SetPreserveRowID(GetParam().preserve);
    const QString dest = Path(QStringLiteral("copy.db"));
    Run(dest);
    EXPECT_EQ(Value(dest, QStringLiteral("select group_concat(rowid || a, ',') from p")),
              QString::fromLatin1(GetParam().rowids));
}

INSTANTIATE_TEST_SUITE_P(Cases, RepairRowIDs,
                         ::testing::Values(TRowIDCase{false, "1b,2d"}, TRowIDCase{true, "2b,4d"}));

TEST_P(RepairHealthy, EngineTablesAndShadowTablesAreNeitherCountedNorCopied)
{
    auto db = NewConnection(FDriver, FSource);
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    db->Execute(QStringLiteral("create table a(id integer primary key autoincrement, x text);"
                               "insert into a(x) values ('one'), ('two');"
                               "create index a_x on a(x); analyze;"
                               "create virtual table f using fts4(body);"
                               "insert into f values ('the quick fox'), ('a lazy dog'), ('foxes run');"));
    db.reset();
    const QString dest = Path(QStringLiteral("copy.db"));
    Run(dest);
    EXPECT_EQ(FLog.Count(QStringLiteral("Virtual tables: f")), 1);
    EXPECT_EQ(FLog.Starting(QStringLiteral("Copying table ")),
              QStringList({"Copying table a", "Copying table f"}));
    EXPECT_EQ(FLog.Totals, std::vector<std::int64_t>({5}));
    EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Repair successful!"));
    EXPECT_EQ(Value(dest, QStringLiteral("select group_concat(body, ',') from f where f match 'fox*'")),
              QStringLiteral("the quick fox,foxes run"));
    // The engine keeps its own tables: the sequence follows the copied rows.
    EXPECT_EQ(Value(dest, QStringLiteral("select seq from sqlite_sequence where name = 'a'")),
              QStringLiteral("2"));
    EXPECT_EQ(Value(dest, QStringLiteral("select count(*) from sqlite_master where name = 'sqlite_stat1'")),
              QStringLiteral("0"));
    EXPECT_EQ(Value(dest, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

TEST_P(RepairHealthy, TheNextAutoincrementKeyIsTheSourcesNextKey)
{
    auto db = NewConnection(FDriver, FSource);
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    // The highest keys were handed out and deleted again; a third table never got a row.
    db->Execute(QStringLiteral("create table a(id integer primary key autoincrement, x text);"
                               "insert into a(x) values ('eins'), ('zwei'), ('drei'), ('vier'), ('fünf');"
                               "delete from a where id >= 4;"
                               "create table b(id integer primary key autoincrement, y text);"
                               "insert into b(y) values ('x');"
                               "delete from b;"
                               "create table c(id integer primary key autoincrement);"));
    db.reset();
    for (const bool preserve : {false, true}) {
        SCOPED_TRACE(preserve);
        FRepair.SetPreserveRowID(preserve);
        const QString dest = Path(preserve ? QStringLiteral("kept.db") : QStringLiteral("copy.db"));
        Run(dest);
        EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Repair successful!"));
        auto copy = Open(dest, QByteArray());
        copy->Execute(QStringLiteral("insert into a(x) values ('neu'); insert into b(y) values ('neu');"
                                     "insert into c default values;"));
        EXPECT_EQ(copy->GetStringValue(QStringLiteral("select group_concat(id, ',') from a")),
                  QStringLiteral("1,2,3,6"));
        EXPECT_EQ(copy->GetStringValue(QStringLiteral("select id from b")), QStringLiteral("2"));
        EXPECT_EQ(copy->GetStringValue(QStringLiteral("select id from c")), QStringLiteral("1"));
    }
}

TEST_P(RepairHealthy, AnObjectTheNewFileRefusesIsCountedAndTheRestGoesOn)
{
    auto db = NewConnection(FDriver, FSource);
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    // A virtual table whose module no engine here has, between two plain tables.
    db->Execute(QStringLiteral("create table a(x); insert into a values (1);"
                               "pragma writable_schema = on;"
                               "insert into sqlite_master values ('table', 'ghost', 'ghost', 0, "
                               "'CREATE VIRTUAL TABLE ghost USING no_such_module(a)');"
                               "pragma writable_schema = off;"));
    db.reset();
    db = NewConnection(FDriver, FSource);
    db->SetConnected(true);
    db->Execute(QStringLiteral("create table b(y); insert into b values (2);"));
    db.reset();
    const QString dest = Path(QStringLiteral("copy.db"));
    Run(dest);
    // Its CREATE fails and so does the reading of its rows; it counts once.
    EXPECT_EQ(FLog.Count(QStringLiteral("Could not copy ghost: no such module: no_such_module")), 2);
    EXPECT_EQ(FLog.Lines.last(),
              QStringLiteral("Repair finished with problems: 0 record(s) skipped, 1 object(s) not copied."));
    EXPECT_EQ(Value(dest, QStringLiteral("select (select x from a) || (select y from b)")),
              QStringLiteral("12"));
}

TEST_P(RepairHealthy, AnAbortStopsAtOnceAndSaysSo)
{
    MakeSource();
    FLog.AbortAt = QStringLiteral("\bCopied 1000");
    const QString dest = Path(QStringLiteral("copy.db"));
    Run(dest);
    EXPECT_EQ(FLog.Count(QStringLiteral("Records copied: 1000, skipped: 0")), 1);
    EXPECT_TRUE(FLog.Starting(QStringLiteral("Copying table w")).isEmpty());
    EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Repair aborted!"));
    EXPECT_EQ(FLog.Lines[FLog.Lines.size() - 2], QStringLiteral("Closing transaction"));
    EXPECT_EQ(Value(dest, QStringLiteral("select count(*) from t")), QStringLiteral("1000"));
}

DORVANE_BOTH_ENGINES(RepairHealthy);

// --- In place -----------------------------------------------------------------------------

class RepairInPlace : public RepairTest
{};

TEST_P(RepairInPlace, AHealthyCopyTakesTheSourcesPlaceAndTheBackupGoes)
{
    MakeSource();
    // Both names taken: the next free ones are used.
    for (const char* taken : {".repaired", ".bak"}) {
        QFile file(FSource + QLatin1String(taken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QStringList before = Values(FSource, QStringLiteral("select %1 from t order by id").arg(RowText));
    Run(QString(), true);
    const QStringList expected{
        "Closing source database",
        "Renaming source database \"source.db\" to \"source.db.bak_1\"",
        "Renaming temporary database \"source.db.repaired_1\" to \"source.db\"",
        "Deleting old database \"source.db.bak_1\"",
        "Repair successful!",
    };
    ASSERT_GE(FLog.Lines.size(), expected.size());
    EXPECT_EQ(FLog.Lines.mid(FLog.Lines.size() - expected.size()), expected);
    EXPECT_EQ(FLog.Events, QStringList({"before", "after"}));
    EXPECT_EQ(FilesIn(Path(QString())), QStringList({"source.db", "source.db.bak", "source.db.repaired"}));
    EXPECT_EQ(Values(FSource, QStringLiteral("select %1 from t order by id").arg(RowText)), before);
}

TEST_P(RepairInPlace, SkippedRowsKeepTheBackup)
{
    MakeSource();
    DamageLeafPage();
    const QByteArray damaged = Sha256(FSource);
    const QStringList readable = ReadableRows();
    Run(QString(), true);
    EXPECT_EQ(FLog.Count(QStringLiteral("The original database has been kept as ") + FSource +
                         QStringLiteral(".bak")),
              1);
    EXPECT_TRUE(FLog.Lines.last().startsWith(QLatin1String("Repair finished with problems: ")));
    EXPECT_EQ(FilesIn(Path(QString())), QStringList({"source.db", "source.db.bak"}));
    EXPECT_EQ(Sha256(FSource + QStringLiteral(".bak")), damaged);
    EXPECT_EQ(Value(FSource, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(Values(FSource, QStringLiteral("select %1 from t order by id").arg(RowText)), readable);
}

TEST_P(RepairInPlace, AnAbortMovesNothing)
{
    MakeSource();
    const QByteArray before = Sha256(FSource);
    FLog.AbortAt = QStringLiteral("Copying table w");
    Run(QString(), true);
    EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Repair aborted!"));
    EXPECT_TRUE(FLog.Events.isEmpty());
    EXPECT_EQ(FilesIn(Path(QString())), QStringList({"source.db", "source.db.repaired"}));
    EXPECT_EQ(Sha256(FSource), before);
}

TEST_P(RepairInPlace, ASourceAnotherProcessHoldsIsLeftAndTheCopyKept)
{
    MakeSource(FDriver->sqlite3_key ? QByteArrayLiteral("held-key") : QByteArray());
    const QByteArray before = Sha256(FSource);
    QProcess holder;
    QStringList arguments{GetParam(), FSource};
    if (!FKey.isEmpty())
        arguments.append(QString::fromLatin1(FKey));
    holder.start(QStringLiteral(DORVANE_LOCK_HOLDER), arguments);
    ASSERT_TRUE(holder.waitForStarted(5000));
    ASSERT_TRUE(holder.waitForReadyRead(5000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("locked"));

    Run(QString(), true);
    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished(5000));

    const QString copy = FSource + QStringLiteral(".repaired");
    const QStringList expected{
        "Error renaming source database.",
        "The source database might be locked.",
        QStringLiteral("The repaired database has been saved to ") + copy,
    };
    ASSERT_GE(FLog.Lines.size(), expected.size());
    EXPECT_EQ(FLog.Lines.mid(FLog.Lines.size() - expected.size()), expected);
    EXPECT_EQ(FLog.Events, QStringList({"before", "after"}));
    EXPECT_EQ(Sha256(FSource), before);
    EXPECT_EQ(FilesIn(Path(QString())), QStringList({"source.db", "source.db.repaired"}));
    EXPECT_EQ(Value(copy, QStringLiteral("select count(*) from t")), QString::number(Rows));
}

TEST_P(RepairInPlace, ASourceWhoseNameIsNotUtf8IsSwappedByItsOwnBytes)
{
    const QByteArray bytes = QFile::encodeName(Path(QString())) + "/caf\xe9-\xff.db";
    FSource = TDLSQLiteDatabase::FileNameFromBytes(bytes);
    MakeSource();
    Run(QString(), true);
    EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Repair successful!"))
        << FLog.Lines.join(u'\n').toStdString();
    struct stat info = {};
    EXPECT_EQ(::stat(bytes.constData(), &info), 0);
    EXPECT_NE(::stat((bytes + ".repaired").constData(), &info), 0);
    EXPECT_NE(::stat((bytes + ".bak").constData(), &info), 0);
    EXPECT_EQ(Value(FSource, QStringLiteral("select count(*) from t")), QString::number(Rows));
}

DORVANE_BOTH_ENGINES(RepairInPlace);

} // namespace
