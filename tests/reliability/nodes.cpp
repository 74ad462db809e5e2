#include "tests/reliability/nodes.h"

#include <filesystem>
#include <string>
#include <utility>

namespace rel {

namespace fs = std::filesystem;
using support::Bytes;
using support::TempDir;

namespace {

struct Addr {
    std::uint16_t zone, net, node, point;
};

// Bytes that differ by offset and seed, so that a stretch copied to the wrong place shows.
std::string pattern(std::size_t n, std::uint8_t seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((seed * 29 + i * 7 + i / 253) & 0xFF);
    return s;
}

Bytes& put(Bytes& b, const Addr& a) {
    return b.addr(a.zone, a.net, a.node, a.point);
}

support::RunOptions in_dir(const TempDir& dir) {
    support::RunOptions o;
    o.cwd = dir.path();
    o.timeout_seconds = 30;
    return o;
}

std::string control(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string text;
    for (const auto& [key, value] : lines) text += key + value + "\r\n";
    return text;
}

std::string point_text(int point) {
    return "2:240/5." + std::to_string(point);
}

// ---- FMail's FMAIL.NOD: a 50-byte header, then 192-byte records --------------------------

std::string fmail_record(const Addr& a, std::string_view name, std::string_view password) {
    Bytes b;
    b.raw("ON").u16(0x7777);
    put(b, a).raw(pattern(20, static_cast<std::uint8_t>(a.point + 1)));
    b.padded(name, 36).padded(password, 18).padded(password.substr(0, 8), 9);
    b.raw(pattern(192 - b.size(), static_cast<std::uint8_t>(a.node)));
    return b;
}

std::string fmail_nodes(const std::vector<std::string>& records) {
    Bytes b;
    b.padded("FMail Node File rev. 1.1\x1a", 32).u16(0x0110).u16(0x0202).u16(50);
    b.u32(1000).u32(2000).u16(static_cast<std::uint16_t>(records.size())).u16(192);
    for (const auto& r : records) b.raw(r);
    return b;
}

// ---- FrontDoor's session password file: 18-byte records ---------------------------------

std::string fd_record(const Addr& a, std::string_view password) {
    Bytes b;
    return put(b, a).padded(password, 9).u8(1);
}

// ---- FileScan 1.58: header parts, the link list, a tail of at least 5,001 bytes -----------

constexpr std::size_t kFileScanLink = 429 + 2;  // the record and its empty list

std::string counted_field(std::string_view text, std::size_t width) {
    return Bytes().u8(static_cast<std::uint8_t>(text.size())).padded(text, width - 1).str();
}

std::string filescan_link(std::string_view name, const Addr& a, std::string_view password,
                          std::uint8_t seed) {
    Bytes b;
    b.raw(counted_field(name, 36));
    put(b, a).raw(pattern(264, seed));
    b.raw(counted_field(password, 9)).raw(counted_field("old comment", 60));
    b.raw(pattern(52, static_cast<std::uint8_t>(seed + 1)));
    return b.u16(0);
}

// The head up to the link count (its offset is the head's size).
std::string filescan_head() {
    Bytes h;
    h.u16(0x0158).raw(pattern(2, 1)).raw(pattern(36, 2));
    h.u16(1).raw(pattern(8, 3));   // a list of 8-byte entries
    h.u16(1).raw(pattern(48, 4));  // a list of 48-byte entries
    h.raw(pattern(1106, 5));
    h.u16(1).raw(pattern(51, 6)).raw(pattern(36, 7)).u16(1);  // one group with one entry
    h.counted("area").u8(0x11).counted("desc").counted("").raw(pattern(3, 8));
    h.u16(0);  // no 91-byte entries
    h.u16(1).raw(pattern(8, 9)).counted("first").raw(pattern(2, 10));
    return h;
}

// ---- FastEcho's FASTECHO.CFG, revision 6: header, extension, node list, the rest ---------

constexpr std::size_t kFastEchoRecord = 100;
constexpr std::size_t kFastEchoExtension = 300;

std::string fastecho_record(const Addr& a, std::string_view name, std::uint8_t fill) {
    Bytes b;
    put(b, a);
    put(b, a).fill(11, fill).padded("PktOld5", 9).padded("FixOld6", 9).fill(14, fill);
    return b.padded(name, 36).fill(kFastEchoRecord - 95, fill);
}

std::string fastecho_cfg(const std::vector<std::string>& records) {
    Bytes b;
    b.u16(6).raw(pattern(4, 11)).u16(static_cast<std::uint16_t>(records.size()));
    b.raw(pattern(4638 - 8, 12)).u16(kFastEchoRecord).u32(kFastEchoExtension);
    b.raw(pattern(kFastEchoExtension, 13));
    for (const auto& r : records) b.raw(r);
    return b.raw(pattern(200, 14));
}

// ---- IMail: IMAIL.CFG and NODES.DAT (a 1,024-byte header, then 1,024-byte records) -------

constexpr std::size_t kImailRecord = 1024;

std::string imail_cfg() {
    std::string b(13312, '\0');
    b[2] = 7;
    b[12376] = 2;
    b[10743] = 0x11;
    return b;
}

std::string imail_link(const Addr& a, std::uint8_t seed) {
    Bytes b;
    put(b.u8(0), a);
    return b.raw(pattern(kImailRecord - 9, seed));
}

// ---- Allfix's NODEFILE.FIX (388-byte records) and NODEFILE.IDX (10-byte entries) ---------

constexpr std::size_t kAllfixRecord = 388;

std::string allfix_record(const Addr& a, std::string_view name, std::string_view password,
                          std::uint8_t seed) {
    Bytes b;
    put(b, a).counted(name).raw(pattern(35 - name.size(), seed));
    b.counted(password).raw(pattern(20 - password.size(), static_cast<std::uint8_t>(seed + 1)));
    b.raw(pattern(46, static_cast<std::uint8_t>(seed + 2)));
    b.counted(password).raw(pattern(20 - password.size(), static_cast<std::uint8_t>(seed + 3)));
    return b.raw(pattern(kAllfixRecord - b.size(), static_cast<std::uint8_t>(seed + 4)));
}

std::string allfix_entry(const Addr& a, std::uint16_t number) {
    Bytes b;
    return put(b, a).u16(number);
}

const Addr kDefault{2, 240, 5, 0};

// Allfix's index checked against its node file: one entry per record, in ascending address
// order, each naming a record that carries its address. Empty when well-formed.
std::string allfix_index_fault(std::string_view nodefile, std::string_view index) {
    if (nodefile.size() % kAllfixRecord != 0) return "the node file holds a partial record";
    const std::size_t records = nodefile.size() / kAllfixRecord;
    if (index.size() != records * 10)
        return "the index has " + std::to_string(index.size()) + " bytes for " +
               std::to_string(records) + " records";
    std::string previous;
    std::set<std::uint16_t> numbers;
    for (std::size_t i = 0; i < records; ++i) {
        const std::string_view address = index.substr(i * 10, 8);
        // zone, net, node and point compare as numbers, word by word
        std::string key;
        for (std::size_t w = 0; w < 4; ++w) {
            key += address[w * 2 + 1];
            key += address[w * 2];
        }
        if (i > 0 && key < previous) return "entry " + std::to_string(i) + " is out of order";
        previous = key;
        const std::uint16_t number = support::get_u16(index, i * 10 + 8);
        if (number >= records) return "entry " + std::to_string(i) + " points behind the file";
        if (!numbers.insert(number).second)
            return "record " + std::to_string(number) + " is indexed twice";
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
    const std::vector<std::string> records = {fmail_record(kDefault, "The Node", "TmplPw1"),
                                              fmail_record({2, 240, 5, 2}, "Two", "ZweiPw2"),
                                              fmail_record({3, 1, 1, 0}, "Other", "OthrPw3")};
    s.setup = [records](const TempDir& dir) {
        // the program control file lies beside the program: a link to the built one
        fs::create_symlink(support::program("orvel"), dir / "orvel");
        dir.write("orvel.ctl", "[General]\r\nDefaultPoint=2:240/5\r\n");
        dir.write("FMAIL.NOD", fmail_nodes(records));
    };
    s.invocation = [](const TempDir& dir, int point, const std::string& password) {
        const std::string ctl = "point" + std::to_string(point) + ".ctl";
        dir.write(ctl, control({{"POINTNAME=", "Point " + std::to_string(point)},
                                {"POINTNUMBER=", std::to_string(point)},
                                {"PASSWORD=", password}}));
        return Invocation{dir / "orvel", {"-lorvel.log", ctl}, in_dir(dir)};
    };
    // the header's change time (offset 42) is set by every run
    s.normalise = [](std::string_view, std::string bytes) {
        if (bytes.size() >= 46) bytes.replace(42, 4, 4, '\0');
        return bytes;
    };
    // points above 2 go between 2:240/5.2 and 3:1/1.0
    s.insertion = Insertion{"FMAIL.NOD", 50 + 2 * 192, 192, 46, true};
    return s;
}

Subject zelm_node() {
    Subject s;
    s.label = "zelm";
    s.products = {"PASSWORD.FD"};
    const std::string file =
        fd_record({1, 2, 3, 4}, "TmplPw1") + fd_record({2, 240, 5, 1}, "ZweiPw2");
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
    const std::string head = filescan_head();
    const std::string links = filescan_link("The Node", {2, 240, 5, 1}, "TmplPw1", 40) +
                              filescan_link("Other", {2, 240, 6, 0}, "OthrPw3", 60);
    const std::string cfg = head + Bytes().u16(2).str() + links + pattern(5001, 21);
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
    s.insertion =
        Insertion{"fs/FILESCAN.CFG", head.size() + 2 + links.size(), kFileScanLink, head.size()};
    return s;
}

Subject morvane_node() {
    Subject s;
    s.label = "morvane";
    s.products = {"fe/FASTECHO.CFG"};
    s.leftovers = {"fe/morvane.$$$", "flags/febusy.0"};
    s.stale_flags = {"flags/febusy.0"};
    const std::vector<std::string> records = {fastecho_record(kDefault, "The Node", 0x21),
                                              fastecho_record({2, 240, 6, 0}, "Other", 0x42)};
    s.setup = [records](const TempDir& dir) {
        dir.write("fe/FASTECHO.CFG", fastecho_cfg(records));
        fs::create_directory(dir / "flags");
    };
    s.invocation = [](const TempDir& dir, int point, const std::string& password) {
        const std::string ctl = "morvane" + std::to_string(point) + ".cfg";
        dir.write(ctl, control({{"FastEcho.CFG=", "fe/FASTECHO.CFG"},
                                {"Pointnummer=", point_text(point)},
                                {"Default_Point=", "2:240/5"},
                                {"Name=", "Point " + std::to_string(point)},
                                {"PKT_Passwort=", password},
                                {"Afix_Passwort=", password + "A"},
                                {"Flag_Dir=", "flags"}}));
        return Invocation{support::program("morvane"), {ctl}, in_dir(dir)};
    };
    s.insertion = Insertion{"fe/FASTECHO.CFG", 4644 + kFastEchoExtension + 2 * kFastEchoRecord,
                            kFastEchoRecord, 6};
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
    std::string header;
    for (std::size_t i = 0; i < kImailRecord; ++i) header += static_cast<char>(i * 31 + 7);
    const std::string nodes = header + imail_link({1, 1, 1, 0}, 1) + imail_link(kDefault, 2) +
                              imail_link({3, 3, 3, 0}, 3);
    s.setup = [nodes](const TempDir& dir) {
        dir.write("IMAIL.CFG", imail_cfg());
        dir.write("NODES.DAT", nodes);
    };
    s.invocation = [](const TempDir& dir, int point, const std::string& password) {
        Invocation inv{support::program("parlo"),
                       {"/A" + point_text(point), "/NPoint_" + std::to_string(point),
                        "/PA" + password, "/DN2:240/5.0"},
                       in_dir(dir)};
        inv.options.env = {{"IMAIL", dir.path().string()}};
        inv.options.unset_env = {"TASK"};
        return inv;
    };
    // a copy of the default node goes right in front of it
    s.insertion = Insertion{"NODES.DAT", 2 * kImailRecord, kImailRecord, std::nullopt};
    return s;
}

Subject tambrook_node() {
    Subject s;
    s.label = "tambrook";
    s.products = {"af/NODEFILE.FIX", "af/NODEFILE.IDX"};
    s.leftovers = {"af/tambrook.$$$"};
    const std::string fix = allfix_record(kDefault, "The Node", "TmplPw1", 10) +
                            allfix_record({2, 240, 6, 0}, "Other", "OthrPw3", 20) +
                            allfix_record({2, 240, 5, 1}, "One", "EinsPw4", 30);
    const std::string idx = allfix_entry(kDefault, 0) + allfix_entry({2, 240, 5, 1}, 2) +
                            allfix_entry({2, 240, 6, 0}, 1);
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
    s.setup = [](const TempDir& dir) { dir.write("QUILDAR.TXT", "1\r\n2 Anna\r\n3\r\n5\r\n"); };
    // without a script the run takes the next number, completes the passwords and ends;
    // `point` only names the run's own log
    s.invocation = [](const TempDir& dir, int point, const std::string& password) {
        return Invocation{
            support::program("quildar"),
            {"-l:run" + std::to_string(point) + ".log", "-c", "-cfg:none.cfg", "-pwd:" + password},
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
    static const std::vector<std::string> all = {"TmplPw1", "ZweiPw2", "OthrPw3",
                                                 "EinsPw4", "PktOld5", "FixOld6"};
    return all;
}

std::vector<std::string> snapshot(const Subject& s, const TempDir& dir) {
    std::vector<std::string> out;
    for (const auto& name : s.products) {
        if (!fs::is_regular_file(dir / name)) {
            out.emplace_back(kMissing);
            continue;
        }
        std::string bytes = dir.read(name);
        out.push_back(s.normalise ? s.normalise(name, std::move(bytes)) : std::move(bytes));
    }
    return out;
}

}  // namespace rel
