/*
 * Fills a buffer with random bytes from the system's preferred generator, piece by piece.
 */
#include "platform/win32/win32.h"
// bcrypt.h needs windows.h first
#include <bcrypt.h>

#include "platform/system.h"

namespace platform::sys {

bool random_bytes(void* buf, std::size_t n) {
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
        // BCryptGenRandom counts in a 32-bit ULONG, so a larger size is cut before the cast.
        const ULONG take = static_cast<ULONG>(n > 0x10000000 ? 0x10000000 : n);
        if (BCryptGenRandom(nullptr, p, take, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
        p += take;
        n -= take;
    }
    return true;
}

}  // namespace platform::sys
