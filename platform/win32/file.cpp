// Files on Windows: CreateFileW with every share flag (other programs may read, write,
// rename and delete, as on POSIX), so that what the products' sharing modes forbid is
// expressed by locks. A lock is a LockFileEx range far beyond any real file's end: it
// never hinders reading or writing the file's bytes, only other locks, as flock does.
#include "platform/file.h"

#include <algorithm>
#include <cerrno>

#include "platform/path.h"
#include "platform/seam.h"
#include "platform/system.h"
#include "platform/win32/security.h"
#include "platform/win32/win32.h"

namespace platform {
namespace {

using win32::kShareAll;
constexpr std::uint64_t kLockOffset = 1ULL << 62;
constexpr DWORD kChunk = 1u << 30;

OVERLAPPED lock_range() {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(kLockOffset & 0xFFFFFFFF);
    ov.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
    return ov;
}

OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ov;
}

Status error(std::string context) {
    return Status::Error(win32::last_errno(), std::move(context));
}

// Reads and writes at an offset leave the file position where it was, as pread and pwrite.
class KeepPosition {
  public:
    explicit KeepPosition(HANDLE h) : h_(h) {
        LARGE_INTEGER zero{};
        ok_ = SetFilePointerEx(h_, zero, &pos_, FILE_CURRENT) != 0;
    }
    ~KeepPosition() {
        if (ok_) SetFilePointerEx(h_, pos_, nullptr, FILE_BEGIN);
    }

  private:
    HANDLE h_;
    LARGE_INTEGER pos_{};
    bool ok_ = false;
};

bool is_folder(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(h, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Windows locks no byte range of a folder, and a folder opened without sharing would
// refuse the renames into it and anybody's use of it as current folder. A folder's lock is
// a named mutex of the folder's identity (its volume and file index, whatever it is called)
// held beside the File's handle of the folder; a shared lock is exclusive too.
std::wstring folder_key(HANDLE folder) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(folder, &info)) return L"";
    wchar_t key[96];
    swprintf(key, 96, L"Local\\pointsuite-folder-%08lx-%08lx%08lx",
             static_cast<unsigned long>(info.dwVolumeSerialNumber),
             static_cast<unsigned long>(info.nFileIndexHigh),
             static_cast<unsigned long>(info.nFileIndexLow));
    return key;
}

Status lock_folder_of(int fd, bool wait, const std::string& name) {
    const std::wstring key = folder_key(win32::handle_of(fd));
    if (key.empty()) return error("lock " + name);
    // this process first, then the others
    while (!win32::claim_key(key)) {
        if (!wait) return Status::Error(EWOULDBLOCK, "lock " + name);
        Sleep(20);
    }
    HANDLE m = CreateMutexW(nullptr, FALSE, key.c_str());
    if (m == nullptr) {
        const Status s = error("lock " + name);
        win32::drop_claim(key);
        return s;
    }
    const DWORD got = WaitForSingleObject(m, wait ? INFINITE : 0);
    if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
        CloseHandle(m);
        win32::drop_claim(key);
        return Status::Error(got == WAIT_TIMEOUT ? EWOULDBLOCK : EIO, "lock " + name);
    }
    win32::attach_named_lock(fd, m, key);
    return Status::Ok();
}

