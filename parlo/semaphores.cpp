#include "semaphores.h"

#include <cerrno>

#include "platform/fs.h"
#include "platform/path.h"
#include "retry_open.h"

namespace parlo {

Semaphores::Semaphores(const std::string& dir)
    : busy_(platform::join_path(dir, "PARLO.BSY")),
      lock_(platform::join_path(dir, "IMAIL.LCK")),
      imail_busy_(platform::join_path(dir, "IMAIL.BSY")) {}

Semaphores::~Semaphores() {
    release();
}

Claim Semaphores::claim(platform::Status* failure) {
    if (platform::exists(busy_)) {
        // Another run is at work, or one ended without cleaning up; either way it stands.
        platform::File other;
        platform::Status seen = open_retrying(busy_, platform::kRead, &other);
        if (seen.ok()) return Claim::kOtherRun;
        // the other run ended between the test and the open: its semaphore is free again
        if (seen.err() != ENOENT) return Claim::kUnreadable;
    }
    // Created exclusively, so that two runs starting together cannot both claim it.
    platform::Status s = open_retrying(
        busy_, platform::kReadWrite | platform::kCreate | platform::kExclusive, &busy_file_);
    if (s.err() == EEXIST) return Claim::kOtherRun;
    if (!s.ok()) {
        *failure = s;
        return Claim::kFailed;
    }
    own_busy_ = true;

    if (platform::exists(lock_) || platform::exists(imail_busy_)) return Claim::kImailBusy;
    platform::File lock;
    s = platform::File::open(lock_, platform::kWrite | platform::kCreate | platform::kExclusive,
                             &lock);
    if (s.err() == EEXIST) return Claim::kImailBusy;  // IMail took it just now
    if (s.ok()) {
        own_lock_ = true;
        s = lock.close();
    }
    if (!s.ok()) {
        *failure = s;
        return Claim::kFailed;
    }
    return Claim::kClaimed;
}

platform::Status Semaphores::release() {
    platform::Status first;
    if (own_busy_) {
        busy_file_.close();
        platform::Status s = platform::remove_file(busy_, true);
        if (!s.ok()) first = s;
        own_busy_ = false;
    }
    if (own_lock_) {
        platform::Status s = platform::remove_file(lock_, true);
        if (!s.ok() && first.ok()) first = s;
        own_lock_ = false;
    }
    return first;
}

}  // namespace parlo
