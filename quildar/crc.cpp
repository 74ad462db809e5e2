/*
 * Computes the checksum a byte at a time from a table built at compile time.
 */
#include "crc.h"

#include <array>

namespace quildar {
namespace {

constexpr std::array<std::uint16_t, 256> make_table() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        // The cast drops the bits shifted out above bit 15: entry 1 ends as 0x11021 and is stored
        // as 0x1021.
        t[i] = static_cast<std::uint16_t>(crc);
    }
    return t;
}

constexpr auto kTable = make_table();

}  // namespace

std::uint16_t crc16(std::string_view bytes) {
    unsigned crc = 0;
    for (char c : bytes)
        crc = ((crc << 8) ^ kTable[((crc >> 8) ^ static_cast<unsigned char>(c)) & 0xFF]) & 0xFFFF;
    return static_cast<std::uint16_t>(crc);
}

}  // namespace quildar
