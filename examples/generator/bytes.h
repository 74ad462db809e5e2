// The byte layer of the product files: every number is little-endian; a text is either
// NUL-padded to its field's width or counted (one length byte, then the characters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "points.h"

namespace fixtures {

// Bytes that the products keep for themselves and the suite never interprets. They are made
// of a fixed pattern that depends on a seed (a different one for every record), so that a
// copy that drops, moves or mixes up a byte is seen at once.
class Pattern {
  public:
    explicit Pattern(std::uint32_t seed);
    std::uint8_t next();

  private:
    std::uint32_t state_;
};

// The seed of one stretch of a product's file: the product's, the part's and the record's
// numbers mixed, so that no two stretches of the files carry the same bytes.
constexpr std::uint32_t seed(std::uint32_t product, std::uint32_t part, std::uint32_t record = 0) {
    return product * 0x9E3779B1u ^ part * 0x85EBCA77u ^ record * 0xC2B2AE3Du;
}

// A record or a stretch of a file being built: fields are set at their offsets, or appended.
class Block {
  public:
    explicit Block(std::size_t size = 0) : bytes_(size, '\0') {}

    Block& u8(std::size_t at, std::uint8_t v);
    Block& u16(std::size_t at, std::uint16_t v);
    Block& u32(std::size_t at, std::uint32_t v);
    Block& address(std::size_t at, const Address& a);  // zone, net, node, point: 8 bytes
    // The text cut to the width and padded with NULs (a text as wide as the field has none).
    Block& text(std::size_t at, std::size_t width, std::string_view s);
    // A length byte and at most width - 1 characters; the rest of the field is left as it is.
    Block& counted(std::size_t at, std::size_t width, std::string_view s);
    Block& pattern(std::size_t at, std::size_t n, std::uint32_t seed);

    Block& add_u8(std::uint8_t v);
    Block& add_u16(std::uint16_t v);
    Block& add_address(const Address& a);
    Block& add_counted(std::string_view s);  // at most 255 characters
    Block& add_pattern(std::size_t n, std::uint32_t seed);
    Block& add(const Block& other);

    std::size_t size() const { return bytes_.size(); }
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

// Reading fields back from a file's bytes. The caller checks that the field lies inside.
std::uint8_t get_u8(std::string_view b, std::size_t at);
std::uint16_t get_u16(std::string_view b, std::size_t at);
std::uint32_t get_u32(std::string_view b, std::size_t at);
Address get_address(std::string_view b, std::size_t at);
std::string get_text(std::string_view b, std::size_t at, std::size_t width);     // to the NUL
std::string get_counted(std::string_view b, std::size_t at, std::size_t width);  // cut to field

// A file written from front to back through a large buffer; big files (a 64 MiB
// configuration, 100,000 records) take a second or two.
class Writer {
  public:
    explicit Writer(const std::string& path);
    void write(std::string_view bytes);
    void write(const Block& block) { write(block.bytes()); }
    void write_pattern(std::uint64_t n, std::uint32_t seed);
    // False, with the reason, when the file could not be created or written completely.
    bool finish(std::string* error);

  private:
    std::string path_;
    std::ofstream out_;
    int open_errno_ = 0;
    std::string buffer_;
};

// The whole file, or false with the reason.
bool read_file(const std::string& path, std::string* bytes, std::string* error);

}  // namespace fixtures
