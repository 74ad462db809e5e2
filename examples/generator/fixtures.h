// The product-fixture library: the outside products' files built from chosen records, as
// each product's own setup writes them. nodegen writes the sample node with it, and every
// test that needs a product file builds it here (library product_fixtures).
//
// How to use it: fill a product's struct with the records you want and call build(); the
// result is the file's bytes. Everything a record does not name (the bytes the product
// keeps for itself) is a fixed pattern made from the record's `seed`, different for every
// seed, so that a program that drops, moves or mixes up a byte is caught. Two records with
// the same seed and different fields differ in exactly those fields, which is how a test
// builds the record a program must make from a default entry: copy the template's struct,
// change address, name and passwords, and build it.
//
// Odd files: every header value that follows from the records (counts, sizes, lengths) can
// be set by hand (the std::optional members), and `patches` writes any bytes over the
// finished file. Texts go into their fields as the product keeps them: NUL-padded fields
// are cut to their width (a text as wide as the field has no NUL); counted fields take a
// length byte and the characters, and what stands behind them is the record's pattern
// unless `pad` says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "examples/generator/points.h"

namespace fixtures {

// Bytes written over a finished file at an offset: the hook for a single odd pattern.
struct Patch {
    std::size_t at = 0;
    std::string bytes;
};
std::string patched(std::string file, const std::vector<Patch>& patches);

// `n` bytes of the fixed pattern of `seed`.
std::string pattern(std::size_t n, std::uint32_t seed);

// Little-endian numbers and addresses, for the bytes a test compares with.
std::string le16(std::uint16_t v);
std::string le32(std::uint32_t v);
std::string address_bytes(const Address& a);  // zone, net, node, point: 8 bytes

// ---- FastEcho: FASTECHO.CFG, revision 6 ----------------------------------------------------
namespace fastecho {

inline constexpr std::size_t kHeader = 4644;
inline constexpr std::size_t kNodeCountAt = 6;
inline constexpr std::size_t kAreaCountAt = 8;
// The header's counts of the extension blocks' records (see fastecho.cpp)
inline constexpr std::size_t kGroupDefaultCountAt = 4614;  // GDCnt
inline constexpr std::size_t kAkaCountAt = 4616;           // AkaCnt
inline constexpr std::size_t kOriginCountAt = 4618;        // OriginCnt
inline constexpr std::size_t kRouteCountAt = 4620;         // RouteCnt
inline constexpr std::size_t kPackerCountAt = 4622;        // PackerCnt
inline constexpr std::size_t kUnpackerCountAt = 4624;      // UnpackerCnt
inline constexpr std::size_t kGroupCountAt = 4626;         // GroupCnt
inline constexpr std::size_t kForwardCountAt = 4628;       // FWACnt
inline constexpr std::size_t kAreaRecordSizeAt = 4630;
inline constexpr std::size_t kGroupDefaultSizeAt = 4632;
inline constexpr std::size_t kMaxAreasAt = 4634;
inline constexpr std::size_t kMaxNodesAt = 4636;
inline constexpr std::size_t kNodeRecordSizeAt = 4638;
inline constexpr std::size_t kExtensionLengthAt = 4640;

inline constexpr std::size_t kNodeFixed = 95;      // a node record before its areas bitmap
inline constexpr std::size_t kAreaRecord = 190;    // one area definition
inline constexpr std::size_t kBlockHeader = 6;     // type (16 bits), length (32 bits)
inline constexpr std::size_t kAkaEntry = 42;       // address, domain[28], point net, flags
inline constexpr std::size_t kOriginEntry = 62;    // one origin line
inline constexpr std::size_t kPackerEntry = 74;    // tag[6], command[56], list[4], ratio, 7
inline constexpr std::size_t kUnpackerEntry = 64;  // command[56], calling convention, 7
inline constexpr std::size_t kGroupEntry = 36;     // one group's name
inline constexpr std::size_t kForwardEntry = 160;  // one forward areafix entry
// A group default before its node bitmap: the group, 15 bytes, an area record
inline constexpr std::size_t kGroupDefaultFixed = 16 + kAreaRecord;

// The types of the extension blocks. Any other type (a BBS's own block) is passed over.
enum BlockType : std::uint16_t {
    kGroupDefaults = 0x0006,
    kAkas = 0x0007,
    kOrigins = 0x0008,
    kRoutes = 0x0009,  // pack routes: no fixed record size
    kPackers = 0x000A,
    kUnpackers = 0x000B,
    kGroups = 0x000C,
    kForwards = 0x000D,
    kOs2Packers = 0x100A,
    kOs2Unpackers = 0x100B,
};

// Where the header counts the records of a block type (0: a type the header does not count)
// and how large one record is (0: the group defaults' size is the header's, and pack routes
// have no fixed size).
std::size_t count_at(std::uint16_t type);
std::size_t entry_size(std::uint16_t type);

struct Node {
    Address address;
    std::optional<Address> second;     // none: the same as `address`
    std::string name;                  // 36 bytes
    std::string packet_password;       // 9 bytes
    std::string areafix_password;      // 9 bytes
    std::vector<std::uint16_t> areas;  // the areas (numbered from 0) the node is linked to
    // FastEcho's own bytes of a node record are 0, not a pattern: among them is the packer
    // the node names (an entry of the packer table), so every node names the first packer.
    // The seed is kept for the callers; a node record does not use it.
    std::uint32_t seed = 0;
};

struct Area {
    std::string tag;         // 52 bytes, NUL-padded
    std::uint8_t group = 0;  // 0 = group A
    std::uint32_t seed = 0;
};

struct ExtensionBlock {
    std::uint16_t type = 0;
    std::string data;
    // odd extension data: the length the block's header gives (none: the data's size), or no
    // header at all (`headless`: the data alone, bytes that need not form a block)
    std::optional<std::uint32_t> length = std::nullopt;
    bool headless = false;
    // the records the header counts for this block (none: the data's size over the type's
    // record size; pack routes, which have no fixed size, count none unless given)
    std::optional<std::uint16_t> records = std::nullopt;
};

struct Config {
    std::vector<Node> nodes;
    std::vector<Area> areas;
    std::vector<Address> akas;       // the node's own addresses (the first is the main one)
    std::uint16_t max_nodes = 512;   // a multiple of 8: the group defaults' node bitmaps
    std::uint16_t max_areas = 1024;  // a multiple of 8: the node records' areas bitmaps
    std::optional<std::vector<ExtensionBlock>> extension;  // none: standard_extension()
    std::uint32_t seed = 0;
    // odd files (none: what follows from the members above; the blocks' counts follow from
    // the blocks, and `patches` set them otherwise)
    std::uint16_t revision = 6;
    std::optional<std::uint16_t> node_count;
    std::optional<std::uint16_t> area_count;
    std::optional<std::uint16_t> node_record_size;
    std::optional<std::uint32_t> extension_length;
    std::string trailing;  // bytes behind the area records
    std::vector<Patch> patches;
};

std::size_t node_record_size(const Config& c);    // 95 + max_areas / 8 unless set
std::size_t group_default_size(const Config& c);  // 206 + max_nodes / 8
std::uint16_t node_count(const Config& c);
std::uint16_t area_count(const Config& c);

// The blocks FastEcho's setup writes for this configuration, in this order: the AKAs, an
// origin line for each, three packers (for DOS) and their unpackers, the names of the groups
// the areas use, and a group default for each of them, whose node bitmap links the first
// node. Each of these blocks is there, an empty one too; there are no pack routes and no
// forward areafix entries.
std::vector<ExtensionBlock> standard_extension(const Config& c);
std::vector<ExtensionBlock> extension_of(const Config& c);  // c.extension or the standard one
std::string extension_bytes(const std::vector<ExtensionBlock>& blocks);

// The header's count for the blocks of `type`: the first such block's records (0: none).
std::uint16_t block_count(const Config& c, const std::vector<ExtensionBlock>& blocks,
                          std::uint16_t type);

// One group default record of `group` as standard_extension() writes it, its node bitmap
// linking the node records `nodes` names (numbered from 0; a node past MaxNodes has no bit):
// for extension data whose group defaults link other nodes than the first.
std::string group_default(const Config& c, std::uint8_t group,
                          const std::vector<std::size_t>& nodes);

// The header for these extension blocks: the counts and the extension length follow from them.
std::string header(const Config& c, const std::vector<ExtensionBlock>& blocks);
std::string node_record(const Config& c, const Node& n);
std::string area_record(const Area& a);

// Where the parts of the built file lie.
struct Layout {
    std::size_t extension_length = 0;
    std::size_t node_list = 0;  // offset of the first node record
    std::size_t record_size = 0;
    std::size_t areas = 0;  // offset of the first area record (the end of the node list)
    std::size_t end = 0;
};
Layout layout(const Config& c);

std::string build(const Config& c);

// A FASTECHO.CFG checked against its own counts: header, extension blocks (every count the
// header keeps against its block), node and area records. Empty when everything agrees; else
// what does not.
std::string check(std::string_view file);

}  // namespace fastecho

// ---- FMail: FMAIL.NOD -------------------------------------------------------------------
namespace fmail {

inline constexpr std::size_t kHeader = 50;
inline constexpr std::uint16_t kRecord = 256;     // FMail 2.x refuses smaller records
inline constexpr std::uint16_t kOldRecord = 192;  // the records of the older releases

struct Record {
    Address address;
    std::string name;                           // 36 bytes, NUL-terminated
    std::string password;                       // 18 bytes
    std::optional<std::string> short_password;  // 9 bytes; none: the first 8 of `password`
    std::uint32_t seed = 0;
};

struct NodeFile {
    std::vector<Record> records;
    std::uint16_t record_size = kRecord;
    std::uint16_t header_size = kHeader;  // bytes beyond 50 carry a pattern
    std::uint32_t created = 946684800;    // 1 January 2000
    std::uint32_t changed = 946771200;
    bool sorted = true;  // FMail keeps its records in ascending address order
    std::uint32_t seed = 0;
    // odd files
    std::string version_text = "FMail Node File rev. 1.1\x1A";
    std::uint16_t revision = 0x0110;
    std::uint16_t data_type = 0x0202;
    std::optional<std::uint16_t> count;
    std::vector<Patch> patches;
};

std::string header(const NodeFile& f, std::uint16_t count);
std::string record(const NodeFile& f, const Record& r);
std::string build(const NodeFile& f);

}  // namespace fmail

// ---- FrontDoor: PASSWORD.FD -------------------------------------------------------------
namespace frontdoor {

inline constexpr std::size_t kRecord = 18;

struct Record {
    Address address;
    std::string password;  // at most 8 characters, then the NUL
    std::string behind;    // what stands behind the NUL up to the field's end (else NULs)
    std::uint8_t status = 1;
};

std::string record(const Record& r);
std::string build(const std::vector<Record>& records);

}  // namespace frontdoor

// ---- FileScan: FILESCAN.CFG of FileScan 1.58 and 1.60 ------------------------------------
namespace filescan {

inline constexpr std::uint16_t k158 = 0x0158;
inline constexpr std::uint16_t k160 = 0x0160;
inline constexpr std::size_t kLink = 429;

struct GroupArea {
    std::string tag;
    std::uint8_t flags = 0;
    std::string description;
    std::string path;
};

struct Group {
    std::string name;
    std::vector<GroupArea> areas;
};

struct Link {
    std::string name;                // counted, 36 bytes
    Address address;                 // the record's own address field (1.58's address of the link)
    std::vector<Address> addresses;  // 1.60: the address list; the last one is the link's
    std::string password;            // counted, 9 bytes
    std::string comment = "old comment";  // counted, 60 bytes
    std::vector<std::string> echoes;      // the list of counted strings (2 bytes each behind)
    std::uint32_t seed = 0;
    // the 2 bytes behind address entry i where given (a copied entry keeps its template's)
    std::vector<std::string> extras;
    std::optional<char> pad = '\0';  // behind the texts of the counted fields; none: pattern
};

struct Config {
    std::uint16_t revision = k160;
    std::vector<Address> own;   // part 4: 8-byte entries
    std::size_t entries48 = 1;  // 1.58: the list of 48-byte entries
    std::size_t entries86 = 1;  // 1.60: the list of 86-byte entries
    std::vector<Group> groups;
    std::size_t entries91 = 1;  // the list of 91-byte entries behind the groups
    std::vector<std::pair<Address, std::string>> uplinks;  // part 11: 8 bytes, CS, 2 bytes
    std::vector<Link> links;
    std::size_t tail = 0;  // 0: the least the revision has (5,001 or 2,052 bytes)
    std::uint32_t seed = 0;
    std::optional<std::uint16_t> link_count;
    std::vector<Patch> patches;  // applied by file(), offsets into the whole file
};

// The two bytes that follow address entry i of a link (1.60): its `extras`, else pattern.
std::string entry_extra(const Link& l, std::size_t i);
std::string link_record(const Link& l, std::uint16_t revision);  // the 429 bytes
std::string link_bytes(const Config& c, const Link& l);          // the record and its lists

// The file in the pieces a run treats differently.
struct Built {
    std::string head;  // revision up to the link count
    std::uint16_t count = 0;
    std::string links;  // every link with its lists
    std::string tail;
    std::vector<Patch> patches;
    std::string file() const;
};
Built parts(const Config& c);
std::string build(const Config& c);

// The resource file FileScan holds while it runs.
std::string resource_file();

}  // namespace filescan

// ---- IMail: IMAIL.CFG and NODES.DAT -------------------------------------------------------
namespace imail {

inline constexpr std::size_t kConfig = 13312;
inline constexpr std::size_t kRecord = 1024;

struct Settings {
    std::vector<std::vector<std::uint16_t>> zones = {{2}, {1, 3}, {242}};  // the zone table
    std::string semaphore_dir;  // empty: the IMail folder
    std::uint8_t version = 7, version2 = 2;
    std::uint8_t at10743 = 3, at10757 = 1, at10758 = 2, at12400 = 5;
    std::uint16_t at10763 = 100, at10773 = 30;
};

struct Link {
    Address address;
    std::string name;               // 37 bytes
    std::string arealink_password;  // 21 bytes
    std::string packet_password;    // 9 bytes
    std::string tic_password;       // 21 bytes
    std::uint16_t security = 20;
    std::vector<unsigned> mail_groups = {1, 2, 3};
    std::vector<unsigned> file_groups = {1, 2};
    std::uint32_t created = (20u << 25 | 3u << 21 | 15u << 16) | (10u << 11 | 30u << 5);
    bool end_mark = false;  // first byte 0xFF: the list ends here
    std::uint32_t seed = 0;
};

std::string config_file(const Settings& s = {});
std::string header(std::uint32_t seed = 0);
std::string link_record(const Link& l);
std::string nodes_file(const std::vector<Link>& links, std::uint32_t header_seed = 0);

}  // namespace imail

// ---- Allfix: NODEFILE.FIX and NODEFILE.IDX -----------------------------------------------
namespace allfix {

inline constexpr std::size_t kRecord = 388;
inline constexpr std::size_t kIndexEntry = 10;

struct Record {
    Address address;
    std::string name;                            // counted, 36 bytes
    std::string password;                        // counted, 21 bytes, in both password fields
    std::optional<std::string> second_password;  // none: `password`
    std::uint32_t seed = 0;
};

struct IndexEntry {
    Address address;
    std::uint16_t number = 0;  // the record's position in NODEFILE.FIX
};

std::string record(const Record& r);
std::string node_file(const std::vector<Record>& records);
std::string index_entry(const IndexEntry& e);
std::string index_file(const std::vector<IndexEntry>& entries);
// The index Allfix keeps for these records: sorted by address, each with its position.
std::vector<IndexEntry> index_of(const std::vector<Record>& records);

}  // namespace allfix

// ---- QUILDAR's registry QUILDAR.TXT ------------------------------------------------------
namespace registry {

// "<number> <text>" lines ending in CR LF (a line with an empty text is the number alone).
std::string file(const std::vector<std::pair<unsigned, std::string>>& lines);

}  // namespace registry

}  // namespace fixtures
