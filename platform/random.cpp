#include "platform/random.h"

#include <cstdlib>

#include "platform/system.h"

namespace platform {

std::uint32_t random_below(std::uint32_t bound) {
    // numbers below `threshold` would favour the low results; draw again
    const std::uint32_t threshold = static_cast<std::uint32_t>(-bound) % bound;
    for (;;) {
        std::uint32_t r = 0;
        if (!sys::random_bytes(&r, sizeof r)) std::abort();  // no randomness: no passwords
        if (r >= threshold) return r % bound;
    }
}

}  // namespace platform
