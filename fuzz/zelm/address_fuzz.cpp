// Any text either reads as an address that prints and reads back the same, or names a part
// and leaves the address it was given alone; a record built from it holds the address and a
// closed password field that reads back as the password.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "address.h"
#include "session_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const zelm::Address untouched{7, 7, 7, 7};
    zelm::Address a = untouched;
    zelm::AddressPart bad = zelm::parse_address(text, &a);
    if (bad != zelm::AddressPart::None) {
        if (!(a == untouched)) std::abort();
        return 0;
    }
    zelm::Address back;
    if (zelm::parse_address(zelm::to_text(a), &back) != zelm::AddressPart::None || !(back == a))
        std::abort();

    // the text's first characters as the password, up to its first NUL (a NUL would end
    // it in the field as well)
    std::string_view password = text.substr(0, zelm::kMaxPassword);
    password = password.substr(0, password.find('\0'));
    std::string record = zelm::encode_record(a, password);
    if (record.size() != zelm::kRecordSize || !(zelm::record_address(record.data()) == a) ||
        record[16] != '\0' || record[17] != 1 || zelm::record_password(record.data()) != password)
        std::abort();
    return 0;
}
