/*
 * Builds link records as raw bytes at fixed offsets, so struct padding plays no part. fresh_record
 * starts from zeroes and adds the command line's values, fixed values and settings from IMAIL.CFG;
 * copied_record starts from an existing record and overwrites only some fields. Both write the
 * link's identity through the same helper. record_address reads back what put_address writes, so
 * the two must keep the same field order.
 */
#include "link_record.h"

#include <algorithm>
#include <string_view>

#include "platform/bytes.h"

namespace parlo {

namespace {

void put_u16(LinkRecord* r, std::size_t at, std::uint16_t v) {
    platform::put_le16(r->data() + at, v);
}

void put_u32(LinkRecord* r, std::size_t at, std::uint32_t v) {
    platform::put_le32(r->data() + at, v);
}

// Takes eight bytes: written at offset 1, the four parts lie at 1, 3, 5 and 7, and the name
// follows at 9.
void put_address(LinkRecord* r, std::size_t at, const Address& a) {
    put_u16(r, at, a.zone);
    put_u16(r, at + 2, a.net);
    put_u16(r, at + 4, a.node);
    put_u16(r, at + 6, a.point);
}

template <typename Bytes>
void put_bytes(LinkRecord* r, std::size_t at, const Bytes& bytes) {
    // The whole container is copied with no limit of its own, so its size must fit the field.
    std::copy(bytes.begin(), bytes.end(), r->begin() + static_cast<std::ptrdiff_t>(at));
}

void put_text(LinkRecord* r, std::size_t at, std::string_view text, std::size_t size) {
    // Clearing the field first leaves zeroes behind a short text: "IMAIL" in 11 bytes is followed
    // by six of them.
    std::fill_n(r->begin() + static_cast<std::ptrdiff_t>(at), size, 0);
    put_bytes(r, at, text.substr(0, size));
}

// The fields that always come from the command line.
void put_link_identity(const LinkValues& v, LinkRecord* r) {
    put_address(r, rec::kAddress, v.address);
    // The arrays are copied at full size with their zeroes, so nothing of a longer name or
    // password survives in a copied record.
    put_bytes(r, rec::kName, v.name);
    put_bytes(r, rec::kArealinkPassword, v.arealink_password);
    put_bytes(r, rec::kPktPassword, v.pkt_password);
    put_bytes(r, rec::kTicPassword, v.tic_password);
}

}  // namespace

Address record_address(const std::uint8_t* record) {
    const std::uint8_t* a = record + rec::kAddress;
    return Address{platform::get_le16(a), platform::get_le16(a + 2), platform::get_le16(a + 4),
                   platform::get_le16(a + 6)};
}

LinkRecord fresh_record(const LinkValues& v, const ImailConfig& config, std::uint32_t created) {
    // Bytes not set below stay 0. That includes the first one, so the record cannot be taken for
    // the end mark.
    LinkRecord r{};
    put_link_identity(v, &r);
    put_u16(&r, rec::kSecurity, v.security);
    put_bytes(&r, rec::kMailGroups, v.mail_groups);
    put_bytes(&r, rec::kFileGroups, v.file_groups);

    put_text(&r, rec::kMailerText, "IMAIL", rec::kTextSize);
    r[rec::kSettingBits] = 0x06;
    r[rec::kSettingBits + 1] = 0x18;
    r[rec::kSettingBits + 2] = 0x22;
    r[rec::kSetting92] = config.byte_at(cfg::kSetting92);
    r[rec::kSetting96] = 1;
    r[rec::kZoneIndex] = config.zone_index(v.address.zone);
    r[rec::kSetting98] = config.byte_at(cfg::kSetting98);
    r[rec::kSetting99] = config.byte_at(cfg::kSetting99);
    put_u16(&r, rec::kSetting104, config.word_at(cfg::kSetting104));
    put_u16(&r, rec::kSetting106, config.word_at(cfg::kSetting106));
    put_u16(&r, rec::kSetting112, 1);
    put_u32(&r, rec::kCreated, created);
    put_address(&r, rec::kSecondAddress, v.address);
    r[rec::kSetting671] = config.byte_at(cfg::kSetting671);
    put_text(&r, rec::kFileText, "IFILE", rec::kTextSize);
    return r;
}

LinkRecord copied_record(const LinkValues& v, const std::uint8_t* default_record) {
    LinkRecord r;
    std::copy_n(default_record, kRecordSize, r.begin());
    put_link_identity(v, &r);
    // Without these tests, the zeroes that stand for values not given would wipe out the default
    // node's security and groups.
    if (v.security_given) put_u16(&r, rec::kSecurity, v.security);
    if (v.mail_groups_given) put_bytes(&r, rec::kMailGroups, v.mail_groups);
    if (v.file_groups_given) put_bytes(&r, rec::kFileGroups, v.file_groups);
    return r;
}

}  // namespace parlo
