// QUILDAR's console: every text goes through here, so the run knows whether the console
// stands at the start of a line. A started program's output then begins on a line of its
// own, and the run's last line ends with a line end.
#pragma once

#include <string_view>

namespace quildar {

// Writes CP437 text to standard output.
void say(std::string_view cp437);

// Ends the console's current line, unless it has just ended one (or nothing was written).
void end_line();

}  // namespace quildar
