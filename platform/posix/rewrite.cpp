// The POSIX steps of the rewrite: examining the old file, links, the rename.
#include "platform/rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/path.h"
#include "platform/seam.h"
#include "platform/system.h"

namespace platform {

namespace {

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The name a dangling link names at the end of its chain: the file that writing through
// the link would create. Empty when the chain cannot be followed.
std::string dangling_target(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return {};
            // the folder must stand; the file takes the name the link gives it
            char* dir = ::realpath(folder_of(path).c_str(), nullptr);
            if (dir == nullptr) return {};
            std::string real = dir;
            std::free(dir);
            const std::size_t slash = path.rfind('/');
            const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
            return (real == "/" ? real : real + "/") + base;
        }
        if (!S_ISLNK(st.st_mode)) return {};
        std::string to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) return {};
        to.resize(static_cast<std::size_t>(n));
        path = to[0] == '/' ? to : folder_of(path) + "/" + to;
    }
    return {};
}

}  // namespace

std::string real_file(std::string_view name) {
    std::string native = resolve(name);
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::string(name);
    char* real = ::realpath(native.c_str(), nullptr);
    if (real == nullptr) {
        // a dangling link stays a link: the file it names is the one to create
        const std::string target = dangling_target(native);
        return target.empty() ? std::string(name) : from_edge(target);
    }
    std::string target = from_edge(real);
    std::free(real);
    return target;
}

namespace sys {

Status examine(File& f, SourceInfo* out) {
    struct stat st;
    if (::fstat(f.fd(), &st) != 0) return Status::FromErrno("stat " + f.name());
    out->regular = S_ISREG(st.st_mode);
    out->writable = (st.st_mode & 0222) != 0 && ::access(f.path().c_str(), W_OK) == 0;
    out->size = static_cast<std::uint64_t>(st.st_size);
    out->mode = st.st_mode & 07777;
    out->have_owner = true;
    out->owner = st.st_uid;
    out->group = st.st_gid;
    return Status::Ok();
}

Status clear_name(const std::string& name) {
    const std::string native = resolve(name);
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0) {
        if (errno == ENOENT) return Status::Ok();
        return Status::FromErrno("examine " + name);
    }
    if (S_ISDIR(st.st_mode)) return Status::Error(EISDIR, "remove " + name);
    if (seam::fails(seam::Step::Remove) || ::unlink(native.c_str()) != 0)
        return Status::FromErrno("remove " + name);
    seam::removed(native);
    return Status::Ok();
}

Status set_new_file_attributes(File& out, const std::string& name, mode_t mode, bool have_owner,
                               unsigned owner, unsigned group, unsigned /*attributes*/,
                               const std::string& /*security*/) {
    if (::fchmod(out.fd(), mode) != 0) return Status::FromErrno("set the mode of " + name);
    // the owner is kept where this run may set it; elsewhere it becomes the runner's
    if (have_owner && ::fchown(out.fd(), owner, group) != 0 && errno != EPERM)
        return Status::FromErrno("set the owner of " + name);
    return Status::Ok();
}

Status hard_link(File& existing, const std::string& new_name, bool* no_links) {
    *no_links = false;
    const std::string to = resolve(new_name);
    if (!seam::fails(seam::Step::Link) && ::link(existing.path().c_str(), to.c_str()) == 0) {
        seam::linked(existing.path(), to);
        return Status::Ok();
    }
    const int e = errno;
    *no_links = e == EXDEV || e == EPERM || e == ENOTSUP || e == EMLINK || e == ENOSYS;
    return Status::Error(e, "link " + existing.name() + " to " + new_name);
}

Status take_turn(const std::string&, bool, File*) {
    return Status::Ok();  // the old file's lock is held until the new one stands
}

Status release_for_rename(File&, const std::string&) {
    return Status::Ok();  // the lock stays with the old file until the new one stands
}

// A long copy goes in pieces, and the disk is set to write each piece while the next is
// copied: the fsync at the commit then finds little left to do, instead of all of it.
// Starting the write-out early promises nothing; the fsync is still what makes the file
// durable.
constexpr std::size_t kCopyPiece = 8 << 20;
constexpr ssize_t kStartWriteFrom = 1 << 20;

Status copy_in_system(File& in, std::uint64_t offset, File& out, std::uint64_t n,
                      std::uint64_t* copied, bool* handled) {
    *handled = !seam::tracing();  // traced, every byte goes through a write
    *copied = 0;
    if (!*handled) return Status::Ok();
    if (seam::fails(seam::Step::Write)) return Status::FromErrno("copy " + in.name());
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, kCopyPiece));
    for (;;) {
        loff_t from = static_cast<loff_t>(offset);
        ssize_t r = ::copy_file_range(in.fd(), &from, out.fd(), nullptr, want, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            const int e = errno;
            if (e == EXDEV || e == ENOSYS || e == EINVAL || e == EOPNOTSUPP || e == EBADF) {
                *handled = false;
                return Status::Ok();
            }
            return Status::Error(e, "copy " + in.name());
        }
        *copied = static_cast<std::uint64_t>(r);
        // only while more is to come: a last piece is written by the fsync right after
        if (static_cast<std::uint64_t>(r) < n && r >= kStartWriteFrom) {
            const off_t end = ::lseek(out.fd(), 0, SEEK_CUR);
            if (end >= r) ::sync_file_range(out.fd(), end - r, r, SYNC_FILE_RANGE_WRITE);
        }
        return Status::Ok();
    }
}

}  // namespace sys
}  // namespace platform
