/*
 * Reads the system's wall and steady clocks, pauses the calling thread, and packs broken-down
 * times into 32-bit DOS stamps and back.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {

std::tm local_now() {
    return local_time(std::time(nullptr));
}

std::time_t unix_time() {
    return std::time(nullptr);
}

std::int64_t monotonic_ms() {
    using namespace std::chrono;
    // The steady clock's epoch is arbitrary, so only differences between two results mean
    // anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint32_t dos_datetime(const std::tm& t) {
    int year = t.tm_year + 1900 - 1980;
    // Seven bits hold 1980 to 2107; a year outside is clamped while month and day stay.
    if (year < 0) year = 0;
    if (year > 127) year = 127;
    std::uint32_t date =
        static_cast<std::uint32_t>((year << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    // 13:45:31 packs to 0x6DAF and comes back as 13:45:30, because seconds are halved.
    std::uint32_t time =
        static_cast<std::uint32_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    return (date << 16) | time;
}

std::tm from_dos_datetime(std::uint32_t packed) {
    std::tm t{};
    std::uint32_t date = packed >> 16, time = packed & 0xFFFF;
    t.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
    t.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    t.tm_mday = static_cast<int>(date & 0x1F);
    t.tm_hour = static_cast<int>((time >> 11) & 0x1F);
    t.tm_min = static_cast<int>((time >> 5) & 0x3F);
    t.tm_sec = static_cast<int>((time & 0x1F) * 2);
    // The stamp carries no daylight saving flag; -1 leaves that to mktime.
    t.tm_isdst = -1;
    return t;
}

const char* month_abbrev(int month0) {
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return month0 >= 0 && month0 < 12 ? kMonths[month0] : "???";
}

}  // namespace platform
