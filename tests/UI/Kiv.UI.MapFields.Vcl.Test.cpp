/*
 * Drives the field mapping dialog with an in-memory source and an SQLite destination table. The
 * fixture builds both data sets, and Form() attaches them to a dialog without running it modally,
 * so tests can click buttons and read the mapping rows directly. The rows are the working state,
 * and SourceFields and DestFields are parallel lists holding the mapped pairs. The last test goes
 * through the MapFields service instead and answers the modal dialog from a callback.
 */
#include "Kiv.UI.MapFields.Vcl.h"

#include "Kiv.UI.Controls.Modules.h"

#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.MemDataSet.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite.Modules.h"
#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.Table.h"

#include "DialogTestSupport.h"
#include "ModuleScope.h"
#include "SuiteEngineDrivers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

inline const QString SystemEngine = QStringLiteral("libsqlite3.so.0");

// Pasted columns in memory, and a real table whose fields are of every kind the dialog
// tells apart.
class FieldMapping : public ::testing::Test
{
protected:
    // The main form is registered with UxGuide before a dialog is created. When the engine can't
    // be loaded, the skip leaves FDb and FTable empty; GoogleTest then leaves out the test body
    // but still calls TearDown, which copes because resetting an empty owner does nothing.
    void SetUp() override
    {
        FMainForm.setFont(DialogTestFont());
        UxGuide()->SetMainForm(&FMainForm);
        TSQLite3Driver* driver = TSuiteEngineDrivers::Get(SystemEngine);
        if (!driver)
            GTEST_SKIP() << "the system engine cannot be loaded here";
        FDb.reset(new TDLSQLiteDatabase);
        FDb->SetSQLite3Driver(driver);
        FDb->SetFileName(FDir.filePath(QStringLiteral("dest.db")));
        FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        FDb->Execute(QStringLiteral("create table people(id integer primary key, Name text, \"Städte\" text, "
                                    "locked text, hidden text, calc text, look text, note text)"));
        FTable.reset(new TDLTable);
        FTable->SetDatabase(FDb.get());
        FTable->SetTableName(QStringLiteral("people"));
        FTable->Open();
        // Fields exist only once the table is open, so the attributes are set afterwards. Each of
        // these four fields breaks one condition for getting a row, which leaves id, Name, Städte
        // and note.
        FTable->FieldByName(QStringLiteral("locked"))->SetReadOnly(true);
        FTable->FieldByName(QStringLiteral("hidden"))->SetVisible(false);
        FTable->FieldByName(QStringLiteral("calc"))->SetFieldKind(fkCalculated);
        FTable->FieldByName(QStringLiteral("look"))->SetFieldKind(fkLookup);

        // NAME differs from Name in ASCII case alone and is matched; STÄDTE differs from Städte in
        // Ä as well and is not. The bracketed and quoted names exercise the sorting of the pick
        // list. fromUtf8 is needed for the umlaut.
        for (const char* name : {"NAME", "[zeta]", "alpha", "STÄDTE", "\"Beta\""})
            FSource.FieldDefs().Add(QString::fromUtf8(name), ftWideString, 50);
        FSource.Open();
    }
    void TearDown() override
    {
        // The order matters: the table holds a plain pointer to the database, and the database
        // holds the driver, so each is released before the thing it uses.
        FTable.reset();
        FDb.reset();
        UxGuide()->SetMainForm(nullptr);
        TSuiteEngineDrivers::Clear();
    }

    // Both data sets have to be assigned before FormShow, which is called directly because the
    // window is never shown here. The caller owns the form but not the data sets; as a local of
    // the test body it is gone before TearDown frees the table.
    std::unique_ptr<TfrmFieldMapping> Form()
    {
        auto form = std::make_unique<TfrmFieldMapping>();
        form->InitializeComponents();
        form->SetSourceDataSet(&FSource);
        form->SetDestDataSet(FTable.get());
        form->FormShow();
        return form;
    }
    // Walks the data set from the first row and leaves the cursor at the end, so a test that needs
    // a particular row must locate it afterwards.
    static QStringList Column(TDLMemDataSet& data, const char* field)
    {
        QStringList values;
        data.First();
        while (!data.Eof()) {
            values.append(data.FieldByName(QString::fromLatin1(field))->AsString());
            data.Next();
        }
        return values;
    }

