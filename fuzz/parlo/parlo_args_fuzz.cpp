// Drives PARLO's command line with arguments of any bytes (an argument cannot hold a NUL,
// so the input is cut into arguments at NUL bytes): whatever a value holds, an accepted
// command line puts no control character into a field of the new record, no line end into
// a log line, and no control sequence on the console; fields keep their sizes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "entry_view.h"
#include "imail_config.h"
#include "link_record.h"
#include "run_log.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The field's text holds no control character, and behind it there are zero bytes only.
void check_field(const std::uint8_t* field, std::size_t size) {
    std::size_t end = 0;
    while (end < size && field[end] != 0) check(!is_control(static_cast<char>(field[end++])));
    for (; end < size; ++end) check(field[end] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    for (std::size_t start = 0; start <= input.size();) {
        std::size_t end = input.find('\0', start);
        if (end == std::string_view::npos) end = input.size();
        args.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }

    const parlo::Options options = parlo::parse_options(args);
    if (!options.unknown.empty()) {
        check(options.unknown[0] == '-');
        return 0;
    }
    check(options.first_switch <= args.size());
    const std::vector<std::string> switches(args.begin() + options.first_switch, args.end());
    parlo::LinkValues values;
    if (!parlo::parse_command_line(switches, &values, options.mode)) return 0;
    check(values.address_seen);
    if (values.log_path_given) check(values.log_path.ends_with("PARLO.LOG"));
    const parlo::ValueCheck verdict = parlo::check_values(values, options.mode);
    if (verdict.problem != parlo::ValueProblem::kNone) {
        check(!verdict.what.empty() && verdict.what[0] == '/');
        return 0;
    }
    if (options.mode == parlo::Mode::kRemove) return 0;

    // what an accepted add writes: the record's fields, the log's lines, the console's view
    const parlo::LinkRecord r =
        parlo::fresh_record(values, parlo::ImailConfig(std::string(parlo::kConfigSize, '\0')), 0);
    check_field(r.data() + parlo::rec::kName, parlo::kNameSize);
    check_field(r.data() + parlo::rec::kArealinkPassword, parlo::kPasswordSize);
    check_field(r.data() + parlo::rec::kPktPassword, parlo::kPktPasswordSize);
    check_field(r.data() + parlo::rec::kTicPassword, parlo::kPasswordSize);
    const std::string name = parlo::field_text(values.name.data(), values.name.size());
    check(name.find_first_not_of(' ') != std::string::npos);

    const std::string line = parlo::format_log_line(' ', std::tm{}, "  Name: " + name);
    check(line.find_first_of("\r\n") == line.size() - 2);
    for (const std::string& shown : parlo::entry_lines(r.data(), "new", r.data(), "template")) {
        for (char c : shown) check(!is_control(c));
    }
    return 0;
}
