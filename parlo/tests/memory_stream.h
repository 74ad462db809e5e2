// The calls of platform::Rewrite's stream over bytes in memory, so that a planned change of
// NODES.DAT can be applied and looked at without files (unit tests and the fuzz target).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace parlo_test {

class MemoryStream {
  public:
    explicit MemoryStream(std::string_view old) : old_(old) {}

    bool read(void* buf, std::size_t n) {
        if (!have(n)) return false;
        std::memcpy(buf, old_.data() + at_, n);
        at_ += n;
        return true;
    }
    bool skip(std::uint64_t n) {
        if (!have(n)) return false;
        at_ += static_cast<std::size_t>(n);
        return true;
    }
    bool copy(std::uint64_t n) {
        if (!have(n)) return false;
        out_.append(old_.substr(at_, static_cast<std::size_t>(n)));
        at_ += static_cast<std::size_t>(n);
        return true;
    }
    bool write(const void* buf, std::size_t n) {
        out_.append(static_cast<const char*>(buf), n);
        return true;
    }

    const std::string& out() const { return out_; }
    std::size_t source_offset() const { return at_; }

  private:
    bool have(std::uint64_t n) const { return n <= old_.size() - at_; }

    std::string_view old_;
    std::size_t at_ = 0;
    std::string out_;
};

}  // namespace parlo_test
