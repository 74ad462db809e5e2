// What a road needs to be run again for its number, kept from before the script's first
// line until the point stands (or is taken off): the passwords, the N values, the script
// and which of its lines are done. One file per number in the node's folder,
// "quildar-<number>.offen", readable by its owner alone (it holds the passwords), and
// replaced whole through the platform's rewrite at every change, so it is always the old
// or the new one.
//
// The file is CP437 text, one "key=value" a line, CR LF:
//
//   Point=5                      the number
//   Skript=quildar.cfg           the script the road runs
//   Pruefsumme=1a2b...           a checksum and the size of the script's bytes: a road is
//   Groesse=2345                 finished only by the script it began with
//   Rueckweg=entfernen.cfg       the script that takes the point off ("Rueckweg" line)
//   PWD1=... PWD4=...            the passwords
//   N1=...  N7!=...              the N values ("!" before "=": found in an outside file)
//   Erledigt=12                  a script line that is done (its number, from 1)
//
// A value's bytes below 0x20, "%" and 0x7F are written as "%" and two hex digits.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "store.h"

namespace quildar {

struct Kept {
    std::uint32_t point = 0;
    std::string script;
    std::string script_sum;  // hex, empty when not known
    std::uint64_t script_size = 0;
    std::string removal_script;
    Store values;        // passwords and N values (with their outside marks)
    std::set<int> done;  // script lines done
};

// "quildar-5.offen"
std::string kept_name(std::uint32_t point);

// A checksum of a script's bytes (64-bit FNV-1a, as 16 hex digits).
std::string script_sum(std::string_view bytes);

// Writes the file anew, durably; readable by its owner alone.
platform::Status save_kept(const Kept& kept);

// Reads the file of `point`: is_missing() when there is none.
platform::Status load_kept(std::uint32_t point, Kept* out);

// Removes the file of `point`; none is no error.
platform::Status drop_kept(std::uint32_t point);

// The file's text, and the values read back from it (false: not such a file).
std::string kept_text(const Kept& kept);
bool parse_kept(std::string_view text, Kept* out);

}  // namespace quildar
