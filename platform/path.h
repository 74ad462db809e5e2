// Paths. "\" and "/" both separate wherever a name is split or joined; a name is kept as
// the user gave it for messages, and only the system call sees the translated form.
// Existing files are found case-blind, as on a DOS file system shared to Linux.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform {

inline bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// The directory part up to and including the last separator ("" without one).
std::string dir_part(std::string_view name);
// Everything behind the last separator.
std::string base_part(std::string_view name);
// dir + name, with the system's separator ("/", on Windows "\") put between them when dir
// does not end in a separator.
std::string join_path(std::string_view dir, std::string_view name);

// The form the system call sees: "\" turned into "/" and, in a UTF-8 locale, CP437 turned
// into UTF-8. On Windows "/" turned into "\" and always UTF-8 (the wide call's UTF-16 is
// made from it). No case-blind lookup.
std::string native_path(std::string_view name);

// The native path of an existing file or directory: the exact spelling first, then a
// case-blind match of each component. For a name that does not exist, the folders on the
// way are found the same way and the last component keeps the spelling given. Windows
// finds any spelling itself; there an existing name's last component takes its spelling on
// disk. Use this for every system call on a name that came from the user.
std::string resolve(std::string_view name);

// Lexical full path: the current directory joined with the name, "." and ".." removed.
// Symbolic links are not resolved. The result uses "/" and is CP437 like the input. On
// Windows drive letters and UNC names count, and the result uses "\".
std::string full_path(std::string_view name);

// The first ordinary file matching the wildcard pattern (its directory part may be
// given with either separator). "*" and "?" match case-blind, "*.*" also matches names
// without a dot; directories and dot files never match; among several matches the first
// in byte order of the names wins. Returns the found name without its directory part
// (CP437), or nothing.
std::optional<std::string> find_first(std::string_view pattern);

// True when a name matches a DOS wildcard pattern, case-blind (the rule above).
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace platform
