#include "semaphores.h"

#include "platform/fs.h"
#include "platform/path.h"
#include "retry_open.h"

namespace parlo {

namespace {

// Whether a file stands at the name (a link is followed: one that leads nowhere is no
// semaphore, and the exclusive creates below never follow it). A failure to tell is an
// error of its own, never taken for "free" or "busy".
platform::Status look(const std::string& name, bool* present, platform::FileInfo* info) {
    platform::Status s = platform::stat_file(name, info);
    *present = s.ok();
    return s.ok() || s.is_missing() ? platform::Status::Ok() : s;
}

}  // namespace

Semaphores::Semaphores(const std::string& dir)
    : dir_(dir),
      busy_(platform::join_path(dir, "PARLO.BSY")),
      lock_(platform::join_path(dir, "IMAIL.LCK")),
      imail_busy_(platform::join_path(dir, "IMAIL.BSY")) {}

Semaphores::~Semaphores() {
    release();
}

Claim Semaphores::look_for_other_run(platform::Status* failure) {
    bool present = false;
    platform::FileInfo info;
    platform::Status s = look(busy_, &present, &info);
    if (!s.ok()) {
        *failure = s;
        return Claim::kFailed;
    }
    if (!present) return Claim::kClaimed;
    blocking_ = busy_;
    // Another run is at work, or one ended without cleaning up; either way it stands. It
    // is opened as the old program did (a run still creating it holds it a moment), but
    // never through a link: what is not a file of its own there cannot be opened.
    if (!info.is_regular) {
        *failure = platform::Status::Error(-1, "it is no file of its own");
        return Claim::kUnreadable;
    }
    platform::File other;
    s = open_retrying(busy_, platform::kRead | platform::kNoFollow, &other);
    if (s.ok()) return Claim::kOtherRun;
    // the other run ended between the test and the open: its semaphore is free again
    if (s.is_missing()) {
        blocking_.clear();
        return Claim::kClaimed;
    }
    *failure = s;
    return Claim::kUnreadable;
}

Claim Semaphores::imail_at_work(platform::Status* failure) {
    for (const std::string* name : {&lock_, &imail_busy_}) {
        bool present = false;
        platform::FileInfo info;
        platform::Status s = look(*name, &present, &info);
        if (!s.ok()) {
            *failure = s;
            return Claim::kFailed;
        }
        if (present) {
            blocking_ = *name;
            return Claim::kImailBusy;
        }
    }
    return Claim::kClaimed;
}

Claim Semaphores::claim(platform::Status* failure) {
    Claim seen = look_for_other_run(failure);
    if (seen != Claim::kClaimed) return seen;
    // Created exclusively, so that two runs starting together cannot both claim it.
    platform::Status s = platform::claim_file(busy_, &busy_file_);
    if (s.already_exists()) {
        blocking_ = busy_;
        return Claim::kOtherRun;
    }
    if (!s.ok()) {
        *failure = s;
        return Claim::kFailed;
    }
    own_busy_ = true;

    seen = imail_at_work(failure);
    if (seen != Claim::kClaimed) return seen;
    platform::File lock;
    s = platform::claim_file(lock_, &lock);
    if (s.already_exists()) {  // IMail took it just now
        blocking_ = lock_;
        return Claim::kImailBusy;
    }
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

Claim Semaphores::check(platform::Status* failure) {
    Claim seen = look_for_other_run(failure);
    if (seen != Claim::kClaimed) return seen;
    // a real run creates PARLO.BSY here, which needs the folder
    platform::FileInfo info;
    platform::Status s = platform::stat_file(dir_.empty() ? "." : dir_, &info);
    if (s.ok() && !info.is_dir) s = platform::Status::Error(-1, dir_ + " is not a folder");
    if (!s.ok()) {
        *failure = platform::Status::Error(-1, "cannot create " + busy_ + ": " + s.message());
        return Claim::kFailed;
    }
    return imail_at_work(failure);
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
