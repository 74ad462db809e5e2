// The point registry QUILDAR.TXT: the numbers already given out, one a line. It is read in
// chunks of at most 79 characters (a line end counting as one), every chunk is an entry
// of its own, and the lowest number from 1 to 65535 that no entry holds is the next one.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "log.h"
#include "store.h"

namespace quildar {

inline constexpr const char* kRegistryName = "QUILDAR.TXT";
inline constexpr std::size_t kChunkSize = 79;
inline constexpr std::uint32_t kTopPoint = 65535;

struct RegistryScan {
    std::uint32_t entries = 0;  // chunks read
    std::bitset<kTopPoint + 1> taken;
    std::string line_end = "\r\n";   // the file's own: the first one found
    bool ends_with_line_end = true;  // also for an empty file
    // The lowest number that no entry holds, 0 when all of 1 to 65535 are taken.
    std::uint32_t lowest_free() const;
};

// Takes the registry's bytes in pieces of any size; one pass, no table of entries.
class RegistryScanner {
  public:
    void feed(std::string_view bytes);
    RegistryScan finish();

  private:
    std::size_t take_whole_line(const char* p, const char* end);
    void take(char c);
    void end_chunk();

    RegistryScan scan_;
    bool pending_cr_ = false;
    bool line_end_seen_ = false;
    bool any_ = false;
    char last_ = '\n';
    std::size_t chunk_len_ = 0;
    enum class Parse { Leading, Digits, Done } parse_ = Parse::Leading;
    std::uint32_t value_ = 0;  // saturates above kTopPoint: such a number blocks nothing
};

// The registry is changed like every other file: written whole beside itself under this
// name and renamed over QUILDAR.TXT, so an append cut short (a full disk, a size limit, a
// loss of power) leaves the old registry, never a fragment of a number. It is not the
// script's "quildar.$$$", which another run may be writing in the same folder.
inline constexpr const char* kRegistryTempName = "quildar.tx$";

enum class RegistryResult {
    Done,
    NoneFree,     // every number from 1 to 65535 is taken
    CannotWrite,  // the registry cannot be changed (read-only, a full disk, a size limit)
    CannotRead,   // it cannot be opened or read
    NotListed,    // a number to take out is not in it
};

// Gives out the next free number into store.point. The registry is locked from the first
// read to the commit of the new registry, which holds the number before the lock goes: a
// run that waited reads it, so no number is given out twice, and nothing of the registry
// stays locked while the script runs (a script may edit QUILDAR.TXT itself). In debug
// mode it is read but not changed; a registry that may not be changed ends a rehearsal
// as it ends the real run.
RegistryResult allocate_point(Store& store, bool debug, Log& log);

// Checks, before a removal's script runs, that the registry may be changed and holds
// `number`: CannotWrite, CannotRead or NotListed as the removal itself would end.
RegistryResult check_removal(std::uint32_t number, Log& log);

// Checks that the registry holds `number` (it is only read): CannotRead or NotListed.
RegistryResult check_listed(std::uint32_t number, Log& log);

// Takes `number` out of the registry: every entry line that begins with it goes, every
// other byte stays. In debug mode the registry is only read. NotListed when no line holds
// it (the registry then stays as it was).
RegistryResult remove_point(std::uint32_t number, bool debug, Log& log);

// The lines of a registry with those of `number` taken out (the number at the start of a
// line, behind optional blanks, standing alone or followed by a non-digit). When the last
// line goes and had no line end, the line end before it goes too: the registry ends as it
// did before the number was appended.
std::string without_number(std::string_view registry, std::uint32_t number, bool* found);

}  // namespace quildar
