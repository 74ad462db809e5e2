// The variable store: four passwords, the point number and the N values 1 to 49. Each
// text remembers whether it was found in a file that the macro file searched: such an
// outside value is data, never syntax (see outside.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quildar {

struct Value {
    std::string text;
    bool outside = false;
};

class Store {
  public:
    static constexpr int kPasswords = 4;
    static constexpr int kTopN = 49;  // $N1$ to $N49$
    static constexpr std::size_t kPasswordLimit = 8;
    static constexpr std::size_t kNLimit = 254;

    // n counts from 1. A text longer than the slot keeps the slot's length.
    void set_password(int n, std::string_view text, bool outside);
    const Value& password(int n) const { return passwords_[static_cast<std::size_t>(n - 1)]; }
    void set_n(int n, std::string_view text, bool outside);
    const Value& n(int n) const { return n_[static_cast<std::size_t>(n - 1)]; }

    std::uint32_t point = 0;     // 0 = not yet known
    bool rehearsal = false;      // -scrn: $PROBE$ is "1", else "0"
    std::uint32_t failures = 0;  // $FEHLER$: script lines and started programs that failed

  private:
    std::array<Value, kPasswords> passwords_;
    std::array<Value, kTopN> n_;
};

}  // namespace quildar
