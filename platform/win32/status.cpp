#include <cerrno>
#include <cstring>

#include "platform/system.h"

namespace platform::sys {

std::string error_text(int err) {
    // the C runtime knows the classic numbers only; the rest in the words POSIX uses
    switch (err) {
        case EWOULDBLOCK:
            return "Resource temporarily unavailable";
        case ENOTSUP:
            return "Operation not supported";
        case ELOOP:
            return "Too many levels of symbolic links";
        default:
            return std::strerror(err);
    }
}

}  // namespace platform::sys
