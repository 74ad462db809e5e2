// Drives PARLO's command line and its record-by-record node file editing with arbitrary
// bytes: the text before the first NUL is the command line (one argument per line), the
// rest is a stream of link records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "imail_config.h"
#include "link_record.h"
#include "node_file.h"

namespace {

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        args.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t nul = input.find('\0');
    std::string_view line = input.substr(0, nul);
    std::string_view records = nul == std::string_view::npos ? "" : input.substr(nul + 1);

    parlo::LinkValues values;
    if (!parlo::parse_command_line(split_lines(line), &values)) return 0;

    std::string block(parlo::kConfigSize, '\0');
    block.replace(548, std::min<std::size_t>(records.size(), 171 * 50),
                  records.substr(0, 171 * 50));
    const parlo::ImailConfig config(block);
    parlo::LinkRecord fresh = parlo::fresh_record(values, config, 0);
    parlo::LinkInserter inserter(values, values.default_node_given ? nullptr : &fresh);

    std::string out;
    inserter.begin(&out);
    for (std::size_t at = 0; at + parlo::kRecordSize <= records.size(); at += parlo::kRecordSize) {
        const auto* record = reinterpret_cast<const std::uint8_t*>(records.data() + at);
        std::size_t before = out.size();
        auto step = inserter.record(record, &out);
        if (step != parlo::LinkInserter::Step::kKept) {
            if (out.size() - before > parlo::kRecordSize) std::abort();
            break;
        }
        // a kept record is written as it was, behind at most one new record
        if (out.compare(out.size() - parlo::kRecordSize, parlo::kRecordSize,
                        records.substr(at, parlo::kRecordSize)) != 0) {
            std::abort();
        }
    }
    if (out.size() % parlo::kRecordSize != 0) std::abort();
    return 0;
}
