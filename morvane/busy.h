// FastEcho's busy flags: while any "febusy.*" lies in the flag directory FastEcho is at
// work; our own "febusy.0" keeps it from starting while its configuration is replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace morvane {

class BusyFlag {
  public:
    BusyFlag() = default;
    ~BusyFlag() { drop(); }  // a last resort; the run drops it itself and reports
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

    // Waits while a flag exists (calling on_wait with its full path, then sleeping a
    // second), for at most `limit_seconds`; then, when `claim`, creates our own flag. The
    // creation is exclusive: when another run got there first, the wait goes on. A flag
    // that cannot be created for any other reason (say, the directory is missing) is left
    // out without a word. False when a flag still stood at the limit; *blocking then
    // names it (full path) and nothing was created.
    bool raise(std::string_view flag_dir, std::uint32_t limit_seconds, bool claim,
               const std::function<void(const std::string&)>& on_wait, std::string* blocking);

    // Deletes our own flag, if this run created it. False when it is still there: FastEcho
    // would then wait for it for good, which the operator must learn.
    bool drop();

    bool held() const { return !name_.empty(); }
    const std::string& name() const { return name_; }

  private:
    std::string name_;
};

}  // namespace morvane
