#include "busy.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace morvane {

bool BusyFlag::raise(std::string_view flag_dir, std::uint32_t limit_seconds, bool claim,
                     const std::function<void(const std::string&)>& on_wait,
                     std::string* blocking) {
    const std::string pattern = platform::join_path(flag_dir, "febusy.*");
    const std::string own = platform::join_path(flag_dir, "febusy.0");
    const std::int64_t until = platform::monotonic_ms() + std::int64_t{limit_seconds} * 1000;
    for (;;) {
        while (auto found = platform::find_first(pattern)) {
            const std::string flag = platform::full_path(platform::join_path(flag_dir, *found));
            const std::int64_t left = until - platform::monotonic_ms();
            if (left <= 0) {
                *blocking = flag;
                return false;
            }
            on_wait(flag);
            platform::sleep_ms(static_cast<int>(std::min<std::int64_t>(left, 1000)));
        }
        if (!claim) return true;
        platform::File f;
        platform::Status s = platform::claim_file(own, &f);
        if (s.ok()) {
            name_ = own;
            f.close();
            return true;
        }
        // Someone raised a flag between our look and our creation: wait for it. A
        // "febusy.0" that is no ordinary file (a folder, a dangling link) is no flag and
        // would never go away; it counts as a flag that cannot be created.
        if (!s.already_exists() || !platform::is_regular_file(own)) return true;
    }
}

bool BusyFlag::drop() {
    if (name_.empty()) return true;
    platform::Status s = platform::remove_file(name_, true);
    name_.clear();
    return s.ok();
}

}  // namespace morvane
