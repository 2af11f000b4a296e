/*
 * Checks BrowseForFolder without opening a real folder dialog. TFakeFolderDialog replaces the
 * runner that would show the dialog, records title and start folder, and answers with a fixed
 * path. Each case then compares the returned flag, the folder passed by reference and the recorded
 * arguments.
 */
#include "Kiv.FolderDialog.h"

#include "Kiv.UI.Dialogs.Intf.h"

#include "TestPrinters.h"
#include "WrapperTestModules.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Answers answer and records the folder the dialog was asked to start at.
class TFakeFolderDialog
{
public:
    explicit TFakeFolderDialog(QString answer)
    {
        // The runner holds this, so the fake must stay where it is while installed. That is why
        // copying is deleted and the destructor puts the previous runner back.
        FPrevious = SetFolderDialogRunner(
            [this, answer = std::move(answer)](const QString& title, const QString& start) {
                Titles.append(title);
                Starts.append(start);
                return answer;
            });
    }
    ~TFakeFolderDialog() { SetFolderDialogRunner(std::move(FPrevious)); }
    TFakeFolderDialog(const TFakeFolderDialog&) = delete;
    TFakeFolderDialog& operator=(const TFakeFolderDialog&) = delete;

    QStringList Titles;
    QStringList Starts;

private:
    TFolderDialogRunner FPrevious;
};

struct TFolderCase
{
    const char* Name;
    QString Start;
    QString Answer;
    bool Confirmed;
    QString Result;
};

class FolderDialogTest : public ::testing::TestWithParam<TFolderCase>
{
protected:
    TWrapperTestModules Modules;
};

const TFolderCase FolderCases[] = {
    {"Chosen", QStringLiteral("/var/lib"), QStringLiteral("/srv/data bases"), true,
     QStringLiteral("/srv/data bases")},
    {"EmptyStart", QString(), QStringLiteral("/home/ünïcode"), true, QStringLiteral("/home/ünïcode")},
    {"CancelEmptiesTheFolder", QStringLiteral("/var/lib"), QString(), false, QString()},
};

} // namespace

TEST_P(FolderDialogTest, PreselectsAndAnswersThroughTheService)
{
    const TFolderCase& c = GetParam();
    TFakeFolderDialog dialog(c.Answer);
    QString directory = c.Start;
    EXPECT_EQ(BrowseForFolder(QStringLiteral("Extensions folder"), directory), c.Confirmed);
    EXPECT_EQ(directory, c.Result);
    // A list of one entry also proves that the runner was called exactly once, even when the start
    // folder is empty.
    EXPECT_EQ(dialog.Starts, QStringList{c.Start});
    EXPECT_EQ(dialog.Titles, QStringList{QStringLiteral("Extensions folder")});
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderDialogTest, ::testing::ValuesIn(FolderCases),
                         [](const auto& info) { return std::string(info.param.Name); });
