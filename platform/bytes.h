// Little-endian fields, as every product file of the suite stores its numbers.
#pragma once

#include <cstdint>

namespace platform {

inline std::uint16_t get_le16(const void* at) {
    const auto* p = static_cast<const unsigned char*>(at);
    // Reading through unsigned char needs no alignment and keeps bytes above 127 from turning
    // negative; 34 12 reads as 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t get_le32(const void* at) {
    const auto* p = static_cast<const unsigned char*>(at);
    // Each byte is widened before its shift, since p[3] << 24 in a plain int would overflow from
    // 0x80 up.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void put_le16(void* at, std::uint16_t v) {
    auto* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void put_le32(void* at, std::uint32_t v) {
    auto* p = static_cast<unsigned char*>(at);
    // 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace platform
