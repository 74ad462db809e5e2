// Placeholder expansion: $PWD1$ to $PWD4$, $PNT$, $PROBE$ ("1" in a rehearsal, else "0"),
// $FEHLER$ (how many script lines and started programs failed so far), $N1$ to $N49$ with $U1$ to
// $U49$, and the functions $POINT$( ), $HEX$( ) and $CRC$( ), replaced in that order.
//
// Every byte of the result carries marks telling where it came from: a value found in a
// searched file (outside), a password (secret). The script treats outside bytes as data
// (outside.h), and the log and the console show secret bytes masked. An outside value is
// never expanded again: a "$N2$" or "$CRC$(" inside it stays text, and a ")" inside it
// does not end a function call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store.h"

namespace quildar {

enum Mark : unsigned char {
    kPlain = 0,
    kOutside = 1,  // found in a file that the macro file searched
    kSecret = 2,   // a password
};

struct Marked {
    std::string text;
    std::string marks;  // one mark byte for every byte of text

    explicit Marked(std::string_view t = {}) : text(t), marks(t.size(), kPlain) {}
    bool any(unsigned char mark) const;
    // The text as the log and the console may show it: secret bytes as "*".
    std::string shown() const;
};

inline constexpr std::size_t kTextLimit = 1023;  // a line of text
inline constexpr std::size_t kNameLimit = 255;   // a file name or a marker

// Expands every placeholder and function call in `text`. The result never exceeds
// `limit`: what would pass it is cut off. Always ends: the search goes on behind each
// inserted value, and a call without ")" is left as it stands.
Marked expand(std::string_view text, const Store& store, std::size_t limit = kTextLimit);

// The three functions on their argument, as the expansion computes them.
std::string point_function(std::string_view arg);
std::string hex_function(std::string_view arg);
std::string crc_function(std::string_view arg);

}  // namespace quildar
