/*
 * Turns the command line into changes to Settings and Store. handle_arguments tests each argument
 * against the option prefixes in a fixed order, and the first match decides; the helpers above it
 * parse and check the values that are numbers. log_name_from makes a pass of its own, so the log's
 * name can be known before handle_arguments writes to the log.
 */
#include "args.h"

#include "console_out.h"
#include "numbers.h"
#include "platform/ascii.h"
#include "text.h"

namespace quildar {

std::string masked(std::string_view secret) {
    return std::string(secret.size(), '*');
}

std::string log_name_from(const std::vector<std::string>& args, const std::string& fallback) {
    // A bare "-l:" gives an empty name, not the fallback.
    for (const auto& a : args)
        if (platform::ascii_istarts_with(a, "-l:")) return a.substr(3, kLogNameLimit);
    return fallback;
}

namespace {

void take_n_value(const std::string& arg, Store& store, Log& log) {
    // the number stands right behind a lower-case "-n"
    std::optional<std::int32_t> x;
    if (arg.size() > 1 && arg[1] == 'n') x = read_int(std::string_view(arg).substr(2));
    if (!x || *x < 1 || *x > Store::kTopN) {
        log.add('!', M("Ungültiger '-n'-Parameter: '%s'", {arg}));
        log.add('!',
                M("Die Werte für -n reichen von -n1 bis -n%s", {std::to_string(Store::kTopN)}));
        return;
    }
    // The caller has made sure that there is a colon. The text begins behind the first one, so
    // that of "-n5:a:b" is "a:b".
    std::string text = arg.substr(arg.find(':') + 1);
    store.set_n(*x, text, false);
    // Logs the text as read back from the store, not as it was passed in.
    log.add('+', M("Speichere '%s' als $N%s$", {store.n(*x).text, std::to_string(*x)}));
}

// A point number, or an address whose point part is taken.
std::optional<std::uint32_t> point_of(std::string_view value) {
    // "2:2448/1000.5" leaves "5"; a value without a dot is read whole.
    std::size_t dot = value.find('.');
    if (dot != std::string_view::npos) value = value.substr(dot + 1);
    return read_unsigned(value);
}

void take_point(std::string_view value, Store& store, Log& log) {
    // A value that gives no number leaves the point as it was; the log line shows the number in
    // force either way.
    if (auto n = point_of(value)) store.point = *n;
    log.add('+', M("Point-Nr. vorgegeben: '%s'", {std::to_string(store.point)}));
}

// The number to take out or to finish: plain decimal digits and nothing else, so that an
// address ("2:2448/1000.5", whose zone would read as 2) or an empty value never names a
// point.
std::optional<std::uint32_t> plain_number(std::string_view value) {
    std::uint32_t n = 0;
    if (value.empty()) return std::nullopt;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        // n stops growing once it passes 65535, while the remaining characters are still checked.
        // Without the test 4294967297 would wrap around to 1 and be accepted; with it n stays at
        // 429496 and is refused below.
        if (n <= 65535) n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // 0 is refused, but leading zeros are not: "007" gives 7.
    if (n < 1 || n > 65535) return std::nullopt;
    return n;
}

// -del: and -weiter: take the number into `target`; a text that is none is kept for the
// refusal, and the number is forgotten.
void take_point_option(std::string_view option, std::string_view value, std::uint32_t* target,
                       const char* refused, const char* taken, Settings& settings, Log& log) {
    const auto n = plain_number(value);
    if (!n) {
        // Kept together with its option, as in "-del:12a". A good number in a later argument does
        // not clear it.
        settings.bad_number = std::string(option) + std::string(value);
        *target = 0;
        log.add('!', M(refused, {value}));
        return;
    }
    *target = *n;
    log.add('+', M(taken, {std::to_string(*n)}));
}

}  // namespace

void handle_arguments(const std::vector<std::string>& args, Settings& settings, Store& store,
                      Log& log) {
    for (const auto& arg : args) {
        const std::string_view a(arg);
        // The order of the tests matters where prefixes overlap: "-cfg:" must come before "-c" and
        // "-macro:" before "-m", because the short forms match whatever begins with them.
        if (platform::ascii_istarts_with(a, "-cfg:")) {
            settings.script_name = arg.substr(5);
            settings.script_given = true;
            log.add('+', M("Alternative Config vorgegeben: '%s'", {settings.script_name}));
        } else if (platform::ascii_istarts_with(a, "-macro:")) {
            settings.macro_name = arg.substr(7);
            log.add('+', M("Alternative Macro-Datei vorgegeben: '%s'", {settings.macro_name}));
        } else if (platform::ascii_istarts_with(a, "-del:")) {
            take_point_option("-del:", a.substr(5), &settings.remove,
                              "Ungültige Point-Nr. zum Austragen: '%s'",
                              "Point-Nr. zum Austragen vorgegeben: '%s'", settings, log);
        } else if (platform::ascii_istarts_with(a, "-weiter:")) {
            take_point_option("-weiter:", a.substr(8), &settings.finish,
                              "Ungültige Point-Nr. zum Fertigstellen: '%s'",
                              "Point-Nr. zum Fertigstellen vorgegeben: '%s'", settings, log);
        } else if (platform::ascii_istarts_with(a, "-c")) {
            settings.autoconfig = true;
        } else if (platform::ascii_istarts_with(a, "-m")) {
            settings.macros = true;
        } else if (platform::ascii_istarts_with(a, "-pwd:")) {
            // Every password gets the same value, so the log line below can show the first one,
            // masked, for all of them.
            for (int i = 1; i <= Store::kPasswords; ++i) store.set_password(i, a.substr(5), false);
            // passwords reach the log in the clear only in the result line
            log.add('+', M("Passwörter vorgegeben: '%s'", {masked(store.password(1).text)}));
        } else if (platform::ascii_istarts_with(a, "-pnt:")) {
            take_point(a.substr(5), store, log);
        } else if (platform::ascii_istarts_with(a, "-scrn")) {
            settings.debug = true;
            // Fetched before the next entry is added, which would otherwise be the last text
            // itself.
            const std::string before = log.last_text();
            log.add('+', M("Ausgabe erfolgt am Bildschirm."));
            say(M("\n%s.\nAusgabe erfolgt am Bildschirm!", {before}));
        } else if (platform::ascii_istarts_with(a, "-n") && a.find(':') != std::string_view::npos) {
            // "-N5:x" gets here too, as the prefix test ignores case, and is refused inside for
            // its capital letter. "-n5" without a colon ends up among the unknown parameters.
            take_n_value(arg, store, log);
        } else if (platform::ascii_istarts_with(a, "-l:")) {
            // taken before every other argument
        } else if (platform::ascii_istarts_with(a, "-std:")) {
            settings.std_prefix = platform::ascii_upper(a.substr(5));
            log.add('+',
                    M("Präfix der Standardpasswörter vorgegeben: '%s'", {settings.std_prefix}));
        } else {
            log.add('?', M("Unbekannter Parameter '%s' ignoriert.", {arg}));
        }
    }
}

}  // namespace quildar
