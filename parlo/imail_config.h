// IMAIL.CFG: IMail's configuration, read as one block of 13,312 bytes. Only the fields
// below are interpreted; PARLO never writes the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace parlo {

constexpr std::size_t kConfigSize = 13312;

// Offsets of the fields PARLO reads.
namespace cfg {
constexpr std::size_t kVersion = 2;  // holds 7
constexpr std::size_t kZoneTable = 548;
constexpr std::size_t kZoneEntrySize = 171;
constexpr int kZoneEntries = 50;
constexpr int kZonesPerEntry = 10;
constexpr std::size_t kSemaphoreDir = 9797;
constexpr std::size_t kSemaphoreDirSize = 80;
constexpr std::size_t kSetting92 = 10743;
constexpr std::size_t kSetting99 = 10757;
constexpr std::size_t kSetting98 = 10758;
constexpr std::size_t kSetting106 = 10763;
constexpr std::size_t kSetting104 = 10773;
constexpr std::size_t kSubVersion = 12376;  // holds 2
constexpr std::size_t kSetting671 = 12400;
}  // namespace cfg

class ImailConfig {
  public:
    // `block` must hold at least kConfigSize bytes.
    explicit ImailConfig(std::string block) : block_(std::move(block)) {}

    bool version_ok() const;
    std::uint8_t byte_at(std::size_t offset) const;
    std::uint16_t word_at(std::size_t offset) const;

    // The semaphore directory as written in the file, up to its first zero byte.
    std::string semaphore_dir() const;

    // The first zone table entry that lists `zone`; 0 when none does.
    std::uint8_t zone_index(std::uint16_t zone) const;

  private:
    std::string block_;
};

}  // namespace parlo
