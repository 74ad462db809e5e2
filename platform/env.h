// Environment variables, values converted to CP437 at the edge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::optional<std::string> get_env(std::string_view name);
// Looks the name up without regard to ASCII letter case (scans environ).
std::optional<std::string> get_env_nocase(std::string_view name);

}  // namespace platform