HANDLE open_folder(const std::string& path) {
    return CreateFileW(win32::wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

File::~File() {
    if (fd_ >= 0) {
        seam::closed(fd_);
        win32::close_handle(fd_);
    }
}

File::File(File&& other) noexcept
    : fd_(other.fd_), name_(std::move(other.name_)), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            seam::closed(fd_);
            win32::close_handle(fd_);
        }
        fd_ = other.fd_;
        name_ = std::move(other.name_);
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

Status File::open(std::string_view name, unsigned flags, File* out, mode_t mode) {
    DWORD access = 0;
    if (flags & kRead) access |= GENERIC_READ;
    if (flags & kWrite) {
        // without FILE_WRITE_DATA every write goes to the end, in one step
        access |= (flags & kAppend) && !(flags & kTruncate)
                      ? (FILE_GENERIC_WRITE & ~FILE_WRITE_DATA)
                      : GENERIC_WRITE;
    }
    DWORD disposition = OPEN_EXISTING;
    if ((flags & kCreate) && (flags & kExclusive))
        disposition = CREATE_NEW;
    else if ((flags & kCreate) && (flags & kTruncate))
        disposition = CREATE_ALWAYS;
    else if (flags & kCreate)
        disposition = OPEN_ALWAYS;
    else if (flags & kTruncate)
        disposition = TRUNCATE_EXISTING;
    DWORD attributes = (mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    if (flags & kNoFollow) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    // A file POSIX creates readable by its owner alone is the user's alone here too (with
    // the system account), whatever its folder would hand on; any other file gets its
    // folder's rights. An existing file keeps what it has, as its mode on POSIX.
    win32::OwnerOnly owner_only;
    SECURITY_ATTRIBUTES* security = nullptr;
    if ((flags & kCreate) && (mode & 077) == 0) {
        Status s = owner_only.make();
        if (!s.ok())
            return Status::Error(s.err(), "open " + std::string(name) + ": " + s.context());
        security = owner_only.attributes();
    }
    std::string path = resolve(name);
    if (seam::fails(seam::Step::Open)) return error("open " + std::string(name));
    HANDLE h = CreateFileW(win32::wide(path).c_str(), access, kShareAll, security, disposition,
                           attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED && flags == kRead) {
        // a folder, opened to be locked: only with the flag that lets a handle name one
        const DWORD a = GetFileAttributesW(win32::wide(path).c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
            h = open_folder(path);
        else
            SetLastError(ERROR_ACCESS_DENIED);
    }
    if (h == INVALID_HANDLE_VALUE) return error("open " + std::string(name));
    if (flags & kNoFollow) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(h, &info) &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            CloseHandle(h);
            return Status::Error(ELOOP, "open " + std::string(name));
        }
    }
    seam::opened(win32::fd_of(h), path,
                 ((flags & kCreate) ? seam::kOpenCreate : 0) |
                     ((flags & kTruncate) ? seam::kOpenTruncate : 0) |
                     ((flags & kAppend) ? seam::kOpenAppend : 0));
    *out = File::adopt(win32::fd_of(h), std::string(name), std::move(path));
    return Status::Ok();
}

Status File::read(void* buf, std::size_t n, std::size_t* got) {
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    if (seam::fails(seam::Step::Read)) {
        *got = 0;
        return error("read " + name_);
    }
    while (done < n) {
        DWORD r = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, kChunk));
        if (!ReadFile(win32::handle_of(fd_), p + done, want, &r, nullptr)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            *got = done;
            return error("read " + name_);
        }
        if (r == 0) break;
        done += r;
    }
    *got = done;
    return Status::Ok();
}

Status File::write(const void* buf, std::size_t n) {
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    if (seam::fails(seam::Step::Write)) return error("write " + name_);
    while (done < n) {
        DWORD w = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, kChunk));
        if (!WriteFile(win32::handle_of(fd_), p + done, want, &w, nullptr))
            return error("write " + name_);
        if (w == 0) return Status::Error(EIO, "write " + name_);
        if (seam::tracing()) {
            // a handle that appends writes at the end, wherever its position stands
            LARGE_INTEGER zero{}, at{};
            if (seam::appends(fd_))
                GetFileSizeEx(win32::handle_of(fd_), &at);
            else
                SetFilePointerEx(win32::handle_of(fd_), zero, &at, FILE_CURRENT);
            seam::wrote(fd_, static_cast<std::uint64_t>(at.QuadPart) - w, p + done, w);
        }
        done += w;
    }
    return Status::Ok();
}

Status File::pread_exact(void* buf, std::size_t n, std::uint64_t offset) {
    std::size_t got = 0;
    Status s = sys::read_at(*this, buf, n, offset, &got);
    if (!s.ok()) return s;
    if (got != n) return Status::Error(ENODATA, "read " + name_);
    return Status::Ok();
}

Status File::pwrite(const void* buf, std::size_t n, std::uint64_t offset) {
    HANDLE h = win32::handle_of(fd_);
    KeepPosition keep(h);
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    if (seam::fails(seam::Step::Write)) return error("write " + name_);
    while (done < n) {
        OVERLAPPED ov = at_offset(offset + done);
        DWORD w = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, kChunk));
        if (!WriteFile(h, p + done, want, &w, &ov)) return error("write " + name_);
        if (w == 0) return Status::Error(EIO, "write " + name_);
        seam::wrote(fd_, offset + done, p + done, w);
        done += w;
    }
    return Status::Ok();
}

Status File::seek(std::uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(win32::handle_of(fd_), to, nullptr, FILE_BEGIN))
        return error("seek " + name_);
    return Status::Ok();
}

Status File::seek_end(std::uint64_t* size) {
    LARGE_INTEGER zero{}, at{};
    if (!SetFilePointerEx(win32::handle_of(fd_), zero, &at, FILE_END))
        return error("seek " + name_);
    if (size) *size = static_cast<std::uint64_t>(at.QuadPart);
    return Status::Ok();
}

Status File::tell(std::uint64_t* offset) {
    LARGE_INTEGER zero{}, at{};
    if (!SetFilePointerEx(win32::handle_of(fd_), zero, &at, FILE_CURRENT))
        return error("seek " + name_);
    *offset = static_cast<std::uint64_t>(at.QuadPart);
    return Status::Ok();
}

