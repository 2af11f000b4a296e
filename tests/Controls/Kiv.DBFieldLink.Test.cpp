/*
 * Tests that edit controls bound to dataset fields show the current record, follow the cursor and
 * write changes at the post. SetUp fills a two-row table, shows a grid over it and binds five
 * controls to that grid's data source. The tests then move or edit through the dataset and look at
 * the controls, or read the table again through Rows.
 */
#include "Kiv.DBFieldLink.h"

#include "DBGridTestSupport.h"

#include "Kiv.DBCheckBox.h"
#include "Kiv.DBCurrencyEdit.h"
#include "Kiv.DBDateEdit.h"
#include "Kiv.DBRichEdit.h"
#include "Kiv.DBTextEdit.h"

namespace {

class RecordEditorControls : public GridClipboardTest
{
protected:
    void SetUp() override
    {
        GridClipboardTest::SetUp();
        // GTEST_SKIP in the base returns only from the base's SetUp, so without this check the
        // lines below would use a connection that was not made.
        if (IsSkipped())
            return;
        FDb->Execute(QStringLiteral(
            "create table rec(name text, flag boolean, born date, price currency, note text);"
            "insert into rec values ('ann', 1, '2001-02-03', 12.5, 'line 1' || char(10) || 'line 2'),"
            "('bob', 0, null, null, null);"));
        FGrid = Show(QStringLiteral("select * from rec"));
        const auto bind = [this](TKivDBControl& control, const char* field) {
            control.SetDataSource(&FGrid->Source);
            control.SetDataField(QString::fromLatin1(field));
        };
        bind(FName, "name");
        bind(FFlag, "flag");
        bind(FBorn, "born");
        bind(FPrice, "price");
        bind(FNote, "note");
    }
    void TearDown() override
    {
        // The data source lives inside FGrid, while the controls are members that outlive it, so
        // they let go of it first.
        for (TKivDBControl* control :
             std::initializer_list<TKivDBControl*>{&FName, &FFlag, &FBorn, &FPrice, &FNote})
            control->SetDataSource(nullptr);
        FGrid.reset();
    }

    std::unique_ptr<TShownGrid> FGrid;
    TKivDBTextEdit FName;
    TKivDBCheckBox FFlag;
    TKivDBDateEdit FBorn;
    TKivDBCurrencyEdit FPrice;
    TKivDBRichEdit FNote;
};

TEST_F(RecordEditorControls, ShowTheCurrentRecordAndFollowTheCursor)
{
    EXPECT_EQ(FName.text(), QStringLiteral("ann"));
    EXPECT_TRUE(FFlag.isChecked());
    EXPECT_EQ(FBorn.date(), QDate(2001, 2, 3));
    EXPECT_EQ(FPrice.text(), QStringLiteral("12.5000"));
    EXPECT_EQ(FNote.toPlainText(), QStringLiteral("line 1\nline 2"));
    FGrid->DataSet->Next();
    EXPECT_EQ(FName.text(), QStringLiteral("bob"));
    EXPECT_FALSE(FFlag.isChecked());
    EXPECT_EQ(FPrice.text(), QString());
}

TEST_F(RecordEditorControls, TypedChangesAreWrittenAtThePost)
{
    FName.setFocus();
    FName.selectAll();
    QTest::keyClicks(&FName, QStringLiteral("carla"));
    // Typing alone puts the dataset in edit state; the test does not call Edit.
    EXPECT_EQ(FGrid->DataSet->State(), dsEdit);
    FFlag.click();
    FGrid->DataSet->Post();
    EXPECT_EQ(Rows(QStringLiteral("select name, flag from rec order by rowid")),
              (QStringList{QStringLiteral("carla|False"), QStringLiteral("bob|False")}));
}

TEST_F(RecordEditorControls, AReadOnlyResultCannotBeChanged)
{
    // A computed count has no table column to write to; the two rows of rec make it 2.
    auto counted = Show(QStringLiteral("select count(*) as n from rec"));
    TKivDBTextEdit edit;
    edit.SetDataSource(&counted->Source);
    edit.SetDataField(QStringLiteral("n"));
    EXPECT_EQ(edit.text(), QStringLiteral("2"));
    EXPECT_TRUE(edit.isReadOnly());
    edit.SetDataSource(nullptr);
    EXPECT_EQ(edit.text(), QString());
}

} // namespace
