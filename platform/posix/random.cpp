/*
 * Fills a buffer from the kernel's random source, looping because one call may deliver fewer bytes
 * than asked.
 */
#include <sys/random.h>

#include <cerrno>

#include "platform/system.h"

namespace platform::sys {

bool random_bytes(void* buf, std::size_t n) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t got = getrandom(p, n, 0);
        // A signal that interrupts the call is no failure; ask again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace platform::sys
