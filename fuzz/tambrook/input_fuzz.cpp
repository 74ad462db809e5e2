// Control files of any bytes and line lengths, read through the file reader, and addresses:
// no crash and no hang; a value is taken only from a line of its own key, whole; nothing
// inside a value ever sets a key; the record and the index built from what was read fit
// their fields and the node file.
//
// The first byte chooses: bit 0 set, the rest is one value written into a NAME line with
// a POINTNUMMER line behind it; else the rest is a whole control file. Bit 1 reads it as
// typed in a UTF-8 locale.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "control.h"
#include "node_index.h"
#include "nodefile.h"
#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"

using namespace tambrook;

namespace {

std::string scratch_name() {
    const char* tmp = std::getenv("TMPDIR");
    return platform::join_path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp",
                               "tambrook_fuzz_" + std::to_string(::getpid()) + ".cfg");
}

Control read(std::string_view text) {
    const std::string name = scratch_name();
    platform::File out;
    if (!platform::File::open(name, platform::kWrite | platform::kCreate | platform::kTruncate,
                              &out)
             .ok() ||
        !out.write(text).ok() || !out.close().ok())
        std::abort();
    platform::File in;
    if (!platform::File::open(name, platform::kRead, &in).ok()) std::abort();
    Control c;
    if (!read_control(in, &c).ok()) std::abort();  // small files always read
    in.close();
    platform::remove_file(name);
    return c;
}

// The lines of a control file as the reader must see them: split at LF only, a CR LF
// pair is a line end, every other byte stays.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line(text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// True when some line, behind its leading blanks, begins with `key` and "=" column, and
// its value is `value`.
bool from_a_line_of(const std::vector<std::string>& lines, std::string_view key,
                    std::string_view value) {
    for (const std::string& line : lines) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        std::string_view l = std::string_view(line).substr(start);
        if (!platform::ascii_istarts_with(l, key)) continue;
        std::string_view v = key.size() + 1 < l.size() ? l.substr(key.size() + 1) : "";
        if (v == value) return true;
    }
    return false;
}

void check_record_and_index(const Control& c) {
    const Address point = read_address(c.point.value_or("")).value_or(Address{});
    std::string tmpl(kRecordSize, '\x5a');
    std::string record = make_point_record(tmpl, point, c.name, c.password);
    if (record.size() != kRecordSize) std::abort();
    if (static_cast<unsigned char>(record[kNameAt]) > kNameMax) std::abort();
    if (static_cast<unsigned char>(record[kPasswordAt]) > kPasswordMax) std::abort();
    if (!(record_address(record) == point)) std::abort();

    // a node file of addresses taken from the values' bytes, the point last
    std::vector<Address> records;
    const std::string bytes = c.name + c.password + c.nodefile;
    for (std::size_t i = 0; i + 8 <= bytes.size() && records.size() < 1000; i += 8)
        records.push_back(record_address(std::string_view(bytes).substr(i, 8)));
    records.push_back(point);
    std::vector<IndexEntry> table = build_index(records);
    if (table.size() != records.size()) std::abort();
    std::vector<bool> seen(records.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].number >= records.size() || seen[table[i].number]) std::abort();
        seen[table[i].number] = true;
        if (!(records[table[i].number] == table[i].address)) std::abort();
        if (i > 0 && table[i].address < table[i - 1].address) std::abort();
    }
    if (parse_index(encode_index(table)) != table) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    platform::set_utf8_locale_for_testing((flags & 2) != 0);

    if (flags & 1) {
        std::string value(rest);
        std::erase(value, '\n');
        const Control c = read("NAME=" + value + "\r\nPOINTNUMMER=1:2/3.4\r\n");
        // nothing inside the value is read as a key, and the value is whole
        if (c.point != "1:2/3.4" || !c.password.empty() || !c.nodefile.empty() ||
            !(c.default_point == Address{}) || c.default_point_given)
            std::abort();
        if (c.unrepresentable.empty()) {
            std::string want = value;
            if ((flags & 2) != 0 &&
                platform::control_text_to_cp437(&want) == platform::ControlText::kUnrepresentable)
                std::abort();
            if (c.name != want) std::abort();
        } else if (c.unrepresentable != std::vector<std::string>{"NAME"} || !c.name.empty()) {
            std::abort();
        }
        check_record_and_index(c);
        return 0;
    }

    const Control c = read(rest);
    if ((flags & 2) == 0) {
        // every value comes whole from a line of its own key
        const std::vector<std::string> lines = lines_of(rest);
        if (!c.unrepresentable.empty()) std::abort();
        if (!c.name.empty() && !from_a_line_of(lines, "NAME", c.name)) std::abort();
        if (!c.password.empty() && !from_a_line_of(lines, "PASSWORT", c.password)) std::abort();
        if (!c.nodefile.empty() && !from_a_line_of(lines, "NODEFILE", c.nodefile)) std::abort();
        if (c.point && !from_a_line_of(lines, "POINTNUMMER", *c.point)) std::abort();
    }
    if (c.point) {
        if (const auto a = read_address(*c.point)) {
            if (!(parse_address(to_text(*a)) == *a) || !(read_address(to_text(*a)) == a))
                std::abort();
        }
    }
    check_record_and_index(c);
    return 0;
}
