// A link record as the dry run shows it: one line per field the command line sets, the
// passwords masked, and beside it the record it was made from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace parlo {

// The fields of a record as text, in the order they are shown. Passwords are masked (one
// asterisk per character); control characters in names become "?".
std::vector<std::pair<std::string, std::string>> entry_fields(const std::uint8_t* record);

// The groups of a map as a list such as "1-10,12,30-40"; "-" for none.
std::string groups_text(const GroupMap& map);

// Lines showing `entry` under `entry_title`, and `other` beside it under `other_title`
// (no second column when `other` is null).
std::vector<std::string> entry_lines(const std::uint8_t* entry, std::string_view entry_title,
                                     const std::uint8_t* other, std::string_view other_title);

}  // namespace parlo
