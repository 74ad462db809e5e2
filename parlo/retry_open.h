// Opens of files that IMail or another PARLO run may be holding: an open that finds the
// file locked is tried again ten times, 500 ms apart.
#pragma once

#include <string_view>

#include "platform/file.h"
#include "platform/status.h"

namespace parlo {

constexpr int kOpenRetries = 10;
constexpr int kRetryPauseMs = 500;

// Opens `name` for reading with `flags` and takes a shared lock without waiting (others
// may read but not write). Only a lock held elsewhere is waited for: a file that is
// missing, or any other failure, is reported at once, since waiting cannot change it.
platform::Status open_retrying(std::string_view name, unsigned flags, platform::File* out);

void pause_before_retry();

// Runs `attempt` until it succeeds or fails other than busy, at most 1 + kOpenRetries
// times, 500 ms apart.
template <typename Attempt>
platform::Status retrying(Attempt attempt) {
    platform::Status s = attempt();
    for (int retry = 0; retry < kOpenRetries && s.is_busy(); ++retry) {
        pause_before_retry();
        s = attempt();
    }
    return s;
}

}  // namespace parlo
