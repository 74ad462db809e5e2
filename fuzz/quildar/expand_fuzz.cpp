// Fuzzes the expansion: any text with any values must expand without a crash, a hang or
// a result past its limit, and the outside checks must take whatever it gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "expand.h"
#include "outside.h"
#include "store.h"

namespace {

// Takes the next piece of the input up to a 0xFF byte (or the end).
std::string_view next_piece(std::string_view& in) {
    std::size_t end = in.find('\xFF');
    std::string_view piece = in.substr(0, end);
    in = end == std::string_view::npos ? std::string_view() : in.substr(end + 1);
    return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (in.empty()) return 0;
    const unsigned char flags = static_cast<unsigned char>(in[0]);
    in.remove_prefix(1);

    quildar::Store store;
    store.point = flags;
    // the first pieces become values (some of them outside values), the last one the text
    store.set_password(1, next_piece(in), flags & 1);
    store.set_password(4, next_piece(in), flags & 2);
    store.set_n(1, next_piece(in), flags & 4);
    store.set_n(2, next_piece(in), flags & 8);
    store.set_n(49, next_piece(in), flags & 16);
    const std::string_view text = in;

    const std::size_t limit = (flags & 32) ? quildar::kNameLimit : quildar::kTextLimit;
    const quildar::Marked m = quildar::expand(text, store, limit);
    if (m.text.size() > limit || m.marks.size() != m.text.size()) std::abort();
    if (m.shown().size() != m.text.size()) std::abort();

    (void)quildar::outside_adds_directory(m);
    const quildar::ShellLine shell = quildar::shell_line(m);
    // a value handed over in the environment never stands in the line itself
    for (const auto& [name, value] : shell.env)
        if (value.empty()) std::abort();
    return 0;
}
