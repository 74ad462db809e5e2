// Any text either reads as an address that prints and reads back the same, or names a part.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "address.h"
#include "session_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    zelm::Address a;
    zelm::AddressPart bad = zelm::parse_address(text, &a);
    if (bad != zelm::AddressPart::None) return 0;
    zelm::Address back;
    if (zelm::parse_address(zelm::format_address(a), &back) != zelm::AddressPart::None ||
        !(back == a))
        std::abort();
    std::string record = zelm::encode_record(a, text.substr(0, zelm::kMaxPassword));
    if (record.size() != zelm::kRecordSize || !(zelm::record_address(record.data()) == a) ||
        record[16] != '\0' || record[17] != 1)
        std::abort();
    return 0;
}