    // The module scopes come before the data sets because members are destroyed in reverse order:
    // FSource and the owners go first, while the modules are still in place.
    TWrapperTestModules FModules;
    TModuleScope FSystemMore{KivSystemModules(), {"Kiv.System.Async"}};
    TModuleScope FData{DlDataSetModules(), {"Kiv.Data.DateTime", "Kiv.Data.Blobs"}};
    TModuleScope FParser{DlParserModules(),
                         {"Kiv.Parser.Keywords", "Kiv.Parser.ScriptSplitter", "Kiv.SQLite3.SQLClasses",
                          "Kiv.SQLite3.BaseParser", "Kiv.SQLite3.Parser"}};
    TModuleScope FSQLite{DlSQLiteModules(), {"Kiv.SQLite3.Database"}};
    TModuleScope FGrid{KivControlsViewsModules(), {"Kiv.DBGrid.DX"}};
    // Stays idle until the service test initialises it; the other tests create the form
    // themselves.
    TModuleRunner FUIControlsModules;
    QWidget FMainForm;
    QTemporaryDir FDir;
    TOwned<TDLSQLiteDatabase> FDb;
    TOwned<TDLTable> FTable;
    TDLMemDataSet FSource;
};

} // namespace

TEST_F(FieldMapping, RowsOnlyForVisibleWritableDataFieldsMappedByName)
{
    const auto form = Form();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Field Mapping"));
    TDLMemDataSet& rows = form->FieldMappings();
    EXPECT_EQ(Column(rows, "DestinationField"), (QStringList{"id", "Name", "Städte", "note"}));
    EXPECT_EQ(Column(rows, "SourceField"), (QStringList{"", "Name", "", ""}))
        << "Auto stores the destination's spelling; only ASCII letters fold";
    // Unmapped rows are left out of both lists, so four rows yield a single pair.
    EXPECT_EQ(form->SourceFields(), QStringList{"Name"});
    EXPECT_EQ(form->DestFields(), QStringList{"Name"});
    EXPECT_EQ(rows.FieldByName(QStringLiteral("SourceField"))->Size(), 200);
    EXPECT_EQ(rows.FieldByName(QStringLiteral("SourceField"))->DisplayLabel(),
              QStringLiteral("Source Field"));
    EXPECT_EQ(rows.FilterDateFormat(), QStringLiteral("yyyy-mm-dd"));
}

TEST_F(FieldMapping, PickListStartsEmptyThenSortsUnquoted)
{
    const auto form = Form();
    // Quotes and brackets are ignored for the order but kept in the text, so "Beta" falls between
    // alpha and NAME, and [zeta] comes last. The empty first entry lets a row be set back to
    // unmapped.
    EXPECT_EQ(form->Grid()->PickListText().split(QLatin1Char('\n')),
              (QStringList{"", "alpha", "\"Beta\"", "NAME", "STÄDTE", "[zeta]"}));
    const TKivColumnProperties& source = form->Grid()->ColumnProperties(0);
    EXPECT_EQ(source.Kind, TKivColumnProperties::TKind::ComboBox);
    EXPECT_TRUE(source.FixedList);
    EXPECT_EQ(source.DropDownRows, 20);
    // Index 0 is the empty entry, so the first name is at 1; value() returns an empty string
    // instead of asserting if the list is too short.
    EXPECT_EQ(source.Items.value(1), QStringLiteral("alpha"));
    EXPECT_TRUE(form->Grid()->ColumnProperties(1).ReadOnly);
}

