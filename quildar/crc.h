// CRC-16 with the polynomial 0x1021, initial value 0, most significant bit first, no
// reflection and no final XOR (the parameter set known as CRC-16/XMODEM).
#pragma once

#include <cstdint>
#include <string_view>

namespace quildar {

std::uint16_t crc16(std::string_view bytes);

}  // namespace quildar
