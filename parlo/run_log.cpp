/*
 * Formats stamped lines and appends them to a log file, keeping the first write or close failure
 * in status_. line() and end() both go through write(), which drops output after a failure. A
 * failed open() is only returned, not kept, so the caller must check it.
 */
#include "run_log.h"

#include <cstdio>

#include "console_texts.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace parlo {

std::string format_log_line(char mark, const std::tm& when, std::string_view text) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%c %02d %s %02d:%02d:%02d PRLO ", mark, when.tm_mday,
                  platform::month_abbrev(when.tm_mon), when.tm_hour, when.tm_min, when.tm_sec);
    std::string out(stamp);
    // Text is added outside the fixed buffer, so long messages are not cut.
    out += text;
    out += "\r\n";
    return out;
}

platform::Status RunLog::open(std::string_view path) {
    platform::Status s = platform::File::open(
        path, platform::kWrite | platform::kCreate | platform::kAppend, &file_);
    if (s.ok()) s = file_.lock(platform::Lock::Shared, false);
    if (!s.ok()) file_.close();
    return s;
}

platform::Status RunLog::check(std::string_view path) {
    if (platform::exists(path)) {
        platform::File f;
        platform::Status s = platform::File::open(path, platform::kWrite | platform::kAppend, &f);
        if (s.ok()) s = f.close();
        return s;
    }
    const std::string dir = platform::dir_part(path);
    platform::FileInfo info;
    // A bare file name has no folder part, so the current directory is tested.
    platform::Status s = platform::stat_file(dir.empty() ? "." : dir, &info);
    if (s.ok() && !info.is_dir) s = platform::Status::Error(-1, dir + " is not a folder");
    return s.ok() ? s
                  : platform::Status::Error(
                        -1, "cannot create " + std::string(path) + ": " + s.message());
}

void RunLog::write(std::string_view bytes) {
    // A dry run never opens the log, so its lines end here without an error.
    if (!status_.ok() || !file_.is_open()) return;
    status_ = file_.write(bytes);
}

void RunLog::line(char mark, std::string_view text) {
    write(format_log_line(mark, platform::local_now(), text));
}

void RunLog::end() {
    line(kMarkBeginEnd, kEndText);
    write("\r\n");
}

platform::Status RunLog::close() {
    platform::Status s = file_.close();
    // An earlier write failure outranks the close result.
    if (status_.ok()) status_ = s;
    return status_;
}

}  // namespace parlo
