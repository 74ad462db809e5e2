#include "retry_open.h"

#include <cerrno>

#include "platform/clock.h"

namespace parlo {

namespace {

platform::Status open_once(std::string_view name, unsigned flags, platform::File* out) {
    platform::File f;
    platform::Status s = platform::File::open(name, flags, &f);
    if (!s.ok()) return s;
    // A file this open has just created is ours alone; no lock can stand against it.
    if (!(flags & platform::kExclusive)) {
        s = f.lock(platform::Lock::Shared, false);
        if (!s.ok()) return s;
    }
    *out = std::move(f);
    return s;
}

}  // namespace

platform::Status open_retrying(std::string_view name, unsigned flags, platform::File* out) {
    platform::Status s = open_once(name, flags, out);
    // Waiting helps against a lock held elsewhere, not against a file that exists already
    // (exclusive create) or that is gone (an open that would not create it).
    auto settled = [flags](const platform::Status& st) {
        return st.err() == EEXIST || (st.err() == ENOENT && !(flags & platform::kCreate));
    };
    for (int retry = 0; retry < kOpenRetries && !s.ok() && !settled(s); ++retry) {
        platform::sleep_ms(kRetryPauseMs);
        s = open_once(name, flags, out);
    }
    return s;
}

}  // namespace parlo
