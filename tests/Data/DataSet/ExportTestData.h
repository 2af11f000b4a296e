// The records every writer test exports: three rows with text that needs quoting,
// empty text against NULL, a line break, a NUL, a blob, a date and 64-bit limits.
#pragma once

#include "Kiv.Data.Modules.h"

#include "ModuleScope.h"
#include "RowsDataSet.h"

#include <QFile>
#include <QString>

#include <limits>

// Opens a dataset of three blank rows, fills them in place and leaves the cursor on the first, so
// a test can hand it straight to a writer.
class TExportRows
{
public:
    TExportRows()
    {
        DataSet.Open();
        // Edits the current row, posts it and steps on, so three calls fill the three rows in
        // order.
        const auto row = [this](auto fill) {
            DataSet.Edit();
            fill();
            DataSet.Post();
            DataSet.Next();
        };
        row([this] {
            Field("id")->SetAsLargeInt(1);
            Field("name")->SetAsString(QString::fromUtf8("Zo\u00eb \u6771\u4eac"));
            Field("price")->SetAsFloat(2.5);
            Field("born")->SetAsString(QStringLiteral("2024-01-31"));
            Field("data")->SetAsBytes(QByteArray::fromHex("00ff"));
            Field("note")->SetAsString(QStringLiteral("a,b"));
        });
        // Price, born and data are left unset here, while name is set to an empty text: the two
        // states must stay distinct in each export.
        row([this] {
            Field("id")->SetAsLargeInt(2);
            Field("name")->SetAsString(QString());
            Field("note")->SetAsString(QStringLiteral("say \"hi\""));
        });
        row([this] {
            Field("id")->SetAsLargeInt(std::numeric_limits<std::int64_t>::min());
            Field("name")->SetAsString(QStringLiteral("line\r\nbreak"));
            Field("price")->SetAsFloat(0.1);
            Field("born")->SetAsString(QStringLiteral("1899-12-30"));
            // A blob set to zero bytes, in contrast to the second row, where it is not set.
            Field("data")->SetAsBytes(QByteArray());
            // The length 6 counts the NUL; without it the text would end at "nul".
            Field("note")->SetAsString(QString::fromUtf16(u"nul\0in", 6));
        });
        // The last step moved past the third row, so the cursor is brought back.
        DataSet.First();
    }

    TField* Field(const char* name) const { return DataSet.FieldByName(QString::fromLatin1(name)); }

    // Declared before the dataset, so the modules start before it is built and stop after it is
    // destroyed.
    TModuleScope Modules{DlDataSetModules(), {"Kiv.SQLite3.DataTypes.Storage", "Kiv.Data.DateTime"}};
    TRowsDataSet DataSet{{{"id", ftLargeint},
                          {"name", ftWideString, 40},
                          {"price", ftFloat},
                          {"born", ftDate},
                          {"data", ftBlob},
                          {"note", ftWideMemo}},
                         3};
};

// The bytes of a file under tests/Data/DataSet/golden.
inline QByteArray Golden(const char* name)
{
    // A file that cannot be opened gives a readable text, so the failed comparison names the cause
    // and cannot match an empty result.
    QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/golden/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing golden file)");
}
