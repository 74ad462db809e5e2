/*
 * Queries and changes files by name. Each name goes through resolve before the system call, while
 * messages keep the spelling given. Removing, renaming and folder syncs ask seam::fails first and
 * report to the seam only after success.
 */
#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/seam.h"
#include "platform/system.h"

namespace platform {

bool exists(std::string_view name) {
    struct stat st;
    // stat follows symbolic links, so a link whose target is gone does not exist here.
    return ::stat(resolve(name).c_str(), &st) == 0;
}

bool is_regular_file(std::string_view name) {
    struct stat st;
    return ::stat(resolve(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status stat_file(std::string_view name, FileInfo* out) {
    struct stat st;
    if (::stat(resolve(name).c_str(), &st) != 0)
        return Status::FromErrno("stat " + std::string(name));
    out->is_dir = S_ISDIR(st.st_mode);
    out->is_regular = S_ISREG(st.st_mode);
    out->size = static_cast<std::uint64_t>(st.st_size);
    // Keeps the permission, set-id and sticky bits and drops the file type, which is_dir and
    // is_regular carry.
    out->mode = st.st_mode & 07777;
    out->mtime = st.st_mtim.tv_sec;
    out->mtime_nsec = st.st_mtim.tv_nsec;
    return Status::Ok();
}

Status remove_file(std::string_view name, bool missing_ok) {
    const std::string native = resolve(name);
    if (seam::fails(seam::Step::Remove) || ::unlink(native.c_str()) != 0) {
        // Any other error, such as a missing permission, is still reported.
        if (missing_ok && errno == ENOENT) return Status::Ok();
        return Status::FromErrno("delete " + std::string(name));
    }
    seam::removed(native);
    return Status::Ok();
}

Status rename_file(std::string_view from, std::string_view to) {
    // The target is resolved too: when "report.txt" exists, renaming to "REPORT.TXT" replaces that
    // file instead of adding a second spelling.
    const std::string a = resolve(from), b = resolve(to);
    if (seam::fails(seam::Step::Rename) || ::rename(a.c_str(), b.c_str()) != 0)
        return Status::FromErrno("rename " + std::string(from) + " to " + std::string(to));
    seam::renamed(a, b, false);
    return Status::Ok();
}

Status set_mode(std::string_view name, mode_t mode) {
    if (::chmod(resolve(name).c_str(), mode) != 0)
        return Status::FromErrno("chmod " + std::string(name));
    return Status::Ok();
}

Status set_mtime(std::string_view name, std::time_t mtime, long nsec) {
    timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is; only times[1], the modification time, changes.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = mtime;
    times[1].tv_nsec = nsec;
    if (::utimensat(AT_FDCWD, resolve(name).c_str(), times, 0) != 0)
        return Status::FromErrno("set time of " + std::string(name));
    return Status::Ok();
}

// Syncs the folder that holds name. A new, renamed or removed entry lives in the folder, so
// syncing the file alone does not make it durable.
Status sync_dir_of(std::string_view name) {
    std::string dir = dir_part(name);
    std::string native = dir.empty() ? "." : resolve(dir);
    if (seam::fails(seam::Step::Open))
        return Status::FromErrno("open folder of " + std::string(name));
    int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Status::FromErrno("open folder of " + std::string(name));
    seam::opened(fd, native, 0);
    int r = seam::fails(seam::Step::Sync) ? -1 : ::fsync(fd);
    // Saved at once, since close and the seam calls below may change errno before it is examined.
    int e = errno;
    if (r == 0) seam::synced(fd);
    seam::closed(fd);
    ::close(fd);
    // some file systems cannot sync a directory; that is no failure of ours
    if (r != 0 && e != EINVAL && e != EROFS)
        return Status::Error(e, "sync folder of " + std::string(name));
    return Status::Ok();
}

Status sys::rename_over(const std::string& from, const std::string& to) {
    const std::string a = resolve(from), b = resolve(to);
    if (seam::fails(seam::Step::Rename) || ::rename(a.c_str(), b.c_str()) != 0)
        return Status::FromErrno("rename " + from + " to " + to);
    seam::renamed(a, b, false);
    return Status::Ok();
}

}  // namespace platform
