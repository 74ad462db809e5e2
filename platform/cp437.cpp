/*
 * Translates text between CP437 and UTF-8 through one table for the upper 128 bytes, read by index
 * in one direction and searched in the other. One process-wide flag decides whether the edge
 * functions convert or merely copy; the pure conversions ignore it. Two decoders exist on purpose:
 * the lenient one always yields some text, while the strict one rejects the whole line, so that
 * control text is either converted completely or left alone.
 */
#include "platform/cp437.h"

#include <cstdint>

namespace platform {
namespace {

// Unicode code points of the bytes 0x80 to 0xFF; 0x00 to 0x7F are ASCII.
constexpr std::uint16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Starts false, so until it is set the edge functions pass bytes through and control_text_to_cp437
// reports kCp437.
bool g_utf8 = false;

// Three bytes are the longest form needed, as kHigh holds 16-bit values: 0x2500 becomes E2 94 80.
void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Searches the upper half only, so an ASCII code point also gives -1; callers handle those below
// 0x80 themselves.
int cp437_of(std::uint32_t cp) {
    for (int i = 0; i < 128; ++i)
        if (kHigh[i] == cp) return 0x80 + i;
    return -1;
}

}  // namespace

bool utf8_locale() {
    return g_utf8;
}
void set_utf8_locale_for_testing(bool on) {
    g_utf8 = on;
}

std::string cp437_to_utf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size() + cp437.size() / 4);
    for (unsigned char c : cp437) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            put_utf8(out, kHigh[c - 0x80]);
    }
    return out;
}

std::string utf8_to_cp437(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte's top bits give the sequence length; 0 marks a stray continuation byte or
        // a byte from 0xF8 up.
        int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // A sequence cut off by the end of the text is invalid here already, which keeps the loop
        // below from indexing past the end.
        bool valid = len != 0 && i + len <= utf8.size();
        std::uint32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; valid && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!valid) {  // not UTF-8: the byte passes as it is
            out += static_cast<char>(c);
            // Only the lead byte is consumed, so the next byte is examined afresh and may begin a
            // valid character.
            ++i;
            continue;
        }
        // Overlong forms are not rejected here: C1 81 decodes to 0x41, which the upper half lacks,
        // and so becomes '?'.
        int b = cp437_of(cp);
        // One '?' stands for the whole character, not for each byte: E2 82 AC gives a single '?'.
        out += b < 0 ? '?' : static_cast<char>(b);
        i += len;
    }
    return out;
}

namespace {

// Decodes strict UTF-8 (no overlong forms, no surrogates); false on anything else.
bool decode_utf8(std::string_view s, std::vector<std::uint32_t>* out) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out->push_back(c);
            ++i;
            continue;
        }
        int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        std::uint32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Indexed by length: the smallest code point that needs that many bytes. C0 AF decodes to
        // 0x2F, below 0x80, and is refused as overlong.
        static const std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out->push_back(cp);
        i += len;
    }
    return true;
}

}  // namespace

ControlText control_text_to_cp437(std::string* line) {
    if (!g_utf8) return ControlText::kCp437;
    bool high = false;
    for (char c : *line) high = high || static_cast<unsigned char>(c) >= 0x80;
    std::vector<std::uint32_t> cps;
    // A pure ASCII line returns before any decoding, as its bytes are the same in both encodings.
    if (!high || !decode_utf8(*line, &cps)) return ControlText::kCp437;
    std::string out;
    out.reserve(cps.size());
    for (std::uint32_t cp : cps) {
        int b = cp < 0x80 ? static_cast<int>(cp) : cp437_of(cp);
        // The result is built in out, so a line given up here still holds the text as it was read.
        if (b < 0) return ControlText::kUnrepresentable;
        out += static_cast<char>(b);
    }
    *line = std::move(out);
    return ControlText::kConverted;
}

std::string from_edge(std::string_view text) {
    return g_utf8 ? utf8_to_cp437(text) : std::string(text);
}

std::string to_edge(std::string_view cp437) {
    return g_utf8 ? cp437_to_utf8(cp437) : std::string(cp437);
}

// Converts in every locale, unlike from_edge, because the encoding of a source literal does not
// depend on the user's environment.
std::string T(std::string_view utf8_literal) {
    return utf8_to_cp437(utf8_literal);
}

}  // namespace platform
