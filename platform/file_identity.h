// Whether a name still names an open file: after a lock is taken on a file that others
// replace by renaming, the name may already stand for a newer file.
#pragma once

#include <string_view>

#include "platform/file.h"

namespace platform {

// True when `name` (resolved case-blind) is the same file as `file`: the same device and
// inode. False when either cannot be examined.
bool same_file(const File& file, std::string_view name);

}  // namespace platform
