// The Windows steps of the rewrite: examining the old file, links, the rename.
#include "platform/rewrite.h"

#include <cerrno>
#include <cwchar>

#include "platform/file_identity.h"
#include "platform/path.h"
#include "platform/seam.h"
#include "platform/system.h"
#include "platform/win32/security.h"
#include "platform/win32/win32.h"

namespace platform {
namespace {

using win32::kShareAll;

Status error(std::string context) {
    return Status::Error(win32::last_errno(), std::move(context));
}

}  // namespace

std::string real_file(std::string_view name) {
    const std::wstring w = win32::wide(resolve(name));
    const DWORD a = GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return std::string(name);
    HANDLE h = CreateFileW(w.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string(name);  // a dangling link
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), 0);
    if (n >= path.size()) {
        path.resize(n);
        n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), 0);
    }
    CloseHandle(h);
    if (n == 0 || n >= path.size()) return std::string(name);
    path.resize(n);
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        path = L"\\\\" + path.substr(8);
    else if (path.rfind(L"\\\\?\\", 0) == 0)
        path = path.substr(4);
    return win32::cp437_from_wide(path);
}

namespace sys {

Status examine(File& f, SourceInfo* out) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(win32::handle_of(f.fd()), &info))
        return error("stat " + f.name());
    out->regular =
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    out->size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const bool read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    out->mode = read_only ? 0444 : 0666;
    out->writable = !read_only;
    out->attributes =
        info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (out->writable) {
        // whether this user may write it, and whether a program holds it denying writes
        HANDLE w = CreateFileW(win32::wide(f.path()).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (w == INVALID_HANDLE_VALUE) {
            const int e = win32::last_errno();
            if (e != EACCES) return Status::Error(e, "open " + f.name());
            out->writable = false;
        } else {
            CloseHandle(w);
        }
    }
    // The owner and access list the new file will get. Not of a folder, which the caller
    // refuses anyway, and whose handle here may not read them.
    if (!out->regular) return Status::Ok();
    Status s = win32::read_security(win32::handle_of(f.fd()), f.name(), &out->security);
    if (!s.ok()) return s;
    out->have_owner = !out->security.empty();
    return Status::Ok();
}

Status clear_name(const std::string& name) {
    const std::wstring w = win32::wide(resolve(name));
    const DWORD a = GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        const int e = win32::last_errno();
        if (e == ENOENT) return Status::Ok();
        return Status::Error(e, "examine " + name);
    }
    const bool link = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !link) return Status::Error(EISDIR, "remove " + name);
    if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(w.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
        // A name whose file another handle holds open (a hard link to the very file being
        // replaced) would stay taken after DeleteFileW until that handle closes: the name is
        // moved to a fresh one of its folder first, and that one deleted.
        const std::string folder = dir_part(resolve(name));
        wchar_t aside[MAX_PATH];
        if (seam::fails(seam::Step::Remove)) return error("remove " + name);
        if (GetTempFileNameW(win32::wide(folder.empty() ? "." : folder).c_str(), L"del", 0,
                             aside) != 0) {
            const std::string aside_name = win32::utf8(aside);
            seam::opened(-1, aside_name, seam::kOpenCreate);  // the name GetTempFileNameW made
            const bool moved = MoveFileExW(w.c_str(), aside, MOVEFILE_REPLACE_EXISTING) != 0;
            if (moved) seam::renamed(resolve(name), aside_name, false);
            if (DeleteFileW(aside)) seam::removed(aside_name);
            if (moved) return Status::Ok();
        }
    }
    if (seam::fails(seam::Step::Remove)) return error("remove " + name);
    // a link is removed itself, never what it points to
    const BOOL ok =
        (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(w.c_str()) : DeleteFileW(w.c_str());
    if (!ok) return error("remove " + name);
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) seam::removed(resolve(name));
    return Status::Ok();
}

Status set_new_file_attributes(File& out, const std::string& name, mode_t mode, bool have_owner,
                               unsigned, unsigned, unsigned attributes,
                               const std::string& security) {
    const HANDLE h = win32::handle_of(out.fd());
    // The new file was made the user's alone. It gets the old file's access list, or,
    // where there was no old file, its folder's rights when its mode is open to others.
    Status s = security.empty()
                   ? ((mode & 077) != 0 ? win32::inherit_from_folder(h, name) : Status::Ok())
                   : win32::apply_security(h, name, security, have_owner);
    if (!s.ok()) return s;
    // a file that is replaced is never read-only; its other marks go to the new file
    if (attributes == 0) return Status::Ok();
    FILE_BASIC_INFO basic{};  // times left as they are
    basic.FileAttributes = attributes;
    if (!SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic))
        return error("set the attributes of " + name);
    return Status::Ok();
}

