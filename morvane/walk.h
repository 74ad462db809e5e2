// The whole pass over FASTECHO.CFG: header, extension data, node list with the default
// entry looked up, the new point's record appended, the rest copied.
#pragma once

#include <cstdint>
#include <string>

#include "fecfg.h"
#include "platform/file.h"

namespace morvane {

struct NewPoint {
    Address address;
    Address default_address;
    std::string name;
    std::string pkt_password;
    std::string areafix_password;
};

// What the run shows while the walk goes on.
class WalkEvents {
  public:
    virtual ~WalkEvents() = default;
    virtual void header_copied(const Header&) {}
    virtual void default_entry_found() {}               // once per matching record
    virtual void template_chosen(const NodeRecord&) {}  // before it is changed
};

enum class WalkEnd {
    kAdded,
    kShort,           // the file ends before a length its header promises
    kReadFailed,      // the file cannot be read
    kWriteFailed,     // the new file cannot be written
    kCopyFailed,      // a block copy failed
    kBadRecordSize,   // node record size 0 or above kMaxRecordSize
    kNodeListFull,    // the node count cannot grow past 65,535
    kDefaultMissing,  // no record carries the default address
};

struct WalkResult {
    WalkEnd end = WalkEnd::kAdded;
    platform::Status status;  // for the failures of reading, writing and copying
    Header header;
};

// `in` stands behind the revision (already read and accepted); `out` is the new file.
// On anything but kAdded the new file is incomplete and must be thrown away.
WalkResult add_point(platform::File& in, platform::File& out, std::uint16_t revision,
                     const NewPoint& point, WalkEvents& events);

}  // namespace morvane
