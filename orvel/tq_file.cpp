/*
 * Reads lines through a buffer of its own, writes, seeks and locks files, and turns failures into
 * messages or a program stop. The create functions pass through enter(), which supplies buffer and
 * table slot, and destroy() undoes that. Two offsets tie reading to writing: physical_ is where
 * the system's file position stands, logical_ how far the caller has got, and bytes read ahead
 * make up the difference. A failing operation stores its error with fail(), leaves particulars in
 * the shared detail text and calls report(), which prints them and may end the program.
 */
#include "tq_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "exit_code.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "tq_lib.h"
#include "tq_memory.h"
#include "tq_table.h"
#include "tq_targets.h"

namespace orvel {
namespace {

// The low two bits hold one access value and not separate flags, hence the switch; the other bits
// are tested singly. Text mode is not passed on, because write() translates line ends itself.
unsigned platform_flags(unsigned oflag) {
    unsigned f = 0;
    switch (oflag & 0x0003) {
        case kWriteOnly:
            f = platform::kWrite;
            break;
        case kReadWrite:
            f = platform::kReadWrite;
            break;
        default:
            f = platform::kRead;
            break;
    }
    if (oflag & kAppend) f |= platform::kAppend;
    if (oflag & kCreate) f |= platform::kCreate;
    if (oflag & kTruncate) f |= platform::kTruncate;
    if (oflag & kExclusive) f |= platform::kExclusive;
    return f;
}

// Puts a CR in front of each line feed without looking for one already there, so "a\r\n" becomes
// "a\r\r\n". The 8 spare bytes let a text with up to eight line ends be built without growing the
// string.
std::string to_text_mode(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

tqFile::tqFile(std::string_view name, bool directory) : tqFileName(name, directory) {}

// The buffer has to come from the malloc family, as std::free must not be given memory from new[].
void tqFile::FreeBuffer::operator()(char* p) const {
    std::free(p);
}

tqFile* tqFile::create(std::string_view name, std::size_t buffer_size) {
    return enter(new tqFile(name, false), buffer_size);
}

// The extension is appended as it stands and has to bring its own dot: "log" and ".txt" give
// "log.txt".
tqFile* tqFile::create(std::string_view dir, std::string_view base, std::string_view ext,
                       std::size_t buffer_size) {
    std::string file(base);
    file += ext;
    return enter(new tqFile(join_name(dir, file), false), buffer_size);
}

// A console object counts as open from the start but has no file behind it, so the other methods
// test console_ before they touch file_.
tqFile* tqFile::create_console(platform::Stream stream) {
    tqFile* f = enter(new tqFile({}, false), 1);
    f->console_ = true;
    f->stream_ = stream;
    f->open_ = true;
    return f;
}

// Takes over the new object. If the buffer or the table slot cannot be had, the object is deleted
// and the program stopped, so callers do not test the result.
tqFile* tqFile::enter(tqFile* file, std::size_t buffer_size) {
    tqLib& lib = tq_lib();
    // A size of 0 would make fill() ask for nothing, which read_line() takes for the end of the
    // file.
    if (buffer_size == 0) buffer_size = 1;
    int saved_exit = lib.oom_exit;
    std::string saved_description = lib.description;
    // With 0 a failed allocation comes back as null, which leaves room to name the file before
    // stopping. Code and description are shared, so both are put back straight after the call.
    lib.oom_exit = 0;
    lib.description = "while creating file buffer";
    // one byte more, so that a line handed out of the buffer can always be terminated
    void* raw = tq_alloc(buffer_size + 1);
    lib.oom_exit = saved_exit;
    lib.description = saved_description;
    if (raw == nullptr) {
        platform::write_err(
            text_format("  (while creating object for file \"%s\")\n", file->full().c_str()));
        delete file;
        fatal_stop(code(Exit::kNoBufferMemory));
    }
    file->buffer_.reset(static_cast<char*>(raw));
    file->buffer_size_ = buffer_size;
    int slot = tqFT::take(file);
    if (slot < 0) {
        const char* line = ": error: too many tqFile objects for tqFT\n";
        platform::write_err(lib.program_name + line);
        // This line needs the object's name and therefore comes before the delete.
        platform::write_err(file->full() + line);
        delete file;
        fatal_stop(code(Exit::kTooManyFiles));
    }
    file->slot_ = slot;
    return file;
}

void tqFile::destroy(tqFile* file) {
    if (file == nullptr) return;
    // Comes first, because a failing close() prints a report, which must not be sent to the object
    // being destroyed.
    targets_remove(file);
    if (file->open_ && !file->console_) file->close();
    tqFT::release(file->slot_);
    delete file;
}

// Console objects answer with the standard descriptors 1 and 2, other objects with -1 while
// closed.
int tqFile::handle() const {
    if (console_) return stream_ == platform::Stream::Out ? 1 : 2;
    return handle_;
}

void tqFile::fail(int err) {
    errno_ = err;
    // the system's error number stands for the DOS error code as well
    doserr_ = err;
}

// Clears the error numbers too, so a caller that wants to keep an error has to record it again
// afterwards.
void tqFile::reset_state() {
    open_ = false;
    handle_ = -1;
    physical_ = logical_ = 0;
    data_end_ = read_at_ = 0;
    errno_ = doserr_ = 0;
}

bool tqFile::open(unsigned oflag, unsigned shflag, unsigned pmode) {
    if (console_) return true;
    // Reopening gives up the previous file first, and its lock with it.
    if (open_) close();
    oflag_ = oflag;
    shflag_ = shflag;
    pmode_ = pmode;
    errno_ = doserr_ = 0;
    physical_ = logical_ = 0;
    data_end_ = read_at_ = 0;
    int err = 0;
    platform::FileInfo info;
    // The full name is empty when it exceeds the system's path limit, so there is nothing to pass
    // on.
    if (full().empty()) {
        err = ENAMETOOLONG;
    } else if (platform::stat_file(full(), &info).ok() && info.is_dir) {
        err = EISDIR;  // a directory is no file to open, as on DOS
    } else if ((oflag & 0x0003) == kReadOnly && !(oflag & kCreate) &&
               platform::stat_file(full(), &info).ok() && !info.is_regular) {
        // what is read is read from an ordinary file: a device or a FIFO could hand out
        // bytes without end or keep the run waiting
        err = ENODEV;
        tq_lib().detail = "not an ordinary file";
    } else {
        // DOS knows the owner's permissions only: a file created here is the owner's alone
        mode_t mode = (pmode & kPermRead ? 0400 : 0) | (pmode & kPermWrite ? 0200 : 0);
        platform::Status s = platform::File::open(full(), platform_flags(oflag), &file_, mode);
        // The lock needs the opened file and so comes second. Other sharing values take no lock.
        if (s.ok() && (shflag == kDenyWrite || shflag == kDenyAll)) {
            // another program's open that DOS would refuse fails the same way here
            s = file_.lock(shflag == kDenyAll ? platform::Lock::Exclusive : platform::Lock::Shared,
                           false);
            // The file must not stay open behind an object that reports itself closed; s keeps the
            // error of the lock.
            if (!s.ok()) file_.close();
        }
        if (!s.ok()) err = s.err();
    }
    if (err != 0) {
        fail(err);
        if (tq_lib().debug_level > 0) {
            std::string& detail = tq_lib().detail;
            // The detail may already say why the file was refused. The flags then go on a line of
            // their own, with the indent report() gives the first.
            if (!detail.empty()) detail += "\n  ";
            detail +=
                text_format("oflag 0x%04x, shflag 0x%04x, pmode 0x%04x", oflag, shflag, pmode);
        }
        report("Open-F can't open");
        return false;
    }
    open_ = true;
    handle_ = file_.fd();
    return true;
}

// Replaces the buffer contents, so it may be called only when the bytes held are used up. Returns
// the number of bytes read, 0 at the end of the file or at the read limit, and -1 after an error.
long tqFile::fill() {
    if (!open_ || console_) return -1;
    errno_ = doserr_ = 0;
    data_end_ = read_at_ = 0;
    std::size_t got = 0;
    // Asks for no more than the limit leaves: with buffer 3 and limit 6 the calls want 3, 3 and 0
    // bytes. The inner minimum keeps the unsigned subtraction from wrapping when the position is
    // already past the limit: at 8 it gives 6 - 6 = 0.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(
        buffer_size_, read_limit_ - std::min(read_limit_, std::uint64_t{physical_})));
    if (want == 0) return 0;
    platform::Status s = file_.read(buffer_.get(), want, &got);
    if (!s.ok()) {
        fail(s.err());
        tq_lib().detail = text_format("pos 0x%lx, count %u", static_cast<unsigned long>(physical_),
                                      static_cast<unsigned>(buffer_size_));
        report("Read-F can't read");
        std::uint64_t at = 0;
        // Where a failed read leaves the file is uncertain, so the system is asked. The buffer is
        // empty, so both offsets are equal.
        if (file_.tell(&at).ok()) physical_ = logical_ = static_cast<std::uint32_t>(at);
        return -1;
    }
    data_end_ = got;
    physical_ += static_cast<std::uint32_t>(got);
    return static_cast<long>(got);
}

// Hands out one line without its end. A line too long is read to its end but stored only up to n -
// 1 characters, and length receives the full count.
std::size_t tqFile::read_line(std::string& line, std::size_t n, std::uint64_t* length) {
    line.clear();
    std::uint64_t whole = 0;
    if (length != nullptr) *length = 0;
    if (!open_ || console_ || n == 0) return 0;
    for (;;) {
        if (read_at_ == data_end_) {
            long got = fill();
            // An error gives 0 even if characters were already collected, so the line counts only
            // when the result is not 0.
            if (got < 0) return 0;
            if (got == 0) {
                // The test uses the full count because with n = 1 the line stays empty even though
                // characters were read.
                if (whole == 0) return 0;
                break;  // an unterminated last line
            }
        }
        char c = buffer_[read_at_];
        ++read_at_;
        ++logical_;
        if (c == '\n' || c == '\0') break;
        if (c == '\r') {
            // whether a line feed follows shows only after the next refill
            if (read_at_ == data_end_ && fill() <= 0) break;
            // After a refill read_at_ is 0, so this looks at the first new byte. Anything but a
            // line feed stays there for the next line.
            if (buffer_[read_at_] == '\n') {
                ++read_at_;
                ++logical_;
            }
            break;
        }
        ++whole;
        if (line.size() + 1 < n) line += c;  // the n-th character and all behind it are cut
    }
    if (length != nullptr) *length = whole;
    // For n = 5, "abcd" gives 4 + 1 = 5 and "abcde" gives n = 5; only the length tells the two
    // apart.
    return whole >= n ? n : line.size() + 1;
}

long long tqFile::file_size() {
    std::uint64_t size = 0;
    if (!open_ || console_ || !file_.size(&size).ok()) return -1;
    return static_cast<long long>(size);
}

// Returns the characters given, without the CRs that text mode adds: "one\ntwo\n" puts 10 bytes on
// disk and returns 8.
long tqFile::write(std::string_view text) {
    if (!open_) return -1;
    errno_ = doserr_ = 0;
    if (console_) {
        platform::write(stream_, text);
        return static_cast<long>(text.size());
    }
    // Bytes read ahead have moved the file past the caller's place. With 512 read and 4 used, the
    // write has to go to offset 4, and the buffer is dropped as outdated.
    if (logical_ < physical_) {
        if (!file_.seek(logical_).ok()) return -1;
        physical_ = logical_;
        data_end_ = read_at_ = 0;
    }
    std::string translated;
    std::string_view bytes = text;
    if (oflag_ & kText) {
        translated = to_text_mode(text);
        bytes = translated;
    }
    platform::Status s = file_.write(bytes);
    if (!s.ok()) {
        fail(s.err());
        tq_lib().detail = text_format("pos 0x%lx, count %u", static_cast<unsigned long>(physical_),
                                      static_cast<unsigned>(text.size()));
        report("Write-F can't write");
        std::uint64_t at = 0;
        if (file_.tell(&at).ok()) physical_ = logical_ = static_cast<std::uint32_t>(at);
        return -1;
    }
    std::uint64_t at = physical_ + bytes.size();
    // Appended bytes land at the end wherever the offset stood, so the system is asked. Ten bytes
    // added to a newly opened file of 5 would count as 0 + 10, while the true position is 15.
    if (oflag_ & kAppend) file_.tell(&at);
    physical_ = logical_ = static_cast<std::uint32_t>(at);
    return static_cast<long>(text.size());
}

long tqFile::seek(long offset, int origin) {
    if (!open_ || console_) return -1;
    errno_ = doserr_ = 0;
    long long target = offset;
    int err = 0;
    if (origin == 1) {
        // Counts from the caller's place, not from the bytes read ahead: 4 used, 6 read and an
        // offset of 1 lead to 5.
        target += logical_;
    } else if (origin == 2) {
        std::uint64_t size = 0;
        platform::Status s = file_.size(&size);
        if (!s.ok()) err = s.err();
        target += static_cast<long long>(size);
    } else if (origin != 0) {
        err = EINVAL;
    }
    // Checked before the cast below, which would turn a negative target into a huge offset.
    if (err == 0 && target < 0) err = EINVAL;
    if (err == 0) {
        platform::Status s = file_.seek(static_cast<std::uint64_t>(target));
        if (!s.ok()) err = s.err();
    }
    if (err != 0) {
        fail(err);
        tq_lib().detail =
            text_format("offs 0x%lx, org %d", static_cast<unsigned long>(offset), origin);
        report("Seek-F can't seek");
        return -1;
    }
    physical_ = logical_ = static_cast<std::uint32_t>(target);
    // The buffered bytes belong to the old place and are dropped, even if the target lies among
    // them.
    data_end_ = read_at_ = 0;
    return static_cast<long>(target);
}

int tqFile::commit() {
    if (!open_) return -1;
    errno_ = doserr_ = 0;
    if (console_) {
        platform::flush_console();
        return 0;
    }
    platform::Status s = file_.sync();
    if (!s.ok()) {
        fail(s.err());
        tq_lib().detail = text_format("pos 0x%lx", static_cast<unsigned long>(logical_));
        report("Commit-F can't commit");
        return -1;
    }
    return 0;
}

int tqFile::close() {
    if (!open_) return -1;
    if (console_) return 0;
    platform::Status s = file_.close();
    if (!s.ok()) {
        fail(s.err());
        // The report prints handle and position, so it comes before the reset. The reset wipes the
        // error, which is then stored again for the caller.
        report("Close-F can't close");
        reset_state();
        fail(s.err());
        return -1;
    }
    reset_state();
    return 0;
}

// Changes the name the object holds, not a file on disk; open() has to be called again to reach
// the new one.
void tqFile::rename(std::string_view new_name) {
    if (open_) close();
    assign(new_name, false);
}

// Without an error number the word "error: ", the last line and the program stop are left out.
void tqFile::report(const char* operation) {
    tqLib& lib = tq_lib();
    if (silent_) {
        // what the failing operation prepared belongs to this report, not to the next one
        lib.detail.clear();
        if (errno_ != 0 && lib.file_error_exit != 0) fatal_stop(lib.file_error_exit);
        return;
    }
    print_error("%s: %sfile \"%s\" %s\n", lib.program_name.c_str(), errno_ != 0 ? "error: " : "",
                full().c_str(), operation);
    if (lib.debug_level > 0)
        print_error("  handle %d, pos 0x%06lx\n", handle(), static_cast<unsigned long>(logical_));
    if (!lib.detail.empty()) {
        std::string detail = std::move(lib.detail);
        // A moved-from string has no defined content, so it is cleared before print_error() runs
        // and the next report starts empty.
        lib.detail.clear();
        print_error("  %s\n", detail.c_str());
    }
    if (errno_ != 0) {
        if (lib.debug_level > 0)
            print_error("  (errno %d, %s  (_doserrno: %d))\n", errno_, std::strerror(errno_),
                        doserr_);
        else
            print_error("  (errno %d, %s)\n", errno_, std::strerror(errno_));
        // Stands last so that the whole report is out before the program ends.
        if (lib.file_error_exit != 0) fatal_stop(lib.file_error_exit);
    }
}

}  // namespace orvel
