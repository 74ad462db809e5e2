#include "platform/fs.h"

#include "platform/file.h"
#include "platform/rewrite.h"
#include "platform/system.h"

namespace platform {

std::string replace_target(std::string_view name) {
    return real_file(name);
}

Status replace_file(std::string_view temp, std::string_view target_name, std::string_view backup) {
    const std::string target = replace_target(target_name);
    File t;
    Status s = File::open(temp, kRead, &t);
    if (!s.ok()) return s;
    bool had_target = false;
    s = sys::take_attributes(target, t, &had_target);
    if (!s.ok()) return s;
    s = t.sync();
    if (!s.ok()) return s;
    s = t.close();
    if (!s.ok()) return s;
    if (had_target && !backup.empty()) {
        s = remove_file(backup, true);
        if (!s.ok()) return s;
        s = link_or_copy(target, backup);
        if (!s.ok()) return s;
    }
    s = sys::rename_over(std::string(temp), target);
    if (!s.ok()) return s;
    // The new file is in place and readable from here on; a folder that cannot be synced
    // only leaves the rename less durable, and reporting it as a failure would make the
    // operator repeat a change that is already done.
    sync_dir_of(target);
    return Status::Ok();
}

TempFile::~TempFile() {
    if (!name_.empty()) remove_file(name_, true);
}

void TempFile::reset(std::string name) {
    if (!name_.empty()) remove_file(name_, true);
    name_ = std::move(name);
}

}  // namespace platform
