// Buffered writing of a text file: lines go out in large blocks, and the first failure is
// kept, so that a half-written file is never taken for a whole one.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"

namespace quildar {

class TextOut {
  public:
    explicit TextOut(platform::File& file) : file_(file) {}
    void write(std::string_view bytes);
    // Writes what is buffered; false when any write so far has failed.
    bool flush();
    bool ok() const { return ok_; }
    // The last byte written, -1 when nothing was.
    int last() const { return last_; }

  private:
    static constexpr std::size_t kBlock = 64 * 1024;
    platform::File& file_;
    std::string buffer_;
    bool ok_ = true;
    int last_ = -1;
};

}  // namespace quildar
