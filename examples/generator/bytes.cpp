/*
 * Lays out and reads back binary fields at byte offsets, and moves whole files to and from disk.
 * Wider numbers and addresses go through the one-byte setter and getter, so the byte order is
 * settled in the 16- and 32-bit functions. Setters that take an offset write into bytes the block
 * already has, while the add_ ones lengthen it first; both return the block for chaining. A Writer
 * gathers output in memory, and its errors surface only in finish, which must be the last call.
 */
#include "bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fixtures {

// The arithmetic wraps at 32 bits and the multiplier is odd, so two different seeds cannot give
// the same sum.
Pattern::Pattern(std::uint32_t seed) : state_(seed * 2246822519u + 0x9E3779B9u) {
    if (state_ == 0) state_ = 1;  // the shift register would stay at zero
}

// A xorshift step: the shifts and their order fix the whole sequence, so changing one changes
// every patterned byte. The top eight bits of the state are handed out.
std::uint8_t Pattern::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<std::uint8_t>(state_ >> 24);
}

Block& Block::u8(std::size_t at, std::uint8_t v) {
    bytes_[at] = static_cast<char>(v);
    return *this;
}

// The low byte goes first: 0x1234 is stored as 34 12.
Block& Block::u16(std::size_t at, std::uint16_t v) {
    u8(at, static_cast<std::uint8_t>(v & 0xFF));
    return u8(at + 1, static_cast<std::uint8_t>(v >> 8));
}

Block& Block::u32(std::size_t at, std::uint32_t v) {
    u16(at, static_cast<std::uint16_t>(v & 0xFFFF));
    return u16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

Block& Block::address(std::size_t at, const Address& a) {
    return u16(at, a.zone).u16(at + 2, a.net).u16(at + 4, a.node).u16(at + 6, a.point);
}

Block& Block::text(std::size_t at, std::size_t width, std::string_view s) {
    const std::size_t n = std::min(width, s.size());
    // The whole field is cleared before the copy, so a shorter text leaves nothing of an earlier
    // one behind it.
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(at),
              bytes_.begin() + static_cast<std::ptrdiff_t>(at + width), '\0');
    std::copy(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n),
              bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    return *this;
}

Block& Block::counted(std::size_t at, std::size_t width, std::string_view s) {
    // The width includes the length byte and must be 1 to 256: 0 would wrap around, and more could
    // overflow the length. With width 36, a text of 40 characters is stored as 35.
    const std::size_t n = std::min(width - 1, s.size());
    u8(at, static_cast<std::uint8_t>(n));
    std::copy(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n),
              bytes_.begin() + static_cast<std::ptrdiff_t>(at + 1));
    return *this;
}

Block& Block::pattern(std::size_t at, std::size_t n, std::uint32_t seed) {
    Pattern p(seed);
    for (std::size_t k = 0; k < n; ++k) bytes_[at + k] = static_cast<char>(p.next());
    return *this;
}

Block& Block::add_u8(std::uint8_t v) {
    bytes_.push_back(static_cast<char>(v));
    return *this;
}

Block& Block::add_u16(std::uint16_t v) {
    // Room comes first, because u16 writes only over existing bytes; the offset is then counted
    // back from the new end.
    bytes_.resize(bytes_.size() + 2);
    return u16(bytes_.size() - 2, v);
}

Block& Block::add_address(const Address& a) {
    bytes_.resize(bytes_.size() + 8);
    return address(bytes_.size() - 8, a);
}

Block& Block::add_counted(std::string_view s) {
    const std::size_t n = std::min<std::size_t>(255, s.size());
    add_u8(static_cast<std::uint8_t>(n));
    bytes_.append(s.substr(0, n));
    return *this;
}

Block& Block::add_pattern(std::size_t n, std::uint32_t seed) {
    bytes_.resize(bytes_.size() + n);
    return pattern(bytes_.size() - n, n, seed);
}

Block& Block::add(const Block& other) {
    bytes_ += other.bytes_;
    return *this;
}

std::uint8_t get_u8(std::string_view b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]);
}

std::uint16_t get_u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(get_u8(b, at) | get_u8(b, at + 1) << 8);
}

std::uint32_t get_u32(std::string_view b, std::size_t at) {
    // The high half is widened before the shift; as a promoted int, 0x8000 or more would run into
    // the sign bit.
    return get_u16(b, at) | static_cast<std::uint32_t>(get_u16(b, at + 2)) << 16;
}

Address get_address(std::string_view b, std::size_t at) {
    return {get_u16(b, at), get_u16(b, at + 2), get_u16(b, at + 4), get_u16(b, at + 6)};
}

std::string get_text(std::string_view b, std::size_t at, std::size_t width) {
    std::string_view field = b.substr(at, width);
    // Without a NUL, find gives npos and the full field is returned.
    return std::string(field.substr(0, field.find('\0')));
}

std::string get_counted(std::string_view b, std::size_t at, std::size_t width) {
    // A length byte of 200 in a field of 21 yields 20 characters.
    const std::size_t n = std::min<std::size_t>(get_u8(b, at), width - 1);
    return std::string(b.substr(at + 1, n));
}

Writer::Writer(const std::string& path) : path_(path), out_(path, std::ios::binary) {
    // Kept now, since later calls may change errno before finish reports it.
    if (!out_.is_open()) open_errno_ = errno;
}

void Writer::write(std::string_view bytes) {
    buffer_.append(bytes);
    // Flushes at 1 MiB; a failed write stays recorded in the stream until finish looks.
    if (buffer_.size() >= (1u << 20)) {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }
}

void Writer::write_pattern(std::uint64_t n, std::uint32_t seed) {
    // One generator serves all chunks, so the bytes run on unbroken: 100,000 come as 65,536 and
    // 34,464.
    Pattern p(seed);
    std::string chunk;
    while (n > 0) {
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, 1u << 16));
        chunk.resize(k);
        for (char& c : chunk) c = static_cast<char>(p.next());
        write(chunk);
        n -= k;
    }
}

bool Writer::finish(std::string* error) {
    if (!out_.is_open()) {
        *error = "cannot create " + path_ + ": " + std::strerror(open_errno_);
        return false;
    }
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
    // Closing flushes the stream's own buffer, so the check has to follow it.
    out_.close();
    if (!out_) {
        *error = "cannot write " + path_;
        return false;
    }
    return true;
}

bool read_file(const std::string& path, std::string* bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

}  // namespace fixtures
