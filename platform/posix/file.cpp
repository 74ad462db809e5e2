/*
 * Wraps a POSIX descriptor in File, which owns it: open hands it over through adopt, moves pass it
 * on, and close or the destructor gives it back. read, write and copy_from_current work at the
 * file position and advance it, while pread_exact, pwrite and read_at take an offset and leave it
 * alone. Transfers loop until the count is done, resume after EINTR and turn a failure into a
 * Status that carries the name. Open, transfers, sync, truncate, lock and close ask seam::fails
 * before the real system call.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/file_identity.h"
#include "platform/path.h"
#include "platform/seam.h"
#include "platform/system.h"

namespace platform {

namespace {

// A file-size limit must be an ordinary write error (EFBIG) like a full disk, not a
// signal that kills the run in the middle of a record.
void ignore_file_size_signal() {
    // The initialiser of a local static runs once, so the signal is set at the first open for
    // writing and later opens only pass the check.
    static const bool done = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)done;
}

}  // namespace

File::~File() {
    if (fd_ >= 0) {
        seam::closed(fd_);
        ::close(fd_);
    }
}

File::File(File&& other) noexcept
    : fd_(other.fd_), name_(std::move(other.name_)), path_(std::move(other.path_)) {
    // The moved-from object must give up the descriptor, or its destructor would close the one
    // held here.
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
    // Without this test a self-move would close the descriptor and then leave the object at -1.
    if (this != &other) {
        if (fd_ >= 0) {
            seam::closed(fd_);
            ::close(fd_);
        }
        fd_ = other.fd_;
        name_ = std::move(other.name_);
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

Status File::open(std::string_view name, unsigned flags, File* out, mode_t mode) {
    int oflags = O_CLOEXEC;
    // All bits of kReadWrite must be set; a call with only some of them goes on to the kWrite
    // test. Flags without kWrite open for reading.
    if ((flags & kReadWrite) == kReadWrite)
        oflags |= O_RDWR;
    else if (flags & kWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags & kCreate) oflags |= O_CREAT;
    if (flags & kTruncate) oflags |= O_TRUNC;
    if (flags & kExclusive) oflags |= O_EXCL;
    if (flags & kAppend) oflags |= O_APPEND;
    if (flags & kNoFollow) oflags |= O_NOFOLLOW;
    if (flags & kWrite) ignore_file_size_signal();
    // The system call gets the resolved spelling, while messages keep the name as the user gave
    // it.
    std::string path = resolve(name);
    if (seam::fails(seam::Step::Open)) return Status::FromErrno("open " + std::string(name));
    int fd;
    do {
        fd = ::open(path.c_str(), oflags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Status::FromErrno("open " + std::string(name));
    seam::opened(fd, path,
                 ((flags & kCreate) ? seam::kOpenCreate : 0) |
                     ((flags & kTruncate) ? seam::kOpenTruncate : 0) |
                     ((flags & kAppend) ? seam::kOpenAppend : 0));
    *out = File::adopt(fd, std::string(name), std::move(path));
    return Status::Ok();
}

// Reads up to n bytes from the file position. A short count with Ok means the end of the file;
// after an error *got still tells how many bytes arrived in buf before it.
Status File::read(void* buf, std::size_t n, std::size_t* got) {
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    if (seam::fails(seam::Step::Read)) {
        *got = 0;
        return Status::FromErrno("read " + name_);
    }
    while (done < n) {
        ssize_t r = ::read(fd_, p + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            *got = done;
            return Status::FromErrno("read " + name_);
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    *got = done;
    return Status::Ok();
}

// Returns Ok only when all n bytes are written. After an error part of them may already be in the
// file, and the caller is not told how many.
Status File::write(const void* buf, std::size_t n) {
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    if (seam::fails(seam::Step::Write)) return Status::FromErrno("write " + name_);
    while (done < n) {
        ssize_t w = ::write(fd_, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return Status::FromErrno("write " + name_);
        }
        if (seam::tracing() && w > 0) {
            // The position now stands behind the new bytes, so end - w is where they start: 20
            // bytes ending at 120 are reported at 100. Asking after the write also fits append
            // mode, where the kernel moves to the end of the file first.
            const off_t end = ::lseek(fd_, 0, SEEK_CUR);
            seam::wrote(fd_, static_cast<std::uint64_t>(end - w), p + done,
                        static_cast<std::size_t>(w));
        }
        done += static_cast<std::size_t>(w);
    }
    return Status::Ok();
}

// All or nothing for the caller: fewer than n bytes before the end of the file is an error here,
// where read and read_at return Ok with a short count.
Status File::pread_exact(void* buf, std::size_t n, std::uint64_t offset) {
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    if (seam::fails(seam::Step::Read)) return Status::FromErrno("read " + name_);
    while (done < n) {
        ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return Status::FromErrno("read " + name_);
        }
        // pread does not set errno at the end of the file, so the code is given explicitly.
        if (r == 0) return Status::Error(ENODATA, "read " + name_);
        done += static_cast<std::size_t>(r);
    }
    return Status::Ok();
}

Status File::pwrite(const void* buf, std::size_t n, std::uint64_t offset) {
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    if (seam::fails(seam::Step::Write)) return Status::FromErrno("write " + name_);
    while (done < n) {
        ssize_t w = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (w < 0) {
            if (errno == EINTR) continue;
            return Status::FromErrno("write " + name_);
        }
        // Each piece is reported with its own offset, so a write that the kernel splits shows up
        // as several.
        seam::wrote(fd_, offset + done, p + done, static_cast<std::size_t>(w));
        done += static_cast<std::size_t>(w);
    }
    return Status::Ok();
}

Status File::seek(std::uint64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
        return Status::FromErrno("seek " + name_);
    return Status::Ok();
}

// Moves the file position to the end and reports it as the size; size may be null when only the
// move is wanted.
Status File::seek_end(std::uint64_t* size) {
    off_t at = ::lseek(fd_, 0, SEEK_END);
    if (at < 0) return Status::FromErrno("seek " + name_);
    if (size) *size = static_cast<std::uint64_t>(at);
    return Status::Ok();
}

Status File::tell(std::uint64_t* offset) {
    off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return Status::FromErrno("seek " + name_);
    *offset = static_cast<std::uint64_t>(at);
    return Status::Ok();
}

// Asks the descriptor through fstat, so unlike seek_end it leaves the file position where it is.
Status File::size(std::uint64_t* size) {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Status::FromErrno("stat " + name_);
    *size = static_cast<std::uint64_t>(st.st_size);
    return Status::Ok();
}

Status File::sync() {
    // When the seam fails the step, || skips fsync altogether; only a sync that succeeded is
    // reported below.
    if (seam::fails(seam::Step::Sync) || ::fsync(fd_) != 0)
        return Status::FromErrno("sync " + name_);
    seam::synced(fd_);
    return Status::Ok();
}

Status File::truncate(std::uint64_t length) {
    if (seam::fails(seam::Step::Truncate)) return Status::FromErrno("truncate " + name_);
    int r;
    do {
        // Sets the length without moving the file position, so a position beyond a shorter length
        // stays there.
        r = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (r != 0 && errno == EINTR);
    if (r != 0) return Status::FromErrno("truncate " + name_);
    seam::truncated(fd_, length);
    return Status::Ok();
}

Status File::lock(Lock kind, bool wait) {
    // With LOCK_NB a lock held elsewhere is an error at once. Without it flock blocks, and the
    // loop keeps waiting when a signal interrupts it.
    int op = (kind == Lock::Shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    if (seam::fails(seam::Step::Lock)) return Status::FromErrno("lock " + name_);
    int r;
    do {
        r = ::flock(fd_, op);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return Status::FromErrno("lock " + name_);
    return Status::Ok();
}

Status File::unlock() {
    if (::flock(fd_, LOCK_UN) != 0) return Status::FromErrno("unlock " + name_);
    return Status::Ok();
}

Status File::close() {
    // Closing twice is allowed: the second call finds -1 and returns Ok.
    if (fd_ < 0) return Status::Ok();
    int fd = fd_;
    // Cleared before anything can fail, so neither the destructor nor a later close touches a
    // number that may by then belong to another file.
    fd_ = -1;
    // Told before ::close, because the number is free for reuse as soon as that call returns.
    seam::closed(fd);
    if (seam::fails(seam::Step::Close)) {
        ::close(fd);  // the descriptor is gone either way, as after a real failed close
        return Status::FromErrno("close " + name_);
    }
    // the descriptor is gone after close() whatever it returns; never retry it
    if (::close(fd) != 0 && errno != EINTR) return Status::FromErrno("close " + name_);
    return Status::Ok();
}

// Opens or creates a lock file and takes the exclusive lock. *out is set only on success; on an
// early return the local File closes the descriptor, which also drops a lock taken through it.
Status open_lock_file(std::string_view name, bool wait, File* out, mode_t mode) {
    File f;
    // kNoFollow makes the open fail when the last component is a symbolic link. Without kTruncate
    // an existing file keeps its contents.
    Status s = File::open(name, kReadWrite | kCreate | kNoFollow, &f, mode);
    if (!s.ok()) return s;
    struct stat st;
    if (::fstat(f.fd(), &st) != 0) return Status::FromErrno("stat " + std::string(name));
    // An existing name may be a device or a pipe, which opens without an error, so the type is
    // checked on the open descriptor before locking.
    if (!S_ISREG(st.st_mode))
        return Status::Error(EINVAL, "lock file " + std::string(name) + " is not a file");
    s = f.lock(Lock::Exclusive, wait);
    if (!s.ok()) return s;
    *out = std::move(f);
    return Status::Ok();
}

// Lets the kernel copy up to n bytes between the two file positions. *handled = false with Ok
// means nothing was copied this way and the caller has to move the bytes itself; *copied is not
// set then.
Status sys::copy_from_current(File& in, File& out, std::uint64_t n, std::uint64_t* copied,
                              bool* handled) {
    std::uint64_t done = 0;
    *handled = !seam::tracing();  // traced, every byte goes through a write
    if (!*handled) return Status::Ok();
    if (seam::fails(seam::Step::Write))
        return Status::FromErrno("copy " + in.name() + " to " + out.name());
    while (done < n) {
        // Caps one call at 1 GiB, so 2.5 GiB takes at least three rounds.
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, 1u << 30));
        // Null offsets make the kernel use and advance the position of both files.
        ssize_t r = ::copy_file_range(in.fd(), nullptr, out.fd(), nullptr, want, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            // These codes mean the call does not work for this pair of files, for example across
            // file systems or into a file opened for append. Only before the first byte can the
            // caller start over; later both positions have moved, so the same code is an error.
            if (done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                              errno == EOPNOTSUPP || errno == EBADF)) {
                *handled = false;
                return Status::Ok();
            }
            return Status::FromErrno("copy " + in.name() + " to " + out.name());
        }
        // The source ended before n bytes; that is Ok, and *copied holds the smaller count.
        if (r == 0) break;
        done += static_cast<std::uint64_t>(r);
    }
    *copied = done;
    return Status::Ok();
}

// Like File::read, with a short count at the end of the file, but from a given offset and without
// moving the file position.
Status sys::read_at(File& f, void* buf, std::size_t n, std::uint64_t offset, std::size_t* got) {
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    if (seam::fails(seam::Step::Read)) {
        *got = 0;
        return Status::FromErrno("read " + f.name());
    }
    while (done < n) {
        ssize_t r = ::pread(f.fd(), p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            *got = done;
            return Status::FromErrno("read " + f.name());
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    *got = done;
    return Status::Ok();
}

}  // namespace platform
