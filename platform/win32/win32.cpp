#include "platform/win32/win32.h"

#include <cerrno>
#include <ctime>
#include <mutex>
#include <set>

#include "platform/cp437.h"

namespace platform::win32 {

std::wstring wide(std::string_view utf8) {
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
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

namespace {

std::mutex& named_locks_guard() {
    static std::mutex m;
    return m;
}

std::set<int>& named_locks() {
    static std::set<int> fds;
    return fds;
}

}  // namespace

void mark_named_lock(int fd) {
    std::lock_guard<std::mutex> hold(named_locks_guard());
    named_locks().insert(fd);
}

bool close_handle(int fd) {
    HANDLE h = handle_of(fd);
    {
        std::lock_guard<std::mutex> hold(named_locks_guard());
        if (named_locks().erase(fd) > 0) ReleaseMutex(h);
    }
    return CloseHandle(h) != 0;
}

namespace {
// 100-nanosecond intervals between 1601-01-01 and 1970-01-01
constexpr long long kEpochDelta = 116444736000000000LL;
}  // namespace

void from_filetime(const FILETIME& ft, std::time_t* seconds, long* nsec) {
    long long t =
        (static_cast<long long>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) - kEpochDelta;
    long long s = t / 10000000, r = t % 10000000;
    if (r < 0) {
        r += 10000000;
        --s;
    }
    *seconds = static_cast<std::time_t>(s);
    *nsec = static_cast<long>(r * 100);
}

FILETIME to_filetime(std::time_t seconds, long nsec) {
    long long t = static_cast<long long>(seconds) * 10000000 + nsec / 100 + kEpochDelta;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(t) >> 32);
    return ft;
}

}  // namespace platform::win32
