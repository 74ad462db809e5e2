#include "session_file.h"

#include <algorithm>
#include <vector>

namespace zelm {
namespace {

// Records are searched and moved this many at a time (64 KiB less a little).
constexpr std::uint64_t kBlockRecords = 65536 / kRecordSize;

void put_u16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

std::uint16_t get_u16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                      static_cast<unsigned char>(p[1]) << 8);
}

}  // namespace

std::string encode_record(const Address& address, std::string_view password) {
    std::string out;
    out.reserve(kRecordSize);
    put_u16(out, address.zone);
    put_u16(out, address.net);
    put_u16(out, address.node);
    put_u16(out, address.point);
    out.append(password.substr(0, kMaxPassword));
    out.resize(8 + kPasswordField, '\0');
    out.push_back(static_cast<char>(kStatusActive));
    return out;
}

Address record_address(const char* record) {
    return Address{get_u16(record), get_u16(record + 2), get_u16(record + 4), get_u16(record + 6)};
}

platform::Status SessionFile::open(std::string_view name) {
    return platform::File::open(name, platform::kReadWrite, &file_);
}

platform::Status SessionFile::create(std::string_view name) {
    return platform::File::open(name, platform::kReadWrite | platform::kCreate, &file_);
}

platform::Status SessionFile::lock() {
    return file_.lock(platform::Lock::Exclusive, true);
}

platform::Status SessionFile::measure(std::uint64_t* records, std::uint64_t* rest) {
    std::uint64_t size = 0;
    platform::Status s = file_.size(&size);
    if (!s.ok()) return s;
    records_ = size / kRecordSize;
    *records = records_;
    *rest = size % kRecordSize;
    return s;
}

platform::Status SessionFile::find(const Address& address, std::optional<std::uint64_t>* index) {
    index->reset();
    std::vector<char> buf(kBlockRecords * kRecordSize);
    for (std::uint64_t at = 0; at < records_;) {
        const std::uint64_t n = std::min(kBlockRecords, records_ - at);
        platform::Status s = file_.pread_exact(buf.data(), n * kRecordSize, at * kRecordSize);
        if (!s.ok()) return s;
        for (std::uint64_t i = 0; i < n; ++i) {
            if (record_address(buf.data() + i * kRecordSize) == address) {
                *index = at + i;
                return s;
            }
        }
        at += n;
    }
    return platform::Status::Ok();
}

platform::Status SessionFile::append(std::string_view record, Failure* failure) {
    const std::uint64_t end = records_ * kRecordSize;
    platform::Status s = file_.pwrite(record.data(), record.size(), end);
    if (s.ok()) s = file_.sync();
    if (!s.ok()) {
        failure->step = Step::Write;
        failure->restored = file_.truncate(end).ok() && file_.sync().ok();
        return s;
    }
    ++records_;
    return s;
}

platform::Status SessionFile::remove(std::uint64_t index,
                                     const std::function<void(std::uint64_t)>& moved,
                                     Failure* failure) {
    // The record is kept, so that a change that fails half-way can be taken back.
    char deleted[kRecordSize];
    platform::Status s = file_.pread_exact(deleted, kRecordSize, index * kRecordSize);
    if (!s.ok()) {
        *failure = {Step::Read, true};
        return s;
    }
    std::uint64_t from = index + 1;  // the first record not yet moved
    if (from < records_) {
        std::vector<char> buf(kBlockRecords * kRecordSize);
        // Front to back, so a block is read before the block ahead of it overwrites it.
        while (from < records_) {
            const std::uint64_t n = std::min(kBlockRecords, records_ - from);
            s = file_.pread_exact(buf.data(), n * kRecordSize, from * kRecordSize);
            if (!s.ok()) {
                *failure = {Step::Read, undo_remove(index, from, deleted, nullptr, 0)};
                return s;
            }
            s = file_.pwrite(buf.data(), n * kRecordSize, (from - 1) * kRecordSize);
            if (!s.ok()) {
                *failure = {Step::Write, undo_remove(index, from, deleted, buf.data(), n)};
                return s;
            }
            moved(n);
            from += n;
        }
        // The moved records reach the disk before the cut, so a crash never leaves the
        // file shortened with its last record lost.
        s = file_.sync();
        if (!s.ok()) {
            *failure = {Step::Write, undo_remove(index, from, deleted, nullptr, 0)};
            return s;
        }
    }
    s = file_.truncate((records_ - 1) * kRecordSize);
    if (s.ok()) s = file_.sync();
    if (!s.ok()) {
        *failure = {Step::Shorten, undo_remove(index, from, deleted, nullptr, 0)};
        return s;
    }
    --records_;
    return s;
}

// Takes a failed remove() back. The records index+1 .. from-1 stand one place forward;
// the block of `block_records` records that belongs at `from` may have been written in
// part one place forward as well; the file may have been cut already.
bool SessionFile::undo_remove(std::uint64_t index, std::uint64_t from, const char* deleted,
                              const char* block, std::uint64_t block_records) {
    if (block != nullptr &&
        !file_.pwrite(block, block_records * kRecordSize, from * kRecordSize).ok())
        return false;
    // Back to front, so no record is overwritten before it has been read. Writing the
    // last place also lengthens a file that was cut already.
    std::vector<char> buf(
        static_cast<std::size_t>(std::min(kBlockRecords, from - index) * kRecordSize));
    for (std::uint64_t end = from - 1; end > index;) {
        const std::uint64_t n = std::min(kBlockRecords, end - index);
        const std::uint64_t start = end - n;
        if (!file_.pread_exact(buf.data(), n * kRecordSize, start * kRecordSize).ok() ||
            !file_.pwrite(buf.data(), n * kRecordSize, (start + 1) * kRecordSize).ok())
            return false;
        end = start;
    }
    return file_.pwrite(deleted, kRecordSize, index * kRecordSize).ok() && file_.sync().ok();
}

}  // namespace zelm
