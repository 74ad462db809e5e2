// FILESCAN.CFG of FileScan 1.58 and 1.60. The check walks the file from its revision to
// the end of the link list without changing anything; the change is then a splice of the
// old file (the link count and one link's bytes), copied through the platform's rewrite.
// Only the link list is interpreted; every other part is carried over unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "address.h"
#include "platform/rewrite.h"
#include "platform/status.h"

namespace brennick {

enum class Revision { V158, V160 };

constexpr std::uint16_t kRevision158 = 0x0158;
constexpr std::uint16_t kRevision160 = 0x0160;

std::optional<Revision> revision_from(std::uint16_t value);

// A link record and the fields BRENNICK sets in it. Text fields are counted strings
// padded with NULs to their width.
constexpr std::size_t kLinkRecordSize = 429;
constexpr std::size_t kNameOffset = 0;
constexpr std::size_t kNameWidth = 36;
constexpr std::size_t kLinkAddressOffset = 36;  // the link's address in 1.58 only
constexpr std::size_t kPasswordOffset = 308;
constexpr std::size_t kPasswordWidth = 9;
constexpr std::size_t kCommentOffset = 317;
constexpr std::size_t kCommentWidth = 60;

// 1.60 keeps a link's addresses in a list behind its record: the address, then two bytes.
constexpr std::size_t kAddressEntrySize = 10;

// The least the file holds behind the link list.
constexpr std::uint64_t kMinTail158 = 5001;
constexpr std::uint64_t kMinTail160 = 2052;

using LinkRecord = std::array<std::uint8_t, kLinkRecordSize>;
using AddressEntry = std::array<std::uint8_t, kAddressEntrySize>;

// The text of a counted string that lies in a field of `width` bytes.
std::string counted_text(const std::uint8_t* field, std::size_t width);

// The old file, read by offset: exactly n bytes at `offset`, or an error (is_short() when
// the file ends first). The rewrite's source file, or bytes in memory.
using ReadAt = std::function<platform::Status(std::uint64_t offset, void* buf, std::size_t n)>;
ReadAt read_from_file(platform::File& file);
ReadAt read_from_bytes(std::string_view bytes);  // the bytes must outlive the reader

enum class Change { Add, Remove };

// A link as the scan found it: where it starts, its bytes with its lists, its record (and
// in 1.60 its last address entry, which holds its address).
struct FoundLink {
    std::uint64_t at = 0;
    std::uint64_t size = 0;
    LinkRecord record{};
    AddressEntry address_entry{};
};

// The link list as the scan found it.
struct LinkList {
    Revision rev = Revision::V158;
    std::uint64_t count_at = 0;  // offset of the link count
    std::uint16_t count = 0;     // as the file keeps it
    std::uint64_t end = 0;       // the first byte behind the last link
    int matches = 0;             // links with the wanted address
    FoundLink last_match;        // the last of them
};

enum class ScanResult {
    Ok,
    Failed,        // the file ends early or cannot be read: see ScanFault
    Full,          // (adding) the link count cannot be raised: it holds all its count can tell
    NotFound,      // no link has the wanted address
    AlreadyThere,  // (adding) a link has the new link's address already
};

struct ScanFault {
    bool is_short = false;     // ends early (else: cannot be read)
    std::string part;          // where: "header", "link list", "tail", ...
    std::uint64_t offset = 0;  // the byte at which it ends, or which cannot be read
    platform::Status status;
};

// Walks the file behind its revision (of `size` bytes, its revision already read) to the
// end of the link list and checks that the tail is whole. The last link whose address is
// `wanted` is the template of a new link or the link removed; `added`, when given, is the
// address a new link would have, which no link may have yet (an address never gets a
// second link). Checked in this order: the parts before the link list, the link count
// (adding), the links, the template (adding), the tail, the link to remove (removing), the
// new address (adding). Whether the address is there is decided last, once the file is
// known to be whole.
ScanResult scan(const ReadAt& read_at, std::uint64_t size, Revision rev, Change change,
                const Address& wanted, LinkList* list, ScanFault* fault,
                const std::optional<Address>& added = std::nullopt);

// A change of the file: the link count at `count_at` becomes `count`, and at `at` the
// next `drop` bytes are dropped and `insert` is put in their place.
struct Splice {
    std::uint64_t count_at = 0;
    std::uint16_t count = 0;
    std::uint64_t at = 0;
    std::uint64_t drop = 0;
    std::string insert;
};

struct NewLink {
    Address address;
    std::string name;
    std::string password;
};

// The comment a new link carries.
extern const std::string_view kLinkComment;

// The new link's record: the template with name, password and comment replaced, and in
// 1.58 its address.
LinkRecord new_link_record(const FoundLink& tmpl, Revision rev, const NewLink& link);

// The new link behind the last one: its record, an empty list and, in 1.60, its address.
Splice add_splice(const LinkList& list, const NewLink& link);
// The last link with the wanted address taken out.
Splice remove_splice(const LinkList& list);

// Writes the changed file through the rewrite's stream. false: rw.fault() tells why.
bool apply_splice(platform::Rewrite& rw, const Splice& splice);
// The same on bytes in memory.
std::string apply_splice(std::string_view old, const Splice& splice);

}  // namespace brennick
