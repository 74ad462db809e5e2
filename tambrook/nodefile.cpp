#include "nodefile.h"

#include <algorithm>
#include <cstring>

namespace tambrook {

namespace {

std::uint16_t get16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

void put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

void set_counted(std::string& record, std::size_t at, std::size_t max, std::string_view text) {
    std::size_t n = std::min(text.size(), max);
    record[at] = static_cast<char>(n);
    std::memcpy(record.data() + at + 1, text.data(), n);
}

// 169 records: a little over 64 KiB per read.
constexpr std::size_t kBlockRecords = 169;

}  // namespace

Address record_address(std::string_view record) {
    return Address{get16(record, kAddressAt), get16(record, kAddressAt + 2),
                   get16(record, kAddressAt + 4), get16(record, kAddressAt + 6)};
}

std::string make_point_record(std::string_view template_record, const Address& address,
                              std::string_view name, std::string_view password) {
    std::string record(template_record.substr(0, kRecordSize));
    record.resize(kRecordSize, '\0');
    put16(record, kAddressAt, address.zone);
    put16(record, kAddressAt + 2, address.net);
    put16(record, kAddressAt + 4, address.node);
    put16(record, kAddressAt + 6, address.point);
    set_counted(record, kNameAt, kNameMax, name);
    set_counted(record, kPasswordAt, kPasswordMax, password);
    set_counted(record, kSecondPasswordAt, kPasswordMax, password);
    return record;
}

platform::Status scan_node_file(platform::File& file, std::uint64_t records,
                                const Address& default_point, NodeFileScan* out) {
    out->addresses.clear();
    out->addresses.reserve(records);
    out->default_record.reset();
    platform::Status s = file.seek(0);
    if (!s.ok()) return s;
    std::string block(kBlockRecords * kRecordSize, '\0');
    for (std::uint64_t done = 0; done < records;) {
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlockRecords, records - done));
        // A file that ends before the size it had a moment ago is an error, never a
        // shorter scan.
        s = file.read_exact(block.data(), n * kRecordSize);
        if (!s.ok()) return s;
        for (std::size_t i = 0; i < n; ++i) {
            std::string_view record(block.data() + i * kRecordSize, kRecordSize);
            Address a = record_address(record);
            out->addresses.push_back(a);
            if (!out->default_record && a == default_point) out->default_record.emplace(record);
        }
        done += n;
    }
    return platform::Status::Ok();
}

}  // namespace tambrook
