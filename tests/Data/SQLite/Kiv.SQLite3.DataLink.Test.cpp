/*
 * Checks how TDLDataLink keeps an open detail dataset in step with the current record of a master.
 * The fixture joins an in-memory master, a data source, the link and a detail, and handlers on the
 * detail count its opens and posts. The tests then move, edit or close the master and read the
 * counters. Each test calls SetDataSource itself, since linking to an open master already opens
 * the detail once.
 */
#include "Kiv.SQLite3.DataLink.h"

#include "Kiv.Data.Modules.h"
#include "Kiv.MemDataSet.h"
#include "Kiv.System.Modules.h"

#include "ModuleScope.h"

#include <gtest/gtest.h>

namespace {

// A master of three records and an open detail that counts how often it opens and posts.
class DetailLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FMaster.FieldDefs().Add(QStringLiteral("id"), ftInteger, 0);
        FMaster.Open();
        for (int id = 1; id <= 3; ++id) {
            FMaster.Append();
            FMaster.FieldByName(QStringLiteral("id"))->SetAsInteger(id);
            FMaster.Post();
        }
        FMaster.First();
        FSource.SetDataSet(&FMaster);
        FDetail.FieldDefs().Add(QStringLiteral("v"), ftInteger, 0);
        FDetail.AfterOpen = [this](TDataSet*) { ++FOpens; };
        FDetail.AfterPost = [this](TDataSet*) { ++FPosts; };
        FDetail.Open();
        // The Open above already ran AfterOpen, so the count restarts here.
        FOpens = 0;
    }

    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Rtti"}};
    TModuleScope FData{DlDataSetModules(), {"Kiv.Data.Identifier"}};
    TDLMemDataSet FMaster;
    TDataSource FSource;
    TDLMemDataSet FDetail;
    // Declared after both datasets and the source, so it is destroyed before them.
    TDLDataLink FLink{&FDetail};
    int FOpens = 0;
    int FPosts = 0;
};

TEST_F(DetailLinkTest, ReopensTheDetailWhenTheMasterMoves)
{
    EXPECT_EQ(FLink.GetDetailDataSet(), &FDetail);
    FLink.SetDataSource(&FSource);
    EXPECT_EQ(FOpens, 1) << "linking to an open master";
    FMaster.Next();
    FMaster.Last();
    // One open came from linking, one from Next to record 2 and one from Last to record 3.
    EXPECT_EQ(FOpens, 3);
    FMaster.Edit();
    const int opens = FOpens;
    FMaster.FieldByName(QStringLiteral("id"))->SetAsInteger(9);
    EXPECT_EQ(FOpens, opens) << "a field edit is no move";
    FMaster.Cancel();
    EXPECT_FALSE(FDetail.ControlsDisabled());
}

TEST_F(DetailLinkTest, LeavesAClosedDetailOrAClosedMasterAlone)
{
    FLink.SetDataSource(&FSource);
    FOpens = 0;
    FMaster.Close();
    EXPECT_EQ(FOpens, 0);
    EXPECT_TRUE(FDetail.Active());
    FDetail.Close();
    FMaster.Open();
    FMaster.Next();
    EXPECT_FALSE(FDetail.Active());
}

TEST_F(DetailLinkTest, PostsThePendingEditOfTheDetailBeforeTheMasterMoves)
{
    FLink.SetDataSource(&FSource);
    // The appended record stays unposted, so the single post counted below comes from the move of
    // the master.
    FDetail.Append();
    FDetail.FieldByName(QStringLiteral("v"))->SetAsInteger(5);
    FMaster.Next();
    EXPECT_EQ(FPosts, 1);
    EXPECT_EQ(FDetail.State(), dsBrowse);
}

} // namespace
