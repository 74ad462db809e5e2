#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

std::uint32_t random_below(std::uint32_t bound) {
    // numbers below `threshold` would favour the low results; draw again
    const std::uint32_t threshold = static_cast<std::uint32_t>(-bound) % bound;
    for (;;) {
        std::uint32_t r = 0;
        ssize_t got = getrandom(&r, sizeof r, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(sizeof r)) std::abort();  // no randomness: no passwords
        if (r >= threshold) return r % bound;
    }
}

}  // namespace platform
