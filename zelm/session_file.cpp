/*
 * Encodes, decodes and finds the fixed-size records of a session file, and writes the changed copy
 * through a Rewrite. An index found by find_record counts from 0 and can be passed to
 * write_without. The write functions do not commit; the caller does that afterwards.
 */
#include "session_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bytes.h"

namespace zelm {
namespace {

// Records are searched this many at a time (64 KiB less a little).
constexpr std::uint64_t kBlockRecords = 65536 / kRecordSize;

}  // namespace

std::string encode_record(const Address& address, std::string_view password) {
    // The zero fill also pads a short password, and record_password relies on that to find its
    // end.
    std::string out(kRecordSize, '\0');
    platform::put_le16(out.data(), address.zone);
    platform::put_le16(out.data() + 2, address.net);
    platform::put_le16(out.data() + 4, address.node);
    platform::put_le16(out.data() + 6, address.point);
    const std::string_view kept = password.substr(0, kMaxPassword);
    std::memcpy(out.data() + kPasswordAt, kept.data(), kept.size());
    out[kRecordSize - 1] = static_cast<char>(kStatusActive);
    return out;
}

Address record_address(const char* record) {
    return Address{platform::get_le16(record), platform::get_le16(record + 2),
                   platform::get_le16(record + 4), platform::get_le16(record + 6)};
}

std::string record_password(const char* record) {
    const char* field = record + kPasswordAt;
    // A password that fills the whole field has no NUL, so the search stays within the field.
    const void* nul = std::memchr(field, '\0', kPasswordField);
    const std::size_t n = nul == nullptr
                              ? kPasswordField
                              : static_cast<std::size_t>(static_cast<const char*>(nul) - field);
    return std::string(field, n);
}

platform::Status find_record(platform::File& file, std::uint64_t records, const Address& address,
                             std::optional<std::uint64_t>* index, std::string* record) {
    index->reset();
    // A small file gets a buffer of just its size; with no records the loop never runs.
    std::vector<char> buf(static_cast<std::size_t>(std::min(kBlockRecords, records)) * kRecordSize);
    for (std::uint64_t at = 0; at < records;) {
        const std::uint64_t n = std::min(kBlockRecords, records - at);
        platform::Status s = file.pread_exact(buf.data(), n * kRecordSize, at * kRecordSize);
        if (!s.ok()) return s;
        for (std::uint64_t i = 0; i < n; ++i) {
            const char* r = buf.data() + i * kRecordSize;
            if (record_address(r) == address) {
                *index = at + i;
                record->assign(r, kRecordSize);
                return s;
            }
        }
        at += n;
    }
    return platform::Status::Ok();
}

bool write_appended(platform::Rewrite& rw, std::string_view record) {
    // The old content must be copied first for the record to land at the end.
    return rw.copy_rest() && rw.write(record);
}

bool write_without(platform::Rewrite& rw, std::uint64_t index) {
    // For index 2, two records are copied, the third is skipped and the rest follows. A failed
    // step stops the chain.
    return rw.copy(index * kRecordSize) && rw.skip(kRecordSize) && rw.copy_rest();
}

}  // namespace zelm
