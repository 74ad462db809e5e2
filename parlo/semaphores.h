// The semaphore files that keep IMail and a second PARLO run away from the node file:
// PARLO.BSY (ours), IMAIL.LCK (IMail's lock, taken by us while we edit), IMAIL.BSY (IMail
// at work; only looked at).
#pragma once

#include <string>

#include "platform/file.h"
#include "platform/status.h"

namespace parlo {

enum class Claim {
    kClaimed,     // PARLO.BSY and IMAIL.LCK are ours
    kOtherRun,    // PARLO.BSY exists
    kUnreadable,  // PARLO.BSY exists but cannot be opened
    kImailBusy,   // IMAIL.LCK or IMAIL.BSY exists; PARLO.BSY is ours and must be released
    kFailed,      // a semaphore could not be created
};

class Semaphores {
  public:
    explicit Semaphores(const std::string& dir);
    ~Semaphores();  // releases what is still held
    Semaphores(const Semaphores&) = delete;
    Semaphores& operator=(const Semaphores&) = delete;

    // Claims PARLO.BSY, looks for IMAIL.LCK and IMAIL.BSY, then creates IMAIL.LCK.
    Claim claim(platform::Status* failure);

    // Deletes PARLO.BSY, then IMAIL.LCK, each only when this run created it. A file that
    // is already gone is no error.
    platform::Status release();

  private:
    std::string busy_;
    std::string lock_;
    std::string imail_busy_;
    platform::File busy_file_;
    bool own_busy_ = false;
    bool own_lock_ = false;
};

}  // namespace parlo
