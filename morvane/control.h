// The control file: KEY=value lines that say where FASTECHO.CFG lies and what the new
// point is.
#pragma once

#include <string>
#include <string_view>

#include "fecfg.h"
#include "platform/status.h"

namespace morvane {

struct Control {
    std::string config_path;       // FastEcho.CFG=
    Address new_address;           // Pointnummer=
    Address default_address;       // Default_Point=
    std::string name;              // Name=
    std::string pkt_password;      // PKT_Passwort=
    std::string areafix_password;  // Afix_Passwort=
    std::string flag_dir;          // Flag_Dir= (empty: the current directory)
};

// Lines are read in pieces of at most this many characters; each piece is a line.
inline constexpr std::size_t kPieceLength = 254;

// Reads an address the way "%hu:%hu/%hu.%hu" does: each number may follow white space
// and a "+"; the reading stops at the first part that does not fit, and every part not
// read keeps the value it had. A number above 65535 or with a minus sign does not fit.
void scan_address(std::string_view text, Address* address);

// Takes one piece as the line reader delivered it (text mode: CR LF already LF).
void apply_line(std::string_view piece, Control* control);

// Reads the whole control file. An error means it could not be opened or read.
platform::Status read_control(std::string_view path, Control* control);

}  // namespace morvane
