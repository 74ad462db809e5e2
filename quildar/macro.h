// The macro file: statements that pick another text file by a wildcard pattern and copy
// values out of it into the variable store, found by key words at the start of its lines.
//
//   Datei <pattern>        selects the search file (the first file that matches)
//   Trennung "<sep>"       the separator appended to every key ("=" at start)
//   $PWDn$=<key>           password n (1 to 4)
//   $PNT$=<key>            the point number
//   $Nn$=<key>             N value n (1 to 49)
//   Benoetigt <text>       the text, expanded, must not be empty (say "Benoetigt $N1$"):
//                          otherwise the run ends before a number is given out
//
// A search with the same key as the one before goes on behind the last hit.
//
// A value found in a searched file is an outside value (a stranger wrote that file): it is
// the rest of the line behind the key up to the first control character (a byte below
// 0x20: a lone CR, a NUL, a tab, ...), which ends it, so a value never carries a line end
// or anything behind one into a line that the script writes. Every other byte stays.
#pragma once

#include <string>
#include <string_view>

#include "log.h"
#include "store.h"

namespace quildar {

// The value in the rest of a searched line behind its key: up to the first control
// character.
std::string_view outside_value(std::string_view rest);

// Reads the macro file; every problem is logged and the reader goes on with the next line.
// False when a "Benoetigt" statement found its value missing.
bool read_macro_file(const std::string& name, Store& store, Log& log);

}  // namespace quildar
