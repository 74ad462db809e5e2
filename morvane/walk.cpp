#include "walk.h"

namespace morvane {
namespace {

WalkResult failed(const StepResult& r, const Header& h) {
    WalkEnd end = WalkEnd::kCopyFailed;
    switch (r.fault) {
        case Fault::kShort:
            end = WalkEnd::kShort;
            break;
        case Fault::kReadFailed:
            end = WalkEnd::kReadFailed;
            break;
        case Fault::kWriteFailed:
            end = WalkEnd::kWriteFailed;
            break;
        case Fault::kCopyFailed:
        case Fault::kNone:
            break;
    }
    return {end, r.status, h};
}

}  // namespace

WalkResult add_point(platform::File& in, platform::File& out, std::uint16_t revision,
                     const NewPoint& point, WalkEvents& events) {
    Header h;
    StepResult r = copy_header(in, out, revision, &h);
    if (!r.ok()) return failed(r, h);
    events.header_copied(h);

    if (h.record_size == 0 || h.record_size > kMaxRecordSize)
        return {WalkEnd::kBadRecordSize, {}, h};
    // the count is a 16-bit number: one more would wrap to 0 and hide every node
    if (h.node_count == 0xffff) return {WalkEnd::kNodeListFull, {}, h};

    NodeRecord record;
    int matches = 0;
    r = copy_node_list(in, out, h, point.default_address, &record, &matches,
                       [&events] { events.default_entry_found(); });
    if (!r.ok()) return failed(r, h);
    if (matches == 0) return {WalkEnd::kDefaultMissing, {}, h};

    events.template_chosen(record);
    record.set_address(point.address);
    record.set_second_address(point.address);
    record.set_pkt_password(point.pkt_password);
    record.set_areafix_password(point.areafix_password);
    record.set_name(point.name);

    r = append_record(out, record);
    if (r.ok()) r = copy_tail(in, out);
    if (!r.ok()) return failed(r, h);
    return {WalkEnd::kAdded, {}, h};
}

}  // namespace morvane