Status File::size(std::uint64_t* size) {
    LARGE_INTEGER s{};
    if (!GetFileSizeEx(win32::handle_of(fd_), &s)) return error("stat " + name_);
    *size = static_cast<std::uint64_t>(s.QuadPart);
    return Status::Ok();
}

Status File::sync() {
    if (seam::fails(seam::Step::Sync)) return error("sync " + name_);
    if (FlushFileBuffers(win32::handle_of(fd_))) {
        seam::synced(fd_);
        return Status::Ok();
    }
    if (GetLastError() != ERROR_ACCESS_DENIED) return error("sync " + name_);
    // a handle opened for reading may not flush; the file's data is flushed through a
    // writing handle to the same file
    HANDLE w = CreateFileW(win32::wide(path_).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (w == INVALID_HANDLE_VALUE) return error("sync " + name_);
    const BOOL ok = FlushFileBuffers(w);
    Status s = ok ? Status::Ok() : error("sync " + name_);
    CloseHandle(w);
    if (s.ok()) seam::synced(fd_);
    return s;
}

Status File::truncate(std::uint64_t length) {
    HANDLE h = win32::handle_of(fd_);
    if (seam::fails(seam::Step::Truncate)) return error("truncate " + name_);
    KeepPosition keep(h);
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
        return error("truncate " + name_);
    seam::truncated(fd_, length);
    return Status::Ok();
}

Status File::lock(Lock kind, bool wait) {
    HANDLE h = win32::handle_of(fd_);
    if (seam::fails(seam::Step::Lock)) return error("lock " + name_);
    if (is_folder(h)) {
        (void)kind;
        if (win32::has_named_lock(fd_)) return Status::Ok();  // held already
        return lock_folder_of(fd_, wait, name_);
    }
    // a device (NUL, a console, a pipe) has no byte ranges that anybody could lock: as flock
    // on a device, the lock is granted
    if (GetFileType(h) != FILE_TYPE_DISK) return Status::Ok();
    OVERLAPPED ov = lock_range();
    // a lock of this handle is changed, not added to, as flock does
    UnlockFileEx(h, 0, 1, 0, &ov);
    ov = lock_range();
    DWORD how = (kind == Lock::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) |
                (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (!LockFileEx(h, how, 0, 1, 0, &ov)) return error("lock " + name_);
    return Status::Ok();
}

Status File::unlock() {
    if (win32::has_named_lock(fd_)) {  // a folder's lock
        win32::release_named_lock(fd_);
        return Status::Ok();
    }
    OVERLAPPED ov = lock_range();
    if (!UnlockFileEx(win32::handle_of(fd_), 0, 1, 0, &ov) && GetLastError() != ERROR_NOT_LOCKED)
        return error("unlock " + name_);
    return Status::Ok();
}

Status File::close() {
    if (fd_ < 0) return Status::Ok();
    const int fd = fd_;
    fd_ = -1;
    seam::closed(fd);
    if (seam::fails(seam::Step::Close)) {
        const int e = errno;
        win32::close_handle(fd);  // the handle is gone either way, as after a real failed close
        errno = e;
        return Status::Error(e, "close " + name_);
    }
    if (!win32::close_handle(fd)) return error("close " + name_);
    return Status::Ok();
}

Status open_lock_file(std::string_view name, bool wait, File* out, mode_t mode) {
    File f;
    Status s = File::open(name, kReadWrite | kCreate | kNoFollow, &f, mode);
    if (!s.ok()) return s;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(win32::handle_of(f.fd()), &info))
        return error("stat " + std::string(name));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Status::Error(EINVAL, "lock file " + std::string(name) + " is not a file");
    s = f.lock(Lock::Exclusive, wait);
    if (!s.ok()) return s;
    *out = std::move(f);
    return Status::Ok();
}

Status sys::read_at(File& f, void* buf, std::size_t n, std::uint64_t offset, std::size_t* got) {
    HANDLE h = win32::handle_of(f.fd());
    if (seam::fails(seam::Step::Read)) {
        *got = 0;
        return error("read " + f.name());
    }
    KeepPosition keep(h);
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        OVERLAPPED ov = at_offset(offset + done);
        DWORD r = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, kChunk));
        if (!ReadFile(h, p + done, want, &r, &ov)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            *got = done;
            return error("read " + f.name());
        }
        if (r == 0) break;
        done += r;
    }
    *got = done;
    return Status::Ok();
}

// Windows has no copy between open files inside the system: the callers' buffers do it.
Status sys::copy_from_current(File&, File&, std::uint64_t, std::uint64_t* copied, bool* handled) {
    *copied = 0;
    *handled = false;
    return Status::Ok();
}

Status sys::copy_in_system(File&, std::uint64_t, File&, std::uint64_t, std::uint64_t* copied,
                           bool* handled) {
    *copied = 0;
    *handled = false;
    return Status::Ok();
}

}  // namespace platform