Status hard_link(File& existing, const std::string& new_name, bool* no_links) {
    *no_links = false;
    if (seam::fails(seam::Step::Link)) return error("link " + existing.name() + " to " + new_name);
    if (CreateHardLinkW(win32::wide(resolve(new_name)).c_str(),
                        win32::wide(existing.path()).c_str(), nullptr)) {
        seam::linked(existing.path(), resolve(new_name));
        return Status::Ok();
    }
    const int e = win32::last_errno();
    *no_links = e == ENOTSUP || e == EXDEV || e == EMLINK;
    return Status::Error(e, "link " + existing.name() + " to " + new_name);
}

namespace {

// The full name of `given` as the system spells it (drive or share, "." and ".." gone).
std::wstring full_name(const std::wstring& given) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD n =
        GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.resize(n);
        n = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(n < full.size() ? n : 0);
    return full;
}

// What names a file whatever way it is reached (a mapped drive or its UNC name, a short
// name, a "\\?\" prefix): its folder's identity (volume and file index) and its own long
// name in upper case. The full name in upper case where the folder cannot be examined.
std::wstring file_key(const std::wstring& full) {
    const std::size_t cut = full.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return full;
    std::wstring name = full.substr(cut + 1);
    std::wstring long_name(MAX_PATH, L'\0');
    const DWORD n =
        GetLongPathNameW(full.c_str(), long_name.data(), static_cast<DWORD>(long_name.size()));
    if (n > 0 && n < long_name.size()) {
        long_name.resize(n);
        const std::size_t at = long_name.find_last_of(L"\\/");
        name = at == std::wstring::npos ? long_name : long_name.substr(at + 1);
    }
    std::wstring key = full;
    HANDLE dir = CreateFileW(full.substr(0, cut + 1).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(dir, &info)) {
            wchar_t id[40];
            swprintf(id, 40, L"%08lx-%08lx%08lx\\",
                     static_cast<unsigned long>(info.dwVolumeSerialNumber),
                     static_cast<unsigned long>(info.nFileIndexHigh),
                     static_cast<unsigned long>(info.nFileIndexLow));
            key = id + name;
        }
        CloseHandle(dir);
    }
    CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    return key;
}

}  // namespace

namespace {

// The global name of a turn may be opened by every user's runs (a service's, a scheduled
// task's, the operator's at the console): waiting for it and letting it go, nothing more.
// The system and the administrators may do anything with it, as may the run that made it.
constexpr wchar_t kTurnRights[] = L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;OW)(A;;0x00100001;;;AU)";

// The named lock of a turn in the global namespace, which every logon session sees.
// Null with ERROR_ACCESS_DENIED when this user may not have it.
HANDLE global_turn(const wchar_t* name) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kTurnRights, SDDL_REVISION_1, &sd,
                                                              nullptr))
        return nullptr;
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    HANDLE h = CreateMutexW(&sa, FALSE, name);
    const DWORD e = GetLastError();
    LocalFree(sd);
    SetLastError(e);
    return h;
}

Status wait_for(HANDLE h, bool wait, const std::string& target, File* out) {
    const DWORD got = WaitForSingleObject(h, wait ? INFINITE : 0);
    if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
        CloseHandle(h);
        return Status::Error(got == WAIT_TIMEOUT ? EWOULDBLOCK : EIO, "lock " + target);
    }
    const int fd = win32::fd_of(h);
    win32::mark_named_lock(fd);
    *out = File::adopt(fd, "turn of " + target, "");
    return Status::Ok();
}

// The turn where the global name cannot be had: a lock of "<file>.turn" beside the file,
// made without following links and left in place (a removed lock file would let two runs
// hold two files of one name). It holds nothing, so it gets its folder's rights, and any
// user who may change the file may take the turn.
Status file_turn(const std::string& target, bool wait, File* out) {
    return open_lock_file(target + ".turn", wait, out, 0666);
}

}  // namespace

Status take_turn(const std::string& target, bool wait, File* out) {
    const std::wstring full = full_name(win32::wide(resolve(target)));
    if (full.empty()) return error("lock " + target);
    if (!seam::turn_by_file()) {
        // the name of the lock: a hash of the file's key (FNV-1a)
        unsigned long long hash = 1469598103934665603ULL;
        for (wchar_t c : file_key(full)) {
            hash ^= static_cast<unsigned long long>(c);
            hash *= 1099511628211ULL;
        }
        wchar_t name[64];
        swprintf(name, 64, L"Global\\pointsuite-rewrite-%016llx", hash);
        if (seam::fails(seam::Step::Lock)) return error("lock " + target);
        HANDLE h = global_turn(name);
        if (h != nullptr) return wait_for(h, wait, target, out);
        if (GetLastError() != ERROR_ACCESS_DENIED) return error("lock " + target);
    }
    return file_turn(target, wait, out);
}

Status release_for_rename(File& source, const std::string& target) {
    if (!source.is_open()) return Status::Ok();
    if (!same_file(source, target))
        return Status::Error(EWOULDBLOCK, "replace " + target + ": changed by another run");
    return source.close();
}

}  // namespace sys
}  // namespace platform
