/*
 * Looks up environment variables by exact or case-blind name and returns their values as CP437. A
 * variable that is set but empty gives an empty string, an unset one gives nothing.
 */
#include "platform/env.h"

#include <cstdlib>
#include <string>

#include "platform/cp437.h"

extern char** environ;

namespace platform {

std::optional<std::string> get_env(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return from_edge(v);
}

std::optional<std::string> get_env_nocase(std::string_view name) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry(*e);
        std::size_t eq = entry.find('=');
        // Equal lengths are required first, so "PATH" cannot match "PATHEXT" and name[i] below
        // stays in range.
        if (eq == std::string_view::npos || eq != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < eq && same; ++i) same = lower(entry[i]) == lower(name[i]);
        if (same) return from_edge(entry.substr(eq + 1));
    }
    return std::nullopt;
}

}  // namespace platform
