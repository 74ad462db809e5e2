// PARLO.LOG: one marked, time-stamped line per event, appended; runs are separated by an
// empty line after each end line.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/status.h"

namespace parlo {

// Log marks.
constexpr char kMarkBeginEnd = '+';
constexpr char kMarkDetail = ' ';
constexpr char kMarkStop = '?';
constexpr char kMarkMissing = '!';

// "+ 05 Dec 21:09:03 PRLO text" with CR LF; the year is not written.
std::string format_log_line(char mark, const std::tm& when, std::string_view text);

// The log keeps its first failure, like a stream: once a write has failed, later lines are
// dropped and status() tells why.
class RunLog {
  public:
    // Appends to the log, creating it when missing.
    platform::Status open(std::string_view path);
    // What open() would meet, without creating or changing anything (a dry run): an
    // existing log must open for appending, a missing one needs its folder.
    static platform::Status check(std::string_view path);
    // One line stamped with the current local time.
    void line(char mark, std::string_view text);
    // The end line and the empty line that closes a run's block.
    void end();
    // Closes the log; returns the first failure of its writes or of the close.
    platform::Status close();

    const platform::Status& status() const { return status_; }

  private:
    void write(std::string_view bytes);

    platform::File file_;
    platform::Status status_;
};

}  // namespace parlo
