/*
 * Checks the byte-level clipboard calls and the rule that turns a format name into a MIME type.
 * Bytes are put under one format and read back through the same clipboard, with the fixture
 * emptying it first so that no test sees another's content. A missing format must answer false and
 * clear the caller's array.
 */
#include "Kiv.ClipTools.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QString Csv = CF_CSV;

class ClipboardBytes : public ::testing::Test
{
protected:
    void SetUp() override { SystemClipboard().SetMimeData(std::make_unique<QMimeData>()); }
};

struct TBytesCase
{
    const char* Name;
    QByteArray Bytes;
};

void PrintTo(const TBytesCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ClipboardBytesRoundTrip : public ClipboardBytes, public ::testing::WithParamInterface<TBytesCase>
{};

// What is put is read back byte for byte: NULs, bytes that are no text, and no bytes at all.
TEST_P(ClipboardBytesRoundTrip, ReadsBackExactlyTheBytesPut)
{
    PutClipboardBytes(Csv, GetParam().Bytes);
    // Starts filled, so a read that answers true without writing the array would be noticed.
    QByteArray bytes("left over");
    ASSERT_TRUE(GetClipboardBytes(Csv, bytes));
    EXPECT_EQ(bytes, GetParam().Bytes);
}

// The explicit length 8 keeps the NULs. The literal is split after \xfe because the letter a is a
// hex digit and would be taken into the escape.
const TBytesCase BytesCases[] = {
    {"EmptyBlock", QByteArray()},
    {"OneZeroByte", QByteArray(1, '\0')},
    {"NulsAndHighBytes", QByteArray("\xff\xfe"
                                    "a\0b\0\0\x80",
                                    8)},
};
INSTANTIATE_TEST_SUITE_P(Cases, ClipboardBytesRoundTrip, ::testing::ValuesIn(BytesCases));

TEST_F(ClipboardBytes, MissingFormatAnswersFalseWithNoBytes)
{
    // Another format is present, so the miss concerns the format asked for and not an empty
    // clipboard.
    PutClipboardBytes(CF_JSON_DATASET, "{}");
    QByteArray bytes("left over");
    EXPECT_FALSE(GetClipboardBytes(Csv, bytes));
    EXPECT_TRUE(bytes.isEmpty());
}

TEST_F(ClipboardBytes, PutReplacesTheWholeContent)
{
    PutClipboardBytes(Csv, "a,b\r\n");
    PutClipboardBytes(CF_JSON_DATASET, "{}");
    const QMimeData* data = SystemClipboard().MimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList{QString(CF_JSON_DATASET)});
}

TEST(ClipboardBytesNoContent, EmptyClipboardAnswersFalse)
{
    SystemClipboard().SetMimeData(std::make_unique<QMimeData>());
    QByteArray bytes("left over");
    EXPECT_FALSE(GetClipboardBytes(Csv, bytes));
    EXPECT_TRUE(bytes.isEmpty());
}

struct TMimeCase
{
    const char* Name;
    const char* MimeType;
};

void PrintTo(const TMimeCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ClipFormatMimeTypes : public ::testing::TestWithParam<TMimeCase>
{};

TEST_P(ClipFormatMimeTypes, NameGivesThisType)
{
    EXPECT_EQ(ClipFormatMimeType(QString::fromUtf8(GetParam().Name)),
              QString::fromLatin1(GetParam().MimeType));
}

// Letters become lower case and each other character becomes one hyphen: in the last name the two
// non-ASCII letters give "--" and the slash gives "-", hence "gr--e-tab". Names that differ only
// in case, such as "CSV" and "csv", share one type.
const TMimeCase MimeCases[] = {
    {"CSV", "application/x-dorvane-csv"},
    {"CSV BINARY", "application/x-dorvane-csv-binary"},
    {"CSV BINARY QUOTED", "application/x-dorvane-csv-binary-quoted"},
    {"JSON DATASET", "application/x-dorvane-json-dataset"},
    {"KIV_LIST_TColumnList", "application/x-dorvane-kiv-list-tcolumnlist"},
    {"KIV_LIST_TIndex.Columns", "application/x-dorvane-kiv-list-tindex-columns"},
    {"csv", "application/x-dorvane-csv"},
    {"Gr\u00fc\u00dfe/Tab", "application/x-dorvane-gr--e-tab"},
};
INSTANTIATE_TEST_SUITE_P(Cases, ClipFormatMimeTypes, ::testing::ValuesIn(MimeCases));

} // namespace
