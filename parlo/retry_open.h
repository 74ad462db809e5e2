// Opens of files that IMail or another PARLO run may be holding: a failed open is tried
// again ten times, 500 ms apart.
#pragma once

#include <string_view>

#include "platform/file.h"
#include "platform/status.h"

namespace parlo {

constexpr int kOpenRetries = 10;
constexpr int kRetryPauseMs = 500;

// Opens `name` with `flags` and takes a shared lock without waiting (others may read but
// not write); a file created with kExclusive needs no lock. A file that already exists when
// kExclusive asks for a new one is reported at once (err() == EEXIST): waiting cannot change that.
platform::Status open_retrying(std::string_view name, unsigned flags, platform::File* out);

}  // namespace parlo
