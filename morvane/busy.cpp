#include "busy.h"

#include <cerrno>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace morvane {

void BusyFlag::raise(std::string_view flag_dir,
                     const std::function<void(const std::string&)>& on_wait) {
    const std::string pattern = platform::join_path(flag_dir, "febusy.*");
    const std::string own = platform::join_path(flag_dir, "febusy.0");
    for (;;) {
        while (auto found = platform::find_first(pattern)) {
            on_wait(*found);
            platform::sleep_ms(1000);
        }
        platform::File f;
        platform::Status s = platform::File::open(
            own, platform::kWrite | platform::kCreate | platform::kExclusive, &f);
        if (s.ok()) {
            name_ = own;
            f.close();
            return;
        }
        // Someone raised a flag between our look and our creation: wait for it. A
        // "febusy.0" that is no ordinary file (a folder, a dangling link) is no flag and
        // would never go away; it counts as a flag that cannot be created.
        if (s.err() != EEXIST || !platform::is_regular_file(own)) return;
    }
}

bool BusyFlag::drop() {
    if (name_.empty()) return true;
    platform::Status s = platform::remove_file(name_, true);
    name_.clear();
    return s.ok();
}

}  // namespace morvane
