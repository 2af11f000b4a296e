// Types the grid hands to the writers and the clipboard copy: the selected records as
// bookmarks and the progress event of a long export.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

using TBookmarkArray = std::vector<QByteArray>;

// (Sender, Count): records written so far.
using TExportProgressEvent = std::function<void(TObject* sender, std::int64_t count)>;
