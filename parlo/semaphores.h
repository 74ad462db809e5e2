// The semaphore files that keep IMail and a second PARLO run away from the node file:
// PARLO.BSY (ours), IMAIL.LCK (IMail's lock, taken by us while we edit), IMAIL.BSY (IMail
// at work; only looked at). PARLO.BSY and IMAIL.LCK are created exclusively and never
// through a symbolic link: whatever already stands at such a name counts as taken.
#pragma once

#include <string>

#include "platform/file.h"
#include "platform/status.h"

namespace parlo {

enum class Claim {
    kClaimed,     // PARLO.BSY and IMAIL.LCK are ours (a dry run: they could be)
    kOtherRun,    // PARLO.BSY exists
    kUnreadable,  // something stands at PARLO.BSY that cannot be opened as a file of its own
    kImailBusy,   // IMAIL.LCK or IMAIL.BSY exists (blocking() tells which)
    kFailed,      // a semaphore could not be created
};

class Semaphores {
  public:
    explicit Semaphores(const std::string& dir);
    ~Semaphores();  // releases what is still held
    Semaphores(const Semaphores&) = delete;
    Semaphores& operator=(const Semaphores&) = delete;

    // Claims PARLO.BSY, looks for IMAIL.LCK and IMAIL.BSY, then creates IMAIL.LCK. At
    // kImailBusy PARLO.BSY is ours and is given back by release().
    Claim claim(platform::Status* failure);

    // The same tests without creating anything (a dry run): the semaphore directory must
    // exist, and no semaphore may stand in the way.
    Claim check(platform::Status* failure);

    // Deletes PARLO.BSY, then IMAIL.LCK, each only when this run created it. A file that
    // is already gone is no error.
    platform::Status release();

    const std::string& busy_name() const { return busy_; }
    // The semaphore that stopped the run (PARLO.BSY, IMAIL.LCK or IMAIL.BSY).
    const std::string& blocking() const { return blocking_; }

  private:
    Claim look_for_other_run(platform::Status* failure);
    Claim imail_at_work(platform::Status* failure);

    std::string dir_;
    std::string busy_;
    std::string lock_;
    std::string imail_busy_;
    std::string blocking_;
    platform::File busy_file_;
    bool own_busy_ = false;
    bool own_lock_ = false;
};

}  // namespace parlo
