/*
 * Reads a file through one buffer and cuts it into bytes or lines, with helpers that detect a
 * file's line-end style. Every read goes through fill(), which alone refills the buffer; pos_ and
 * len_ bound its unread part, while offset_ counts the bytes consumed. End of file and a read
 * error both look like "no more data", and status_ tells them apart.
 */
#include "platform/lines.h"

#include <algorithm>
#include <cstring>

namespace platform {

// File cannot be copied, so the reader refers to the caller's object, which must outlive it.
LineReader::LineReader(File& file, std::size_t buffer_size)
    : file_(file), buf_(buffer_size, '\0') {}

bool LineReader::fill() {
    if (pos_ < len_) return true;
    // An error sticks: nothing more is read until rewind() clears it.
    if (!status_.ok()) return false;
    std::size_t got = 0;
    status_ = file_.read(buf_.data(), buf_.size(), &got);
    pos_ = 0;
    len_ = status_.ok() ? got : 0;
    return len_ > 0;
}

int LineReader::peek() {
    return fill() ? static_cast<unsigned char>(buf_[pos_]) : -1;
}

int LineReader::get() {
    if (!fill()) return -1;
    ++offset_;
    return static_cast<unsigned char>(buf_[pos_++]);
}

bool LineReader::gets(std::string& out, std::size_t max, bool text_mode) {
    out.clear();
    std::size_t count = 0;
    while (count < max && fill()) {
        // take a run of ordinary bytes at once
        std::size_t room = std::min(max - count, len_ - pos_);
        const char* start = buf_.data() + pos_;
        const char* stop = static_cast<const char*>(std::memchr(start, '\n', room));
        if (text_mode) {
            const char* cr = static_cast<const char*>(std::memchr(start, '\r', room));
            // In text mode the run ends at whichever of CR and LF comes first.
            if (cr && (!stop || cr < stop)) stop = cr;
        }
        if (stop == nullptr) {
            out.append(start, room);
            pos_ += room;
            offset_ += room;
            count += room;
            continue;
        }
        std::size_t run = static_cast<std::size_t>(stop - start);
        out.append(start, run);
        pos_ += run;
        offset_ += run;
        count += run;
        int c = get();
        if (c == '\r') {  // only in text mode: CR LF reads as LF
            // peek() may refill the buffer, so a CR LF pair split across two reads is still
            // joined. The pair counts once towards max but twice in offset_: "ab\r\n" gives 3
            // characters and moves the offset by 4. A lone CR is kept and the line goes on.
            if (peek() == '\n') {
                get();
                c = '\n';
            }
        }
        out += static_cast<char>(c);
        ++count;
        if (c == '\n') break;
    }
    return !out.empty();
}

bool LineReader::line(std::string& out, bool strip) {
    out.clear();
    bool any = false;
    while (fill()) {
        any = true;
        const char* start = buf_.data() + pos_;
        std::size_t avail = len_ - pos_;
        const char* nl = static_cast<const char*>(std::memchr(start, '\n', avail));
        std::size_t take = nl ? static_cast<std::size_t>(nl - start) + 1 : avail;
        out.append(start, take);
        pos_ += take;
        offset_ += take;
        if (nl) break;
    }
    // CR is dropped only together with an LF, so a last line without LF keeps its CR.
    if (strip && !out.empty() && out.back() == '\n') {
        out.pop_back();
        if (!out.empty() && out.back() == '\r') out.pop_back();
    }
    // An empty line gives true with empty text; false means nothing was left to read.
    return any;
}

Status LineReader::rewind() {
    Status s = file_.seek(0);
    if (!s.ok()) return s;
    // Discards buffered bytes, which belong to the old position; a failed seek returns before this
    // and keeps them.
    pos_ = len_ = 0;
    offset_ = 0;
    status_ = Status::Ok();
    return s;
}

std::string_view line_end_of(std::string_view text) {
    std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return "\r\n";
    // The nl > 0 test guards text that begins with LF.
    return nl > 0 && text[nl - 1] == '\r' ? "\r\n" : "\n";
}

std::string line_end_of_file(std::string_view name) {
    File f;
    if (!File::open(name, kRead, &f).ok()) return "\r\n";
    LineReader r(f);
    std::string first;
    // The line is read unstripped, since line_end_of needs its ending.
    if (!r.line(first, false) || first.empty() || first.back() != '\n') return "\r\n";
    return std::string(line_end_of(first));
}

bool lacks_final_line_end(std::string_view name) {
    File f;
    std::uint64_t size = 0;
    // An empty file lacks nothing, and stopping here keeps size - 1 from wrapping.
    if (!File::open(name, kRead, &f).ok() || !f.size(&size).ok() || size == 0) return false;
    char last = 0;
    if (!f.pread_exact(&last, 1, size - 1).ok()) return false;
    return last != '\n';
}

}  // namespace platform
