#include "run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "control.h"
#include "node_index.h"
#include "nodefile.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/file_identity.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/rewrite.h"

namespace tambrook {

namespace {

using platform::Rewrite;
using platform::Status;
using platform::T;

const std::string kAbort = ", Programm abgebrochen !";
// The temporary file beside the index and beside the node file while each is written
// (one after the other).
constexpr char kTempName[] = "tambrook.$$$";

void show(std::string_view cp437) {
    platform::write_out(cp437);
}

std::string full(const std::string& name) {
    return platform::full_path(name);
}

// A value from the control file in a message: its start is enough.
std::string quoted(std::string_view value) {
    constexpr std::size_t kShown = 60;
    return "\"" + std::string(value.substr(0, kShown)) + (value.size() > kShown ? "..." : "") +
           "\"";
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

std::string banner() {
    return T("TAMBROOK v1.00 (POSIX) - Point-Eintrag für Allfix - Freeware");
}

std::string usage() {
    return T(
        "Aufruf : TAMBROOK.EXE <TAMBROOK.CFG>\n"
        "         TAMBROOK.EXE --remove <TAMBROOK.CFG>    entfernt den Point POINTNUMMER\n"
        "         TAMBROOK.EXE --dry-run [--remove] <TAMBROOK.CFG>\n"
        "                                  prüft alles und zeigt den Eintrag, schreibt nichts\n");
}

struct Options {
    bool remove = false;
    bool dry_run = false;
    // Adding a point that is there already, or removing one that is gone, is done.
    bool idempotent = false;
};

struct Paths {
    std::string fix, bak, idx;
};

// Everything the change needs, worked out before anything is written.
struct Job {
    Options options;
    std::string control_name;  // as given
    Control control;
    Address point;
    Paths paths;
    // The node file's rewrite holds its lock from the first read to its commit, so a
    // second run waits and then finds this run's change in both files.
    Rewrite fix;
    Rewrite idx;
    std::uint64_t records = 0;  // in the old node file
    NodeFileScan scan;
    std::string record;  // the new point's record (adding)
    bool idx_existed = false;
    std::string old_index;  // put back when the node file cannot be put in place
    std::string new_index;
    bool nothing_to_do = false;  // idempotent: the point is there already, or gone already
};

// ---- check: nothing is written here ---------------------------------------------------

int check_control(Job& job) {
    platform::File file;
    Status s = platform::File::open(job.control_name, platform::kRead, &file);
    if (s.ok()) {
        show("Lese " + job.control_name + "\n");
        s = read_control(file, &job.control);
    }
    if (!s.ok())
        return fail(kControlUnusable,
                    "Steuerdatei " + full(job.control_name) + " kann nicht gelesen werden" + kAbort,
                    s);
    const Control& c = job.control;
    if (!c.unrepresentable.empty())
        return fail(kBadControlValue,
                    c.unrepresentable.front() +
                        T(": die Zeile enthält Zeichen, die es in Codepage 437 nicht gibt") +
                        kAbort);
    if (!c.point)
        return fail(kBadControlValue, "POINTNUMMER fehlt in " + full(job.control_name) + kAbort);
    const std::optional<Address> point = read_address(*c.point);
    if (!point)
        return fail(kBadControlValue, "POINTNUMMER=" + quoted(*c.point) +
                                          T(" ist keine Adresse Zone:Netz/Node.Point") + kAbort);
    job.point = *point;
    if (job.options.remove) {
        // name and password are not needed; the default point, every add's template, stays
        if (c.default_point_given && c.default_point == job.point)
            return fail(kDefaultPoint, "Point " + to_text(job.point) +
                                           " ist der Default Point (DEFAULT_POINT), die Vorlage "
                                           "jedes neuen Points, und wird nicht entfernt" +
                                           kAbort);
        return kDone;
    }

    if (c.name.find_first_not_of(" \t") == std::string::npos)
        return fail(kBadControlValue, "NAME fehlt oder ist leer" + kAbort);
    // A password cut to its field would no longer be the one the point was given.
    if (c.password.size() > kPasswordMax)
        return fail(kBadControlValue, T("PASSWORT ist länger als ") + std::to_string(kPasswordMax) +
                                          " Zeichen, Allfix kann ihn nicht speichern" + kAbort);
    if (c.name.size() > kNameMax)
        show(T("Warnung: NAME ist länger als ") + std::to_string(kNameMax) +
             " Zeichen, gespeichert wird " + quoted(c.name.substr(0, kNameMax)) + "\n");
    return kDone;
}

int check_node_file(Job& job) {
    platform::RewriteOptions options;
    options.temp_name = kTempName;
    options.backup = job.paths.bak;
    Status s = job.fix.open(job.paths.fix, options);
    if (!s.ok()) {
        if (s.is_read_only())
            return fail(kReadOnly, full(job.paths.fix) + T(" ist schreibgeschützt") + kAbort, s);
        return fail(kNodeFileUnusable,
                    full(job.paths.fix) + T(" kann nicht geöffnet werden") + kAbort, s);
    }
    show("Lese Allfix-Konfiguration.\n");
    const std::uint64_t size = job.fix.source_size();
    // A record appended behind a partial one would be shifted out of place.
    if (size % kRecordSize != 0)
        return fail(kNodeFileDamaged,
                    full(job.paths.fix) + T(" ist beschädigt: ") + std::to_string(size) +
                        " Bytes sind kein Vielfaches von " + std::to_string(kRecordSize) + kAbort);
    job.records = size / kRecordSize;
    // index numbers are 16 bits wide: the node file after the run must fit them
    const std::uint64_t after = job.options.remove ? job.records - 1 : job.records + 1;
    if (job.records > 0 && after > kMaxRecords)
        return fail(kNodeFileFull, full(job.paths.fix) + T(" enthält schon ") +
                                       std::to_string(job.records) +
                                       T(" Einträge, mehr fasst der Index nicht") + kAbort);
    s = scan_node_file(job.fix.source(), job.records, job.control.default_point, job.point,
                       &job.scan);
    if (!s.ok())
        return fail(kNodeFileUnusable, full(job.paths.fix) + " kann nicht gelesen werden" + kAbort,
                    s);
    if (!job.options.remove && !job.scan.default_record)
        return fail(kDefaultMissing, "Default Point-Eintrag nicht gefunden" + kAbort);
    // The backup is made by the commit; a folder in its place would stop it there.
    platform::FileInfo info;
    if (platform::stat_file(job.paths.bak, &info).ok() && info.is_dir)
        return fail(kBackupFailed, "Sicherungskopie " + full(job.paths.bak) +
                                       " kann nicht angelegt werden: dort steht ein Ordner" +
                                       kAbort);
    return kDone;
}

int check_index(Job& job) {
    // The index's own lock is taken while the node file's is held; the same file under
    // both names would wait for itself.
    if (platform::same_file(job.fix.source(), job.paths.idx))
        return fail(kIndexFailed, full(job.paths.idx) + " ist dieselbe Datei wie " +
                                      full(job.paths.fix) + kAbort);
    platform::RewriteOptions options;
    options.temp_name = kTempName;
    options.may_create = true;
    // a new index may be read by whoever may read the node file
    platform::FileInfo fix_info;
    if (platform::stat_file(job.fix.target(), &fix_info).ok()) options.new_mode = fix_info.mode;
    Status s = job.idx.open(job.paths.idx, options);
    if (!s.ok()) {
        if (s.is_read_only())
            return fail(kReadOnly, full(job.paths.idx) + T(" ist schreibgeschützt") + kAbort, s);
        return fail(kIndexFailed, full(job.paths.idx) + " kann nicht geschrieben werden" + kAbort,
                    s);
    }
    job.idx_existed = job.idx.existed();
    if (job.idx_existed) {
        job.old_index.resize(static_cast<std::size_t>(job.idx.source_size()));
        s = job.idx.source().pread_exact(job.old_index.data(), job.old_index.size(), 0);
        if (!s.ok())
            return fail(kIndexFailed, full(job.paths.idx) + " kann nicht gelesen werden" + kAbort,
                        s);
    }
    return kDone;
}

// Whether the point is in the node file, decided once every other check has passed: an
// add of a point that is there already would give it a second record, a removal of one
// that is not has nothing to take. Either is refused, or, when QUILDAR asks for it, done.
int check_point(Job& job) {
    const bool there = job.scan.point_at.has_value();
    if (there != job.options.remove) {
        const std::string where = "Point " + to_text(job.point) +
                                  (there ? " steht schon in " : " steht nicht in ") +
                                  full(job.paths.fix);
        if (job.options.idempotent) {
            show(where + (there ? T(", nichts hinzuzufügen.\n") : ", nichts zu entfernen.\n"));
            job.nothing_to_do = true;
            return kDone;
        }
        if (there)
            return fail(kAlreadyThere,
                        where + ", ein zweiter Eintrag wird nicht angelegt" + kAbort);
        return fail(kPointMissing, where + kAbort);
    }
    return kDone;
}

// The new record and the new index.
void plan(Job& job) {
    std::vector<Address> addresses = std::move(job.scan.addresses);
    if (job.options.remove) {
        addresses.erase(addresses.begin() + static_cast<std::ptrdiff_t>(*job.scan.point_at));
    } else {
        job.record = make_point_record(*job.scan.default_record, job.point, job.control.name,
                                       job.control.password);
        addresses.push_back(job.point);
    }
    job.new_index = encode_index(build_index(addresses));
}

int check(Job& job) {
    int code = check_control(job);
    if (code != kDone) return code;
    job.paths.fix = platform::join_path(job.control.nodefile, "NODEFILE.FIX");
    job.paths.bak = platform::join_path(job.control.nodefile, "NODEFILE.BAK");
    job.paths.idx = platform::join_path(job.control.nodefile, "NODEFILE.IDX");
    code = check_node_file(job);
    if (code == kDone) code = check_index(job);
    if (code == kDone) code = check_point(job);
    if (code == kDone && !job.nothing_to_do) plan(job);
    return code;
}

// ---- apply: each file written whole beside itself, put in place in one step ------------

Status take_back_index(const Job& job) {
    if (!job.idx_existed) return platform::remove_file(job.paths.idx, /*missing_ok=*/true);
    Rewrite rw;
    platform::RewriteOptions options;
    options.temp_name = kTempName;
    Status s = rw.open(job.paths.idx, options);
    if (!s.ok()) return s;
    rw.write(job.old_index);
    return rw.commit();
}

int apply(Job& job) {
    // The index first: while the node file's lock is still held, a node file that cannot
    // be put in place can have its old index back.
    job.idx.write(job.new_index);
    Status s = job.idx.commit();
    if (!s.ok())
        return fail(kIndexFailed, full(job.paths.idx) + " kann nicht geschrieben werden" + kAbort,
                    s);

    if (job.options.remove) {
        job.fix.copy(*job.scan.point_at * kRecordSize);
        job.fix.skip(kRecordSize);
        job.fix.copy_rest();
    } else {
        job.fix.copy_rest();
        job.fix.write(job.record);
    }
    s = job.fix.commit();
    if (s.ok()) return kDone;

    const Status back = take_back_index(job);
    const std::string note = back.ok() ? std::string()
                                       : "Achtung: " + full(job.paths.idx) +
                                             T(" ließ sich nicht zurücksetzen (") + back.message() +
                                             T("); der nächste Lauf baut ihn neu auf.");
    int code = kWriteFailed;
    std::string message = job.options.remove
                              ? T("Point-Eintrag kann nicht gelöscht werden")
                              : std::string("Neuer Point-Eintrag kann nicht geschrieben werden");
    message += ", " + full(job.paths.fix) + " bleibt wie er war";
    if (job.fix.fault() == Rewrite::Fault::Read || job.fix.fault() == Rewrite::Fault::Short) {
        code = kNodeFileUnusable;
        message = full(job.paths.fix) + " kann nicht gelesen werden";
    } else if (job.fix.fault() == Rewrite::Fault::Commit &&
               s.context().find(job.paths.bak) != std::string::npos) {
        // the step that keeps the old node file as NODEFILE.BAK
        code = kBackupFailed;
        message = "Sicherungskopie " + full(job.paths.bak) + " kann nicht angelegt werden";
    }
    return fail(code, message + kAbort, s, note);
}

// ---- report ----------------------------------------------------------------------------

void report(const Job& job) {
    show(job.options.remove ? T("Point-Eintrag gelöscht.\n")
                            : "Neuer Point-Eintrag geschrieben.\n");
    show("Erstelle neuen Index.\n");
    show("Fertig !\n");
}

// A record for the dry run's console: the password masked.
std::string describe(std::string_view record, std::uint64_t number) {
    return to_text(record_address(record)) + "  Name \"" + record_text(record, kNameAt, kNameMax) +
           "\"  Passwort " +
           std::string(record_text(record, kPasswordAt, kPasswordMax).size(), '*') + "  (Nummer " +
           std::to_string(number) + ")\n";
}

void report_dry_run(const Job& job) {
    show(T("\nProbelauf: es wird nichts geschrieben.\n"));
    if (job.options.remove) {
        show(T("Zu löschen: ") + describe(*job.scan.point_record, *job.scan.point_at));
    } else {
        show("Vorlage   : " + describe(*job.scan.default_record, *job.scan.default_at));
        show("Neu       : " + describe(job.record, job.records));
    }
    show("Index     : " + std::to_string(job.new_index.size() / kEntrySize) + T(" Einträge\n"));
}

}  // namespace

int run(const std::vector<std::string>& args, const std::string& dry_run_env,
        const std::string& idempotent_env) {
    Job job;
    job.options.dry_run = platform::asks(dry_run_env);
    job.options.idempotent = platform::asks(idempotent_env);
    std::size_t first = 0;
    for (; first < args.size(); ++first) {
        const std::string& a = args[first];
        if (a == "--remove") {
            job.options.remove = true;
        } else if (a == "--dry-run") {
            job.options.dry_run = true;
        } else if (a == "--help" || a == "--version") {
            show(banner() + "\n");
            if (a == "--help") show("\n" + usage());
            return kDone;
        } else if (!a.empty() && a[0] == '-') {
            show(banner() + "\n\n" + usage());
            return fail(kBadOption, "Unbekannte Option " + a + kAbort);
        } else {
            break;
        }
    }

    platform::clear_screen(platform::Stream::Out);
    show(banner() + "\n\n");
    if (first == args.size()) {
        show(usage());
        return kDone;
    }
    job.control_name = args[first];  // further arguments are ignored

    int code = check(job);
    if (code != kDone || job.nothing_to_do) return code;
    if (job.options.dry_run) {
        report_dry_run(job);
        return kDone;
    }
    code = apply(job);
    if (code != kDone) return code;
    report(job);
    return kDone;
}

}  // namespace tambrook
