/*
 * Reads a number from the start of a text and ignores what follows it. Both the signed and the
 * unsigned readers collect digits into a 64-bit magnitude and only then fit it to 32 bits: signed
 * values are clamped, unsigned ones refused.
 */
#include "numbers.h"

#include "text.h"

namespace quildar {
namespace {

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Larger than any base used here, so the one comparison with the base also rejects characters
    // that are no digits.
    return 99;
}

// Reads digits of `base` from s[i...]; the magnitude saturates a little above 2^32.
bool read_digits(std::string_view s, std::size_t& i, int base, std::uint64_t& magnitude) {
    bool any = false;
    for (; i < s.size() && digit_value(s[i]) < base; ++i) {
        any = true;
        // Above 2^33 the value is frozen but the digits are still consumed. One more step from
        // 2^33 in base 16 stays below 2^38, so 64 bits never overflow, and the frozen value is
        // beyond both 32-bit limits.
        if (magnitude <= (std::uint64_t{1} << 33))
            magnitude =
                magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit_value(s[i]));
    }
    return any;
}

std::int32_t clamp_signed(bool negative, std::uint64_t magnitude) {
    // 2147483648 has no positive int32_t form, so it cannot be cast and then negated; it is
    // returned as INT32_MIN directly.
    if (negative)
        return magnitude >= 2147483648u ? INT32_MIN : -static_cast<std::int32_t>(magnitude);
    return magnitude > 2147483647u ? INT32_MAX : static_cast<std::int32_t>(magnitude);
}

std::optional<std::int32_t> read_signed(std::string_view s, bool base_prefixes) {
    std::size_t i = 0;
    while (i < s.size() && is_c_space(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    std::uint64_t magnitude = 0;
    if (base_prefixes && i < s.size() && s[i] == '0') {
        if (i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
            i += 2;
            read_digits(s, i, 16, magnitude);  // "0x" alone reads as 0
            return clamp_signed(negative, magnitude);
        }
        // The "0" itself is not skipped, so "0" alone still has a digit. "010" gives 8, and "08"
        // gives 0 because 8 is no octal digit.
        base = 8;
    }
    if (!read_digits(s, i, base, magnitude)) return std::nullopt;
    return clamp_signed(negative, magnitude);
}

}  // namespace

std::optional<std::int32_t> read_long(std::string_view s) {
    return read_signed(s, false);
}

std::optional<std::int32_t> read_int(std::string_view s) {
    return read_signed(s, true);
}

std::optional<std::uint32_t> read_unsigned(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_c_space(s[i])) ++i;
    // A "-" is not skipped, so "-1" has no digit here and gives nothing.
    if (i < s.size() && s[i] == '+') ++i;
    std::uint64_t magnitude = 0;
    if (!read_digits(s, i, 10, magnitude)) return std::nullopt;
    if (magnitude > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(magnitude);
}

}  // namespace quildar
