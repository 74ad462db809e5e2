// FILESCAN.CFG of FileScan 1.58 and 1.60, walked from its start to its end and copied as
// it goes. Only the link list is interpreted; every other part is carried over unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "address.h"
#include "copy_stream.h"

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

// The last link whose address is the default address.
struct LinkTemplate {
    bool found = false;
    LinkRecord record{};
    AddressEntry address_entry{};  // 1.60 only: the link's last address entry
};

// The text of a counted string that lies in a field of `width` bytes.
std::string counted_text(const std::uint8_t* field, std::size_t width);

struct NewLink {
    Address address;
    std::string name;
    std::string password;
};

// The comment a new link carries.
extern const std::string_view kLinkComment;

// What the walk tells its caller while it goes.
struct WalkListener {
    std::function<void()> on_match;                        // a link has the default address
    std::function<void(const LinkTemplate&)> on_template;  // the template, before the new link
};

enum class WalkResult {
    Added,
    Failed,     // the stream has recorded a fault (see CopyStream::fault)
    Full,       // the link count cannot be raised: the list holds all its count can tell
    NoDefault,  // no link has the default address
};

// Writes the revision and copies the configuration behind it (the input stands right
// behind its revision): everything up to the link list unchanged, the link list with its
// count raised by one and the new link behind the last one, then the rest. The last link
// whose address is `wanted` is the template of the new one.
WalkResult add_link(CopyStream& cfg, Revision rev, const Address& wanted, const NewLink& link,
                    const WalkListener& listener);

// The new link's record: the template with name, password and comment replaced, and in
// 1.58 its address.
LinkRecord new_link_record(const LinkTemplate& tmpl, Revision rev, const NewLink& link);

}  // namespace brennick
