/*
 * Copies strerror's text into a string, as later calls may overwrite it.
 */
#include <cstring>

#include "platform/system.h"

namespace platform::sys {

std::string error_text(int err) {
    return std::strerror(err);
}

}  // namespace platform::sys
