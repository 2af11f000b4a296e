/*
 * Exports small datasets as CSV and compares the bytes with golden files, with literal text or
 * with a second way through the exporter. Most tests share the rows of TExportRows and vary the
 * encoding, the field names or the record numbers. One test passes the written file to the sqlite3
 * shell, if it is installed, and compares what the shell reads back. StoredRecords fills a memory
 * dataset of its own and exports it twice, straight and by record number, and the two outputs must
 * be equal.
 */
#include "Kiv.Data.ExportToCSV.h"
#include "Kiv.Data.ExportToTSV.h"
#include "Kiv.MemDataSet.h"

#include "ExportTestData.h"
#include "TestPrinters.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace {

struct TCsvCase
{
    // Names the golden file to compare with and also labels the case in test output.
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
    // With a semicolon as delimiter, the space in the column name a b is no reason to quote it, as
    // the expected header shows.
    exporter.Delimiter = u';';
    exporter.Encoding = TEncoding::Unicode();
    exporter.WriteEncodingPreamble = true;
    std::vector<std::int64_t> progress;
    // Even with no record to write, one report with a count of 0 is expected at the end.
    exporter.OnProgress = [&](TObject*, std::int64_t count) { progress.push_back(count); };
    QByteArray bytes;
    exporter.Export(bytes);
    // The first two bytes are the UTF-16 little-endian byte-order mark; the header follows in the
    // same encoding.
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
        // FAIL returns from the test at once, so the check of the bytes below runs only after the
        // expected exception.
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
    // Numbers count from 1 and the output follows their order: record 3, with the lowest 64-bit
    // id, comes first, then 1 and 2.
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
    // The last record is the one with a NUL in its note, so that text is replaced before the
    // export.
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
    // The first argument is the database file and the others are commands run in turn. The import
    // creates table t with the CSV header as its column names, so t must not exist yet; the fresh
    // temporary directory sees to that.
    process.start(shell,
                  {dir.filePath(QStringLiteral("rows.db")), QStringLiteral(".import --csv ") + csv + " t",
                   QStringLiteral(".mode quote"), QStringLiteral("SELECT * FROM t")});
    ASSERT_TRUE(process.waitForFinished(30000));
    // Checked before the output, so a complaint from the import appears here with its own text and
    // not as a puzzling mismatch of rows.
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    // The shell shows its values quoted; to it the blob literal is text.
    EXPECT_EQ(
        QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8("'1','Zo\u00eb \u6771\u4eac','2.5','2024-01-31','x''00FF''','a,b'\n"
                          "'2','','','','','say \"hi\"'\n"
                          "'-9223372036854775808','line\r\nbreak','0.1','1899-12-30','x''''','no nul'\n"));
}

// A memory dataset's records are written straight from its store; the same records
// chosen by number walk the cursor and the fields. Both must give the same bytes, for
// packed records, posted ones and packed ones edited since.
struct TStoredCase
{
    const char* Name;
    bool Tsv;
    char16_t Delimiter;
    bool AlwaysQuote;
};

void PrintTo(const TStoredCase& c, std::ostream* os)
{
    *os << c.Name;
}

