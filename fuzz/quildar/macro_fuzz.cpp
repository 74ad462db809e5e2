// Fuzzes the macro file's value reader: a searched file of any bytes and keys of any bytes.
// No crash, no hang, and every value stored is data: no control character in it, within
// its slot's limit, and found right behind its key at the start of a line of the file (so
// no key is ever taken from inside a value).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "log.h"
#include "macro.h"
#include "platform/ascii.h"
#include "store.h"
#include "text.h"

namespace {

std::string_view next_piece(std::string_view& in) {
    const std::size_t end = in.find('\xFF');
    const std::string_view piece = in.substr(0, end);
    in = end == std::string_view::npos ? std::string_view() : in.substr(end + 1);
    return piece;
}

void write(const std::string& name, std::string_view bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
}

// A key as a macro line can hold it: no line end, no leading or trailing blank.
std::string as_key(std::string_view piece) {
    std::string key;
    for (char c : piece)
        if (c != '\n' && c != '\r') key += c;
    return std::string(quildar::trim_blanks(quildar::skip_blanks_tabs(key)));
}

// True when `value` stands behind `key` at the start of some line of `file` (leading blanks
// and tabs of the line skipped, the key matched case-blind).
bool behind_a_key(std::string_view file, std::string_view key, std::string_view value) {
    std::size_t at = 0;
    while (at <= file.size()) {
        std::size_t end = file.find('\n', at);
        if (end == std::string_view::npos) end = file.size();
        const std::string_view line = quildar::skip_blanks_tabs(file.substr(at, end - at));
        if (platform::ascii_istarts_with(line, key) &&
            line.substr(key.size()).substr(0, value.size()) == value)
            return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = [] {
        char templ[] = "/tmp/quildar-macro-fuzz-XXXXXX";
        if (::mkdtemp(templ) == nullptr) std::abort();
        return std::string(templ);
    }();
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string_view file = next_piece(in);
    const std::string separator = as_key(next_piece(in)).substr(0, 7);
    std::string keys[3];
    for (auto& k : keys) k = as_key(next_piece(in));

    write(dir + "/s.txt", file);
    std::string macro = "Datei " + dir + "/s.txt\n";
    macro += "Trennung \"" + separator + "\"\n";
    for (int n = 0; n < 3; ++n) macro += "$N" + std::to_string(n + 1) + "$=" + keys[n] + "\n";
    macro += "$N3$=" + keys[2] + "\n$PWD1$=" + keys[0] + "\n";
    write(dir + "/q.mac", macro);

    quildar::Store store;
    quildar::MemoryLog log;
    quildar::read_macro_file(dir + "/q.mac", store, log);

    // the key as the reader builds it: the text behind "=" and the separator
    for (int n = 1; n <= 3; ++n) {
        const quildar::Value& v = store.n(n);
        if (v.text.size() > quildar::Store::kNLimit) std::abort();
        for (char c : v.text)
            if (static_cast<unsigned char>(c) < 0x20) std::abort();
        if (v.text.empty()) continue;
        if (!v.outside) std::abort();
        if (!behind_a_key(file, keys[n - 1] + separator, v.text)) std::abort();
    }
    for (char c : store.password(1).text)
        if (static_cast<unsigned char>(c) < 0x20) std::abort();
    return 0;
}
