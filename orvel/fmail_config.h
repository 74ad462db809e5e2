// Access to FMail's binary files: a 50-byte header followed by fixed-size records. The
// layer prints nothing; every operation answers true or false.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace orvel {

struct FMailFileType {
    const char* name;
    std::uint16_t record_size;
    const char* version;  // followed by one 0x1A byte in a new file's header
    std::uint16_t revision;
    std::uint16_t data_type;
    char mark[2];  // the first two bytes of every record written
};

constexpr int kFMailTypes = 4;
constexpr int kNodeFile = 1;
extern const FMailFileType kFMailFiles[kFMailTypes];

// The header image: the first 50 bytes of the file.
class FMailHeader {
  public:
    static constexpr std::size_t kSize = 50;

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    void clear() { bytes_.fill(0); }

    std::uint16_t revision() const { return u16(32); }
    std::uint16_t data_type() const { return u16(34); }
    std::uint16_t header_size() const { return u16(36); }
    std::int32_t creation_time() const { return static_cast<std::int32_t>(u32(38)); }
    std::int32_t change_time() const { return static_cast<std::int32_t>(u32(42)); }
    std::uint16_t record_count() const { return u16(46); }
    std::uint16_t record_size() const { return u16(48); }

    void set_revision(std::uint16_t v) { put16(32, v); }
    void set_data_type(std::uint16_t v) { put16(34, v); }
    void set_header_size(std::uint16_t v) { put16(36, v); }
    void set_creation_time(std::int32_t v) { put32(38, static_cast<std::uint32_t>(v)); }
    void set_change_time(std::int32_t v) { put32(42, static_cast<std::uint32_t>(v)); }
    void set_record_count(std::uint16_t v) { put16(46, v); }
    void set_record_size(std::uint16_t v) { put16(48, v); }

  private:
    std::uint16_t u16(std::size_t at) const {
        return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
    }
    std::uint32_t u32(std::size_t at) const {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    }
    void put16(std::size_t at, std::uint16_t v) {
        bytes_[at] = static_cast<unsigned char>(v);
        bytes_[at + 1] = static_cast<unsigned char>(v >> 8);
    }
    void put32(std::size_t at, std::uint32_t v) {
        put16(at, static_cast<std::uint16_t>(v));
        put16(at + 2, static_cast<std::uint16_t>(v >> 16));
    }
    std::array<unsigned char, kSize> bytes_{};
};

// One open state per file type, held for the run. A file is opened with all sharing
// denied; a change is written to a new file beside it, which replaces the old one only
// when the file is closed, so a failure on the way leaves the old file as it was.
class FMailConfig {
  public:
    FMailConfig() = default;
    ~FMailConfig();
    FMailConfig(const FMailConfig&) = delete;
    FMailConfig& operator=(const FMailConfig&) = delete;

    // Opens the file of `type` in `dir` (which ends in a separator), creating it when
    // missing; an empty file gets a fresh header, any other must pass the header checks.
    bool open(int type, std::string_view dir);
    bool get_record(int type, std::uint32_t index);
    // Writes the record buffer as record `index`; the records from there on move one up.
    bool insert_record(int type, std::uint32_t index);
    // Puts a changed file in place and closes it; false when it was not open or the
    // change could not be put in place.
    bool close(int type);

    bool is_open(int type) const;
    FMailHeader& header(int type) { return state_[type].header; }
    std::vector<unsigned char>& record(int type) { return state_[type].record; }

  private:
    struct State {
        platform::File file;
        std::string path;
        FMailHeader header;
        std::vector<unsigned char> record;
        bool changed = false;
        // the file, read ahead in one window for the scans over all records
        std::vector<unsigned char> window;
        std::uint64_t window_at = 0;
        // the new file while a change is pending
        platform::File temp;
        std::string temp_name;
    };

    bool valid(int type) const { return type >= 0 && type < kFMailTypes; }
    void drop_temp(State& st);
    State state_[kFMailTypes];
};

}  // namespace orvel
