#include "fecfg.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace morvane {
namespace {

std::uint16_t get16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                      static_cast<unsigned char>(p[1]) << 8);
}

std::uint32_t get32(const char* p) {
    return static_cast<std::uint32_t>(get16(p)) | static_cast<std::uint32_t>(get16(p + 2)) << 16;
}

void put16(char* p, std::uint16_t v) {
    p[0] = static_cast<char>(v & 0xff);
    p[1] = static_cast<char>(v >> 8);
}

StepResult read_fault(const platform::Status& s) {
    return {s.err() == ENODATA ? Fault::kShort : Fault::kReadFailed, s};
}

StepResult check_write(const platform::Status& s) {
    if (s.ok()) return {};
    return {Fault::kWriteFailed, s};
}

StepResult check_copy(const platform::Status& s) {
    if (s.ok()) return {};
    return {s.err() == ENODATA ? Fault::kShort : Fault::kCopyFailed, s};
}

// The node list is read a batch of whole records at a time.
constexpr std::size_t kBatchBytes = 256 * 1024;

}  // namespace

void NodeRecord::assign(const char* bytes, std::size_t size) {
    size_ = std::min(size, kMaxRecordSize);
    std::memcpy(bytes_, bytes, size_);
}

Address NodeRecord::address_at(std::size_t at) const {
    const char* p = bytes_ + at;
    return {get16(p), get16(p + 2), get16(p + 4), get16(p + 6)};
}

void NodeRecord::put_address(std::size_t at, const Address& a) {
    char* p = bytes_ + at;
    put16(p, a.zone);
    put16(p + 2, a.net);
    put16(p + 4, a.node);
    put16(p + 6, a.point);
}

std::string NodeRecord::text_at(std::size_t at, std::size_t width) const {
    const char* p = bytes_ + at;
    const void* nul = std::memchr(p, '\0', width);
    return std::string(p, nul ? static_cast<const char*>(nul) - p : width);
}

void NodeRecord::put_text(std::size_t at, std::size_t width, std::string_view v) {
    // a value as wide as the field fills it with no terminating NUL
    std::size_t n = std::min(v.size(), width);
    std::memcpy(bytes_ + at, v.data(), n);
    std::memset(bytes_ + at + n, 0, width - n);
}

Address record_address(const char* record, std::size_t size) {
    char a[8] = {};
    std::memcpy(a, record, std::min<std::size_t>(size, sizeof a));
    return {get16(a), get16(a + 2), get16(a + 4), get16(a + 6)};
}

StepResult read_revision(platform::File& in, std::uint16_t* revision) {
    char b[2];
    platform::Status s = in.read_exact(b, sizeof b);
    if (!s.ok()) return read_fault(s);
    *revision = get16(b);
    return {};
}

StepResult copy_header(platform::File& in, platform::File& out, std::uint16_t revision,
                       Header* header) {
    // the revision has been read already; the buffer holds the header from offset 2 on
    char rest[kHeaderSize - 2];
    platform::Status s = in.read_exact(rest, sizeof rest);
    if (!s.ok()) return read_fault(s);
    char* count = rest + kNodeCountAt - 2;
    header->revision = revision;
    header->node_count = get16(count);
    header->record_size = get16(rest + kRecordSizeAt - 2);
    header->extension_length = get32(rest + kExtensionLengthAt - 2);

    char rev[2];
    put16(rev, revision);
    put16(count, static_cast<std::uint16_t>(header->node_count + 1));
    StepResult r = check_write(out.write(rev, sizeof rev));
    if (r.ok()) r = check_write(out.write(rest, sizeof rest));
    if (r.ok()) r = check_copy(platform::copy_bytes(in, out, header->extension_length));
    return r;
}

StepResult copy_node_list(platform::File& in, platform::File& out, const Header& header,
                          const Address& wanted, NodeRecord* found, int* matches,
                          const std::function<void()>& on_match) {
    const std::size_t size = header.record_size;
    const std::size_t per_batch = std::max<std::size_t>(1, kBatchBytes / size);
    std::vector<char> batch(std::min<std::size_t>(per_batch, header.node_count) * size);
    *matches = 0;
    std::size_t left = header.node_count;
    while (left > 0) {
        const std::size_t want = std::min(left, per_batch);
        std::size_t got = 0;
        platform::Status s = in.read(batch.data(), want * size, &got);
        if (!s.ok()) return {Fault::kReadFailed, s};
        // the whole records that arrived are copied and looked at before a short end
        // is reported, so the matches seen are reported in file order
        const std::size_t whole = got / size;
        StepResult r = check_write(out.write(batch.data(), whole * size));
        if (!r.ok()) return r;
        for (std::size_t i = 0; i < whole; ++i) {
            const char* rec = batch.data() + i * size;
            if (record_address(rec, size) == wanted) {
                found->assign(rec, size);  // the last match is the template
                ++*matches;
                if (on_match) on_match();
            }
        }
        if (whole < want)
            return {Fault::kShort, platform::Status::Error(ENODATA, "read " + in.name())};
        left -= want;
    }
    return {};
}

StepResult append_record(platform::File& out, const NodeRecord& record) {
    return check_write(out.write(record.data(), record.size()));
}

StepResult copy_tail(platform::File& in, platform::File& out) {
    return check_copy(platform::copy_rest(in, out));
}

}  // namespace morvane
