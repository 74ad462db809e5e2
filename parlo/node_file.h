// NODES.DAT: a 1,024-byte header, then 1,024-byte link records up to the end of the file or
// to a record that starts with the end mark.
//
// A change is made in two passes while the node file is locked: the check reads every
// record and plans the change (NodeScanner), then the new file is streamed from the old
// one through platform::Rewrite (apply_plan) and put in place. A refused check writes
// nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "link_record.h"
#include "platform/rewrite.h"
#include "platform/status.h"

namespace parlo {

// What the check found and what the new node file holds.
struct NodePlan {
    enum class Outcome {
        kReady,          // the plan can be applied
        kDuplicate,      // adding: the new address is there already
        kNotFound,       // removing: no record carries the address
        kNoDefaultNode,  // adding with a default node: no record carries its address
        kShortHeader,    // the file ends inside its header
        kPartialRecord,  // the file ends inside a link record
    };
    Outcome outcome = Outcome::kReady;
    std::uint64_t file_size = 0;
    // Link records before the end mark (or the end of the file): the list that is written
    // back. The end mark and everything behind it are not.
    std::uint64_t records = 0;
    bool end_mark = false;
    // Adding with a default node: the records a copy goes in front of (0-based, ascending).
    std::vector<std::uint64_t> templates;
    // Removing: the records that are left out (0-based, ascending).
    std::vector<std::uint64_t> removed;
    // Adding: the record that already carries the new address.
    std::uint64_t duplicate = 0;
};

constexpr std::uint64_t record_offset(std::uint64_t index) {
    return kHeaderSize + index * kRecordSize;
}

// Decides, record by record, what the new node file holds. Without a default node the new
// record comes first; with one, a copy made from each record that carries the default
// node's address goes right in front of that record. A removal leaves out every record
// that carries the address.
//
// A duplicate settles an add at once, unless `read_all` is given: then the list is read to
// its end, and a damaged file or a missing default node is reported before the duplicate
// (an idempotent run takes the duplicate for success, so every other check must come
// first).
class NodeScanner {
  public:
    NodeScanner(const LinkValues& values, Mode mode, bool read_all = false)
        : values_(values), mode_(mode), read_all_(read_all) {}

    // Takes the next link record. False once the list has ended (the end mark) or the
    // outcome is settled (a duplicate): nothing more is to be read.
    bool take(const std::uint8_t* record);
    // The plan for a file of `size` bytes whose records were all given to take() up to the
    // point where it returned false or the last whole record.
    NodePlan finish(std::uint64_t size);

  private:
    const LinkValues& values_;
    Mode mode_;
    bool read_all_;
    NodePlan plan_;
    bool duplicate_seen_ = false;
    bool done_ = false;
};

// Reads the old node file through `rw` (which holds its lock) and plans the change;
// `read_all` as for NodeScanner.
platform::Status check_node_file(platform::Rewrite& rw, const LinkValues& values, Mode mode,
                                 bool read_all, NodePlan* plan);

// Streams the new node file: `out` is a platform::Rewrite, or anything with the same
// read/skip/copy/write calls. `fresh` is the record to put first (adding without a default
// node), else null. False when a call failed; the stream tells why.
template <typename Stream>
bool apply_plan(Stream& out, const NodePlan& plan, const LinkValues& values,
                const LinkRecord* fresh) {
    if (!out.copy(kHeaderSize)) return false;
    if (fresh != nullptr && !out.write(fresh->data(), fresh->size())) return false;
    std::uint64_t next = 0;  // the first record not yet handled
    auto copy_up_to = [&](std::uint64_t index) {
        const bool ok = index == next || out.copy((index - next) * kRecordSize);
        next = index;
        return ok;
    };
    for (std::uint64_t index : plan.templates) {
        if (!copy_up_to(index)) return false;
        LinkRecord old;
        if (!out.read(old.data(), old.size())) return false;
        const LinkRecord copy = copied_record(values, old.data());
        if (!out.write(copy.data(), copy.size()) || !out.write(old.data(), old.size())) {
            return false;
        }
        ++next;
    }
    for (std::uint64_t index : plan.removed) {
        if (!copy_up_to(index) || !out.skip(kRecordSize)) return false;
        ++next;
    }
    return copy_up_to(plan.records);
}

}  // namespace parlo
