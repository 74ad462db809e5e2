/*
 * Turns entry numbers, counted from 1, into the addresses, names and passwords of the sample node,
 * and parses addresses given as text. What is made up depends on the number alone, for passwords
 * also on the role; no state is kept, so calls may come in any order.
 */
#include "points.h"

#include <charconv>

namespace fixtures {

namespace {

// A decimal number up to 65535 at the front of text; the text behind it is left in `rest`.
std::optional<std::uint16_t> number(std::string_view text, std::string_view* rest) {
    // The wider type lets 70000 parse and then fail the range test; a number too big even for
    // unsigned sets ec instead.
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data() || value > 65535) return std::nullopt;
    *rest = text.substr(static_cast<std::size_t>(end - text.data()));
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<Address> parse_address(std::string_view text) {
    // a domain behind the address ("@fidonet") names the network, not the entry
    text = text.substr(0, text.find('@'));
    Address a;
    std::string_view rest;
    auto zone = number(text, &rest);
    if (!zone || rest.empty() || rest[0] != ':') return std::nullopt;
    // rest is both source and target here: substr(1) makes its own view before number() overwrites
    // rest.
    auto net = number(rest.substr(1), &rest);
    if (!net || rest.empty() || rest[0] != '/') return std::nullopt;
    auto node = number(rest.substr(1), &rest);
    if (!node) return std::nullopt;
    a.zone = *zone;
    a.net = *net;
    a.node = *node;
    if (rest.empty()) return a;
    if (rest[0] != '.') return std::nullopt;
    auto point = number(rest.substr(1), &rest);
    if (!point || !rest.empty()) return std::nullopt;
    a.point = *point;
    return a;
}

Address point_address(std::uint32_t i) {
    const std::uint32_t k = i - 1;
    Address a = kNode;
    // Entry 65535 has k = 65534 and is 1000.65535; entry 65536 has k = 65535 and moves on to
    // 1001.1.
    a.node = static_cast<std::uint16_t>(kNode.node + k / kPointsPerNode);
    a.point = static_cast<std::uint16_t>(k % kPointsPerNode + 1);
    return a;
}

std::string point_name(std::uint32_t i) {
    static const char* const first[] = {"Anna",  "Bernd", "Clara", "Dieter", "Elke",  "Frank",
                                        "Gerda", "Hans",  "Ilse",  "Jens",   "Karin", "Lutz",
                                        "Maren", "Nils",  "Olga",  "Peter"};
    static const char* const last[] = {"Berger", "Claasen", "Dierks", "Evers",  "Fuchs",  "Grote",
                                       "Hansen", "Ivers",   "Jahnke", "Krause", "Lange",  "Meyer",
                                       "Nagel",  "Otten",   "Peters", "Quast",  "Richter"};
    // Entry 17 is Anna Richter and entry 18 Bernd Berger; entry 273 is Anna Berger again, like
    // entry 1.
    const std::uint32_t k = i - 1;
    const std::uint32_t nf = sizeof first / sizeof *first;
    const std::uint32_t nl = sizeof last / sizeof *last;
    // 16 first names by 17 last names: neighbours never share a name, and 272 names repeat
    return std::string(first[k % nf]) + " " + last[k % nl];
}

std::string point_password(std::uint32_t i, Role role) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The + 1 lets the first role, whose value is 0, change the seed too. The products wrap at 32
    // bits.
    std::uint32_t h = i * 2654435761u ^ (static_cast<std::uint32_t>(role) + 1) * 40503u;
    if (h == 0) h = 1;  // the shift register would stay at zero
    std::string pw;
    for (int c = 0; c < 8; ++c) {
        h ^= h << 13;
        h ^= h >> 17;
        h ^= h << 5;
        pw += digits[h % 36];
    }
    return pw;
}

std::string masked(std::string_view password) {
    return std::string(password.size(), '*');
}

}  // namespace fixtures
