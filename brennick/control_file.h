// BRENNICK's control file: KEY=value lines naming FileScan's configuration and the new link.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "address.h"
#include "platform/status.h"

namespace brennick {

struct Settings {
    std::string config_path;     // FileScan.CFG=
    Address new_address;         // Pointnummer=
    Address default_address;     // Default_Point=
    bool default_named = false;  // a Default_Point= line with a value (an empty one names none)
    std::string name;            // Name=
    std::string password;        // Passwort=
};

// A value holds at most this many characters with its key: the old program read its lines
// in pieces of this length.
constexpr std::size_t kLineLimit = 254;

// A control file larger than this is refused: it cannot be one written for BRENNICK, and
// a device or an endless file must not keep the run reading.
constexpr std::size_t kControlFileLimit = 1024 * 1024;

// What reading a line of one of the keys had to say.
struct ControlNote {
    enum class Kind {
        Cut,              // longer than kLineLimit: the value is what the first characters hold
        TooLong,          // longer than kLineLimit, and a cut value would mislead: refused
        Unrepresentable,  // typed in UTF-8 with a character code page 437 cannot hold: refused
    };
    Kind kind;
    std::size_t line = 0;  // 1-based
    std::string key;       // as the program names it: "Name="

    bool refuses() const { return kind != Kind::Cut; }
};

// One line of the file, without its line end (a line end still there is removed: one LF,
// then one CR). The line ends at its first NUL. In a UTF-8 locale a line typed in UTF-8 is
// converted to code page 437. Leading blanks go; a line starting with ";" is a comment.
// Keys are matched case-blind over their whole length including the "="; the value is the
// rest with leading blanks removed. A key given again overrides: a text wholly, an address
// in the parts that the new value supplies. A line is never split: what lies behind the
// first kLineLimit characters of a long line is never read as a line or key of its own.
// Lines of the keys that are refused leave the settings as they were.
void apply_control_line(std::string_view line, std::size_t line_number, Settings* settings,
                        std::vector<ControlNote>* notes);

// The whole text of a control file, line by line (lines end at LF; a CR before it goes).
void read_control_text(std::string_view text, Settings* settings, std::vector<ControlNote>* notes);

// Reads the control file. Fails when it cannot be opened or read, or is larger than
// kControlFileLimit (an error with is_short() false and the context saying so).
platform::Status read_control_file(std::string_view path, Settings* settings,
                                   std::vector<ControlNote>* notes);

}  // namespace brennick
