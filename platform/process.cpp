/*
 * Resolves a program name through the system search, trying "SORT.EXE" as given first and then as
 * "SORT".
 */
#include "platform/process.h"

#include "platform/ascii.h"
#include "platform/system.h"

namespace platform {
namespace {

bool has_dos_extension(const std::string& name) {
    // The size check must come first: size() - 4 would wrap around on a shorter name.
    if (name.size() < 4 || name[name.size() - 4] != '.') return false;
    const std::string ext = ascii_upper(name.substr(name.size() - 3));
    return ext == "EXE" || ext == "COM";
}

}  // namespace

std::string find_program(const std::string& name) {
    if (name.empty()) return {};
    std::string found = sys::search_program(name);
    if (found.empty() && has_dos_extension(name))
        found = sys::search_program(name.substr(0, name.size() - 4));
    return found;
}

}  // namespace platform
