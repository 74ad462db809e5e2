/*
 * Builds whole-file and copy operations on File's basic reads, writes and locks. Copies first
 * offer the work to the system layer and fall back to a buffered loop when it declines. Both the
 * loop and read_file rely on File::read filling the request unless the file ends, so a short count
 * means the end.
 */
#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/file_identity.h"
#include "platform/system.h"

namespace platform {

File File::adopt(int fd, std::string name, std::string path) {
    File f;
    f.fd_ = fd;
    f.name_ = std::move(name);
    f.path_ = std::move(path);
    return f;
}

Status File::read_exact(void* buf, std::size_t n) {
    std::size_t got = 0;
    Status s = read(buf, n, &got);
    if (!s.ok()) return s;
    if (got != n) return Status::Error(ENODATA, "read " + name_);
    return Status::Ok();
}

namespace {

constexpr std::size_t kCopyBlock = 1 << 20;

// Copies with read/write; n == UINT64_MAX copies to the end.
Status copy_plain(File& in, File& out, std::uint64_t n, std::uint64_t* copied) {
    // A copy of fewer than kCopyBlock bytes gets a buffer of just that size; with n == 0 the
    // buffer is empty and the loop never runs.
    std::vector<char> buf(static_cast<std::size_t>(std::min<std::uint64_t>(n, kCopyBlock)));
    std::uint64_t done = 0;
    while (done < n) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, buf.size()));
        std::size_t got = 0;
        Status s = in.read(buf.data(), want, &got);
        if (!s.ok()) return s;
        if (got > 0) {
            s = out.write(buf.data(), got);
            if (!s.ok()) return s;
        }
        done += got;
        if (got < want) break;
    }
    if (copied) *copied = done;
    return Status::Ok();
}

Status copy_some(File& in, File& out, std::uint64_t n, std::uint64_t* copied) {
    bool handled = false;
    Status s = sys::copy_from_current(in, out, n, copied, &handled);
    // Success without handled means the system layer declined, and the plain loop does the copy.
    if (!s.ok() || handled) return s;
    return copy_plain(in, out, n, copied);
}

}  // namespace

Status copy_bytes(File& in, File& out, std::uint64_t n) {
    std::uint64_t copied = 0;
    Status s = copy_some(in, out, n, &copied);
    if (!s.ok()) return s;
    // The shared helper treats an early end as success, so the shortfall is detected here.
    if (copied != n) return Status::Error(ENODATA, "read " + in.name());
    return Status::Ok();
}

Status copy_rest(File& in, File& out, std::uint64_t* copied) {
    std::uint64_t done = 0;
    Status s = copy_some(in, out, UINT64_MAX, &done);
    // Stored on failure too, so the caller's variable is set either way.
    if (copied) *copied = done;
    return s;
}

Status open_locked(std::string_view name, unsigned flags, Lock kind, bool wait, File* out) {
    for (;;) {
        // Declared inside the loop so that a superseded file is closed, and its lock released,
        // before the name is opened again.
        File f;
        Status s = File::open(name, flags, &f);
        if (!s.ok()) return s;
        s = f.lock(kind, wait);
        if (!s.ok()) return s;
        if (same_file(f, name)) {
            *out = std::move(f);
            return Status::Ok();
        }
        // replaced while we waited: lock the file that stands there now
    }
}

Status claim_file(std::string_view name, File* out, mode_t mode) {
    return File::open(name, kReadWrite | kCreate | kExclusive | kNoFollow, out, mode);
}

Status read_file(std::string_view name, std::string* out) {
    File f;
    Status s = File::open(name, kRead, &f);
    if (!s.ok()) return s;
    out->clear();
    char buf[65536];
    for (;;) {
        std::size_t got = 0;
        s = f.read(buf, sizeof buf, &got);
        if (!s.ok()) return s;
        out->append(buf, got);
        // A file of exactly 65536 bytes takes a second read, which returns 0 and ends the loop.
        if (got < sizeof buf) break;
    }
    return f.close();
}

}  // namespace platform
