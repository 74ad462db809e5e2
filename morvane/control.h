// The control file: KEY=value lines that say where FASTECHO.CFG lies and what the new
// point is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fecfg.h"
#include "platform/status.h"

namespace morvane {

// How long a run waits for FastEcho's busy flags by default: five minutes.
inline constexpr std::uint32_t kDefaultFlagWait = 300;
// A control file is a handful of lines; anything larger is no control file.
inline constexpr std::uint64_t kMaxControlSize = 1 << 20;

// A line that names a key but cannot be used; the run is refused with the key's name.
struct ControlProblem {
    enum Kind { kUnrepresentable, kNotANumber };
    std::string key;  // as the messages name it: "NAME="
    Kind kind = kUnrepresentable;
};

struct Control {
    std::string config_path;                     // FastEcho.CFG=
    Address new_address;                         // Pointnummer=
    Address default_address;                     // Default_Point=
    bool default_named = false;                  // a Default_Point= line with a value
    std::string name;                            // Name=
    std::string pkt_password;                    // PKT_Passwort=
    std::string areafix_password;                // Afix_Passwort=
    std::string flag_dir;                        // Flag_Dir= (empty: the current directory)
    std::uint32_t flag_wait = kDefaultFlagWait;  // Flag_Wartezeit=, seconds
    std::optional<ControlProblem> problem;       // the first unusable key line
};

// Reads an address the way "%hu:%hu/%hu.%hu" does: each number may follow white space
// and a "+"; the reading stops at the first part that does not fit, and every part not
// read keeps the value it had. A number above 65535 or with a minus sign does not fit.
void scan_address(std::string_view text, Address* address);

// Takes one whole line as the reader delivers it (CR LF already LF), whatever its length:
// a line is never split, so nothing inside a value can become a key of its own. The line
// is CP437 text.
void apply_line(std::string_view line, Control* control);

// Reads the whole control file: an ordinary file of at most kMaxControlSize bytes, read
// line by line. A line typed in UTF-8 (in a UTF-8 locale) becomes CP437; a key line
// holding a character CP437 cannot hold is not taken and noted in control->problem. An
// error means the file could not be opened or read.
platform::Status read_control(std::string_view path, Control* control);

}  // namespace morvane
