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
// A hard link; where the file system has none, a copy (with times and permission bits).
Status link_or_copy(std::string_view existing, std::string_view new_name);
// Copies a file; with keep_attributes its permission bits and modification time too.
Status copy_file(std::string_view from, std::string_view to, bool keep_attributes);
Status set_mode(std::string_view name, mode_t mode);
Status set_mtime(std::string_view name, std::time_t mtime, long nsec = 0);
Status sync_dir_of(std::string_view name);  // fsync the directory that holds `name`

// The name to write when replacing `name`: a symbolic link is followed to its target, so
// the link stays a link; for anything else the name itself (resolved case-blind).
std::string replace_target(std::string_view name);

// Puts a finished temporary file in place of `target`:
//   fsync the temporary file; give it the target's permission bits (and owner where
//   allowed); when `backup` is not empty, delete the old backup and link (or copy) the
//   current target to it while the target still stands; rename the temporary file over
//   the target; fsync the directory (best effort: once the rename is done, the change is).
// A target that does not exist yet is simply created. On failure the target is left as
// it was; the temporary file is not removed (the caller owns it).
Status replace_file(std::string_view temp, std::string_view target, std::string_view backup = {});

// A temporary file that removes itself unless released (for every way out of a run).
class TempFile {
  public:
    TempFile() = default;
    explicit TempFile(std::string name) : name_(std::move(name)) {}
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    void reset(std::string name);
    void release() { name_.clear(); }  // keep the file
    const std::string& name() const { return name_; }

  private:
    std::string name_;
};

}  // namespace platform
