// Exporting 1,000,000 rows of 5 columns to UTF-8 CSV from an in-memory dataset, next to
// the sqlite3 shell writing the same rows from a database file (.mode csv, .once).
#include "Kiv.Data.ExportToCSV.h"

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Fields.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr int RowCount = 1'000'000;

// Row i: i, "name <i % 977>" (every fifth with a comma and quotes), i * 0.25, a date
// text and "text" or NULL; the values are made when read, so the rows cost no memory.
class TComputedRows : public TDataSet
{
public:
    TComputedRows()
    {
        FieldDefs().Add(QStringLiteral("id"), ftLargeint);
        FieldDefs().Add(QStringLiteral("name"), ftString, 40);
        FieldDefs().Add(QStringLiteral("amount"), ftFloat);
        FieldDefs().Add(QStringLiteral("day"), ftString, 10);
        FieldDefs().Add(QStringLiteral("note"), ftString, 10);
    }
    ~TComputedRows() override { Close(); }

    bool GetFieldData(const TField* field, QByteArray* buffer) const override
    {
        const std::int64_t row = static_cast<TBuffer*>(ActiveBuffer())->Row;
        QByteArray value;
        switch (field->FieldNo()) {
        case 1:
            value = QByteArray(reinterpret_cast<const char*>(&row), 8);
            break;
        case 2:
            value = "name " + QByteArray::number(row % 977) + (row % 5 == 0 ? ", \"quoted\"" : "") + '\0';
            break;
        case 3: {
            const double amount = double(row) * 0.25;
            value = QByteArray(reinterpret_cast<const char*>(&amount), 8);
            break;
        }
        case 4:
            value = "2024-0" + QByteArray::number(row % 9 + 1) + "-1" + QByteArray::number(row % 10) + '\0';
            break;
        default:
            if (row % 3 == 0)
                return false;
            value = QByteArray("text", 5);
        }
        if (buffer)
            *buffer = value;
        return true;
    }
    void SetFieldData(TField*, const QByteArray*) override {}
    std::unique_ptr<QIODevice> CreateBlobStream(TField*, TBlobStreamMode) override { return nullptr; }

protected:
    struct TBuffer : TObject
    {
        TBookmarkFlag Flag = bfCurrent;
        int Row = 0;
    };
    void InternalOpen() override
    {
        FOpen = true;
        CreateFields();
    }
    void InternalClose() override { FOpen = false; }
    bool IsCursorOpen() const override { return FOpen; }
    TRecordBuffer AllocRecordBuffer() override { return new TBuffer; }
    void FreeRecordBuffer(TRecordBuffer buffer) override { TObject::FreeObject(buffer); }
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool) override
    {
        const int next = mode == gmNext ? FCursor + 1 : mode == gmPrior ? FCursor - 1 : FCursor;
        if (next < 0)
            return grBOF;
        if (next >= RowCount)
            return grEOF;
        FCursor = next;
        static_cast<TBuffer*>(buffer)->Row = next;
        return grOK;
    }
    void InternalInitRecord(TRecordBuffer) override {}
    void InternalFirst() override { FCursor = -1; }
    void InternalLast() override { FCursor = RowCount; }
    void InternalSetToRecord(TRecordBuffer buffer) override { FCursor = static_cast<TBuffer*>(buffer)->Row; }
    void InternalGotoBookmark(const TBookmark& bookmark) override { FCursor = bookmark.toInt(); }
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override
    {
        return static_cast<TBuffer*>(buffer)->Flag;
    }
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override
    {
        static_cast<TBuffer*>(buffer)->Flag = flag;
    }
    TBookmark GetBookmarkData(TRecordBuffer buffer) const override
    {
        return QByteArray::number(static_cast<TBuffer*>(buffer)->Row);
    }
    void SetBookmarkData(TRecordBuffer, const TBookmark&) override {}
    void InternalPost() override {}
    void InternalDelete() override {}

private:
    bool FOpen = false;
    int FCursor = -1;
};

void ExportCsv(benchmark::State& state)
{
    TComputedRows rows;
    rows.Open();
    TCSVExporter exporter;
    exporter.DataSet = &rows;
    exporter.Delimiter = u',';
    exporter.Encoding = TEncoding::UTF8();
    QByteArray bytes;
    for (auto _ : state) {
        exporter.Export(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(ExportCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows in a database file, made once by the shell itself.
QString ShellDatabase(const QString& shell)
{
    static QTemporaryDir dir;
    static const QString path = [&] {
        const QString db = dir.filePath(QStringLiteral("rows.db"));
        QProcess process;
        process.start(shell, {db});
        process.write(
            "CREATE TABLE t(id INTEGER, name TEXT, amount REAL, day TEXT, note TEXT);\n"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999)\n"
            "INSERT INTO t SELECT i, 'name ' || (i % 977) || CASE WHEN i % 5 = 0 THEN ', \"quoted\"' "
            "ELSE '' END, i * 0.25, '2024-0' || (i % 9 + 1) || '-1' || (i % 10), "
            "CASE WHEN i % 3 = 0 THEN NULL ELSE 'text' END FROM n;\n");
        process.closeWriteChannel();
        process.waitForFinished(-1);
        return db;
    }();
    return path;
}

void ShellCsv(benchmark::State& state)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        state.SkipWithError("the sqlite3 shell is not installed");
        return;
    }
    const QString db = ShellDatabase(shell);
    QTemporaryDir out;
    const QByteArray script = ".headers on\n.mode csv\n.once \"" +
                              out.filePath(QStringLiteral("out.csv")).toUtf8() + "\"\nSELECT * FROM t;\n";
    for (auto _ : state) {
        QProcess process;
        process.start(shell, {db});
        process.write(script);
        process.closeWriteChannel();
        process.waitForFinished(-1);
    }
}
BENCHMARK(ShellCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
