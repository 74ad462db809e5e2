// File system operations on Windows. A file's "mode" is its read-only attribute: 0444
// read-only, 0666 otherwise (folders add 0111); rights beyond that are the folder's ACL.
#include "platform/fs.h"

#include <cerrno>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/seam.h"
#include "platform/system.h"
#include "platform/win32/win32.h"

namespace platform {
namespace {

Status error(std::string context) {
    return Status::Error(win32::last_errno(), std::move(context));
}

DWORD attributes_of(std::string_view name) {
    return GetFileAttributesW(win32::wide(resolve(name)).c_str());
}

// A device (NUL, COM1, a pipe) is a name of the device namespace: its full path starts with
// "\\.\" ("NUL" in any folder is "\\.\NUL"). The attribute calls may know no such file,
// or take it for an ordinary one, yet it opens: its type is asked through a handle that
// neither reads nor writes it.
bool is_device(std::string_view name) {
    if (full_path(name).rfind("\\\\.\\", 0) != 0) return false;
    HANDLE h = CreateFileW(win32::wide(native_path(name)).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

// How long a rename waits for a target that another program holds open.
constexpr int kBusyTries = 40;
constexpr DWORD kBusyPauseMs = 50;

}  // namespace

bool exists(std::string_view name) {
    return attributes_of(name) != INVALID_FILE_ATTRIBUTES || is_device(name);
}

bool is_regular_file(std::string_view name) {
    const DWORD a = attributes_of(name);
    return a != INVALID_FILE_ATTRIBUTES &&
           (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 && !is_device(name);
}

Status stat_file(std::string_view name, FileInfo* out) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(win32::wide(resolve(name)).c_str(), GetFileExInfoStandard, &data)) {
        const Status failed = error("stat " + std::string(name));
        if (!is_device(name)) return failed;
        *out = FileInfo{};  // there, but no ordinary file
        out->mode = 0666;
        return Status::Ok();
    }
    out->is_dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out->is_regular =
        !out->is_dir && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0 && !is_device(name);
    out->size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    out->mode = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    if (out->is_dir) out->mode |= 0111;
    win32::from_filetime(data.ftLastWriteTime, &out->mtime, &out->mtime_nsec);
    return Status::Ok();
}

Status remove_file(std::string_view name, bool missing_ok) {
    const std::string native = resolve(name);
    if (seam::fails(seam::Step::Remove) || !DeleteFileW(win32::wide(native).c_str())) {
        const int e = win32::last_errno();
        if (missing_ok && e == ENOENT) return Status::Ok();
        return Status::Error(e, "delete " + std::string(name));
    }
    seam::removed(native);
    return Status::Ok();
}

Status rename_file(std::string_view from, std::string_view to) {
    const std::string a = resolve(from), b = resolve(to);
    if (seam::fails(seam::Step::Rename) ||
        !MoveFileExW(win32::wide(a).c_str(), win32::wide(b).c_str(), MOVEFILE_REPLACE_EXISTING))
        return error("rename " + std::string(from) + " to " + std::string(to));
    seam::renamed(a, b, false);
    return Status::Ok();
}

Status set_mode(std::string_view name, mode_t mode) {
    const std::wstring w = win32::wide(resolve(name));
    const DWORD a = GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return error("chmod " + std::string(name));
    DWORD now = (mode & 0222) ? (a & ~FILE_ATTRIBUTE_READONLY) : (a | FILE_ATTRIBUTE_READONLY);
    if (now == 0) now = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileAttributesW(w.c_str(), now)) return error("chmod " + std::string(name));
    return Status::Ok();
}

Status set_mtime(std::string_view name, std::time_t mtime, long nsec) {
    HANDLE h = CreateFileW(win32::wide(resolve(name)).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return error("set time of " + std::string(name));
    const FILETIME ft = win32::to_filetime(mtime, nsec);
    const BOOL ok = SetFileTime(h, nullptr, nullptr, &ft);
    Status s = ok ? Status::Ok() : error("set time of " + std::string(name));
    CloseHandle(h);
    return s;
}

// Windows cannot sync a folder; the rename's MOVEFILE_WRITE_THROUGH makes it durable.
Status sync_dir_of(std::string_view) {
    return Status::Ok();
}

Status sys::rename_over(const std::string& from, const std::string& to) {
    const std::wstring wfrom = win32::wide(resolve(from)), wto = win32::wide(resolve(to));
    for (int attempt = 1;; ++attempt) {
        if (seam::fails(seam::Step::Rename))
            return Status::Error(win32::last_errno(), "rename " + from + " to " + to);
        if (MoveFileExW(wfrom.c_str(), wto.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            seam::renamed(resolve(from), resolve(to), true);
            return Status::Ok();
        }
        const DWORD e = GetLastError();
        const DWORD a = GetFileAttributesW(wto.c_str());
        // a target that is read-only or a folder is refused at once; one that another
        // program holds open is waited for a little, then reported busy
        const bool held = (e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION ||
                           e == ERROR_LOCK_VIOLATION) &&
                          a != INVALID_FILE_ATTRIBUTES &&
                          (a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
        if (!held) return Status::Error(win32::errno_of(e), "rename " + from + " to " + to);
        if (attempt == kBusyTries)
            return Status::Error(EWOULDBLOCK, "rename " + from + " to " + to);
        Sleep(kBusyPauseMs);
    }
}

}  // namespace platform
