/*
 * Writes CP437 text, colours and screen control to stdout or stderr and reads single keys from the
 * terminal. Escape sequences go out only when the stream is a terminal, so redirected output stays
 * free of them.
 */
#include "platform/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/cp437.h"

namespace platform {
namespace {

FILE* stream_of(Stream s) {
    return s == Stream::Out ? stdout : stderr;
}

// PC colour numbers in ANSI order
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void write(Stream s, std::string_view cp437) {
    std::string text = to_edge(cp437);
    std::fwrite(text.data(), 1, text.size(), stream_of(s));
    if (s == Stream::Err) std::fflush(stderr);
}

bool is_terminal(Stream s) {
    return isatty(s == Stream::Out ? 1 : 2) == 1;
}

void set_colour(Stream s, int foreground, int background) {
    if (!is_terminal(s)) return;
    std::string seq = "\x1b[";
    int fg = foreground & 15;
    // Bit 3 selects the bright range: colour 4 gives 30 + 1 = 31, colour 12 gives 90 + 1 = 91.
    seq += std::to_string((fg >= 8 ? 90 : 30) + kAnsi[fg & 7]);
    // A negative background sends no background code, so the current one stays.
    if (background >= 0) {
        int bg = background & 15;
        seq += ";" + std::to_string((bg >= 8 ? 100 : 40) + kAnsi[bg & 7]);
    }
    seq += "m";
    std::fputs(seq.c_str(), stream_of(s));
}

void reset_colour(Stream s) {
    if (is_terminal(s)) std::fputs("\x1b[0m", stream_of(s));
}

void clear_screen(Stream s) {
    if (is_terminal(s)) std::fputs("\x1b[2J\x1b[H", stream_of(s));
}

int wait_key(int timeout_ms) {
    if (isatty(0) != 1) return -1;
    flush_console();
    termios saved{};
    if (tcgetattr(0, &saved) != 0) return -1;
    termios raw = saved;
    // With ICANON set, read would return only after a whole line; without ECHO the key does not
    // show.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
    int key = -1;
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN)) {
        unsigned char c = 0;
        if (read(0, &c, 1) == 1) key = c;
    }
    // Reached after a key, a timeout or a failed read alike, so the terminal gets its old mode
    // back.
    tcsetattr(0, TCSANOW, &saved);
    return key;
}

}  // namespace platform
