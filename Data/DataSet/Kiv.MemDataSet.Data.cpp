#include "Kiv.MemDataSet.Data.h"

#include "Kiv.System.DataConversion.h"

namespace {

std::uint32_t NumberOf(const TBookmark& bookmark)
{
    return std::uint32_t(BytesToInteger(bookmark));
}

TBookmarkData* NewMemBookmark(TDLRecData* record)
{
    return new TMemBookmarkData(record);
}

} // namespace

void TMemBookmarkData::UpdateBookmark(int curRec)
{
    TDLRecData* record = RecData()->DataSetData()->GetItems(curRec);
    if (auto* stored = dynamic_cast<TMemBookmarkData*>(record ? record->BookmarkData() : nullptr))
        FBookmarkData = stored->FBookmarkData;
}

TBookmark TMemBookmarkData::GetBookmark()
{
    return CardinalToBytes(FBookmarkData);
}

void TMemBookmarkData::SetBookmark(const TBookmark& value)
{
    Assert(value.size() == 4, QStringLiteral("Memory bookmark must be 4 bytes"), "Kiv.MemDataSet.Data");
    FBookmarkData = NumberOf(value);
}

TDLMemDataSetData::TDLMemDataSetData(TDataSet* dataSet) : TDLListData(dataSet) {}

TDLRecData* TDLMemDataSetData::CreateRecData(TDLRecDataClass recDataClass)
{
    TDLRecData* record = recDataClass(this, &NewMemBookmark);
    static_cast<TMemBookmarkData*>(record->BookmarkData())->SetNumber(++FLastBookmark);
    return record;
}

int TDLMemDataSetData::GetBookmarkIndex(const TBookmark& bookmark)
{
    if (bookmark.size() != 4)
        return -1;
    const std::uint32_t number = NumberOf(bookmark);
    for (int i = 0; i < GetCount(); ++i)
        if (static_cast<const TMemBookmarkData*>(ListItem(i)->BookmarkData())->Number() == number)
            return i;
    return -1;
}

bool TDLMemDataSetData::BookmarkValid(const TBookmark& bookmark)
{
    return bookmark.size() == 4 && GetBookmarkIndex(bookmark) >= 0;
}

int TDLMemDataSetData::CompareBookmarks(const TBookmark& a, const TBookmark& b)
{
    if (a == b)
        return 0;
    if (a.isEmpty())
        return -1;
    if (b.isEmpty())
        return 1;
    const std::uint32_t x = NumberOf(a);
    const std::uint32_t y = NumberOf(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}
