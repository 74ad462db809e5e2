// Paths on Windows: both separators, drive letters and UNC names are the system's own, and
// the file system is case-blind itself. A name that exists is given the spelling of its
// last part on disk, so a file replaced under another spelling keeps its own.
#include "platform/path.h"

#include <algorithm>
#include <vector>

#include "platform/cp437.h"
#include "platform/system.h"
#include "platform/win32/win32.h"

namespace platform {

namespace sys {
const char kSeparator = '\\';
}  // namespace sys

namespace {

bool same_name_any_case(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::string native_path(std::string_view name) {
    std::string s(name);
    std::replace(s.begin(), s.end(), '/', '\\');
    return cp437_to_utf8(s);
}

std::string resolve(std::string_view name) {
    std::string native = native_path(name);
    const std::size_t cut = native.find_last_of('\\');
    const std::string last = cut == std::string::npos ? native : native.substr(cut + 1);
    if (last.empty() || last == "." || last == ".." ||
        last.find_first_of("*?") != std::string::npos ||
        (last.size() == 2 && last[1] == ':'))  // a drive alone
        return native;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(win32::wide(native).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return native;
    FindClose(h);
    // the search also answers to the short 8.3 name: only another spelling is taken over
    const std::wstring disk(found.cFileName);
    if (!same_name_any_case(disk, win32::wide(last))) return native;
    return native.substr(0, cut == std::string::npos ? 0 : cut + 1) + win32::utf8(disk);
}

std::string full_path(std::string_view name) {
    const std::wstring w = win32::wide(native_path(name.empty() ? std::string_view(".") : name));
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetFullPathNameW(w.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
        if (n == 0) return std::string(name);
        if (n < out.size()) {
            out.resize(n);
            break;
        }
        out.resize(n);
    }
    return win32::cp437_from_wide(out);
}

std::optional<std::string> find_first(std::string_view pattern) {
    const std::string dir = dir_part(pattern);
    const std::string pat = base_part(pattern);
    const std::string native_dir = dir.empty() ? std::string(".\\") : resolve(dir);
    std::string search = native_dir;
    if (search.back() != '\\' && search.back() != ':') search += '\\';
    search += '*';
    WIN32_FIND_DATAW e;
    HANDLE h = FindFirstFileW(win32::wide(search).c_str(), &e);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> best;
    do {
        if (e.cFileName[0] == L'.') continue;
        if (e.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) continue;
        std::string name = win32::cp437_from_wide(e.cFileName);
        if (!wildcard_match(pat, name)) continue;
        if (!best || name < *best) best = std::move(name);
    } while (FindNextFileW(h, &e));
    FindClose(h);
    return best;
}

}  // namespace platform
