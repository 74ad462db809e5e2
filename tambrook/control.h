// The control file: lines of KEY=value whose values start at fixed columns.
#pragma once

#include <string>
#include <string_view>

#include "address.h"
#include "platform/file.h"
#include "platform/status.h"

namespace tambrook {

struct Control {
    std::string nodefile;  // directory of NODEFILE.FIX; empty: the current directory
    std::string name;
    Address point;
    std::string password;
    Address default_point;

    bool operator==(const Control&) const = default;
};

// Applies one line (without its line end). Leading blanks are skipped; a key is known by
// the upper-cased start of the line and its value is everything from the column right
// behind "KEY=", case and trailing blanks included.
void apply_control_line(std::string_view line, Control* control);

// Reads the whole control file from its start into `control`, which starts out empty.
// A read error leaves `control` empty as well, as for a file that cannot be opened.
platform::Status read_control(platform::File& file, Control* control);

}  // namespace tambrook
