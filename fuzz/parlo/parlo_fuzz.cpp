// Drives PARLO's check and change of the node file with arbitrary bytes: the text before
// the first NUL is the command line (one argument per line, options such as "--remove"
// first), the rest is a node file (the header, then link records). The check's plan is
// applied to the bytes in memory, as the rewrite streams it to disk.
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
#include "parlo/tests/memory_stream.h"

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

parlo::Address address_at(std::string_view bytes, std::size_t at) {
    return parlo::record_address(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::vector<std::string> args = split_lines(input.substr(0, nul));
    const std::string_view file = nul == std::string_view::npos ? "" : input.substr(nul + 1);

    const parlo::Options options = parlo::parse_options(args);
    if (!options.unknown.empty()) return 0;
    const std::vector<std::string> switches(args.begin() + options.first_switch, args.end());
    parlo::LinkValues values;
    if (!parlo::parse_command_line(switches, &values, options.mode)) return 0;
    const bool adding = options.mode == parlo::Mode::kAdd;

    // the zone table of IMAIL.CFG comes from the same bytes
    std::string block(parlo::kConfigSize, '\0');
    block.replace(548, std::min<std::size_t>(file.size(), 171 * 50), file.substr(0, 171 * 50));
    const parlo::LinkRecord fresh = parlo::fresh_record(values, parlo::ImailConfig(block), 0);
    const bool with_fresh = adding && !values.default_node_given;

    parlo::NodeScanner scanner(values, options.mode);
    for (std::size_t at = parlo::kHeaderSize; at + parlo::kRecordSize <= file.size();
         at += parlo::kRecordSize) {
        if (!scanner.take(reinterpret_cast<const std::uint8_t*>(file.data() + at))) break;
    }
    const parlo::NodePlan plan = scanner.finish(file.size());
    if (plan.outcome != parlo::NodePlan::Outcome::kReady) {
        check(plan.outcome != parlo::NodePlan::Outcome::kNotFound || !adding);
        check(plan.outcome != parlo::NodePlan::Outcome::kDuplicate || adding);
        check(plan.outcome != parlo::NodePlan::Outcome::kNoDefaultNode ||
              (adding && values.default_node_given && plan.templates.empty()));
        return 0;
    }
    check(file.size() >= parlo::record_offset(plan.records));

    parlo_test::MemoryStream stream(file);
    check(parlo::apply_plan(stream, plan, values, with_fresh ? &fresh : nullptr));
    const std::string& out = stream.out();
    check(out.size() % parlo::kRecordSize == 0);
    check(out.compare(0, parlo::kHeaderSize, file.substr(0, parlo::kHeaderSize)) == 0);

    // Walk the new file beside the old list: the old records come back byte for byte and in
    // order, less those removed; every other record is a new link with the new address (the
    // old list cannot hold one, since that is a duplicate).
    auto removed = [&](std::uint64_t i) {
        return !adding && address_at(file, parlo::record_offset(i)) == values.address;
    };
    std::uint64_t i = 0;
    std::size_t new_links = 0;
    for (std::size_t at = parlo::kHeaderSize; at < out.size(); at += parlo::kRecordSize) {
        while (i < plan.records && removed(i)) ++i;
        if (i < plan.records &&
            out.compare(at, parlo::kRecordSize,
                        file.substr(parlo::record_offset(i), parlo::kRecordSize)) == 0) {
            ++i;
            continue;
        }
        check(adding && address_at(out, at) == values.address);
        ++new_links;
    }
    while (i < plan.records && removed(i)) ++i;
    check(i == plan.records);
    check(new_links == (adding ? (with_fresh ? 1 : plan.templates.size()) : 0));
    check(adding || !plan.removed.empty());
    check(!adding || new_links > 0);  // an add that is ready adds a link
    return 0;
}