TEST_F(FieldMapping, ClearAllAutoAndTwoRowsOnOneSource)
{
    const auto form = Form();
    TDLMemDataSet& rows = form->FieldMappings();
    form->ClearButton()->click();
    EXPECT_TRUE(form->SourceFields().isEmpty());
    EXPECT_TRUE(form->DestFields().isEmpty());
    EXPECT_EQ(Column(rows, "SourceField"), (QStringList{"", "", "", ""}));

    form->AutoButton()->click();
    // ASSERT stops the test here, since the edit below would otherwise change whichever row
    // happened to be current.
    ASSERT_TRUE(rows.Locate(QStringLiteral("DestinationField"), TVariant(QStringLiteral("note")), 0));
    rows.Edit();
    rows.FieldByName(QStringLiteral("SourceField"))->SetAsString(QStringLiteral("NAME"));
    rows.Post();
    // The edit went into the data set and not through a button, so the lists must be rebuilt from
    // the rows. Two destinations may share one source field, and the spelling typed in is kept:
    // Name and NAME both appear.
    form->CollectMapping();
    EXPECT_EQ(form->SourceFields(), (QStringList{"Name", "NAME"}));
    EXPECT_EQ(form->DestFields(), (QStringList{"Name", "note"}));
}

TEST_F(FieldMapping, MinimumSizeFollowsTheButtonsAndEightButtonRows)
{
    const auto form = Form();
    const auto g = UxGuide();
    // Four buttons in one line have three gaps between them and a margin on either side.
    const int width = form->AutoButton()->Width() + form->ClearButton()->Width() + form->OkButton()->Width() +
                      form->CancelButton()->Width() + 3 * g->GetSpacingBetweenButtonsHorz() +
                      2 * g->GetSpacingDialogBoxMarginHorz();
    const int bottom = g->GetSpacingDialogBoxMarginVert() + g->GetCommandButtonHeight() +
                       g->GetSpacingUnrelatedControlsVert();
    // Adds up from the bottom panel: label spacing, top margin, the description label, and room
    // for eight button heights.
    const int height = bottom + g->GetSpacingTextLabelVert() + g->GetSpacingDialogBoxMarginVert() +
                       form->DescriptionLabel()->Height() + 8 * g->GetCommandButtonHeight();
    EXPECT_EQ(form->BottomPanel()->Height(), bottom);
    EXPECT_EQ(form->MinimumClientSize(), QSize(width, height));
}

TEST_F(FieldMapping, ServiceAnswersOkAndCancelWithTheLists)
{
    FUIControlsModules.Initialize(KivUIControlsModules());
    struct
    {
        const char* Button;
        bool Result;
        QStringList Source;
    } const cases[] = {{"OK", true, {"Name"}}, {"Cancel", false, {}}, {"close", false, {}}};
    for (const auto& c : cases) {
        const QString which = QString::fromLatin1(c.Button);
        // The handler is set up before the call because DataMapFields doesn't return until the
        // dialog is closed.
        WhenModal([which](QWidget* dialog) {
            auto* form = qobject_cast<TfrmFieldMapping*>(dialog);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->DescriptionLabel()->Caption(), QStringLiteral("Map, please:"));
            if (which == QStringLiteral("OK"))
                form->OkButton()->click();
            else if (which == QStringLiteral("Cancel"))
                form->CancelButton()->click();
            else
                form->close();
        });
        // Both lists start with old content, so the cancelled cases prove that they are emptied
        // and not just left alone.
        QStringList source{QStringLiteral("stale")};
        QStringList dest{QStringLiteral("stale")};
        EXPECT_EQ(
            MapFields()->DataMapFields(&FSource, FTable.get(), source, dest, QStringLiteral("Map, please:")),
            c.Result)
            << c.Button;
        EXPECT_EQ(source, c.Source) << c.Button;
        // The source list serves for both comparisons because the automatic mapping stores the
        // destination's spelling on each side.
        EXPECT_EQ(dest, c.Source) << c.Button;
    }
}
