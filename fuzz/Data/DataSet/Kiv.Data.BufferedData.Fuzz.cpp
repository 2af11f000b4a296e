// Fuzzes paged-store bookmarks: the first byte picks the read-only or the editable store,
// the rest is the bookmark. Going to it either lands on a record or raises "Bookmark not
// found", never pages through the whole result, and comparisons stay antisymmetric.
#include "Kiv.Data.Modules.h"

#include "Kiv.System.Modules.h"

#include "PagedTestDataSet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int Rows = 20'000;

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

// Opened once, after the start-up lists of the foundation and the data layer: the
// editable one has seen one post, so bookmarks made before it are stale.
TPagedTestDataSet& DataSet(bool editable)
{
    // Never finalized: libFuzzer leaves through exit(), after the statics that the
    // finalization steps use are gone.
    static TModuleRunner* const modules = new TModuleRunner;
    static const bool started = [] {
        modules->Initialize(KivSystemModules());
        modules->Initialize(DlDataSetModules());
        return true;
    }();
    (void)started;
    static TPagedTestDataSet& readOnly = *new TPagedTestDataSet(Rows, false);
    static TPagedTestDataSet& posted = *new TPagedTestDataSet(Rows, true);
    if (!readOnly.Active()) {
        readOnly.Open();
        posted.Open();
        posted.SetRecNo(100);
        posted.Edit();
        posted.FieldByName("name")->SetAsString(QStringLiteral("x"));
        posted.Post();
    }
    return editable ? posted : readOnly;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    TPagedTestDataSet& ds = DataSet(data[0] & 1);
    const TBookmark mark(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    ds.SetRecNo(5000);
    const TBookmark own = ds.GetBookmark();
    ds.Loads.clear();
    try {
        ds.GotoBookmark(mark);
    } catch (const EBookmarkError& e) {
        if (e.Message() != QStringLiteral("Bookmark not found"))
            std::abort();
    }
    (void)ds.BookmarkValid(mark);
    if (ds.Loads.size() > 6)
        std::abort();
    if (Sign(ds.CompareBookmarks(mark, own)) != -Sign(ds.CompareBookmarks(own, mark)))
        std::abort();
    return 0;
}
