// An open file: a thin owner of a file descriptor with status returns. Names are given
// as the user wrote them and resolved case-blind (platform/path.h) at open.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

enum OpenFlags : unsigned {
    kRead = 1u << 0,
    kWrite = 1u << 1,
    kReadWrite = kRead | kWrite,
    kCreate = 1u << 2,     // create when missing
    kTruncate = 1u << 3,   // empty an existing file
    kExclusive = 1u << 4,  // with kCreate: fail when it exists (O_EXCL)
    kAppend = 1u << 5,     // every write goes to the end
    kNoFollow = 1u << 6,   // a symbolic link at the name is not followed (the open fails)
};

enum class Lock { Shared, Exclusive };

class File {
  public:
    File() = default;
    ~File();  // closes without reporting; call close() where the result matters
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens `name` (resolved case-blind). `mode` is used when the file is created.
    static Status open(std::string_view name, unsigned flags, File* out, mode_t mode = 0666);

    // Takes over a descriptor (a handle on Windows) that the layer's system code opened.
    static File adopt(int fd, std::string name, std::string path);

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }  // as given
    const std::string& path() const { return path_; }  // as the system sees it

    // Reads up to n bytes, looping until n bytes or the end; *got tells how many.
    Status read(void* buf, std::size_t n, std::size_t* got);
    // Reads exactly n bytes; a file that ends first gives an error with err() == ENODATA.
    Status read_exact(void* buf, std::size_t n);
    Status write(const void* buf, std::size_t n);  // all n bytes or an error
    Status write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    Status pread_exact(void* buf, std::size_t n, std::uint64_t offset);
    Status pwrite(const void* buf, std::size_t n, std::uint64_t offset);

    Status seek(std::uint64_t offset);
    Status seek_end(std::uint64_t* size = nullptr);
    Status tell(std::uint64_t* offset);
    Status size(std::uint64_t* size);
    Status sync();  // fsync
    Status truncate(std::uint64_t length);

    // A lock of the whole file that only other locks respect (flock; on Windows a LockFileEx
    // range far beyond the end). Without waiting, a lock held elsewhere gives an error with
    // err() == EWOULDBLOCK.
    Status lock(Lock kind, bool wait);
    Status unlock();

    Status close();

  private:
    int fd_ = -1;
    std::string name_;
    std::string path_;
};

// Copies n bytes from the current position of `in` to the current position of `out`
// (in-kernel where possible). A source that ends early gives err() == ENODATA.
Status copy_bytes(File& in, File& out, std::uint64_t n);
// Copies everything from the current position of `in` to its end.
Status copy_rest(File& in, File& out, std::uint64_t* copied = nullptr);

// Opens `name` and takes a lock on it, waiting when `wait`. Files that others replace by
// renaming a new file over the name are checked after the lock is taken: when the name
// already stands for a newer file, that one is opened and locked instead. So the lock held
// is always on the file the name shows.
Status open_locked(std::string_view name, unsigned flags, Lock kind, bool wait, File* out);

// A flag or lock file of a program's own: created exclusively, never through a symbolic
// link; a name that is taken gives already_exists(). Mode 0600 unless given.
Status claim_file(std::string_view name, File* out, mode_t mode = 0600);

// A lock file of a program's own that stays (it is never replaced): opened or created
// (mode 0600 unless given) without following a link (anything but an ordinary file there
// is refused) and locked exclusively, waiting when `wait`.
Status open_lock_file(std::string_view name, bool wait, File* out, mode_t mode = 0600);

// Reads a whole (small) file.
Status read_file(std::string_view name, std::string* out);

}  // namespace platform
