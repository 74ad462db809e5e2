// Buffered reading of text files, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace platform {

class LineReader {
  public:
    explicit LineReader(File& file, std::size_t buffer_size = 64 * 1024);

    // Reads one piece like C's fgets: bytes up to and including the next LF, or `max`
    // bytes, whichever comes first. With text_mode, CR LF is delivered as LF (as a DOS
    // text-mode read does; the CR LF pair still counts as one character against `max`).
    // Returns false at the end of the file (nothing read) or on an error (see status()).
    bool gets(std::string& out, std::size_t max, bool text_mode);

    // Reads one whole line of any length up to and including its LF (or to the end of the
    // file). With strip, the line end (LF, CR LF) is removed.
    bool line(std::string& out, bool strip);

    int peek();  // next byte or -1
    int get();   // next byte or -1

    std::uint64_t offset() const { return offset_; }  // offset of the next byte
    Status rewind();                                  // back to the start of the file
    const Status& status() const { return status_; }

  private:
    bool fill();
    File& file_;
    std::string buf_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::uint64_t offset_ = 0;
    Status status_;
};

// The line end that a text file already uses: the first one found ("\r\n" or "\n"); "\r\n"
// when the text has none.
std::string_view line_end_of(std::string_view text);
// The same for a file: reads until the first LF. A file that cannot be read gives "\r\n".
std::string line_end_of_file(std::string_view name);
// True when the file is not empty and its last byte is not LF.
bool lacks_final_line_end(std::string_view name);

}  // namespace platform
