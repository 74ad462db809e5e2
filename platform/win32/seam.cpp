// The Windows side of the fault seam of a test build.
#ifdef SUITE_FAULT_SEAM

#include <cerrno>

#include "platform/system.h"
#include "platform/win32/win32.h"

namespace platform::sys {

// TerminateProcess runs no exit handlers and flushes no stdio buffers; ExitProcess is reached only
// if it returns.
void seam_end_process() {
    TerminateProcess(GetCurrentProcess(), 137);
    ExitProcess(137);
}

// Codes other than ENOSPC and EACCES share one Windows error: EEXIST stays exact in errno alone.
void seam_set_error(int err) {
    errno = err;
    SetLastError(err == ENOSPC   ? ERROR_DISK_FULL
                 : err == EACCES ? ERROR_ACCESS_DENIED
                                 : ERROR_IO_DEVICE);
}

void seam_forget(const char* variable) {
    // A null value deletes the variable, so programs started later do not inherit it.
    SetEnvironmentVariableW(win32::wide(variable).c_str(), nullptr);
}

std::string seam_full_name(const std::string& native) {
    const std::wstring w = win32::wide(native);
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(w.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // When the buffer is too small, n includes the terminating null; on success it does not.
    if (n >= full.size()) {
        full.resize(n);
        n = GetFullPathNameW(w.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    // On failure the name goes back as given, its backslashes kept.
    if (n == 0 || n >= full.size()) return native;
    full.resize(n);
    std::string out = win32::utf8(full);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

}  // namespace platform::sys

#endif
