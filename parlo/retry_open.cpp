/*
 * Opens and share-locks a file as one attempt, so a busy lock repeats the open too.
 */
#include "retry_open.h"

#include "platform/clock.h"

namespace parlo {

void pause_before_retry() {
    platform::sleep_ms(kRetryPauseMs);
}

platform::Status open_retrying(std::string_view name, unsigned flags, platform::File* out) {
    return retrying([&] {
        platform::File f;
        platform::Status s = platform::File::open(name, flags, &f);
        if (s.ok()) s = f.lock(platform::Lock::Shared, false);
        // `*out` is untouched unless both steps succeed.
        if (s.ok()) *out = std::move(f);
        return s;
    });
}

}  // namespace parlo
