/*
 * Turns the start of a text into a FidoNet address with optional wildcards and domain, and
 * compares addresses by their numbers. Parsing goes left to right, each part being tried only if
 * the one before it was found with its separator. The wildcard level runs through all these steps,
 * and the fields are filled only once the whole form is accepted.
 */
#include "node_address.h"

#include <tuple>

namespace orvel {
namespace {

constexpr std::uint16_t kWild = 65535;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_domain_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' ||
           c == '.' || c == '-';
}

// One part of an address at `at`: "*" (raising the wildcard level to `level` when none is
// set yet) or, while no wildcard is set, a run of digits. Returns the part's length.
std::size_t read_part(std::string_view text, std::size_t at, int level, int& wildcard) {
    if (at < text.size() && text[at] == '*') {
        if (wildcard == 0) wildcard = level;
        return 1;
    }
    if (wildcard != 0) return 0;
    std::size_t end = at;
    while (end < text.size() && is_digit(text[end])) ++end;
    return end - at;
}

// Decimal digits kept in 16 bits.
std::uint16_t number(std::string_view digits) {
    std::uint16_t v = 0;
    for (char c : digits) {
        if (!is_digit(c)) break;
        // The cast drops the higher bits at each digit, so "70000" gives 4464.
        v = static_cast<std::uint16_t>(v * 10 + (c - '0'));
    }
    return v;
}

}  // namespace

std::size_t NodeAddress::parse(std::string_view text) {
    *this = NodeAddress{};
    int level = 0;
    std::size_t zone_len = 0, net_len = 0, node_len = 0, point_len = 0;
    std::size_t net_at = 0, node_at = 0, point_at = 0;
    bool colon = false, slash = false;

    if (!text.empty() && text[0] == '*') {
        level = 4;
        zone_len = 1;
    } else {
        zone_len = read_part(text, 0, 4, level);
    }
    // `end` moves only when a part was really read, so a separator with nothing usable behind it
    // is left to the caller: "2:5/1." takes 5 characters.
    std::size_t end = zone_len;
    if (zone_len > 0 && zone_len < text.size() && text[zone_len] == ':') {
        colon = true;
        net_at = zone_len + 1;
        net_len = read_part(text, net_at, 3, level);
        if (net_len > 0) end = net_at + net_len;
    }
    if (net_len > 0 && net_at + net_len < text.size() && text[net_at + net_len] == '/') {
        slash = true;
        node_at = net_at + net_len + 1;
        node_len = read_part(text, node_at, 2, level);
        if (node_len > 0) end = node_at + node_len;
    }
    std::string_view domain_text;
    if (node_len > 0) {
        std::size_t dot = node_at + node_len;
        if (dot < text.size() && text[dot] == '.') {
            int probe = level;
            std::size_t len = read_part(text, dot + 1, 1, probe);
            if (len > 0) {
                level = probe;
                point_at = dot + 1;
                point_len = len;
                end = point_at + point_len;
            }
        }
        // An "@" is taken only with a domain character behind it; "2:280/1.5@fidonet" takes 17
        // characters, 9 of them before the "@".
        if (end + 1 < text.size() && text[end] == '@' && is_domain_char(text[end + 1])) {
            std::size_t d = end + 1;
            while (d < text.size() && is_domain_char(text[d])) ++d;
            domain_text = text.substr(end + 1, d - end - 1);
            end = d;
        }
    }

    bool complete = zone_len > 0 && colon && net_len > 0 && slash && node_len > 0;
    // A shortened form needs a wildcard: "*" and "2:*" pass, but "2:280" returns 0 with the fields
    // still zero from the reset.
    if (!(complete || level == 4 || (level >= 2 && colon))) return 0;

    wildcard = level;
    zone = level >= 4 ? kWild : number(text.substr(0, zone_len));
    net = level >= 3 ? kWild : number(text.substr(net_at, net_len));
    node = level >= 2 ? kWild : number(text.substr(node_at, node_len));
    // A point left out becomes 0, so "2:280/1" and "2:280/1.0" compare equal.
    point = level >= 1 ? kWild : (point_len > 0 ? number(text.substr(point_at, point_len)) : 0);
    domain = std::string(domain_text);
    return end;
}

std::string NodeAddress::format() const {
    return fidonet::to_text(*this);
}

bool less(const NodeAddress& a, const NodeAddress& b) {
    // The tuples compare as numbers from the zone down, so node 9 sorts before node 10, and a
    // wildcard part's 65535 behind any smaller number.
    return std::tie(a.zone, a.net, a.node, a.point) < std::tie(b.zone, b.net, b.node, b.point);
}

bool equal(const NodeAddress& a, const NodeAddress& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

}  // namespace orvel
