// What every product's builder uses: patterns, patches and little-endian numbers.

#include "bytes.h"
#include "fixtures.h"

namespace fixtures {

// Patches apply in order, a later one overwriting an earlier. One past the end lengthens the file
// with zeros: 4 bytes at 12 in a 10-byte file make 16.
std::string patched(std::string file, const std::vector<Patch>& patches) {
    for (const Patch& p : patches) {
        if (file.size() < p.at + p.bytes.size()) file.resize(p.at + p.bytes.size(), '\0');
        file.replace(p.at, p.bytes.size(), p.bytes);
    }
    return file;
}

std::string pattern(std::size_t n, std::uint32_t seed) {
    // Returned by value: the bytes are copied before the temporary block goes.
    return Block(n).pattern(0, n, seed).bytes();
}

std::string le16(std::uint16_t v) {
    return Block(2).u16(0, v).bytes();
}

std::string le32(std::uint32_t v) {
    return Block(4).u32(0, v).bytes();
}

std::string address_bytes(const Address& a) {
    return Block(8).address(0, a).bytes();
}

}  // namespace fixtures
