// IMail's link record (1,024 bytes) as far as PARLO reads or writes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "command_line.h"
#include "imail_config.h"

namespace parlo {

constexpr std::size_t kHeaderSize = 1024;
constexpr std::size_t kRecordSize = 1024;
constexpr std::uint8_t kEndMark = 0xFF;

using LinkRecord = std::array<std::uint8_t, kRecordSize>;

namespace rec {
constexpr std::size_t kFirstByte = 0;
constexpr std::size_t kAddress = 1;
constexpr std::size_t kName = 9;
constexpr std::size_t kArealinkPassword = 46;
constexpr std::size_t kPktPassword = 67;
constexpr std::size_t kMailerText = 76;  // "IMAIL"
constexpr std::size_t kTextSize = 11;
constexpr std::size_t kSettingBits = 87;  // three bytes
constexpr std::size_t kSetting92 = 92;
constexpr std::size_t kSetting96 = 96;
constexpr std::size_t kZoneIndex = 97;
constexpr std::size_t kSetting98 = 98;
constexpr std::size_t kSetting99 = 99;
constexpr std::size_t kSecurity = 102;
constexpr std::size_t kSetting104 = 104;
constexpr std::size_t kSetting106 = 106;
constexpr std::size_t kSetting112 = 112;
constexpr std::size_t kCreated = 114;
constexpr std::size_t kSecondAddress = 294;
constexpr std::size_t kMailGroups = 302;
constexpr std::size_t kFileGroups = 398;
constexpr std::size_t kSetting671 = 671;
constexpr std::size_t kTicPassword = 672;
constexpr std::size_t kFileText = 700;  // "IFILE"
}  // namespace rec

Address record_address(const std::uint8_t* record);
inline bool is_end_mark(const std::uint8_t* record) {
    return record[0] == kEndMark;
}

// A record made from nothing but the command line and IMAIL.CFG; `created` is the run's
// start as a packed DOS date and time.
LinkRecord fresh_record(const LinkValues& values, const ImailConfig& config, std::uint32_t created);

// A copy of the default node's record with the new link's address, name and passwords,
// and its security and group maps where the command line gave them.
LinkRecord copied_record(const LinkValues& values, const std::uint8_t* default_record);

}  // namespace parlo
