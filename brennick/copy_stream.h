// The copy of a configuration as it is walked: reads from one file, writes to another,
// buffered both ways so that the many small fields cost no system call each, while long
// stretches go from file to file in the kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/status.h"

namespace brennick {

class CopyStream {
  public:
    enum class Fault {
        None,
        Short,  // the input ends inside a part
        Read,   // the input cannot be read
        Write,  // the output cannot be written
    };

    // `in` is read from its current position, which counts as input offset `start`.
    CopyStream(platform::File& in, platform::File& out, std::uint64_t start);

    // What the walk is in, for the report of a fault ("link list").
    void set_part(const char* part) { part_ = part; }

    // Each call does nothing once a fault is recorded, and returns false then.
    bool read(void* buf, std::size_t n);         // exactly n bytes, not written
    bool write(const void* buf, std::size_t n);  // to the output
    bool copy(std::uint64_t n);                  // n bytes read and written unchanged
    bool copy_rest(std::uint64_t* copied);       // everything up to the input's end
    bool flush();

    // Records that the input ended too early, for checks the walk makes itself.
    void fail_short();

    std::uint64_t offset() const { return offset_; }  // input offset of the next byte
    Fault fault() const { return fault_; }
    const char* part() const { return part_; }
    const platform::Status& status() const { return status_; }

  private:
    bool fill();
    bool fail(Fault fault, platform::Status status);

    platform::File& in_;
    platform::File& out_;
    std::vector<char> in_buf_;
    std::size_t in_pos_ = 0;
    std::size_t in_len_ = 0;
    std::vector<char> out_buf_;
    std::size_t out_len_ = 0;
    std::uint64_t offset_;
    const char* part_ = "";
    Fault fault_ = Fault::None;
    platform::Status status_;
};

}  // namespace brennick
