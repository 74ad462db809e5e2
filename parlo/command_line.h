// The command line: one switch per argument, its value written right behind it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fidonet/address.h"

namespace parlo {

using Address = fidonet::Address;
using fidonet::to_text;

// Groups 1 to 255 as eight little-endian 32-bit words: group n is bit n mod 32 of word
// n div 32, which is bit n mod 8 of byte n div 8.
using GroupMap = std::array<std::uint8_t, 32>;

constexpr std::size_t kNameSize = 37;
constexpr std::size_t kPasswordSize = 21;
constexpr std::size_t kPktPasswordSize = 9;

// Everything the command line says about the new link.
struct LinkValues {
    Address address;
    std::array<char, kNameSize> name{};  // no terminating zero when full
    std::array<char, kPasswordSize> arealink_password{};
    std::array<char, kPktPasswordSize> pkt_password{};
    std::array<char, kPasswordSize> tic_password{};

    std::uint16_t security = 0;
    bool security_given = false;
    GroupMap mail_groups{};
    bool mail_groups_given = false;
    GroupMap file_groups{};
    bool file_groups_given = false;
    std::string log_path;
    bool log_path_given = false;
    Address default_node;
    bool default_node_given = false;
    // Every part of the address typed holds digits only (an empty or missing part is 0).
    bool address_digits = true;
    bool default_node_digits = true;

    bool address_seen = false;
    bool name_seen = false;
    bool arealink_seen = false;
    bool pkt_seen = false;
    bool tic_seen = false;
};

// What the run is asked to do: add a link (the old program's only job) or remove one.
enum class Mode { kAdd, kRemove };

// The options in front of the switches: "--remove", "--dry-run", "--help", "--version".
struct Options {
    Mode mode = Mode::kAdd;
    bool dry_run = false;
    bool help = false;
    bool version = false;
    std::size_t first_switch = 0;  // index of the first argument behind the options
    std::string unknown;           // an argument starting with "-" that is no option
};

// Takes the leading arguments that begin with "-". An unknown one ends the reading and is
// kept in `unknown`: it is a usage error, never a switch or a file name.
Options parse_options(const std::vector<std::string>& args);

// Reads the arguments (CP437) into *out. False when an argument names no switch, a group
// list is malformed, or a required switch is missing (/A, /N and /PA to add a link, /A
// alone to remove one); the caller then shows the usage text.
bool parse_command_line(const std::vector<std::string>& args, LinkValues* out,
                        Mode mode = Mode::kAdd);

// A value the command line carries but that must not reach NODES.DAT or the log. Values
// come from a point's application, through QUILDAR's script, so they may hold anything.
enum class ValueProblem {
    kNone,
    kBadAddress,        // /A or /DN that cannot be read: a part that is not all digits,
                        // or no zone in /A
    kEmptyName,         // /N without a name, or with blanks only
    kControlCharacter,  // a byte below 32, or 127, in the name or a password
};
struct ValueCheck {
    ValueProblem problem = ValueProblem::kNone;
    std::string_view what;  // the switch: "/A", "/DN", "/N", "/PA", "/PP" or "/PT"
};

// Checks the fields the new record takes from the command line (what is cut off by a
// field's size never reaches the file and is not looked at). A removal needs no name.
ValueCheck check_values(const LinkValues& values, Mode mode);

// A decimal number with optional leading blanks and sign, reduced to its low 16 bits;
// empty text, or text that is not wholly a number, gives 0.
std::uint16_t parse_number(std::string_view text);

// zone:net/node.point; missing parts are 0. *digits_only (when given) tells whether every
// part holds nothing but digits: a letter, a blank, a sign or a further separator makes
// the text no address, although the parts that read still give numbers ("1:2x/3" is 1:0/3).
Address parse_address(std::string_view text, bool* digits_only = nullptr);

// Adds the groups of a list such as "1-10,12,30-40" to *map. False when an element does
// not start with a digit.
bool add_groups(std::string_view list, GroupMap* map);

// A zero-padded field up to its first zero byte.
std::string field_text(const char* field, std::size_t size);

}  // namespace parlo
