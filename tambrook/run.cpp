#include "run.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "control.h"
#include "node_index.h"
#include "nodefile.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace tambrook {

namespace {

using platform::Status;

constexpr std::string_view kAbort = ", Programm abgebrochen !";

void show(std::string_view cp437) {
    platform::write_out(cp437);
}

// A failure ends the run behind an empty line, on standard error, with the system's own
// reason on a line of its own when there is one.
int fail(int code, const std::string& message, const Status& why = Status::Ok(),
         const std::string& note = {}) {
    platform::flush_console();
    std::string text = "\n" + message + "\n";
    if (!note.empty()) text += note + "\n";
    if (!why.ok()) text += "(" + why.message() + ")\n";
    platform::write_err(text);
    return code;
}

// Cuts the node file back to its length before the run.
Status take_back(platform::File& fix, std::uint64_t length) {
    Status s = fix.truncate(length);
    return s.ok() ? fix.sync() : s;
}

// Writes the index beside the old one and renames it over it. *in_place tells whether
// the new index stands, which it can even when the last step (syncing the folder) failed.
Status write_index(const std::string& index_name, std::string_view bytes, bool* in_place) {
    *in_place = false;
    // Beside the file that is really replaced, so the rename never crosses file systems.
    const std::string temp_name = platform::join_path(
        platform::dir_part(platform::replace_target(index_name)), "tambrook.$$$");
    platform::File temp;
    Status s = platform::File::open(
        temp_name, platform::kWrite | platform::kCreate | platform::kTruncate, &temp);
    if (!s.ok()) return s;
    platform::TempFile guard(temp_name);
    s = temp.write(bytes);
    if (s.ok()) s = temp.close();
    if (!s.ok()) return s;
    s = platform::replace_file(temp_name, index_name);
    if (s.ok() || !platform::exists(temp_name)) {
        guard.release();
        *in_place = true;
    }
    return s;
}

}  // namespace

int run(const std::vector<std::string>& args) {
    platform::clear_screen(platform::Stream::Out);
    show(platform::T("TAMBROOK v1.00 (POSIX) - Point-Eintrag für Allfix - Freeware") + "\n\n");
    if (args.empty()) {
        show("Aufruf : TAMBROOK.EXE <TAMBROOK.CFG>\n");
        return kDone;
    }

    // A control file that cannot be read leaves every value empty; the node file is then
    // looked for in the current directory and the default point is 0:0/0.0.
    Control control;
    {
        platform::File file;
        if (platform::File::open(args[0], platform::kRead, &file).ok()) {
            show("Lese " + args[0] + "\n");
            (void)read_control(file, &control);
        }
    }
    const std::string fix_name = platform::join_path(control.nodefile, "NODEFILE.FIX");
    const std::string bak_name = platform::join_path(control.nodefile, "NODEFILE.BAK");
    const std::string idx_name = platform::join_path(control.nodefile, "NODEFILE.IDX");

    platform::File fix;
    Status s = platform::File::open(fix_name, platform::kReadWrite, &fix);
    if (!s.ok())
        return fail(kNodeFileUnusable,
                    fix_name + platform::T(" kann nicht geöffnet werden") + std::string(kAbort), s);
    // Held from the first read to the new index, so a second run waits here and then finds
    // this run's record in the file and in the index. The size is taken only after it.
    s = fix.lock(platform::Lock::Exclusive, /*wait=*/true);
    if (!s.ok())
        return fail(kNodeFileUnusable,
                    fix_name + " kann nicht gesperrt werden" + std::string(kAbort), s);

    show("Lese Allfix-Konfiguration.\n");
    std::uint64_t size = 0;
    s = fix.size(&size);
    if (!s.ok())
        return fail(kNodeFileUnusable,
                    fix_name + " kann nicht gelesen werden" + std::string(kAbort), s);
    // A record appended behind a partial one would be shifted out of place.
    if (size % kRecordSize != 0)
        return fail(kNodeFileDamaged, fix_name + platform::T(" ist beschädigt: ") +
                                          std::to_string(size) +
                                          " Bytes sind kein Vielfaches von " +
                                          std::to_string(kRecordSize) + std::string(kAbort));
    const std::uint64_t records = size / kRecordSize;
    if (records >= kMaxRecords)
        return fail(kNodeFileFull,
                    fix_name + platform::T(" enthält schon ") + std::to_string(records) +
                        platform::T(" Einträge, mehr fasst der Index nicht") + std::string(kAbort));

    NodeFileScan scan;
    s = scan_node_file(fix, records, control.default_point, &scan);
    if (!s.ok())
        return fail(kNodeFileUnusable,
                    fix_name + " kann nicht gelesen werden" + std::string(kAbort), s);
    if (!scan.default_record)
        return fail(kDefaultMissing, "Default Point-Eintrag nicht gefunden" + std::string(kAbort));

    const std::string record =
        make_point_record(*scan.default_record, control.point, control.name, control.password);

    // Everything is worked out before the first byte is written. A missing or unreadable
    // index is the same as an empty one.
    std::vector<IndexEntry> old_index;
    {
        std::string bytes;
        if (platform::read_file(idx_name, &bytes).ok()) old_index = parse_index(bytes);
    }
    std::vector<Address> addresses = std::move(scan.addresses);
    addresses.push_back(control.point);
    const std::string index_bytes =
        encode_index(build_index(addresses, old_index, static_cast<std::size_t>(records)));

    s = platform::copy_file(fix_name, bak_name, /*keep_attributes=*/true);
    if (s.ok()) s = platform::sync_dir_of(bak_name);
    if (!s.ok())
        return fail(
            kBackupFailed,
            "Sicherungskopie " + bak_name + " kann nicht angelegt werden" + std::string(kAbort), s);

    s = fix.pwrite(record.data(), record.size(), size);
    if (s.ok()) s = fix.sync();
    if (!s.ok()) {
        std::string note;
        if (!take_back(fix, size).ok())
            note = "Achtung: " + fix_name +
                   platform::T(
                       " ließ sich nicht auf die alte Länge kürzen, der alte Stand liegt in ") +
                   bak_name + " !";
        return fail(kWriteFailed,
                    "Neuer Point-Eintrag kann nicht geschrieben werden" + std::string(kAbort), s,
                    note);
    }
    show("Neuer Point-Eintrag geschrieben.\n");

    show("Erstelle neuen Index.");
    platform::flush_console();
    bool in_place = false;
    s = write_index(idx_name, index_bytes, &in_place);
    show("\n");
    if (!s.ok()) {
        if (in_place)
            return fail(kIndexFailed,
                        idx_name + " wurde geschrieben, aber nicht sicher gespeichert" +
                            std::string(kAbort),
                        s);
        std::string note;
        if (!take_back(fix, size).ok())
            note = platform::T(
                       "Achtung: Der neue Point-Eintrag ließ sich nicht zurücknehmen, der alte "
                       "Stand liegt in ") +
                   bak_name + " !";
        return fail(kIndexFailed,
                    idx_name + " kann nicht geschrieben werden, neuer Point-Eintrag " +
                        (note.empty() ? platform::T("zurückgenommen") : "bleibt stehen") +
                        std::string(kAbort),
                    s, note);
    }
    show("Fertig !\n");
    // The lock goes with the node file's descriptor when `fix` closes; everything written
    // has been synced already.
    return kDone;
}

}  // namespace tambrook
