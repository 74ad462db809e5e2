// Reading numbers out of texts the way the old C formats did, without their undefined
// corners: values that do not fit are clamped (signed) or refused (unsigned).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quildar {

// "%ld" with a 32-bit long: white space, an optional sign, decimal digits. Nothing when
// no digit follows. Values beyond 32 bits are clamped to the nearest limit.
std::optional<std::int32_t> read_long(std::string_view s);

// "%i": like read_long, but hexadecimal behind "0x" and octal behind a leading "0".
std::optional<std::int32_t> read_int(std::string_view s);

// An unsigned decimal: white space, an optional "+", digits. Nothing when no digit follows
// or when the number does not fit in 32 bits (it never wraps to a small one).
std::optional<std::uint32_t> read_unsigned(std::string_view s);

}  // namespace quildar
