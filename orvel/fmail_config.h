// Access to FMail's binary files: a 50-byte header followed by fixed-size records. The
// layer prints nothing; every operation answers true or false, and status() tells why an
// open failed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "platform/rewrite.h"
#include "platform/status.h"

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

// The name of the new file while it is written, beside the file it replaces.
constexpr const char* kFMailTempName = "orvel.$$$";

// The header image: the first 50 bytes of the file.
class FMailHeader {
  public:
    static constexpr std::size_t kSize = 50;

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    void clear() { bytes_.fill(0); }

    std::uint16_t revision() const { return platform::get_le16(&bytes_[32]); }
    std::uint16_t data_type() const { return platform::get_le16(&bytes_[34]); }
    std::uint16_t header_size() const { return platform::get_le16(&bytes_[36]); }
    std::int32_t creation_time() const {
        return static_cast<std::int32_t>(platform::get_le32(&bytes_[38]));
    }
    std::int32_t change_time() const {
        return static_cast<std::int32_t>(platform::get_le32(&bytes_[42]));
    }
    std::uint16_t record_count() const { return platform::get_le16(&bytes_[46]); }
    std::uint16_t record_size() const { return platform::get_le16(&bytes_[48]); }

    void set_revision(std::uint16_t v) { platform::put_le16(&bytes_[32], v); }
    void set_data_type(std::uint16_t v) { platform::put_le16(&bytes_[34], v); }
    void set_header_size(std::uint16_t v) { platform::put_le16(&bytes_[36], v); }
    void set_creation_time(std::int32_t v) {
        platform::put_le32(&bytes_[38], static_cast<std::uint32_t>(v));
    }
    void set_change_time(std::int32_t v) {
        platform::put_le32(&bytes_[42], static_cast<std::uint32_t>(v));
    }
    void set_record_count(std::uint16_t v) { platform::put_le16(&bytes_[46], v); }
    void set_record_size(std::uint16_t v) { platform::put_le16(&bytes_[48], v); }

  private:
    std::array<unsigned char, kSize> bytes_{};
};

// One open state per file type, held for the run. The file is taken through one rewrite:
// its exclusive lock denies every other program access (a file another program holds is
// not waited for) and is held from the first read to the end of the change. Records are
// read from the old file; a change streams the new file beside it, and close() puts that
// in place in one step, so a failure on the way leaves the old file as it was.
class FMailConfig {
  public:
    FMailConfig() = default;
    FMailConfig(const FMailConfig&) = delete;
    FMailConfig& operator=(const FMailConfig&) = delete;

    // Opens the file of `type` in `dir` (which ends in a separator). An empty file is
    // taken as one with a fresh header and no records (nothing is written for it); any
    // other must pass the header checks.
    bool open(int type, std::string_view dir);
    // Why the last open failed: the rewrite's status (busy, read-only, missing, ...), or
    // an ok status when the header failed its checks.
    const platform::Status& status(int type) const { return state_[type].status; }

    bool get_record(int type, std::uint32_t index);
    // Record `index` where it was read, without copying it into the record buffer (valid
    // up to the next read), or nullptr when it cannot be read: for the scans over all
    // records.
    const unsigned char* peek_record(int type, std::uint32_t index);
    // Writes the record buffer as record `index`; the records from there on move one up.
    bool insert_record(int type, std::uint32_t index);
    // Drops record `index`; the records behind it move one down.
    bool remove_record(int type, std::uint32_t index);
    // Puts a changed file in place and closes it; false when it was not open or the
    // change could not be put in place (the old file then stands as it was).
    bool close(int type);

    bool is_open(int type) const;
    FMailHeader& header(int type) { return state_[type].header; }
    std::vector<unsigned char>& record(int type) { return state_[type].record; }

  private:
    struct State {
        platform::Rewrite rw;
        bool open = false;
        bool fresh = false;  // an empty file: the header exists only in memory
        platform::Status status;
        FMailHeader header;
        std::vector<unsigned char> record;
        bool changed = false;
        // the file, read ahead in one window for the scans over all records
        std::vector<unsigned char> window;
        std::uint64_t window_at = 0;
    };

    bool valid(int type) const { return type >= 0 && type < kFMailTypes; }
    // Starts the new file: the header with `count` records and the bytes in front of
    // record `index`.
    bool start_change(State& st, std::uint16_t count, std::uint32_t index);
    State state_[kFMailTypes];
};

}  // namespace orvel
