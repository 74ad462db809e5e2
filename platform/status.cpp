#include "platform/status.h"

#include <cerrno>
#include <cstring>

namespace platform {

Status Status::FromErrno(std::string context) {
    return Error(errno, std::move(context));
}

std::string Status::message() const {
    if (ok()) return "ok";
    if (err_ < 0) return context_;
    // a short read is the one error that is ours rather than the system's
    const char* why = err_ == ENODATA ? "the file ends early" : std::strerror(err_);
    return context_.empty() ? std::string(why) : context_ + ": " + why;
}

}  // namespace platform
