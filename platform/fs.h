// File system operations on names (resolved case-blind), and the safe replacement of a file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

struct FileInfo {
    bool is_dir = false;
    bool is_regular = false;
    std::uint64_t size = 0;
    mode_t mode = 0;  // permission bits
    std::time_t mtime = 0;
    long mtime_nsec = 0;
};

bool exists(std::string_view name);
bool is_regular_file(std::string_view name);
Status stat_file(std::string_view name, FileInfo* out);

// Deletes a file; a file that is already gone is no error when missing_ok.
Status remove_file(std::string_view name, bool missing_ok = false);
Status rename_file(std::string_view from, std::string_view to);
Status set_mode(std::string_view name, mode_t mode);
Status set_mtime(std::string_view name, std::time_t mtime, long nsec = 0);
Status sync_dir_of(std::string_view name);  // fsync the directory that holds `name`

}  // namespace platform
