/*
 * Converts a time_t to local calendar time in a caller-owned struct.
 */
#include "platform/clock.h"

#include <time.h>

namespace platform {

std::tm local_time(std::time_t t) {
    std::tm tm{};
    __time64_t t64 = t;
    _localtime64_s(&tm, &t64);
    return tm;
}

}  // namespace platform
