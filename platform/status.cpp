/*
 * Holds the longer members of Status: they turn the stored errno value into a message and sort it
 * into the few conditions programs ask about.
 */
#include "platform/status.h"

#include <cerrno>

#include "platform/system.h"

namespace platform {

Status Status::FromErrno(std::string context) {
    return Error(errno, std::move(context));
}

std::string Status::message() const {
    if (ok()) return "ok";
    // Error() stores -1 for an errno of 0, so there is no system text to add.
    if (err_ < 0) return context_;
    // a short read is the one error that is ours rather than the system's
    const std::string why = err_ == ENODATA ? "the file ends early" : sys::error_text(err_);
    return context_.empty() ? why : context_ + ": " + why;
}

bool Status::is_missing() const {
    return err_ == ENOENT || err_ == ENOTDIR;
}

bool Status::is_busy() const {
    return err_ == EWOULDBLOCK || err_ == EAGAIN || err_ == EBUSY;
}

bool Status::already_exists() const {
    return err_ == EEXIST;
}

bool Status::is_short() const {
    return err_ == ENODATA;
}

bool Status::is_read_only() const {
    return err_ == EACCES || err_ == EPERM || err_ == EROFS;
}

bool Status::is_no_space() const {
#ifdef EDQUOT
    // EDQUOT, a used-up disk quota, is not defined on every system.
    if (err_ == EDQUOT) return true;
#endif
    return err_ == ENOSPC || err_ == EFBIG;
}

}  // namespace platform
