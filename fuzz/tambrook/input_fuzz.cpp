// Control file lines, addresses and old index files from arbitrary bytes: no crash, and
// the index built from them always fits the node file it is built for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "control.h"
#include "node_index.h"
#include "nodefile.h"

using namespace tambrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);

    // The first half is a control file, the rest an old index.
    std::string_view text = in.substr(0, size / 2);
    std::string_view index_bytes = in.substr(size / 2);

    Control control;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        apply_control_line(text.substr(start, end - start), &control);
        start = end + 1;
    }

    std::string tmpl(kRecordSize, '\x5a');
    std::string record = make_point_record(tmpl, control.point, control.name, control.password);
    if (record.size() != kRecordSize) std::abort();
    if (static_cast<unsigned char>(record[kNameAt]) > kNameMax) std::abort();

    // A node file of the old index's own addresses, one fewer than it has entries.
    std::vector<IndexEntry> old = parse_index(index_bytes);
    std::vector<Address> records;
    for (std::size_t i = 0; i + 1 < old.size() && records.size() < 1000; ++i)
        records.push_back(old[i].address);
    const std::size_t old_records = records.size();
    records.push_back(control.point);
    std::vector<IndexEntry> table = build_index(records, old, old_records);
    if (table.size() != records.size()) std::abort();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].number > old_records) std::abort();
        if (i > 0 && table[i].address < table[i - 1].address) std::abort();
    }
    return 0;
}
