// Marker lines, the four ways a write command puts its new text at one, and the lines a
// delete command takes out.
//
// A marker line is a line whose first characters equal the text marker, case-blind; the
// marker must stand at the very start of the line. A delete command finds its lines by the
// same rule, and its text must also end a word there (the line ends behind it, a blank or
// tab follows, or the text itself ends in one), so that "Aka 2:2448/1000.5" never takes
// the line of point .50.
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

enum class DeleteKind {
    Lines,  // "Loesche Zeile": every line that begins with the text
    Block,  // "Loesche Block": every block (lines up to an empty one) holding such a line
    Text,   // "Loesche Text": the text, where it ends a word, out of every marker line
};

bool is_marker_line(std::string_view text, std::string_view marker);

// True when `line` begins with `text` (case-blind) and the text ends a word there.
bool begins_with_word(std::string_view line, std::string_view text);

// True when the line holds nothing but blanks and tabs: it ends a block.
bool is_blank_line(std::string_view text);

// The part of a marker line behind the marker with every occurrence of `text` that ends a
// word taken out; `removed` counts them.
std::string without_words(std::string_view rest, std::string_view text, std::size_t* removed);

}  // namespace quildar
