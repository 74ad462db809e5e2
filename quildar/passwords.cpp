/*
 * Fills the open password slots of a store, then builds the result line from that same store, so
 * store.point must be set before complete_passwords runs: the standard password and the line both
 * read it.
 */
#include "passwords.h"

#include "console_out.h"
#include "platform/ascii.h"
#include "platform/random.h"
#include "text.h"

namespace quildar {

std::string random_password() {
    std::string out;
    for (std::size_t i = 0; i < Store::kPasswordLimit; ++i) {
        const auto d = static_cast<char>(platform::random_below(36));
        // 0 to 9 give '0' to '9', 10 gives 'A' and 35 gives 'Z'.
        out += d < 10 ? static_cast<char>('0' + d) : static_cast<char>('A' + (d - 10));
    }
    return out;
}

std::string standard_password(std::string_view prefix, std::uint32_t point) {
    // The cut takes the number's last digits first: "POINT" with 12345 becomes "POINT123", and a
    // prefix of 8 characters leaves no digit.
    return (std::string(prefix) + std::to_string(point)).substr(0, Store::kPasswordLimit);
}

std::string result_line(const Store& store) {
    return M("Ergebnis: Point-Nr.: %s, PWD: %s, %s, %s, %s",
             {std::to_string(store.point), store.password(1).text, store.password(2).text,
              store.password(3).text, store.password(4).text});
}

bool complete_passwords(Store& store, const Settings& settings, Log& log) {
    for (int n = 1; n <= Store::kPasswords; ++n) {
        const std::string& now = store.password(n).text;
        if (now.empty()) {
            store.set_password(n, random_password(), false);
        } else if (platform::ascii_iequals(now, "std")) {
            store.set_password(n, standard_password(settings.std_prefix, store.point), false);
            // the position counts from 0
            log.add('+',
                    M("Vergebe Standardpasswort Nr. %s für neuen Point", {std::to_string(n - 1)}));
        }
    }
    // the one place where the passwords stand in the clear: this is how the operator
    // learns them
    const std::string result = result_line(store);
    // Logged after the loop, so it shows the final texts; the return value rests on this entry
    // alone, not on the notes about standard passwords.
    const bool written = log.add('+', result);
    if (settings.debug) say("\n\n" + result + "\n");
    return written;
}

}  // namespace quildar
