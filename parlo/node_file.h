// NODES.DAT: a 1,024-byte header, then 1,024-byte link records up to the end of the file or
// to a record that starts with the end mark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "command_line.h"
#include "link_record.h"
#include "platform/status.h"

namespace parlo {

// Decides, record by record, what the new node file holds. Without a default node the new
// record comes first; with one, a copy made from each record that carries the default
// node's address goes right in front of that record.
class LinkInserter {
  public:
    // `fresh` is the record to put first, or null when a default node was given.
    LinkInserter(const LinkValues& values, const LinkRecord* fresh)
        : values_(values), fresh_(fresh) {}

    enum class Step { kKept, kEndMark, kDuplicate };

    // Appends to *out what goes right behind the header.
    void begin(std::string* out) const;
    // Appends to *out what an existing record turns into. At the end mark and at a record
    // that already carries the new link's address nothing is appended.
    Step record(const std::uint8_t* record, std::string* out) const;

  private:
    const LinkValues& values_;
    const LinkRecord* fresh_;
};

enum class NodeFileResult {
    kWritten,
    kDuplicate,      // the new address is there already; nothing written
    kShortHeader,    // the file ends inside its header; nothing written
    kPartialRecord,  // the file ends inside a link record; nothing written
    kFailed,         // an open, read or write failed; nothing written
};

// Writes the new node file beside `nodes_name` as "PARLO.$$$" in one pass over the old one,
// then puts it in place. Whatever goes wrong, the old file stays as it was.
NodeFileResult update_node_file(std::string_view nodes_name, const LinkInserter& inserter,
                                platform::Status* failure);

}  // namespace parlo