class StoredRecords : public ::testing::TestWithParam<TStoredCase>
{
protected:
    // Leaves seven records: six appended in packed form, the second of them edited afterwards, and
    // one appended and posted through the fields.
    void SetUp() override
    {
        FData.FieldDefs().Add(QStringLiteral("id"), ftLargeint);
        FData.FieldDefs().Add(QStringLiteral("name"), ftWideString, 0);
        FData.FieldDefs().Add(QStringLiteral("price"), ftFloat);
        FData.FieldDefs().Add(QStringLiteral("note"), ftString, 40);
        FData.Open();
        // The lowest 64-bit value is written as a subtraction because 9223372036854775808 does not
        // fit a signed 64-bit literal.
        const std::int64_t ids[] = {1, -9223372036854775807 - 1, 9223372036854775807, 0, 42, 7};
        // Text that is hard to write: a character outside the 16-bit range, the delimiters of all
        // the forms in one value, quotes, Null beside empty text, and a lone low surrogate, which
        // has no valid UTF-8 form.
        const QString names[] = {QString::fromUtf8("Zo\u00eb \u6771\u4eac \xF0\x9F\x98\x80"),
                                 QStringLiteral("a,b;c\td"),
                                 QStringLiteral("say \"hi\""),
                                 QString(),
                                 QStringLiteral(""),
                                 QStringLiteral("x") + QChar(0xDC00) + QStringLiteral("y")};
        const double prices[] = {2.5, -1e-300, 1.7976931348623157e308, 0.1 + 0.2, 1234567.125, -0.0};
        for (int i = 0; i < 6; ++i) {
            TDLMemDataSetData& store = *FData.MemData();
            TMemRecordBuilder record(store.FieldCount());
            record.SetBytes(0, &ids[i], sizeof ids[i]);
            // isNull tells the fourth name, a null string, from the fifth, which is empty but not
            // null; only the fourth becomes a Null value.
            if (names[i].isNull())
                record.SetNull(1);
            else
                record.SetText(1, names[i]);
            // The fourth record gets no price either, so name and price are both missing in one
            // record.
            if (i != 3)
                record.SetBytes(2, &prices[i], sizeof prices[i]);
            store.AppendPacked(record);
        }
        FData.Append();
        FData.Fields(0)->SetAsLargeInt(8);
        FData.Fields(1)->SetAsString(QStringLiteral("line\r\nbreak"));
        FData.Fields(2)->SetAsFloat(std::numeric_limits<double>::quiet_NaN());
        FData.Fields(3)->SetAsString(QStringLiteral("posted"));
        FData.Post();
        FData.First();
        // Moves to the second record, so the edit below falls on one that was stored packed.
        FData.Next();
        FData.Edit();
        FData.Fields(3)->SetAsString(QStringLiteral("edited, \"once\""));
        FData.Post();
    }

    // Exports the dataset with a new exporter set up for the case and returns the output followed
    // by the joined log, so one comparison covers both the bytes and the messages. With byNumber
    // the list 1 to RecordCount names the same records in the same order, which leaves the way
    // they are read as the only difference.
    QByteArray Export(bool byNumber)
    {
        const TStoredCase& c = GetParam();
        TCSVExporter csv;
        TTSVExporter tsv;
        // The cast gives both branches the common base type, so the reference binds to the chosen
        // exporter itself.
        TTextExporter& exporter = c.Tsv ? static_cast<TTextExporter&>(tsv) : csv;
        QStringList log;
        exporter.DataSet = &FData;
        exporter.Delimiter = QChar(c.Delimiter);
        exporter.Encoding = TEncoding::UTF8();
        exporter.ErrorLog = &log;
        csv.AlwaysQuoteTextValues = c.AlwaysQuote;
        if (byNumber)
            for (int i = 1; i <= FData.RecordCount(); ++i)
                exporter.RecordNumbers.push_back(i);
        QByteArray bytes;
        exporter.Export(bytes);
        // A straight export must still leave the dataset at its end, as a walk over the records
        // would.
        EXPECT_TRUE(byNumber || FData.Eof());
        return bytes + "log:" + log.join(u'|').toUtf8();
    }

    // Declared before FData, so the modules are set up before the dataset is built and released
    // after it is destroyed.
    TModuleScope FModules{DlDataSetModules(), {"Kiv.Data.Blobs", "Kiv.Data.FloatField"}};
    TDLMemDataSet FData;
};

TEST_P(StoredRecords, WriteTheBytesTheFieldsWrite)
{
    // The line-break count expected below is 1 for the header and 7 for the records. CSV adds 1
    // for the break kept inside the posted name, giving 9, while TSV replaces that value and stays
    // at 8.
    const QByteArray direct = Export(false);
    const QByteArray walked = Export(true);
    EXPECT_EQ(direct.toStdString(), walked.toStdString());
    // The header and seven records; CSV keeps the line break inside one value.
    EXPECT_EQ(direct.count("\r\n"), GetParam().Tsv ? 8 : 9);
}

INSTANTIATE_TEST_SUITE_P(Forms, StoredRecords,
                         ::testing::Values(TStoredCase{"Csv", false, u',', false},
                                           TStoredCase{"CsvAlwaysQuoted", false, u',', true},
                                           TStoredCase{"CsvSemicolon", false, u';', false},
                                           TStoredCase{"Tsv", true, u'\t', false}),
                         [](const ::testing::TestParamInfo<TStoredCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
