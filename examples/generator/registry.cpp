// QUILDAR's point registry QUILDAR.TXT: one line per point number given out, the number at
// the start of the line and the point's name behind it (QUILDAR reads only the number).

#include "bytes.h"
#include "products.h"

namespace nodegen {

bool write_registry(const std::string& dir, const Options& o, std::string* error) {
    Writer out(in_dir(dir, "QUILDAR.TXT"));
    for (std::uint32_t i = 1; i <= o.records; ++i)
        out.write(std::to_string(i) + " " + point_name(i) + "\r\n");
    return out.finish(error);
}

bool show_registry(const std::string& dir, const std::vector<Address>& wanted, Entries* found,
                   std::string* error) {
    const std::string path = in_dir(dir, "QUILDAR.TXT");
    std::string b;
    if (!read_file(path, &b, error)) return false;
    found->assign(wanted.size(), std::nullopt);
    std::size_t line = 0;
    for (std::size_t start = 0; start < b.size();) {
        std::size_t end = b.find('\n', start);
        if (end == std::string::npos) end = b.size();
        std::string text = b.substr(start, end - start);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        ++line;
        start = end + 1;
        const std::size_t digits = text.find_first_not_of(' ');
        if (digits == std::string::npos) continue;
        unsigned long number = 0;
        std::size_t k = digits;
        for (; k < text.size() && text[k] >= '0' && text[k] <= '9' && number <= 65535; ++k)
            number = number * 10 + static_cast<unsigned long>(text[k] - '0');
        if (k == digits) continue;
        for (std::size_t w = 0; w < wanted.size(); ++w) {
            if ((*found)[w] || number != wanted[w].point) continue;
            Entry e;
            e.add("line", std::to_string(line));
            e.add("point number", std::to_string(number));
            e.add("text", text);
            (*found)[w] = std::move(e);
        }
    }
    return true;
}

}  // namespace nodegen
