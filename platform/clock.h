// Time: local time, seconds since 1970, a monotonic millisecond clock, DOS packed stamps.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

std::tm local_now();
std::tm local_time(std::time_t t);
std::time_t unix_time();
std::int64_t monotonic_ms();
void sleep_ms(int ms);

// DOS packed date and time: date in the high word (year-1980:7, month:4, day:5),
// time in the low word (hour:5, minute:6, second/2:5).
std::uint32_t dos_datetime(const std::tm& t);
std::tm from_dos_datetime(std::uint32_t packed);

// Month abbreviations in English: "Jan" ... "Dec" (index 0..11).
const char* month_abbrev(int month0);

}  // namespace platform
