/*
 * Appends column records by index, which stays valid when the vector reallocates.
 */
#include "Kiv.SQLite3.InfoRecs.h"

int AppendFieldInfo(TFieldInfoRecs& recs)
{
    recs.emplace_back();
    return int(recs.size()) - 1;
}
