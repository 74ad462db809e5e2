#include "walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/bytes.h"

namespace morvane {
namespace {

// The node list is read a batch of whole records at a time.
constexpr std::size_t kBatchBytes = 256 * 1024;

Checked failed(const platform::Status& s, const Header& h) {
    return {s.is_short() ? WalkEnd::kShort : WalkEnd::kReadFailed, s, h};
}

Checked ended(WalkEnd end, const Header& h) {
    return {end, {}, h};
}

platform::Status ends_early(const platform::File& f) {
    return platform::Status::Error(ENODATA, "read " + f.name());
}

// Finds the node bitmap of every group default. False when the extension data is no
// well-formed row of blocks, or when it holds group defaults whose parts (16 bytes, an area
// record, the bitmap) do not add up to the header's group default size: where their bitmaps
// lie is not known then.
bool find_bitmaps(platform::File& src, const Header& h, Plan* p, platform::Status* s) {
    const std::size_t record = h.group_default_size;
    const std::size_t bitmap = h.max_nodes / 8;
    const std::size_t bitmap_at = kGroupDefaultAreaAt + std::size_t{h.area_record_size};
    if (h.max_nodes % 8 != 0) return false;
    std::uint64_t at = kHeaderSize;
    const std::uint64_t end = h.node_list_at();
    while (at < end) {
        if (end - at < kBlockHeaderSize) return false;
        char head[kBlockHeaderSize];
        *s = src.pread_exact(head, sizeof head, at);
        if (!s->ok()) return false;
        const std::uint16_t type = platform::get_le16(head);
        const std::uint32_t length = platform::get_le32(head + 2);
        at += kBlockHeaderSize;
        if (end - at < length) return false;
        if (type == kGroupDefaultsBlock) {
            if (record != bitmap_at + bitmap || length % record != 0) return false;
            for (std::uint64_t r = at; r < at + length; r += record)
                p->bitmaps.push_back(r + bitmap_at);
        }
        at += length;
    }
    p->bitmap_bytes = bitmap;
    return true;
}

}  // namespace

Checked plan_change(platform::File& src, std::uint64_t size, const Request& rq, Plan* p,
                    WalkEvents& events) {
    *p = Plan{};
    p->job = rq.job;
    Header h;
    char revision[2];
    platform::Status s = src.pread_exact(revision, sizeof revision, 0);
    if (!s.ok()) return failed(s, h);
    h.revision = platform::get_le16(revision);
    if (h.revision != kRevision) return ended(WalkEnd::kWrongRevision, h);

    p->header_bytes.resize(kHeaderSize);
    s = src.pread_exact(p->header_bytes.data(), kHeaderSize, 0);
    if (!s.ok()) return failed(s, h);
    h = parse_header(p->header_bytes.data());
    p->header = h;
    events.header_read(h);

    if (size < h.node_list_at()) return failed(ends_early(src), h);
    if (h.record_size == 0 || h.record_size > kMaxRecordSize)
        return ended(WalkEnd::kBadRecordSize, h);
    if (rq.job == Job::kAdd) {
        // the count is a 16-bit number: one more would wrap to 0 and hide every node
        if (h.node_count == 0xffff) return ended(WalkEnd::kNodeListFull, h);
        // the group defaults' bitmaps have no bit for a node behind MaxNodes
        if (h.max_nodes != 0 && h.node_count >= h.max_nodes)
            return ended(WalkEnd::kNodeTableFull, h);
    }
    if (size < h.node_list_end()) return failed(ends_early(src), h);
    if (rq.job == Job::kRemove && h.max_nodes != 0) {
        if (!find_bitmaps(src, h, p, &s)) {
            if (!s.ok()) return failed(s, h);
            return ended(WalkEnd::kBadExtension, h);
        }
    }

    const Address wanted = rq.job == Job::kAdd ? rq.default_address : rq.address;
    const std::size_t record = h.record_size;
    const std::size_t per_batch = std::max<std::size_t>(1, kBatchBytes / record);
    std::vector<char> batch(std::min<std::size_t>(per_batch, h.node_count) * record);
    bool found = false;
    bool already_there = false;  // adding: a record with the new address
    for (std::size_t first = 0; first < h.node_count; first += per_batch) {
        const std::size_t n = std::min<std::size_t>(per_batch, h.node_count - first);
        s = src.pread_exact(batch.data(), n * record, h.node_list_at() + first * record);
        if (!s.ok()) return failed(s, h);
        for (std::size_t i = 0; i < n; ++i) {
            const char* rec = batch.data() + i * record;
            const Address address = record_address(rec, record);
            if (rq.job == Job::kAdd && address == rq.address) already_there = true;
            if (address != wanted) continue;
            // the last match is the template, or the entry that goes (the one added last)
            p->entry.assign(rec, record);
            p->index = static_cast<std::uint32_t>(first + i);
            found = true;
            if (rq.job == Job::kAdd) events.default_entry_found();
        }
    }
    if (!found)
        return ended(rq.job == Job::kAdd ? WalkEnd::kDefaultMissing : WalkEnd::kNotFound, h);
    if (already_there) return ended(WalkEnd::kAlreadyThere, h);

    if (rq.job == Job::kAdd) {
        p->template_record = p->entry;
        events.template_chosen(p->template_record);
        NodeRecord& r = p->entry;
        r.set_address(rq.address);
        r.set_second_address(rq.address);
        r.set_pkt_password(rq.pkt_password);
        r.set_areafix_password(rq.areafix_password);
        r.set_name(rq.name);
    }
    return ended(WalkEnd::kReady, h);
}

bool write_change(platform::Rewrite& rw, const Plan& p) {
    const Header& h = p.header;
    std::string head = p.header_bytes;
    const bool add = p.job == Job::kAdd;
    set_node_count(head.data(),
                   static_cast<std::uint16_t>(add ? h.node_count + 1 : h.node_count - 1));
    if (add) {
        // Everything up to the end of the node list as it stands, the new record, the
        // rest, and the new count last. The long copy so starts where both files start:
        // the system copies 64 KiB at a time, and steps that begin off a 64 KiB boundary of
        // the new file (behind a header written first) make it slower to copy and to sync.
        return rw.copy(h.node_list_end()) && rw.write(p.entry.data(), p.entry.size()) &&
               rw.copy_rest() && rw.patch(kNodeCountAt, head.data() + kNodeCountAt, 2);
    }
    if (!rw.skip(kHeaderSize) || !rw.write(head)) return false;
    std::uint64_t at = kHeaderSize;
    std::vector<char> bitmap(p.bitmap_bytes);
    for (std::uint64_t b : p.bitmaps) {
        if (!rw.copy(b - at) || !rw.read(bitmap.data(), bitmap.size())) return false;
        remove_node_bit(bitmap.data(), bitmap.size(), p.index, h.node_count);
        if (!rw.write(bitmap.data(), bitmap.size())) return false;
        at = b + bitmap.size();
    }
    const std::uint64_t gone = h.node_list_at() + std::uint64_t{p.index} * h.record_size;
    return rw.copy(gone - at) && rw.skip(h.record_size) && rw.copy_rest();
}

}  // namespace morvane
