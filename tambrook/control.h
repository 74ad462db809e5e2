// The control file: lines of KEY=value whose values start at fixed columns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address.h"
#include "platform/file.h"
#include "platform/status.h"

namespace tambrook {

// A control file is a handful of short lines; one that does not end within this size is
// not one.
inline constexpr std::uint64_t kMaxControlFile = 1024 * 1024;

struct Control {
    std::string nodefile;  // directory of NODEFILE.FIX; empty: the current directory
    std::string name;
    // POINTNUMMER as written; nothing when the key is missing. Read strictly by the run.
    std::optional<std::string> point;
    std::string password;
    Address default_point;
    // A DEFAULT_POINT line with more than blanks: a removal refuses to take that point out.
    bool default_point_given = false;
    // The keys of lines typed in UTF-8 that hold a character CP437 cannot hold: their
    // values are not taken.
    std::vector<std::string> unrepresentable;

    bool operator==(const Control&) const = default;
};

// Applies one line (without its line end), whole, whatever its length. In a UTF-8 locale
// a line typed in UTF-8 is first turned into CP437. Leading blanks are skipped; a key is
// known by the upper-cased start of the line and its value is everything from the column
// right behind "KEY=", case and trailing blanks included.
void apply_control_line(std::string_view line, Control* control);

// Reads the whole control file from its start into `control`, which starts out empty.
// A file larger than kMaxControlFile is refused (err() EFBIG) without being read.
platform::Status read_control(platform::File& file, Control* control);

}  // namespace tambrook
