// Pictures of the result grid (edit button on the focused cell, numbers right-aligned) and
// of the foreign-key picker for review. Written only when DORVANE_SCREENSHOT_DIR names a
// folder; run under a display server, for example
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb DORVANE_SCREENSHOT_DIR=DIR
//     dorvane_views_tests --gtest_filter='ResultGridScreenshots.*:LogViewTest.*'

#include "Dorvane.TableValueSelector.h"

#include "Kiv.SQLite3.Query.h"

#include "ResultGridTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

namespace {

class ResultGridScreenshots : public ResultGridTest
{
protected:
    void SetUp() override
    {
        FFolder = qEnvironmentVariable("DORVANE_SCREENSHOT_DIR");
        if (FFolder.isEmpty())
            GTEST_SKIP() << "DORVANE_SCREENSHOT_DIR is not set";
        ResultGridTest::SetUp();
    }

    QString FFolder;
};

TEST_F(ResultGridScreenshots, GridAndPicker)
{
    TDatabaseToolsHooks hooks;
    hooks.EditText = [](TField*) {};
    hooks.EditBlob = [](TField*) {};
    hooks.EditNumber = [](TField*) {};
    const TDatabaseToolsHooks previous = SetDatabaseToolsHooks(hooks);
    ShowGrid(QStringLiteral("select * from child"));
    FGrid->resize(760, 160);
    FGrid->View()->setFocus();
    FGrid->View()->setCurrentIndex(FGrid->Model()->index(0, Column(QStringLiteral("note"))));
    Settle();
    EXPECT_TRUE(FGrid->grab().save(QDir(FFolder).filePath(QStringLiteral("result-grid.png"))));

    QString picture = QDir(FFolder).filePath(QStringLiteral("picker.png"));
    bool saved = false;
    QTimer::singleShot(300, [&] {
        if (auto* form = qobject_cast<TfrmTableValueSelector*>(QApplication::activeModalWidget())) {
            saved = form->grab().save(picture);
            form->reject();
        }
    });
    TVariant value(std::int64_t(7));
    (void)TfrmTableValueSelector::SelectTableValue(FModel->GetDatabase(), QStringLiteral("aux.parent"),
                                                   QStringLiteral("id"), value);
    EXPECT_TRUE(saved);
    SetDatabaseToolsHooks(previous);
}

} // namespace
