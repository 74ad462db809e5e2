#include "node_file.h"

#include <vector>

#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "retry_open.h"

namespace parlo {

namespace {

constexpr std::size_t kRecordsPerRead = 64;
constexpr std::size_t kWriteChunk = 256 * 1024;

void append(std::string* out, const std::uint8_t* bytes, std::size_t n) {
    out->append(reinterpret_cast<const char*>(bytes), n);
}

}  // namespace

void LinkInserter::begin(std::string* out) const {
    if (fresh_ != nullptr) append(out, fresh_->data(), fresh_->size());
}

LinkInserter::Step LinkInserter::record(const std::uint8_t* record, std::string* out) const {
    // The end mark is no link: its address bytes are neither a template nor a duplicate.
    if (is_end_mark(record)) return Step::kEndMark;
    Address address = record_address(record);
    if (values_.default_node_given && address == values_.default_node) {
        LinkRecord copy = copied_record(values_, record);
        append(out, copy.data(), copy.size());
    }
    if (address == values_.address) return Step::kDuplicate;
    append(out, record, kRecordSize);
    return Step::kKept;
}

NodeFileResult update_node_file(std::string_view nodes_name, const LinkInserter& inserter,
                                platform::Status* failure) {
    auto failed = [failure](const platform::Status& s) {
        *failure = s;
        return NodeFileResult::kFailed;
    };

    platform::File in;
    platform::Status s = open_retrying(nodes_name, platform::kRead, &in);
    if (!s.ok()) return failed(s);

    // Beside the file that is really replaced, so the rename stays on one file system.
    std::string temp_name = platform::dir_part(platform::replace_target(nodes_name)) + "PARLO.$$$";
    platform::TempFile temp_guard(temp_name);
    platform::File out;
    s = platform::File::open(temp_name, platform::kWrite | platform::kCreate | platform::kTruncate,
                             &out);
    if (!s.ok()) return failed(s);

    std::vector<std::uint8_t> buffer(kRecordsPerRead * kRecordSize);
    std::string pending;
    pending.reserve(kWriteChunk + 2 * kRecordSize);

    std::size_t got = 0;
    s = in.read(buffer.data(), kHeaderSize, &got);
    if (!s.ok()) return failed(s);
    if (got < kHeaderSize) return NodeFileResult::kShortHeader;
    append(&pending, buffer.data(), kHeaderSize);
    inserter.begin(&pending);

    for (bool at_end = false; !at_end;) {
        s = in.read(buffer.data(), buffer.size(), &got);
        if (!s.ok()) return failed(s);
        at_end = got < buffer.size();
        bool end_mark = false;
        for (std::size_t i = 0; i < got / kRecordSize && !end_mark; ++i) {
            LinkInserter::Step step = inserter.record(buffer.data() + i * kRecordSize, &pending);
            if (step == LinkInserter::Step::kDuplicate) return NodeFileResult::kDuplicate;
            end_mark = step == LinkInserter::Step::kEndMark;
        }
        // The list ends at the end mark; what lies behind it is not read.
        if (end_mark) {
            at_end = true;
        } else if (got % kRecordSize != 0) {
            return NodeFileResult::kPartialRecord;
        }
        if (pending.size() >= kWriteChunk || at_end) {
            s = out.write(pending);
            if (!s.ok()) return failed(s);
            pending.clear();
        }
    }

    s = out.close();
    if (!s.ok()) return failed(s);
    s = in.close();
    if (!s.ok()) return failed(s);
    s = platform::replace_file(temp_name, nodes_name);
    if (!s.ok()) return failed(s);
    temp_guard.release();
    return NodeFileResult::kWritten;
}

}  // namespace parlo
