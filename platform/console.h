// Console output. Texts are CP437; they are converted at the edge. Colours and clearing
// the screen are sent only when the stream is a terminal.
#pragma once

#include <string_view>

namespace platform {

enum class Stream { Out, Err };

void write_out(std::string_view cp437);
void write_err(std::string_view cp437);
void write(Stream s, std::string_view cp437);
void flush_console();

bool is_terminal(Stream s);

// Text colours in the PC palette (0 black ... 7 light grey, 8 dark grey ... 15 white).
void set_colour(Stream s, int foreground, int background = -1);
void reset_colour(Stream s);
void clear_screen(Stream s);

// Waits up to timeout_ms for a key on the terminal (raw mode). Returns the key's byte, or
// -1 on time-out or when standard input is not a terminal.
int wait_key(int timeout_ms);

}  // namespace platform
