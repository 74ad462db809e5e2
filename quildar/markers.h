// Marker lines and the four ways a write command puts its new line at one.
//
// A marker line is a line whose first characters equal the text marker, case-blind; the
// marker must stand at the very start of the line.
#pragma once

#include <string>
#include <string_view>

namespace quildar {

inline constexpr const char* kDefaultMarker = "; +++ QUILDAR-MARKE +++";

enum class WriteKind {
    Before,        // "Schreibe": the new line before the marker line
    After,         // "Naechste Zeile": the new line after it
    EndOfLine,     // "Ende Zeile": the new text at the end of the marker line
    BehindMarker,  // "Anfuegen": the new text right behind the marker
};

// A line as read from a file, split into its text and its own line end ("\r\n", "\n",
// or "" for a last line without one).
struct SplitLine {
    std::string_view text;
    std::string_view end;
};
SplitLine split_line(std::string_view line);

bool is_marker_line(std::string_view text, std::string_view marker);

// What stands in the new file for one marker line. `file_end` is the file's own line end,
// used for every line end that is new, also behind a last line that had none.
std::string at_marker(WriteKind kind, const SplitLine& line, std::string_view marker,
                      std::string_view text, std::string_view file_end);

}  // namespace quildar
