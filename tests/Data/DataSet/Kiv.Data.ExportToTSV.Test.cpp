/*
 * Checks the tab-separated exporter for exact bytes, log messages, progress reports, stopping and
 * large output. Values that cannot stand in such a file are replaced by a marker and mentioned in
 * the error log, so the golden cases expect log lines and an export of harmless columns expects
 * none. Progress comes every 673 records and once more at the end, and the stop test uses the
 * first of these reports as the moment to call Stop.
 */
#include "Kiv.Data.ExportToTSV.h"

#include "ExportTestData.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TTsvCase
{
    const char* Golden;
    bool Utf16;
    bool Preamble;
};

void PrintTo(const TTsvCase& c, std::ostream* os)
{
    *os << c.Golden;
}

class TsvGolden : public ::testing::TestWithParam<TTsvCase>
{
protected:
    TExportRows FRows;
};

TEST_P(TsvGolden, WritesExactlyTheseBytesAndSaysWhatItReplaced)
{
    TTSVExporter exporter;
    exporter.DataSet = &FRows.DataSet;
    exporter.Encoding = GetParam().Utf16 ? TEncoding::Unicode() : TEncoding::UTF8();
    exporter.WriteEncodingPreamble = GetParam().Preamble;
    QStringList log;
    exporter.ErrorLog = &log;
    QByteArray bytes;
    exporter.Export(bytes);
    EXPECT_EQ(bytes, Golden(GetParam().Golden));
    // Both kinds of replacement occur in these rows, and each is logged as a single line, the one
    // for control characters first.
    EXPECT_EQ(
        log,
        (QStringList{
            QStringLiteral("Columns containing TAB, CR or LF characters have been saved as [INVALID_DATA]"),
            QStringLiteral("Columns containing BLOB data have been saved as [BLOB_DATA]")}));
}

// The clipboard's two plain-text forms, and UTF-8 with its byte-order mark.
INSTANTIATE_TEST_SUITE_P(Forms, TsvGolden,
                         ::testing::Values(TTsvCase{"tsv-utf16le.tsv", true, false},
                                           TTsvCase{"tsv-utf8.tsv", false, false},
                                           TTsvCase{"tsv-utf8-bom.tsv", false, true}));

TEST(TsvExport, CleanValuesLeaveTheLogEmpty)
{
    TExportRows rows;
    TTSVExporter exporter;
    exporter.DataSet = &rows.DataSet;
    exporter.Encoding = TEncoding::UTF8();
    // Neither column holds control characters or BLOB data, so nothing is replaced and the log has
    // to stay empty.
    const QStringList names{QStringLiteral("id"), QStringLiteral("born")};
    exporter.SetFieldNames(&names);
    QStringList log;
    exporter.ErrorLog = &log;
    QByteArray bytes;
    exporter.Export(bytes);
    EXPECT_EQ(bytes, QByteArray("id\tborn\r\n1\t2024-01-31\r\n2\t\r\n-9223372036854775808\t1899-12-30\r\n"));
    EXPECT_EQ(log, QStringList());
}

TEST(TsvExport, ProgressEvery673RecordsAndAtTheEnd)
{
    // 1346 is twice 673, so the last periodic report and the final one carry the same count and
    // both are expected. The output has 1347 line breaks with the header.
    TRowsDataSet dataSet({{"n", ftInteger}}, 1346);
    dataSet.Open();
    TTSVExporter exporter;
    exporter.DataSet = &dataSet;
    exporter.Encoding = TEncoding::UTF8();
    std::vector<std::int64_t> progress;
    exporter.OnProgress = [&](TObject*, std::int64_t count) { progress.push_back(count); };
    QByteArray bytes;
    exporter.Export(bytes);
    EXPECT_EQ(progress, (std::vector<std::int64_t>{673, 1346, 1346}));
    EXPECT_EQ(bytes.count("\r\n"), 1347);
}

// A stop asked from the progress event ends the export after the records written, which
// stay whole, and the log says where it stopped; the next export runs in full.
TEST(TsvExport, AStopKeepsTheRecordsWrittenAndSaysSo)
{
    TRowsDataSet dataSet({{"n", ftInteger}}, 2000);
    dataSet.Open();
    TTSVExporter exporter;
    exporter.DataSet = &dataSet;
    exporter.Encoding = TEncoding::UTF8();
    QStringList log;
    exporter.ErrorLog = &log;
    // Stop is called from inside the running export. The records counted so far remain, so the
    // output has the header and 673 records, or 674 line breaks.
    exporter.OnProgress = [&](TObject*, std::int64_t count) {
        if (count == 673)
            exporter.Stop();
    };
    QByteArray bytes;
    exporter.Export(bytes);
    EXPECT_TRUE(exporter.Stopped());
    EXPECT_EQ(bytes.count("\r\n"), 674);
    EXPECT_EQ(log, QStringList({"Export stopped after 673 records"}));
    // Without this the second export would stop at 673 again. Its count of 2001 also shows that
    // the export starts from the first record and replaces the old bytes; appending would give 674
    // + 2001 = 2675.
    exporter.OnProgress = nullptr;
    exporter.Export(bytes);
    EXPECT_FALSE(exporter.Stopped());
    EXPECT_EQ(bytes.count("\r\n"), 2001);
}

// Output larger than a block arrives whole and in order, in a two-byte encoding too.
TEST(TsvExport, OutputOfManyBlocksArrivesWhole)
{
    constexpr int Rows = 300;
    TRowsDataSet dataSet({{"v", ftWideString, 1000}}, Rows);
    dataSet.Open();
    QString expected = QStringLiteral("v\r\n");
    for (int i = 0; i < Rows; ++i) {
        // Each value fills the field: 997 copies of one character and a three-digit row number
        // make 1000. The character changes from row to row, so a lost, doubled or swapped piece of
        // output cannot go unnoticed. The whole comes to roughly 900 KB in UTF-8 and 600 KB in
        // UTF-16.
        const QString value = QString(997, QChar(0x4E00 + i)) + QString::number(i).rightJustified(3, u'0');
        dataSet.Edit();
        dataSet.FieldByName(QStringLiteral("v"))->SetAsString(value);
        dataSet.Post();
        dataSet.Next();
        expected += value + QStringLiteral("\r\n");
    }
    // The second pass exports the same dataset again, so each export has to begin at the first
    // record wherever the cursor was left.
    for (const TEncoding& encoding : {TEncoding::UTF8(), TEncoding::Unicode()}) {
        TTSVExporter exporter;
        exporter.DataSet = &dataSet;
        exporter.Encoding = encoding;
        QByteArray bytes;
        exporter.Export(bytes);
        EXPECT_EQ(encoding.GetString(bytes), expected);
    }
}

} // namespace
