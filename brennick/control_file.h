// BRENNICK's control file: KEY=value lines naming FileScan's configuration and the new link.
#pragma once

#include <string>
#include <string_view>

#include "address.h"
#include "platform/status.h"

namespace brennick {

struct Settings {
    std::string config_path;  // FileScan.CFG=
    Address new_address;      // Pointnummer=
    Address default_address;  // Default_Point=
    std::string name;         // Name=
    std::string password;     // Passwort=
};

// Lines are read in pieces of at most 254 characters (a longer line gives several pieces,
// each taken as a line of its own); a piece ends at its first NUL. Leading blanks go,
// then one trailing LF and one CR. A line starting with ";" is a comment. Keys are
// matched case-blind over their whole length including the "="; the value is the rest
// with leading blanks removed. A key given again overrides: a text wholly, an address
// in the parts that the new value supplies.
void apply_control_line(std::string_view piece, Settings* settings);

// Reads the whole control file. Fails when it cannot be opened or read.
platform::Status read_control_file(std::string_view path, Settings* settings);

}  // namespace brennick
