// Random numbers from the system's cryptographic source.
#pragma once

#include <cstdint>

namespace platform {

// A uniformly distributed number in [0, bound) (bound > 0), without modulo bias.
std::uint32_t random_below(std::uint32_t bound);

}  // namespace platform
