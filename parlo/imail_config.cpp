/*
 * Reads single fields out of the configuration block held in memory. The offsets are not checked
 * against the block's length, so the size the constructor asks for is what keeps the reads in
 * range.
 */
#include "imail_config.h"

#include <cstring>

#include "platform/bytes.h"

namespace parlo {

bool ImailConfig::version_ok() const {
    return byte_at(cfg::kVersion) == 7 && byte_at(cfg::kSubVersion) == 2;
}

std::uint8_t ImailConfig::byte_at(std::size_t offset) const {
    return static_cast<std::uint8_t>(block_[offset]);
}

std::uint16_t ImailConfig::word_at(std::size_t offset) const {
    return platform::get_le16(block_.data() + offset);
}

std::string ImailConfig::semaphore_dir() const {
    const char* field = block_.data() + cfg::kSemaphoreDir;
    const void* end = std::memchr(field, '\0', cfg::kSemaphoreDirSize);
    // A directory that fills all 80 bytes has no zero byte; memchr then gives null and the full
    // size is taken.
    return std::string(field, end ? static_cast<const char*>(end) - field : cfg::kSemaphoreDirSize);
}

std::uint8_t ImailConfig::zone_index(std::uint16_t zone) const {
    for (int k = 0; k < cfg::kZoneEntries; ++k) {
        std::size_t entry = cfg::kZoneTable + cfg::kZoneEntrySize * static_cast<std::size_t>(k);
        for (int j = 0; j < cfg::kZonesPerEntry; ++j) {
            std::uint16_t listed = word_at(entry + 2 * static_cast<std::size_t>(j));
            // Tested before the comparison, so zone 0 never matches and ends at the final return.
            if (listed == 0) break;  // the entry's list ends here
            if (listed == zone) return static_cast<std::uint8_t>(k);
        }
    }
    return 0;
}

}  // namespace parlo
