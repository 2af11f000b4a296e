/*
 * Checks how a view model turns the selected object and the current schema model into the text of
 * its DDL tab. The fixture opens a small database with one table and one view; the tests then set
 * metadata, object and the formatting switch in varying order and compare the text with what the
 * schema model stores or the parser renders. Both metadata and object must be set before any text
 * appears. The last two tests need no database and cover the message layout and the registration
 * of the tab class.
 */
#include "Dorvane.DDLViewModel.h"

#include "Dorvane.Workspace.Intf.h"
#include "Kiv.SQLite3.Parser.h"

#include "OpenDatabasesTestSupport.h"

#include <vector>

namespace {

// An item whose stored text the test chooses.
class TTextItem : public TMetadataBaseItem
{
public:
    // The refresh belongs in this constructor's body: a virtual call from the base constructor
    // would not reach this class's BuildDDL, and FText is already filled here.
    explicit TTextItem(QString text) : FText(std::move(text)) { RefreshDDL(); }
    [[nodiscard]] QString BuildDDL() const override { return FText; }

private:
    QString FText;
};

// Records the model's announcements.
class TAnnouncements : public TObject
{
public:
    explicit TAnnouncements(TDorvaneDDLViewModel& model)
    {
        model.AddObserver(TPropertyChangedEvent(this, &TAnnouncements::Changed));
    }
    std::vector<QString> Names;

private:
    void Changed(TObject*, const QString& name) { Names.push_back(name); }
};

class DDLViewModelTest : public OpenDatabasesTest
{
protected:
    void SetUp() override
    {
        OpenDatabasesTest::SetUp();
        // A skip inside the base SetUp leaves only that function, so without this check the file
        // would be opened on a fixture that was never fully prepared.
        if (IsSkipped())
            return;
        FMetadata = Open(MakeFile(QStringLiteral("s.db"),
                                  QStringLiteral("create table t(id integer primary key, name text);"
                                                 "create view v as select name from t;")),
                         QStringLiteral("s"));
    }
    // What the tab shows for the item, as the schema model keeps it.
    [[nodiscard]] QString Stored(const QString& name)
    {
        return Find<TMetadataBaseItem>(FMetadata, name)->GetDDL();
    }

    TDorvaneDDLViewModel FModel;
    // A plain pointer that the fixture does not delete; it stays null when the test is skipped.
    TDLSQLiteMetadata* FMetadata = nullptr;
};

} // namespace

TEST_F(DDLViewModelTest, ShowsTheObjectTheWholeSchemaOrNothing)
{
    EXPECT_EQ(FModel.Title(), QStringLiteral("DDL"));
    EXPECT_EQ(FModel.DDL(), QString());
    FModel.SetCurrentObject(Find<TMetadataBaseItem>(FMetadata, QStringLiteral("t")));
    EXPECT_EQ(FModel.DDL(), QString()) << "no database, no text";

    // Setting the metadata is enough to bring up the text of the object selected earlier; the
    // order of the two calls does not matter.
    FModel.SetCurrentMetadata(FMetadata);
    EXPECT_EQ(FModel.DDL(), Stored(QStringLiteral("t")));
    EXPECT_TRUE(FModel.DDL().contains(QStringLiteral("CREATE TABLE"), Qt::CaseInsensitive));

    FModel.SetCurrentObject(FMetadata); // the database node
    EXPECT_EQ(FModel.DDL(), FMetadata->GetDDL());
    EXPECT_TRUE(FModel.DDL().contains(QStringLiteral("VIEW"), Qt::CaseInsensitive));
    EXPECT_TRUE(FModel.DDL().contains(QStringLiteral("TABLE"), Qt::CaseInsensitive));

    // The object is still selected here, yet the text goes away with its database.
    FModel.SetCurrentMetadata(nullptr);
    EXPECT_EQ(FModel.DDL(), QString());
}

TEST_F(DDLViewModelTest, ASchemaRefreshUpdatesTheTextUnderTheSameSelection)
{
    FModel.SetCurrentMetadata(FMetadata);
    FModel.SetCurrentObject(FMetadata);
    ASSERT_FALSE(FModel.DDL().contains(QStringLiteral("added")));
    FMetadata->GetDatabase()->Execute(QStringLiteral("create table added(x)"));
    // The statement changes the file, Refresh makes the schema model read it again, and the call
    // after it hands the news to the view model. The selection is not set again.
    FMetadata->Refresh();
    FModel.MetadataAfterRefresh(FMetadata);
    EXPECT_TRUE(FModel.DDL().contains(QStringLiteral("added")));
}

// The switch shows the parser's rendering; a text it rejects is shown as stored under the
// parser's message, never the previous object's text, and nothing is raised.
TEST_F(DDLViewModelTest, FormattingFallsBackToTheRawTextWithTheMessage)
{
    const TAnnouncements heard(FModel);
    FModel.SetCurrentMetadata(FMetadata);
    FModel.SetCurrentObject(Find<TMetadataBaseItem>(FMetadata, QStringLiteral("t")));
    FModel.SetShowFormatted(true);
    EXPECT_EQ(FModel.DDL(), ReformatSQLScript(Stored(QStringLiteral("t"))));
    // Only the last announcement is checked, so others may come before it.
    EXPECT_EQ(heard.Names.back(), QStringLiteral("ShowFormatted"));

    // The expected message is taken from the parser itself, which keeps its wording out of the
    // test. Should this text ever parse, the message stays empty and the assertion stops the test.
    const QString broken = QStringLiteral("CREATE TABLE (oops");
    QString message;
    try {
        (void)ReformatSQLScript(broken);
    } catch (const Exception& e) {
        message = e.Message();
    }
    ASSERT_FALSE(message.isEmpty()) << "the fixture must not parse";
    TTextItem unparsable(broken);
    EXPECT_NO_THROW(FModel.SetCurrentObject(&unparsable));
    EXPECT_EQ(FModel.DDL(), UnformattedDDLWithMessage(broken, message));
    EXPECT_TRUE(FModel.DDL().startsWith(QStringLiteral("-- ")));
    EXPECT_TRUE(FModel.DDL().endsWith(QStringLiteral("\r\n\r\n") + broken));

    FModel.SetShowFormatted(false);
    EXPECT_EQ(FModel.DDL(), broken);
    // The item is a local while the model is a fixture member that outlives it, so the selection
    // is dropped while the item still exists.
    FModel.SetCurrentObject(nullptr);
    EXPECT_EQ(FModel.CurrentObject(), nullptr);
}

// The message is split at its line break and each part gets its own "-- ", since an unmarked
// second line would read as SQL. A blank line then separates it from the text x.
TEST(DDLText, TheMessageBecomesCommentLines)
{
    EXPECT_EQ(UnformattedDDLWithMessage(QStringLiteral("x"), QStringLiteral("near \"(\"\nline 2")),
              QStringLiteral("-- near \"(\"\r\n-- line 2\r\n\r\nx"));
}

TEST(DDLTab, TheModuleMakesItTheDDLKind)
{
    // The registry is shared by the whole process, so the test also takes its entry out again and
    // expects null afterwards.
    InitializeDDLViewModel();
    EXPECT_EQ(WorkspaceTabClass(TWorkspaceTabKind::DDL), &TDorvaneDDLViewModel::staticMetaObject);
    FinalizeDDLViewModel();
    EXPECT_EQ(WorkspaceTabClass(TWorkspaceTabKind::DDL), nullptr);
}
