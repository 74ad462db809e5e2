/*
 * Builds small test installations for a suite of point-adding programs and describes each as a
 * Subject: its files, the command that adds one point, and what should have changed afterwards.
 * The node functions return closures that rebuild the same starting bytes in whatever folder they
 * are given, so one Subject serves many runs. A caller runs setup on a folder, then invocation,
 * which for most programs also writes a control file there, then starts the program and compares
 * snapshots taken before and after. Insertion offsets rest on the number and order of the fixture
 * records, so changing a record list means recalculating them.
 */
#include "tests/reliability/nodes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "examples/generator/fixtures.h"

namespace rel {

namespace fs = std::filesystem;
using support::TempDir;

namespace {

using fixtures::Address;

// The node's folder becomes the working directory, which is why the invocations can pass bare
// names such as PASSWORD.FD or fs\FILESCAN.CFG. The time limit ends a run that hangs, for example
// one waiting on a busy flag.
support::RunOptions in_dir(const TempDir& dir) {
    support::RunOptions o;
    o.cwd = dir.path();
    o.timeout_seconds = 30;
    return o;
}

// Keys carry their own "=" because they are joined to the value unchanged: {"PASSWORD=", "Kx7Qz2"}
// becomes PASSWORD=Kx7Qz2. Lines keep the given order and each ends in CR LF, the last one
// included.
std::string control(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string text;
    for (const auto& [key, value] : lines) text += key + value + "\r\n";
    return text;
}

// Point 17 gives 2:240/5.17. The zone, net and node are fixed, so the fixtures must hold their
// template entries under 2:240/5 as well.
std::string point_text(int point) {
    return "2:240/5." + std::to_string(point);
}

// The product files come from the product-fixture library; every record's own bytes follow
// from its seed, so that a stretch copied to the wrong place shows.

// FMail's FMAIL.NOD: a 50-byte header, then 256-byte records in address order.
fixtures::fmail::Record fmail_record(const Address& a, std::string name, std::string password) {
    return {a, std::move(name), std::move(password), std::nullopt, 0x7700u + a.point};
}

// FileScan 1.58: the link list behind the header parts, a tail of at least 5,001 bytes.
constexpr std::size_t kFileScanLink = fixtures::filescan::kLink + 2;  // the record, empty list

fixtures::filescan::Link filescan_link(std::string name, const Address& a, std::string password,
                                       std::uint32_t seed) {
    fixtures::filescan::Link l;
    l.name = std::move(name);
    l.address = a;
    l.password = std::move(password);
    l.seed = seed;
    return l;
}

fixtures::filescan::Config filescan_config() {
    fixtures::filescan::Config c;
    c.revision = fixtures::filescan::k158;
    c.own = {{2, 240, 5, 0}};
    c.groups = {{"Files", {{"area", 0x11, "desc", ""}}}};
    c.entries91 = 0;
    c.uplinks = {{{2, 240, 0, 0}, "first"}};
    // The first link, 2:240/5.1, is the one brennick's control file names as Default_Point. The
    // second has another password and another seed, so data taken from the wrong link can be told
    // apart.
    c.links = {filescan_link("The Node", {2, 240, 5, 1}, "TmplPw1", 40),
               filescan_link("Other", {2, 240, 6, 0}, "OthrPw3", 60)};
    c.seed = 21;
    return c;
}

// FastEcho's FASTECHO.CFG, revision 6: room for 64 nodes and 40 areas (records of 100 bytes).
fixtures::fastecho::Config fastecho_config() {
    fixtures::fastecho::Config c;
    c.akas = {{2, 240, 5, 0}};
    // Two of the 64 node places are filled, which leaves room for the points that the runs add.
    c.max_nodes = 64;
    c.max_areas = 40;
    c.areas = {{"AREA.ONE", 0, 14}, {"AREA.TWO", 0, 15}};
    c.nodes = {{{2, 240, 5, 0}, {}, "The Node", "PktOld5", "FixOld6", {0, 1}, 0x21},
               {{2, 240, 6, 0}, {}, "Other", "PktOld5", "FixOld6", {1}, 0x42}};
    c.seed = 11;
    return c;
}

// IMail: IMAIL.CFG and NODES.DAT (a 1,024-byte header, then 1,024-byte records).
constexpr std::size_t kImailRecord = fixtures::imail::kRecord;

fixtures::imail::Link imail_link(const Address& a, std::uint32_t seed) {
    fixtures::imail::Link l;
    l.address = a;
    l.name = "Link " + fixtures::to_text(a);
    l.seed = seed;
    return l;
}

// Allfix's NODEFILE.FIX (388-byte records) and NODEFILE.IDX (10-byte entries).
constexpr std::size_t kAllfixRecord = fixtures::allfix::kRecord;

// The template entry in the orvel, parlo and tambrook fixtures. Their command lines and control
// files spell the same address out as text, so a change here has to be made there too.
const Address kDefault{2, 240, 5, 0};

// Allfix's index checked against its node file: one entry per record, in ascending address
// order, each naming a record that carries its address. Empty when well-formed.
std::string allfix_index_fault(std::string_view nodefile, std::string_view index) {
    // This check comes first because the record count below is a plain division, which would
    // silently drop a partial record at the end.
    if (nodefile.size() % kAllfixRecord != 0) return "the node file holds a partial record";
    const std::size_t records = nodefile.size() / kAllfixRecord;
    // An exact size match keeps the reads of entries in the loop within the index. Three records
    // need 30 bytes: eight of address and two of record number for each.
    if (index.size() != records * 10)
        return "the index has " + std::to_string(index.size()) + " bytes for " +
               std::to_string(records) + " records";
    std::string previous;
    // Record numbers seen so far. There are as many entries as records, so numbers that are all in
    // range and all different cover each record exactly once.
    std::set<std::uint16_t> numbers;
    for (std::size_t i = 0; i < records; ++i) {
        const std::string_view address = index.substr(i * 10, 8);
        // zone, net, node and point compare as numbers, word by word
        std::string key;
        // The words are stored low byte first, so the bytes of each are swapped to make string
        // order equal numeric order. 240 is stored as F0 00 and 256 as 00 01; compared raw, 256
        // would come first, while the swapped 00 F0 and 01 00 sort correctly. std::string compares
        // char values as unsigned, so bytes from 0x80 up sort correctly too.
        for (std::size_t w = 0; w < 4; ++w) {
            key += address[w * 2 + 1];
            key += address[w * 2];
        }
        // Only a smaller key is an error. Two records with the same address may stand side by side
        // as long as their entries name different records.
        if (i > 0 && key < previous) return "entry " + std::to_string(i) + " is out of order";
        previous = key;
        const std::uint16_t number = support::get_u16(index, i * 10 + 8);
        // The range has to be checked before the number is used to cut the address out of the node
        // file, since substr throws when its start lies beyond the end.
        if (number >= records) return "entry " + std::to_string(i) + " points behind the file";
        if (!numbers.insert(number).second)
            return "record " + std::to_string(number) + " is indexed twice";
        // A node record begins with the same eight address bytes that the index entry holds, so
        // they can be compared without decoding.
        if (nodefile.substr(number * kAllfixRecord, 8) != address)
            return "entry " + std::to_string(i) + " names a record of another address";
    }
    return {};
}

}  // namespace

// ---- the nodes -------------------------------------------------------------------------------

Subject orvel_node() {
    Subject s;
    s.label = "orvel";
    s.products = {"FMAIL.NOD"};
    s.leftovers = {"orvel.$$$"};
    s.logs = {"orvel.log"};
    s.busy_codes = {109};
    fixtures::fmail::NodeFile nodes;
    nodes.records = {fmail_record(kDefault, "The Node", "TmplPw1"),
                     fmail_record({2, 240, 5, 2}, "Two", "ZweiPw2"),
                     fmail_record({3, 1, 1, 0}, "Other", "OthrPw3")};
    nodes.created = 1000;
    nodes.changed = 2000;
    const std::string file = fixtures::fmail::build(nodes);
    // The bytes are captured by value because the closure outlives this function, and each call
    // must lay out the same untouched node.
    s.setup = [file](const TempDir& dir) {
        // the program control file lies beside the program
        support::install_program("orvel", dir.path());
        dir.write("orvel.ctl", "[General]\r\nDefaultPoint=2:240/5\r\n");
        dir.write("FMAIL.NOD", file);
    };
    // Writes the point's control file as a side effect, so the folder must exist by then. The
    // point number in the name (point17.ctl) keeps runs for different points in one folder from
    // overwriting each other's file.
    s.invocation = [](const TempDir& dir, int point, const std::string& password) {
        const std::string ctl = "point" + std::to_string(point) + ".ctl";
        dir.write(ctl, control({{"POINTNAME=", "Point " + std::to_string(point)},
                                {"POINTNUMBER=", std::to_string(point)},
                                {"PASSWORD=", password}}));
        return Invocation{
            dir.path() / support::program("orvel").filename(), {"-lorvel.log", ctl}, in_dir(dir)};
    };
    // the header's change time (offset 42) is set by every run
    s.normalise = [](std::string_view, std::string bytes) {
        // Clears bytes 42 to 45 and leaves the record count at 46 in the comparison. A file cut
        // shorter than 46 bytes is returned as it is: replace would throw on one shorter than 42
        // bytes and would lengthen one of 42 to 45.
        if (bytes.size() >= 46) bytes.replace(42, 4, 4, '\0');
        return bytes;
    };
    // points above 2 go between 2:240/5.2 and 3:1/1.0
    s.insertion = Insertion{"FMAIL.NOD", 50 + 2 * 256, 256, 46, true};
    return s;
}

// The simplest of the nodes: the address and password go on the command line, so no control file
// is written. The new 18-byte record is expected at the old end of the file, and no record count
// changes.
Subject zelm_node() {
    Subject s;
    s.label = "zelm";
    s.products = {"PASSWORD.FD"};
    const std::string file = fixtures::frontdoor::build(
        {{{1, 2, 3, 4}, "TmplPw1", "", 1}, {{2, 240, 5, 1}, "ZweiPw2", "", 1}});
    s.setup = [file](const TempDir& dir) { dir.write("PASSWORD.FD", file); };
    s.invocation = [](const TempDir& dir, int point, const std::string& password) {
        return Invocation{support::program("zelm"),
                          {"PASSWORD.FD", "ADD", point_text(point), password},
                          in_dir(dir)};
    };
    s.insertion = Insertion{"PASSWORD.FD", file.size(), 18, std::nullopt, false};
    return s;
}

Subject brennick_node() {
    Subject s;
    s.label = "brennick";
    s.products = {"fs/FILESCAN.CFG"};
    s.leftovers = {"fs/brennick.$$$"};
    const fixtures::filescan::Built parts = fixtures::filescan::parts(filescan_config());
    // These references are used only for the offsets below, while parts is still alive. The setup
    // closure holds its own copy of the whole file and must not capture them.
    const std::string& head = parts.head;
    const std::string& links = parts.links;
    const std::string cfg = parts.file();
    s.setup = [cfg](const TempDir& dir) {
        dir.write("fs/FILESCAN.CFG", cfg);
        dir.write("fs/filescan.res", "");
    };
    s.invocation = [](const TempDir& dir, int point, const std::string& password) {
        const std::string ctl = "brennick" + std::to_string(point) + ".cfg";
        dir.write(ctl, control({{"FileScan.CFG=", "fs\\FILESCAN.CFG"},
                                {"Pointnummer=", point_text(point)},
                                {"Default_Point=", "2:240/5.1"},
                                {"Name=", "Point " + std::to_string(point)},
                                {"Passwort=", password}}));
        return Invocation{support::program("brennick"), {ctl}, in_dir(dir)};
    };
    // The file runs head, 16-bit link count, links, tail. The new link therefore belongs two bytes
    // plus all existing links behind the head, in front of the tail, and the count to raise sits
    // directly at the end of the head.
    s.insertion =
        Insertion{"fs/FILESCAN.CFG", head.size() + 2 + links.size(), kFileScanLink, head.size()};
    return s;
}

Subject morvane_node() {
    Subject s;
    s.label = "morvane";
    s.products = {"fe/FASTECHO.CFG"};
    // The busy flag is listed here and again as a stale flag: a run that ends by itself must
    // remove it, while after a killed run the caller has to delete it before starting the next.
    s.leftovers = {"fe/morvane.$$$", "flags/febusy.0"};
    s.stale_flags = {"flags/febusy.0"};
    const fixtures::fastecho::Config config = fastecho_config();
    const std::string cfg = fixtures::fastecho::build(config);
    s.setup = [cfg](const TempDir& dir) {
        dir.write("fe/FASTECHO.CFG", cfg);
        // The control file names this folder as Flag_Dir, and setup creates it empty so that the
        // busy flag has a place to go.
        fs::create_directory(dir / "flags");
    };
    s.invocation = [](const TempDir& dir, int point, const std::string& password) {
        const std::string ctl = "morvane" + std::to_string(point) + ".cfg";
        // The two passwords are made different on purpose of comparison: Kx7Qz2 for PKT_Passwort
        // and Kx7Qz2A for Afix_Passwort, so a value stored in the wrong field shows.
        dir.write(ctl, control({{"FastEcho.CFG=", "fe/FASTECHO.CFG"},
                                {"Pointnummer=", point_text(point)},
                                {"Default_Point=", "2:240/5"},
                                {"Name=", "Point " + std::to_string(point)},
                                {"PKT_Passwort=", password},
                                {"Afix_Passwort=", password + "A"},
                                {"Flag_Dir=", "flags"}}));
        return Invocation{support::program("morvane"), {ctl}, in_dir(dir)};
    };
    // The new record is expected where the area records begin, that is, right behind the existing
    // nodes, and moves the areas back by one record.
    const fixtures::fastecho::Layout layout = fixtures::fastecho::layout(config);
    s.insertion = Insertion{"fe/FASTECHO.CFG", layout.areas, layout.record_size,
                            fixtures::fastecho::kNodeCountAt};
    // every run leaves a file whose counts FastEcho can walk
    s.consistency = [](const TempDir& dir) {
        return fixtures::fastecho::check(dir.read("fe/FASTECHO.CFG"));
    };
    return s;
}

Subject parlo_node() {
    Subject s;
    s.label = "parlo";
    s.products = {"NODES.DAT"};
    s.leftovers = {"PARLO.$$$", "PARLO.BSY", "IMAIL.LCK"};
    s.stale_flags = {"PARLO.BSY", "IMAIL.LCK"};
    s.logs = {"PARLO.LOG"};
    s.busy_codes = {42, 43};
    const std::string nodes = fixtures::imail::nodes_file(
        {imail_link({1, 1, 1, 0}, 1), imail_link(kDefault, 2), imail_link({3, 3, 3, 0}, 3)}, 7);
    s.setup = [nodes](const TempDir& dir) {
        dir.write("IMAIL.CFG", fixtures::imail::config_file());
        dir.write("NODES.DAT", nodes);
    };
    s.invocation = [](const TempDir& dir, int point, const std::string& password) {
        Invocation inv{support::program("parlo"),
                       {"/A" + point_text(point), "/NPoint_" + std::to_string(point),
                        "/PA" + password, "/DN2:240/5.0"},
                       in_dir(dir)};
        // IMAIL points the program at this run's folder. TASK is removed so that a value inherited
        // from the environment of the tests cannot influence the run.
        inv.options.env = {{"IMAIL", dir.path().string()}};
        inv.options.unset_env = {"TASK"};
        return inv;
    };
    // a copy of the default node goes right in front of it
    s.insertion = Insertion{"NODES.DAT", 2 * kImailRecord, kImailRecord, std::nullopt};
    // The default node is the second record, so it starts behind the 1,024-byte header and one
    // 1,024-byte record, at 2,048. Putting another link in front of it would move this offset.
    return s;
}

Subject tambrook_node() {
    Subject s;
    s.label = "tambrook";
    s.products = {"af/NODEFILE.FIX", "af/NODEFILE.IDX"};
    s.leftovers = {"af/tambrook.$$$"};
    // The records are deliberately not in address order, so the index order differs from the file
    // order. After point 17 is appended as record 3, a correct index names records 0, 2, 3, 1.
    const std::vector<fixtures::allfix::Record> records = {
        {kDefault, "The Node", "TmplPw1", std::nullopt, 10},
        {{2, 240, 6, 0}, "Other", "OthrPw3", std::nullopt, 20},
        {{2, 240, 5, 1}, "One", "EinsPw4", std::nullopt, 30}};
    const std::string fix = fixtures::allfix::node_file(records);
    const std::string idx = fixtures::allfix::index_file(fixtures::allfix::index_of(records));
    s.setup = [fix, idx](const TempDir& dir) {
        dir.write("af/NODEFILE.FIX", fix);
        dir.write("af/NODEFILE.IDX", idx);
    };
    s.invocation = [](const TempDir& dir, int point, const std::string& password) {
        const std::string ctl = "tambrook" + std::to_string(point) + ".cfg";
        dir.write(ctl, control({{"NODEFILE=", "af"},
                                {"NAME=", "Point " + std::to_string(point)},
                                {"POINTNUMMER=", point_text(point)},
                                {"PASSWORT=", password},
                                {"DEFAULT_POINT=", "2:240/5.0"}}));
        return Invocation{support::program("tambrook"), {ctl}, in_dir(dir)};
    };
    // Describes the node file only. The index also gains an entry, but in the middle, and is
    // covered by the consistency check: a new node file of four records beside an old 30-byte
    // index is reported by its size.
    s.insertion = Insertion{"af/NODEFILE.FIX", fix.size(), kAllfixRecord, std::nullopt};
    s.consistency = [](const TempDir& dir) {
        return allfix_index_fault(dir.read("af/NODEFILE.FIX"), dir.read("af/NODEFILE.IDX"));
    };
    return s;
}

Subject quildar_registry_node() {
    Subject s;
    s.label = "quildar registry";
    s.products = {"QUILDAR.TXT"};
    // The subject lists no logs, since the log's name changes with the point; a sweep therefore
    // judges this program's messages by its console output alone. There is no insertion either, as
    // the product is a text list and not fixed-size records.
    s.setup = [](const TempDir& dir) { dir.write("QUILDAR.TXT", "1\r\n2 Anna\r\n3\r\n5\r\n"); };
    // without a macro file the run takes the next number, completes the passwords and
    // ends (a script that cannot be opened gives out no number); `point` only names the
    // run's own log
    s.invocation = [](const TempDir& dir, int point, const std::string& password) {
        return Invocation{support::program("quildar"),
                          {"-l:run" + std::to_string(point) + ".log", "-m", "-macro:none.mac",
                           "-pwd:" + password},
                          in_dir(dir)};
    };
    return s;
}

Subject quildar_script_node() {
    Subject s;
    s.label = "quildar script";
    s.products = {"conf/mailer.cfg"};
    s.leftovers = {"conf/quildar.$$$"};
    s.logs = {"quildar.log"};
    s.setup = [](const TempDir& dir) {
        dir.write("conf/mailer.cfg",
                  "; mailer passwords\r\nPassword 2:240/5.1 NODEPW\r\n; +++ QUILDAR-MARKE +++\r\n"
                  "; end\r\n");
        // The script names the file to edit and the line to write. With -pnt:17 and -pwd:Kx7Qz2
        // the placeholders yield Password 2:240/5.17 Kx7Qz2.
        dir.write("quildar.cfg",
                  "Datei conf/mailer.cfg\r\nSchreibe Password 2:240/5.$PNT$ $PWD1$\r\n");
    };
    s.invocation = [](const TempDir& dir, int point, const std::string& password) {
        return Invocation{support::program("quildar"),
                          {"-c", "-pnt:" + std::to_string(point), "-pwd:" + password},
                          in_dir(dir)};
    };
    return s;
}

const std::vector<std::string>& template_passwords() {
    // The distinct passwords used in the binary record fixtures above; a new one there belongs
    // here too. The list is built on the first call and lives until the program ends, so the
    // returned reference stays valid.
    static const std::vector<std::string> all = {"TmplPw1", "ZweiPw2", "OthrPw3",
                                                 "EinsPw4", "PktOld5", "FixOld6"};
    return all;
}

std::vector<std::string> snapshot(const Subject& s, const TempDir& dir) {
    std::vector<std::string> out;
    for (const auto& name : s.products) {
        // A missing product still takes a place in the result, because callers match entry i with
        // products[i]. Anything that is not a regular file, such as a folder of that name, counts
        // as missing too.
        if (!fs::is_regular_file(dir / name)) {
            out.emplace_back(kMissing);
            continue;
        }
        std::string bytes = dir.read(name);
        // normalise is optional, and calling an empty std::function would throw, so products
        // without one are compared byte for byte.
        out.push_back(s.normalise ? s.normalise(name, std::move(bytes)) : std::move(bytes));
    }
    return out;
}

}  // namespace rel
