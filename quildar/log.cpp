/*
 * Takes tagged messages and hands them to a file or to memory. The base class notes the last text
 * and counts errors, then calls the virtual writer; the file variant opens its file on the first
 * entry and writes each entry as one block. Its failures set a flag that the run can ask for
 * afterwards.
 */
#include "log.h"

#include <cstdio>

#include "console_out.h"
#include "platform/clock.h"
#include "text.h"

namespace quildar {

std::string log_prefix(char tag, const std::tm& when) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%c %02d %s %02d:%02d:%02d QDR  ", tag, when.tm_mday % 100,
                  platform::month_abbrev(when.tm_mon), when.tm_hour % 100, when.tm_min % 100,
                  when.tm_sec % 100);
    return buf;
}

// The text is noted and the error counted before writing, so a message that cannot be written
// still counts.
bool Log::add(char tag, std::string_view text) {
    last_ = std::string(text);
    if (tag == '!') ++errors_;
    return write_entry(tag, text);
}

bool FileLog::write_entry(char tag, std::string_view text) {
    // After a failed open file_ stays closed, which is why the next entry tries again.
    if (!file_.is_open()) {
        platform::File f;
        if (!platform::File::open(name_, platform::kWrite | platform::kCreate | platform::kAppend,
                                  &f, 0600)
                 .ok()) {
            say(M("\nLogfile kann nicht erstellt werden."));
            lost_ = true;
            return false;
        }
        file_ = std::move(f);
        if (!file_.write("\r\n").ok()) return write_failed();
    }
    std::string entry = "\r\n" + log_prefix(tag, platform::local_now());
    entry.reserve(entry.size() + text.size());
    // the log is a DOS text file: a line feed inside a message ends its line with CR LF too
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "a\nb" becomes "a\r\nb", while a CR LF already in the text is left as it is.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) entry += '\r';
        entry += text[i];
    }
    // one write per entry, so that entries of runs at the same time do not interleave
    if (!file_.write(entry).ok()) return write_failed();
    return true;
}

bool FileLog::write_failed() {
    lost_ = true;
    if (!write_failure_said_) {
        write_failure_said_ = true;
        say(M("\nLogfile '%s' kann nicht geschrieben werden.\n", {name_}));
    }
    return false;
}

// Closing can bring up a write error that no earlier write reported, so lost() is final only after
// this call.
void FileLog::close() {
    if (file_.is_open() && !file_.close().ok()) write_failed();
}

std::string MemoryLog::dump() const {
    std::string out;
    for (const auto& e : entries) {
        out += e.tag;
        out += ' ';
        out += e.text;
        out += '\n';
    }
    return out;
}

}  // namespace quildar
