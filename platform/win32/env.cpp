/*
 * Reads environment variables through the wide API, converting from and to CP437; a missing
 * variable gives nullopt, an empty one an empty string.
 */
#include "platform/env.h"

#include "platform/win32/win32.h"

namespace platform {

std::optional<std::string> get_env(std::string_view name) {
    const std::wstring wname = win32::wide_from_cp437(name);
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD n =
            GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < value.size()) {
            value.resize(n);
            return win32::cp437_from_wide(value);
        }
        // Too small a buffer returns the size with terminator: 300 characters give 301, then 300,
        // which fits.
        value.resize(n);
    }
}

// Windows looks variables up without regard to case anyway.
std::optional<std::string> get_env_nocase(std::string_view name) {
    return get_env(name);
}

}  // namespace platform
