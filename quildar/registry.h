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

// Gives out the next free number into store.point. Returns 0, or the run's return code:
// 253 none left, 254 the registry cannot be written, 255 it cannot be read. The registry
// is locked from the first read to the append, so runs at the same moment take turns. In
// debug mode it is read but not changed.
int allocate_point(Store& store, bool debug, Log& log);

}  // namespace quildar
