/*
 * Tests the observable variant of the extension list: how Assign fills it from a plain list, which
 * notifications that sends, and whether its content survives a round trip through JSON text. Both
 * tests start from a source with two equal entries, because this list keeps duplicates that the
 * plain one would collapse on Assign. A recorder turns notifications into strings, so that their
 * order can be compared as a whole.
 */
#include "Kiv.SQLite3.ExtensionsExt.h"

#include "Kiv.SQLite.Modules.h"
#include "Kiv.System.JSON.Serialization.h"
#include "Kiv.System.Modules.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TListRecorder : public TObject
{
public:
    void Notify(TObject*, TObject* item, TKivCollectionNotification action)
    {
        // Indexed directly by the notification value, so the order and number of names must match
        // TKivCollectionNotification.
        static const char* const Names[] = {"added", "removed", "extracted", "modified",
                                            "list",  "begin",   "end"};
        std::string line = Names[action];
        // Notifications that carry no extension, such as "begin", fail the cast and are logged
        // without a file name; a null item gives a null result here.
        if (const auto* extension = dynamic_cast<const TSQLiteExtension*>(item)) {
            // Two appends: GCC 12 reports a false -Wrestrict on ":" + std::string in Release.
            line += ':';
            line += extension->FileName().toStdString();
        }
        Log.push_back(line);
    }
    [[nodiscard]] TKivCollectionNotifyEvent Handler()
    {
        // Each call builds a new value from the same object and method; the test passes one to
        // AddObserver and another to RemoveObserver.
        return TKivCollectionNotifyEvent(this, &TListRecorder::Notify);
    }

    std::vector<std::string> Log;
};

// A plain list holding two entries equal by its own rule, built through the generic interface.
void FillWithTwins(TExtensionList& source)
{
    source.Add(TOwned<TSQLiteExtension>(
        new TSQLiteExtension(QStringLiteral("/opt/a.so"), QStringLiteral("x"), false)));
    // Renamed for a moment, since Add would refuse a second a.so with "x". Setting the name back
    // afterwards leaves two identical entries.
    source.Items(0)->SetEntryPoint(QStringLiteral("y"));
    source.Add(TOwned<TSQLiteExtension>(
        new TSQLiteExtension(QStringLiteral("/opt/a.so"), QStringLiteral("x"), false)));
    source.Items(0)->SetEntryPoint(QStringLiteral("x"));
    source.Add(TOwned<TSQLiteExtension>(new TSQLiteExtension(QStringLiteral("/opt/b.so"), QString(), true)));
}

TEST(ObservableExtensionList, AssignClearsThenAppendsCopiesKeepingEqualEntries)
{
    TExtensionList source;
    FillWithTwins(source);
    ASSERT_EQ(source.Count(), 3);
    int handle = 0;
    source.Items(2)->ExtensionHandle = &handle;

    TExtensionListExt list;
    list.Add(new TSQLiteExtension(QStringLiteral("/opt/old.so"), QString(), false));
    TListRecorder recorder;
    list.AddObserver(recorder.Handler());
    list.Assign(source);
    list.RemoveObserver(recorder.Handler());

    // The clearing comes first, as one bracketed update: begin, the removal, list, end. The copies
    // are then added one by one outside that bracket, each with its own notification.
    EXPECT_EQ(recorder.Log,
              (std::vector<std::string>{"begin", "removed:/opt/old.so", "list", "end", "added:/opt/a.so",
                                        "added:/opt/a.so", "added:/opt/b.so"}));
    ASSERT_EQ(list.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(list.Items(i), source.Items(i));
        EXPECT_EQ(list.Items(i)->FileName(), source.Items(i)->FileName());
        EXPECT_EQ(list.Items(i)->EntryPoint(), source.Items(i)->EntryPoint());
        EXPECT_EQ(list.Items(i)->Auto(), source.Items(i)->Auto());
    }
    // The source entry had a handle; the copy must not take it over.
    EXPECT_EQ(list.Items(2)->ExtensionHandle, nullptr);
}

TEST(ObservableExtensionList, RoundTripsThroughTheSettingsObjectForm)
{
    TModuleScope system(KivSystemModules(), {"Kiv.System.Rtti"});
    TModuleScope sqlite(DlSQLiteModules(), {"Kiv.SQLite3.Extensions", "Kiv.SQLite3.ExtensionsExt"});
    TExtensionList source;
    FillWithTwins(source);
    TExtensionListExt written;
    written.Assign(source);

    // Starts empty, so whatever it holds after reading came from the JSON text, the two equal
    // entries included.
    TExtensionListExt read;
    ASSERT_EQ(JSONTextToObject(ObjectToJSONText(&written), &read), TJSONTextResult::Read);
    ASSERT_EQ(read.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.Items(i)->FileName(), written.Items(i)->FileName());
        EXPECT_EQ(read.Items(i)->EntryPoint(), written.Items(i)->EntryPoint());
        EXPECT_EQ(read.Items(i)->Auto(), written.Items(i)->Auto());
    }
}

} // namespace
