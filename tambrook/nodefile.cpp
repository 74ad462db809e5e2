/*
 * Reads and builds node records as raw bytes, with little-endian address words and counted
 * strings. scan_node_file() gathers the addresses in one pass and copies the default record, which
 * can then serve make_point_record() as its template. The field helpers do not check the record's
 * length; callers pass whole records.
 */
#include "nodefile.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace tambrook {

namespace {

// A 40-character text with `max` 35 is stored as length 35 and its first 35 characters. The record
// must already reach that far.
void set_counted(std::string& record, std::size_t at, std::size_t max, std::string_view text) {
    std::size_t n = std::min(text.size(), max);
    record[at] = static_cast<char>(n);
    std::memcpy(record.data() + at + 1, text.data(), n);
}

// 169 records: a little over 64 KiB per read.
constexpr std::size_t kBlockRecords = 169;

}  // namespace

Address record_address(std::string_view record) {
    const char* p = record.data() + kAddressAt;
    return Address{platform::get_le16(p), platform::get_le16(p + 2), platform::get_le16(p + 4),
                   platform::get_le16(p + 6)};
}

// A damaged length byte cannot lead past the field: 200 with `max` 20 gives 20 characters.
std::string record_text(std::string_view record, std::size_t at, std::size_t max) {
    const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(record[at]), max);
    return std::string(record.substr(at + 1, n));
}

std::string make_point_record(std::string_view template_record, const Address& address,
                              std::string_view name, std::string_view password) {
    std::string record(template_record.substr(0, kRecordSize));
    // A template shorter than a record is filled up with zero bytes, so the writes below stay
    // inside it.
    record.resize(kRecordSize, '\0');
    char* p = record.data() + kAddressAt;
    platform::put_le16(p, address.zone);
    platform::put_le16(p + 2, address.net);
    platform::put_le16(p + 4, address.node);
    platform::put_le16(p + 6, address.point);
    set_counted(record, kNameAt, kNameMax, name);
    set_counted(record, kPasswordAt, kPasswordMax, password);
    set_counted(record, kSecondPasswordAt, kPasswordMax, password);
    return record;
}

platform::Status scan_node_file(platform::File& file, std::uint64_t records,
                                const Address& default_point, const Address& point,
                                NodeFileScan* out) {
    *out = NodeFileScan{};
    out->addresses.reserve(records);
    std::string block(kBlockRecords * kRecordSize, '\0');
    // 400 records are read as 169, 169 and 62. `done` is also the number of the block's first
    // record.
    for (std::uint64_t done = 0; done < records;) {
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlockRecords, records - done));
        // A file that ends before the size it had a moment ago is an error, never a
        // shorter scan.
        platform::Status s = file.pread_exact(block.data(), n * kRecordSize, done * kRecordSize);
        if (!s.ok()) return s;
        for (std::size_t i = 0; i < n; ++i) {
            std::string_view record(block.data() + i * kRecordSize, kRecordSize);
            Address a = record_address(record);
            out->addresses.push_back(a);
            // The two tests are independent, since one record may match both. The bytes are copied
            // because the next read overwrites `block`.
            if (!out->default_at && a == default_point) {
                out->default_at = done + i;
                out->default_record.emplace(record);
            }
            if (!out->point_at && a == point) {
                out->point_at = done + i;
                out->point_record.emplace(record);
            }
        }
        done += n;
    }
    return platform::Status::Ok();
}

}  // namespace tambrook
