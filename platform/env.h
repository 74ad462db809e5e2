// Environment variables, values converted to CP437 at the edge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::optional<std::string> get_env(std::string_view name);
// Looks the name up without regard to ASCII letter case (scans environ).
std::optional<std::string> get_env_nocase(std::string_view name);

// QUILDAR asks the programs it starts for things (a rehearsal, a change that may be done
// already) through variables set to anything but an empty text or "0".
inline bool asks(std::string_view value) {
    return !value.empty() && value != "0";
}
inline bool asked_by_environment(std::string_view name) {
    const std::optional<std::string> v = get_env(name);
    return v && asks(*v);
}

}  // namespace platform
