#include "Kiv.Data.ExportToCSV.h"

#include "ExportTestData.h"
#include "TestPrinters.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TCsvCase
{
    const char* Golden;
    bool Utf16;
    bool Preamble;
    bool IncludeBlobs;
    bool AlwaysQuote;
};

void PrintTo(const TCsvCase& c, std::ostream* os)
{
    *os << c.Golden;
}

class CsvGolden : public ::testing::TestWithParam<TCsvCase>
{
protected:
    TExportRows FRows;
};

TEST_P(CsvGolden, WritesExactlyTheseBytes)
{
    TCSVExporter exporter;
    exporter.DataSet = &FRows.DataSet;
    exporter.Delimiter = u',';
    exporter.Encoding = GetParam().Utf16 ? TEncoding::Unicode() : TEncoding::UTF8();
    exporter.WriteEncodingPreamble = GetParam().Preamble;
    exporter.IncludeBlobs = GetParam().IncludeBlobs;
    exporter.AlwaysQuoteTextValues = GetParam().AlwaysQuote;
    QByteArray bytes;
    exporter.Export(bytes);
    EXPECT_EQ(bytes, Golden(GetParam().Golden));
}

// The clipboard's three CSV forms, and the UTF-8 form other programs read.
INSTANTIATE_TEST_SUITE_P(Forms, CsvGolden,
                         ::testing::Values(TCsvCase{"csv-utf16le-bom.csv", true, true, false, false},
                                           TCsvCase{"csv-binary-utf16le-bom.csv", true, true, true, false},
                                           TCsvCase{"csv-binary-quoted-utf16le-bom.csv", true, true, true,
                                                    true},
                                           TCsvCase{"csv-binary-utf8.csv", false, false, true, false}));

TEST(CsvExport, EmptyDataSetGivesTheHeaderAlone)
{
    TRowsDataSet dataSet({{"a b", ftInteger}, {"c", ftWideString, 5}}, 0);
    dataSet.Open();
    TCSVExporter exporter;
    exporter.DataSet = &dataSet;
    exporter.Delimiter = u';';
    exporter.Encoding = TEncoding::Unicode();
    exporter.WriteEncodingPreamble = true;
    std::vector<std::int64_t> progress;
    exporter.OnProgress = [&](TObject*, std::int64_t count) { progress.push_back(count); };
    QByteArray bytes;
    exporter.Export(bytes);
    EXPECT_EQ(bytes, QByteArray("\xff\xfe", 2) + TEncoding::Unicode().GetBytes(QStringLiteral("a b;c\r\n")));
    EXPECT_EQ(progress, std::vector<std::int64_t>{0});
}

TEST(CsvExport, UnknownFieldNameRaisesAndWritesNoMore)
{
    TExportRows rows;
    TCSVExporter exporter;
    exporter.DataSet = &rows.DataSet;
    exporter.Delimiter = u',';
    exporter.Encoding = TEncoding::UTF8();
    const QStringList names{QStringLiteral("id"), QStringLiteral("missing")};
    exporter.SetFieldNames(&names);
    QByteArray bytes;
    try {
        exporter.Export(bytes);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'missing' not found"));
    }
    // The names are resolved before the first record: no record is left half written.
    EXPECT_EQ(bytes, QByteArray("id,missing\r\n"));
}

TEST(CsvExport, RecordNumbersChooseAndOrderTheRecords)
{
    TExportRows rows;
    TCSVExporter exporter;
    exporter.DataSet = &rows.DataSet;
    exporter.Delimiter = u',';
    exporter.Encoding = TEncoding::UTF8();
    const QStringList names{QStringLiteral("id")};
    exporter.SetFieldNames(&names);
    exporter.RecordNumbers = {3, 1, 2};
    QByteArray bytes;
    exporter.Export(bytes);
    EXPECT_EQ(bytes, QByteArray("id\r\n-9223372036854775808\r\n1\r\n2\r\n"));
}

// The sqlite3 shell reads the UTF-8 CSV back to the same values (the NUL row aside: the
// shell cuts values at NUL, so that case stays with the golden files).
TEST(CsvExport, TheSqliteShellImportsTheSameValues)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    TExportRows rows;
    rows.DataSet.Last();
    rows.DataSet.Edit();
    rows.Field("note")->SetAsString(QStringLiteral("no nul"));
    rows.DataSet.Post();
    TCSVExporter exporter;
    exporter.DataSet = &rows.DataSet;
    exporter.Delimiter = u',';
    exporter.Encoding = TEncoding::UTF8();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString csv = dir.filePath(QStringLiteral("rows.csv"));
    exporter.Export(csv);

    QProcess process;
    process.start(shell,
                  {dir.filePath(QStringLiteral("rows.db")), QStringLiteral(".import --csv ") + csv + " t",
                   QStringLiteral(".mode quote"), QStringLiteral("SELECT * FROM t")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    // The shell shows its values quoted; to it the blob literal is text.
    EXPECT_EQ(
        QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8("'1','Zo\u00eb \u6771\u4eac','2.5','2024-01-31','x''00FF''','a,b'\n"
                          "'2','','','','','say \"hi\"'\n"
                          "'-9223372036854775808','line\r\nbreak','0.1','1899-12-30','x''''','no nul'\n"));
}

} // namespace
