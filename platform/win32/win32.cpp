/*
 * Converts text between UTF-8, CP437 and UTF-16, turns Win32 errors into errno values, quotes
 * arguments, converts file times and keeps this process's record of named locks. The record is a
 * map from a File's int to its mutex and a set of claimed keys, both used under one guard. A lock
 * with a key is claimed first and attached once its mutex is had; releasing it or closing the File
 * gives up both.
 */
#include "platform/win32/win32.h"

#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>
#include <set>

#include "platform/cp437.h"

namespace platform::win32 {

std::wstring wide(std::string_view utf8) {
    // The conversion call fails on a length of 0, hence the early return. Otherwise it runs twice,
    // to measure and then to fill; as the length is given, no terminating null is counted.
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string utf8(std::wstring_view w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::wstring wide_from_cp437(std::string_view cp437) {
    return wide(cp437_to_utf8(cp437));
}

std::string cp437_from_wide(std::wstring_view w) {
    return utf8_to_cp437(utf8(w));
}

// Only ERROR_SUCCESS gives 0; a code not listed becomes EIO, so an unknown failure still counts as
// one.
int errno_of(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_FAULT:
        case ERROR_CANNOT_MAKE:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return EWOULDBLOCK;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_HANDLE_EOF:
            return ENODATA;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_INVALID_PARAMETER:
        case ERROR_NEGATIVE_SEEK:
            return EINVAL;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return ENOTSUP;
        case ERROR_TOO_MANY_LINKS:
            return EMLINK;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        default:
            return EIO;
    }
}

int last_errno() {
    int e = errno_of(GetLastError());
    errno = e;
    return e;
}

// The C runtime's rules: backslashes are literal except before a quote, where they and
// the quote are escaped; an argument with a blank or a quote (or none at all) is quoted.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    // An argument without blanks or quotes goes in unchanged, backslashes included. The blank
    // between two arguments is the caller's to add.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean. Before a quote,
        // n of them become 2n + 1: one backslash and a quote come out as three backslashes and the
        // quote.
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

namespace {

// Guards both the map and the set below. A std::mutex cannot be locked twice by one thread, so
// release_locked expects it held and does not take it.
std::mutex& named_locks_guard() {
    static std::mutex m;
    return m;
}

// A named lock a File holds: the mutex (the File's own handle, or one beside the folder
// the File has open) and the key this process claimed for it, if any.
struct NamedLock {
    HANDLE mutex = nullptr;
    std::wstring key;
};

std::map<int, NamedLock>& named_locks() {
    static std::map<int, NamedLock> fds;
    return fds;
}

// the keys this process holds or is waiting for
std::set<std::wstring>& claimed_keys() {
    static std::set<std::wstring> keys;
    return keys;
}

// Releases and forgets the lock of fd; the caller holds the guard.
void release_locked(int fd) {
    auto it = named_locks().find(fd);
    if (it == named_locks().end()) return;
    // Only the thread that owns a mutex can release it, so this has to run on the thread that took
    // the lock.
    ReleaseMutex(it->second.mutex);
    // A mutex that is the File's own handle stays open here, for close_handle to close; an
    // attached one is closed now.
    if (it->second.mutex != handle_of(fd)) CloseHandle(it->second.mutex);
    if (!it->second.key.empty()) claimed_keys().erase(it->second.key);
    named_locks().erase(it);
}

}  // namespace

void mark_named_lock(int fd) {
    std::lock_guard<std::mutex> hold(named_locks_guard());
    named_locks()[fd] = NamedLock{handle_of(fd), L""};
}

void attach_named_lock(int fd, HANDLE mutex, const std::wstring& key) {
    std::lock_guard<std::mutex> hold(named_locks_guard());
    named_locks()[fd] = NamedLock{mutex, key};
}

bool has_named_lock(int fd) {
    std::lock_guard<std::mutex> hold(named_locks_guard());
    return named_locks().count(fd) > 0;
}

void release_named_lock(int fd) {
    std::lock_guard<std::mutex> hold(named_locks_guard());
    release_locked(fd);
}

bool claim_key(const std::wstring& key) {
    std::lock_guard<std::mutex> hold(named_locks_guard());
    return claimed_keys().insert(key).second;
}

void drop_claim(const std::wstring& key) {
    std::lock_guard<std::mutex> hold(named_locks_guard());
    claimed_keys().erase(key);
}

bool close_handle(int fd) {
    {
        // The lock goes before the handle: a marked mutex must still be open to be released, and
        // after the close the system may give the same number to a new handle, which would then
        // find the old entry.
        std::lock_guard<std::mutex> hold(named_locks_guard());
        release_locked(fd);
    }
    return CloseHandle(handle_of(fd)) != 0;
}

namespace {
// 100-nanosecond intervals between 1601-01-01 and 1970-01-01
constexpr long long kEpochDelta = 116444736000000000LL;
}  // namespace

void from_filetime(const FILETIME& ft, std::time_t* seconds, long* nsec) {
    long long t =
        (static_cast<long long>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) - kEpochDelta;
    long long s = t / 10000000, r = t % 10000000;
    // Division rounds toward zero, so a time before 1970 can leave a negative remainder. One
    // interval before the epoch gives s = 0 and r = -1, which becomes -1 second and 999999900
    // nanoseconds.
    if (r < 0) {
        r += 10000000;
        --s;
    }
    *seconds = static_cast<std::time_t>(s);
    *nsec = static_cast<long>(r * 100);
}

FILETIME to_filetime(std::time_t seconds, long nsec) {
    // Anything finer than 100 nanoseconds is dropped: 250 ns counts as 2 intervals.
    long long t = static_cast<long long>(seconds) * 10000000 + nsec / 100 + kEpochDelta;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(t) >> 32);
    return ft;
}

}  // namespace platform::win32
