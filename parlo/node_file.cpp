/*
 * Reads the node list and plans a change without writing anything. check_node_file reads the
 * records in batches and hands them to take() one at a time, which notes positions in the plan
 * until it returns false; finish() then settles the outcome. The scanner keeps a reference to the
 * command line's values, so they must outlive it.
 */
#include "node_file.h"

#include <algorithm>

namespace parlo {

namespace {

constexpr std::size_t kRecordsPerRead = 64;

}  // namespace

bool NodeScanner::take(const std::uint8_t* record) {
    if (done_) return false;
    // The end mark is no link: its address bytes are neither a template nor a duplicate.
    if (is_end_mark(record)) {
        plan_.end_mark = true;
        done_ = true;
        return false;
    }
    // Counting in file order keeps the lists of positions ascending, which apply_plan needs
    // because it only moves forward through the file.
    const std::uint64_t index = plan_.records++;
    const Address address = record_address(record);
    if (mode_ == Mode::kRemove) {
        if (address == values_.address) plan_.removed.push_back(index);
        return true;
    }
    if (values_.default_node_given && address == values_.default_node) {
        plan_.templates.push_back(index);
    }
    if (address == values_.address && !duplicate_seen_) {
        duplicate_seen_ = true;
        plan_.duplicate = index;
        // When everything is read, the outcome stays kReady here, and finish() reports the
        // duplicate only if no earlier test fails.
        if (!read_all_) {
            plan_.outcome = NodePlan::Outcome::kDuplicate;
            done_ = true;
            return false;
        }
    }
    return true;
}

NodePlan NodeScanner::finish(std::uint64_t size) {
    using Outcome = NodePlan::Outcome;
    NodePlan plan = plan_;
    plan.file_size = size;
    // Comes first because the unsigned subtraction further down would wrap for a file shorter than
    // the header.
    if (size < kHeaderSize) {
        plan.outcome = Outcome::kShortHeader;
    } else if (plan.outcome != Outcome::kReady) {
        // a duplicate that ended the reading
    } else if (!plan.end_mark && (size - kHeaderSize) % kRecordSize != 0) {
        // A file of 3,000 bytes has 1,976 behind the header: one record and 952 bytes over, so it
        // is partial. After an end mark the rest does not matter.
        plan.outcome = Outcome::kPartialRecord;
    } else if (mode_ == Mode::kAdd && values_.default_node_given && plan.templates.empty()) {
        // nothing to copy: an add that adds nothing would pass for a success
        plan.outcome = Outcome::kNoDefaultNode;
    } else if (duplicate_seen_) {
        plan.outcome = Outcome::kDuplicate;
    } else if (mode_ == Mode::kRemove && plan.removed.empty()) {
        plan.outcome = Outcome::kNotFound;
    }
    return plan;
}

platform::Status check_node_file(platform::Rewrite& rw, const LinkValues& values, Mode mode,
                                 bool read_all, NodePlan* plan) {
    NodeScanner scanner(values, mode, read_all);
    const std::uint64_t size = rw.source_size();
    std::vector<std::uint8_t> buffer(kRecordsPerRead * kRecordSize);
    bool more = true;
    for (std::uint64_t at = kHeaderSize; more && at + kRecordSize <= size;) {
        const std::uint64_t whole = (size - at) / kRecordSize;
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(whole, kRecordsPerRead));
        platform::Status s = rw.source().pread_exact(buffer.data(), count * kRecordSize, at);
        // A failed read returns before *plan is assigned, so the caller's plan keeps its old
        // content.
        if (!s.ok()) return s;
        // Testing `more` here too keeps records behind the end mark in the same batch from
        // reaching the scanner.
        for (std::size_t i = 0; i < count && more; ++i) {
            more = scanner.take(buffer.data() + i * kRecordSize);
        }
        at += count * kRecordSize;
    }
    *plan = scanner.finish(size);
    return platform::Status::Ok();
}

}  // namespace parlo
