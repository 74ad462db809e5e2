// A file object: a name, a handle and a buffer. Every failing operation prints one error
// report in the same form and returns its failure value; the caller goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/file.h"
#include "tq_file_name.h"

namespace orvel {

// Open flags, in the values the error report's detail line shows.
enum tqOpenFlag : unsigned {
    kReadOnly = 0x0000,
    kWriteOnly = 0x0001,
    kReadWrite = 0x0002,
    kAppend = 0x0008,
    kCreate = 0x0100,
    kTruncate = 0x0200,
    kExclusive = 0x0400,
    kText = 0x4000,  // every "\n" written becomes "\r\n"
    kBinary = 0x8000,
};

// Sharing: what other programs may still do with the file while it is open here.
enum tqShareFlag : unsigned {
    kDenyAll = 0x0010,
    kDenyWrite = 0x0020,
    kDenyNone = 0x0040,
};

// Permissions of a file that the open creates.
enum tqPermission : unsigned {
    kPermRead = 0x0100,
    kPermWrite = 0x0080,
};

class tqFile : public tqFileName {
  public:
    // Creates a closed file object and enters it in the file table. A failure (no memory
    // for the buffer, table full) stops the program.
    static tqFile* create(std::string_view name, std::size_t buffer_size);
    static tqFile* create(std::string_view dir, std::string_view base, std::string_view ext,
                          std::size_t buffer_size);
    // The objects standing for standard output and standard error.
    static tqFile* create_console(platform::Stream stream);
    // Removes it from the message targets, closes it and frees its slot.
    static void destroy(tqFile* file);

    ~tqFile() override = default;
    tqFile(const tqFile&) = delete;
    tqFile& operator=(const tqFile&) = delete;

    bool open(unsigned oflag, unsigned shflag, unsigned pmode);
    // A silent object prints no error report of its own (its failures still set the error
    // number and end the program as file_error_exit says): the caller reports them in
    // words that leave out the file's name.
    void set_silent(bool silent) { silent_ = silent; }
    bool is_open() const { return open_; }
    bool is_console() const { return console_; }

    // Reads up to one buffer at the physical position; bytes read, 0 at the end, -1.
    long fill();
    // Reads one whole line, whatever its length, and keeps at most n - 1 of its characters
    // in `line` (without its terminator); the rest of a longer line is passed over, never
    // taken as a line of its own. Returns 0 at the end of the file, the kept length plus 1,
    // or n for a cut line; *length (when given) is the line's whole length.
    std::size_t read_line(std::string& line, std::size_t n, std::uint64_t* length = nullptr);
    // Reading stops after `limit` bytes of the file, as if it ended there.
    void set_read_limit(std::uint64_t limit) { read_limit_ = limit; }
    // The size of the open file, or -1.
    long long file_size();
    long write(std::string_view text);   // count written, or -1
    long seek(long offset, int origin);  // new position, or -1; origin 0, 1 or 2
    int commit();                        // 0, or -1
    int close();                         // 0, or -1
    // Closes it if open and takes the new name; no file is touched.
    void rename(std::string_view new_name);

    int handle() const;
    std::uint32_t position() const { return logical_; }
    int error_number() const { return errno_; }
    int slot() const { return slot_; }

  private:
    tqFile(std::string_view name, bool directory);
    static tqFile* enter(tqFile* file, std::size_t buffer_size);
    void fail(int err);
    void report(const char* operation);
    void reset_state();

    struct FreeBuffer {
        void operator()(char* p) const;
    };
    std::unique_ptr<char[], FreeBuffer> buffer_;
    std::size_t buffer_size_ = 1;
    std::size_t data_end_ = 0;  // end of the data read into the buffer
    std::size_t read_at_ = 0;   // next byte of the buffer to hand out
    std::uint32_t physical_ = 0;
    std::uint64_t read_limit_ = UINT64_MAX;
    std::uint32_t logical_ = 0;
    bool open_ = false;
    platform::File file_;
    unsigned oflag_ = 0;
    unsigned shflag_ = 0;
    unsigned pmode_ = 0;
    int errno_ = 0;
    int doserr_ = 0;
    int handle_ = -1;
    int slot_ = -1;
    bool console_ = false;
    bool silent_ = false;
    platform::Stream stream_ = platform::Stream::Out;
};

}  // namespace orvel
