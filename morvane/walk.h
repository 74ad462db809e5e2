// The change of FASTECHO.CFG in two halves. The check reads the file (header, extension
// blocks, node list) and decides everything: which record is the template or goes, and
// which bytes change. The apply half only streams the file through the rewrite with those
// changes; it can fail only where the disk does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fecfg.h"
#include "platform/file.h"
#include "platform/rewrite.h"
#include "platform/status.h"

namespace morvane {

enum class Job { kAdd, kRemove };

struct Request {
    Job job = Job::kAdd;
    Address address;          // the new point, or the entry to remove
    Address default_address;  // add: the template's address
    std::string name;         // add: the new entry's texts, already fitting their fields
    std::string pkt_password;
    std::string areafix_password;
};

// What the check shows while it reads.
class WalkEvents {
  public:
    virtual ~WalkEvents() = default;
    virtual void header_read(const Header&) {}
    virtual void default_entry_found() {}               // add: once per matching record
    virtual void template_chosen(const NodeRecord&) {}  // add: before it is changed
};

enum class WalkEnd {
    kReady,
    kShort,           // the file ends before a length its header promises
    kReadFailed,      // the file cannot be read
    kWrongRevision,   // not revision 6
    kBadRecordSize,   // node record size 0 or above kMaxRecordSize
    kNodeListFull,    // the node count cannot grow past 65,535
    kNodeTableFull,   // the node count has reached MaxNodes
    kBadExtension,    // remove: the group defaults cannot be found in the extension data
    kDefaultMissing,  // add: no record carries the default address
    kNotFound,        // remove: no record carries the address
    kAlreadyThere,    // add: a record carries the new address already
};

struct Plan {
    Job job = Job::kAdd;
    Header header;
    std::string header_bytes;  // as read
    std::uint32_t index = 0;   // remove: the record that goes
    NodeRecord entry;          // add: the new record; remove: the record that goes
    NodeRecord template_record;
    // remove: where the group defaults' node bitmaps lie, in file order
    std::vector<std::uint64_t> bitmaps;
    std::size_t bitmap_bytes = 0;
};

struct Checked {
    WalkEnd end = WalkEnd::kReady;
    platform::Status status;  // for kShort and kReadFailed
    Header header;
};

// The check: reads `source` (`size` bytes) by position only, writes nothing. Whether the
// address is there (kNotFound, kAlreadyThere) is decided last, once everything else holds;
// an address never gets a second entry.
Checked plan_change(platform::File& source, std::uint64_t size, const Request& request, Plan* plan,
                    WalkEvents& events);

// The apply half: streams the old file through `rw` with the planned change. False when
// the stream failed (rw.fault() and rw.status() tell why); commit() is the caller's.
bool write_change(platform::Rewrite& rw, const Plan& plan);

}  // namespace morvane
