#include "run.h"

#include <optional>
#include <string_view>

#include "busy.h"
#include "control.h"
#include "fecfg.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/rewrite.h"
#include "walk.h"

namespace morvane {
namespace {

using platform::T;

void say(std::string_view cp437) {
    platform::write_out(cp437);
}

std::string masked(std::string_view password) {
    return std::string(password.size(), '*');
}

std::string quoted(std::string_view name) {
    return "'" + std::string(name) + "'";
}

// A file as the error messages name it: its full path ("" stays "": no file was named).
std::string where(std::string_view name) {
    return quoted(name.empty() ? std::string() : platform::full_path(name));
}

const char* const kBanner =
    "MORVANE v1.22\nTrägt einen neuen Point in die Konfiguration von FastEcho ein.";

void usage() {
    say("\nAufrufformat: C:\\>MORVANE [--remove] [--dry-run] <Morvane.Cfg>");
    say("\n              <Morvane.Cfg> kann Pfadnamen enthalten."
        "\n              Den Aufbau bitte der Beispieldatei entnehmen.");
    say(
        T("\n  --remove    entfernt den Eintrag mit der Adresse aus POINTNUMMER="
          "\n  --dry-run   prüft alles und zeigt den Eintrag, ändert aber nichts"
          "\n              (ebenso, wenn QUILDAR_DRYRUN gesetzt und nicht 0 ist)"
          "\n  --help      diese Hilfe,  --version  die Version"));
}

// ---- the command line ---------------------------------------------------------------

struct Options {
    bool remove = false;
    bool dry_run = false;
    // An add of an address that is there already, or a removal of one that is gone, is done.
    bool idempotent = false;
    bool help = false;
    bool version = false;
    std::string unknown;  // an option this program does not know
    std::optional<std::string> control;
};

Options parse_options(const std::vector<std::string>& args) {
    Options o;
    std::size_t i = 0;
    for (; i < args.size() && args[i].starts_with("-"); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--remove") {
            o.remove = true;
        } else if (a == "--dry-run") {
            o.dry_run = true;
        } else if (a == "--help" || a == "-h" || a == "-?") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else {
            o.unknown = a;
            return o;
        }
    }
    if (i < args.size()) o.control = args[i];  // further arguments are ignored
    // QUILDAR_DRYRUN while QUILDAR rehearses a script; QUILDAR_IDEMPOTENT while it finishes
    // a half-made point or takes one off
    if (platform::asked_by_environment("QUILDAR_DRYRUN")) o.dry_run = true;
    o.idempotent = platform::asked_by_environment("QUILDAR_IDEMPOTENT");
    return o;
}

// ---- what one run holds ---------------------------------------------------------------

struct Session {
    Options options;
    std::string control_path;
    Control control;
    BusyFlag flag;
    platform::Rewrite rw;
    Request request;
    Plan plan;
    std::string temp_shown;      // the temporary file, as messages name it
    bool claim = true;           // raise our own flag after the wait
    bool nothing_to_do = false;  // idempotent: the address is there already, or gone already
};

// Shows the check as it reads.
class Report : public WalkEvents {
  public:
    explicit Report(const Session& s) : s_(s) {}

    void header_read(const Header& h) override {
        say("\n\n" + s_.control.config_path + T(" enthält ") + std::to_string(h.node_count) +
            " konfigurierte ftn-Adressen.");
    }
    void default_entry_found() override { say("\nKopiere Default-Eintrag..."); }
    void template_chosen(const NodeRecord& t) override {
        const Control& c = s_.control;
        say("\n- PKT-Password: " + quoted(masked(t.pkt_password())) + " => " +
            quoted(masked(c.pkt_password)));
        say("\n- Areafix-Password: " + quoted(masked(t.areafix_password())) + " => " +
            quoted(masked(c.areafix_password)));
        say("\n- Name: " + quoted(t.name()) + " => " + quoted(c.name));
    }

  private:
    const Session& s_;
};

// ---- check ----------------------------------------------------------------------------

Exit read_control_file(Session& s) {
    platform::Status st = read_control(s.control_path, &s.control);
    if (!st.ok()) {
        if (st.is_missing())
            say("\nMorvane Konfig-Datei " + where(s.control_path) + " nicht gefunden.");
        else
            say("\nMorvane Konfig-Datei " + where(s.control_path) + " kann nicht gelesen werden (" +
                st.message() + ").");
        return Exit::kNoControlFile;
    }
    if (const auto& p = s.control.problem) {
        if (p->kind == ControlProblem::kUnrepresentable)
            say("\nDie Zeile " + p->key + " in " + where(s.control_path) +
                T(" enthält Zeichen, die es in Codepage 437 nicht gibt."));
        else
            say(T("\nUngültige Wartezeit in ") + where(s.control_path) + " (" + p->key +
                T("Sekunden, höchstens 86400)."));
        return Exit::kBadControlLine;
    }
    return Exit::kDone;
}

// Waits for FastEcho and raises our own flag (a dry run raises none).
Exit wait_for_fastecho(Session& s) {
    std::string blocking;
    const bool clear = s.flag.raise(
        s.control.flag_dir, s.control.flag_wait, s.claim,
        [](const std::string& flag) {
            say("\nFastEcho-Flag " + flag + " gefunden, warte...");
            platform::flush_console();
        },
        &blocking);
    if (clear) return Exit::kDone;
    say("\nFastEcho-Flag " + blocking + " steht nach " + std::to_string(s.control.flag_wait) +
        " Sekunden noch: Abbruch (FLAG_WARTEZEIT=).");
    return Exit::kFlagStays;
}

// Takes FASTECHO.CFG for the whole change: from here until the commit no other run that
// changes it gets in, whatever flag folder it names.
Exit open_config(Session& s) {
    const std::string& config = s.control.config_path;
    platform::Status st = s.rw.open(
        config, {.temp_name = "morvane.$$$", .backup = platform::dir_part(config) + "morvane.bak"});
    if (st.ok()) {
        s.temp_shown = where(platform::dir_part(s.rw.target()) + "morvane.$$$");
        return Exit::kDone;
    }
    if (st.is_read_only()) {
        say("\nFE-Config " + where(config) + T(" darf nicht geändert werden (") + st.message() +
            ")!");
        return Exit::kReadOnly;
    }
    if (st.is_missing())
        say("\nFE-Config " + where(config) + " nicht gefunden!");
    else
        say("\nFE-Config " + where(config) + T(" kann nicht geöffnet werden (") + st.message() +
            ")!");
    return Exit::kNoConfig;
}

// The control file's values, in their order.
Exit check_values(Session& s) {
    Control& c = s.control;
    const std::string ctl = where(s.control_path);
    const bool add = !s.options.remove;
    if (add && c.name.empty()) {
        say("\nKein Name in " + ctl + " angegeben (NAME=).");
        return Exit::kNoName;
    }
    if (add && c.pkt_password.empty()) {
        say("\nKein PKT-Passwort in " + ctl + " angegeben (PKT_PASSWORT=).");
        return Exit::kNoPassword;
    }
    if (add && c.areafix_password.empty()) {
        say("\nKein Areafix-Passwort in " + ctl + " angegeben (AFIX_PASSWORT=).");
        return Exit::kNoPassword;
    }
    if (!complete(c.new_address)) {
        say("\nKeine Pointadresse in " + ctl + " angegeben (POINTNUMMER=z:n/n.p).");
        return Exit::kNoNewAddress;
    }
    // a removal needs no default entry, but one the file names is read as an add reads it
    if ((add || c.default_named) && !complete(c.default_address)) {
        say("\nKeinen Default-Pointeintrag in " + ctl + " angegeben (DEFAULT_POINT=z:n/n.p).");
        return Exit::kNoDefaultAddress;
    }
    if (!add) {
        // the default entry is the template of every later add: taking it out ends them all
        if (c.default_named && c.new_address == c.default_address) {
            say("\nDer Eintrag " + to_text(c.new_address) + " ist der Default-Pointeintrag aus " +
                ctl + " (DEFAULT_POINT=), die Vorlage jedes neuen Points: er wird nicht entfernt.");
            return Exit::kDefaultPoint;
        }
        return Exit::kDone;
    }
    // FastEcho's readers take the fields as C strings: a password as wide as its field
    // would run into the next one, and cutting it would change the point's password
    const std::pair<const std::string*, const char*> passwords[] = {
        {&c.pkt_password, "PKT-Passwort"}, {&c.areafix_password, "Areafix-Passwort"}};
    for (const auto& [password, what] : passwords) {
        if (password->size() > kMaxPassword) {
            say(std::string("\n") + what + " in " + ctl + T(" ist länger als ") +
                std::to_string(kMaxPassword) + T(" Zeichen; FastEcho hält nicht mehr."));
            return Exit::kPasswordTooLong;
        }
    }
    if (c.name.size() > kMaxName) {
        say("\nWarnung: Name in " + ctl + T(" ist länger als ") + std::to_string(kMaxName) +
            " Zeichen, eingetragen wird " + quoted(c.name.substr(0, kMaxName)) + ".");
    }
    return Exit::kDone;
}

Exit walk_end(const Session& s, const Checked& w) {
    const std::string config = where(s.control.config_path);
    switch (w.end) {
        case WalkEnd::kReady:
            return Exit::kDone;
        case WalkEnd::kShort:
            say("\nFE-Config " + config +
                T(" ist kürzer, als ihr Kopf angibt: die Datei ist unvollständig!"));
            return Exit::kConfigShort;
        case WalkEnd::kReadFailed:
            say("\nFE-Config " + config + " kann nicht gelesen werden (" + w.status.message() +
                ")!");
            return Exit::kConfigShort;
        case WalkEnd::kWrongRevision:
            say(T("\nUngültige Revision ") + std::to_string(w.header.revision) +
                T(" der FastEcho Config.\nRevision 6 wird benötigt!"));
            return Exit::kWrongRevision;
        case WalkEnd::kBadRecordSize:
            say(T("\nUngültige Länge ") + std::to_string(w.header.record_size) +
                T(" der Node-Einträge in ") + config + " (1 bis " + std::to_string(kMaxRecordSize) +
                " Bytes)!");
            return Exit::kBadNodeList;
        case WalkEnd::kNodeListFull:
            say("\n" + platform::full_path(s.control.config_path) +
                T(" enthält schon 65535 ftn-Adressen, mehr sind nicht möglich!"));
            return Exit::kNodeListFull;
        case WalkEnd::kNodeTableFull:
            say(T("\nFastEchos Node-Tabelle in ") + config + " ist voll (" +
                std::to_string(w.header.node_count) + " von " + std::to_string(w.header.max_nodes) +
                T(" Einträgen). Bitte die Zahl der Nodes in "
                  "FastEchos eigenem Setup erhöhen."));
            return Exit::kNodeTableFull;
        case WalkEnd::kBadExtension:
            say(T("\nDie Gruppen-Vorgaben in ") + config +
                T(" sind nicht lesbar; ohne sie kann kein Eintrag entfernt werden!"));
            return Exit::kBadExtension;
        case WalkEnd::kDefaultMissing:
            say("\nDer Default-Pointeintrag " + to_text(s.control.default_address) +
                " konnte nicht gefunden werden.");
            return Exit::kDefaultMissing;
        case WalkEnd::kNotFound:
            say("\nDer Eintrag " + to_text(s.control.new_address) + " ist in " + config +
                " nicht vorhanden");
            if (s.options.idempotent) {
                say(": nichts zu entfernen.");
                return Exit::kDone;
            }
            say(".");
            return Exit::kNotFound;
        case WalkEnd::kAlreadyThere:
            say("\nDer Eintrag " + to_text(s.control.new_address) + " ist in " + config +
                " schon vorhanden");
            if (s.options.idempotent) {
                say(T(": nichts hinzuzufügen."));
                return Exit::kDone;
            }
            say("; ein zweiter wird nicht angelegt.");
            return Exit::kAlreadyThere;
    }
    return Exit::kConfigShort;
}

// Reads FASTECHO.CFG and decides the change: the template and the new record, or the
// record that goes, or (idempotent) nothing. Read `again`, after a first look that showed
// it all, it says only what went wrong.
Exit plan(Session& s, bool again = false) {
    const Control& c = s.control;
    Request& rq = s.request;
    rq.job = s.options.remove ? Job::kRemove : Job::kAdd;
    rq.address = c.new_address;
    rq.default_address = c.default_address;
    rq.name = c.name.substr(0, kMaxName);
    rq.pkt_password = c.pkt_password;
    rq.areafix_password = c.areafix_password;
    if (!again && rq.job == Job::kAdd) {
        say(T("\nBearbeite ") + c.config_path + T(", hinzufügen von...\n") + c.name + " (" +
            to_text(c.new_address) + "), PKT-PW: " + masked(c.pkt_password) +
            ", AFix: " + masked(c.areafix_password));
    } else if (!again) {
        say(T("\nBearbeite ") + c.config_path + ", entfernen von " + to_text(c.new_address) +
            "...");
    }
    Report report(s);
    WalkEvents silent;
    WalkEvents& events = again ? silent : report;
    const Checked w = plan_change(s.rw.source(), s.rw.source_size(), rq, &s.plan, events);
    const Exit e = walk_end(s, w);
    s.nothing_to_do = e == Exit::kDone && w.end != WalkEnd::kReady;
    if (e == Exit::kDone && !s.nothing_to_do && !again && rq.job == Job::kRemove) {
        const NodeRecord& r = s.plan.entry;
        say("\nEntferne Eintrag Nr. " + std::to_string(s.plan.index + 1) + ": " + quoted(r.name()) +
            ", PKT-PW: " + quoted(masked(r.pkt_password())) +
            ", AFix: " + quoted(masked(r.areafix_password())));
    }
    return e;
}

Exit check(Session& s) {
    Exit e = read_control_file(s);
    if (e == Exit::kDone) e = wait_for_fastecho(s);
    if (e == Exit::kDone) e = open_config(s);
    if (e == Exit::kDone) e = check_values(s);
    if (e == Exit::kDone) e = plan(s);
    return e;
}

// An idempotent run looks before it raises its flag, so a point that is there already (or
// gone already) leaves no trace, not even a flag that stood for a moment. When there is
// something to do, it lets go of the file, raises its flag as every run that changes the
// file does, and reads the file again: it may have changed meanwhile. What the first look
// showed is not shown again.
Exit check_again(Session& s) {
    s.rw.abandon();
    s.claim = true;
    Exit e = wait_for_fastecho(s);
    if (e == Exit::kDone) e = open_config(s);
    if (e == Exit::kDone) e = plan(s, /*again=*/true);
    return e;
}

// ---- apply ----------------------------------------------------------------------------

Exit apply(Session& s) {
    if (write_change(s.rw, s.plan) && s.rw.commit().ok()) return Exit::kDone;
    const std::string msg = s.rw.status().message();
    switch (s.rw.fault()) {
        case platform::Rewrite::Fault::Short:
        case platform::Rewrite::Fault::Read:
            say("\nFE-Config " + where(s.control.config_path) + " kann nicht gelesen werden (" +
                msg + ")!");
            return Exit::kConfigShort;
        case platform::Rewrite::Fault::Write:
            say(T("\nTemporärdatei ") + s.temp_shown + " kann nicht geschrieben werden (" + msg +
                ")!");
            return Exit::kTempFailed;
        case platform::Rewrite::Fault::Commit:
        case platform::Rewrite::Fault::None:
            break;
    }
    say("\nFE-Config " + where(s.control.config_path) + " konnte nicht ersetzt werden (" + msg +
        ")!");
    return Exit::kReplaceFailed;
}

// ---- report ---------------------------------------------------------------------------

void report(Session& s, Exit e) {
    // the temporary file goes and the lock is released before the flag that guarded them
    s.rw.abandon();
    const std::string flag = s.flag.held() ? platform::full_path(s.flag.name()) : "";
    if (!s.flag.drop()) say(T("\nFastEcho-Flag ") + flag + T(" kann nicht gelöscht werden!"));
    if (e != Exit::kDone || s.nothing_to_do) return;  // a no-op has said so
    const std::string address = to_text(s.control.new_address);
    if (s.options.dry_run) {
        if (s.options.remove)
            say("\n\nProbelauf: der Eintrag " + address + T(" würde entfernt; "));
        else
            say("\n\nProbelauf: der Eintrag " + address + T(" würde nach dem Vorbild von ") +
                to_text(s.control.default_address) + " angelegt; ");
        say(s.control.config_path + T(" bleibt unverändert."));
    } else if (s.options.remove) {
        say("\n\nOk.\nftn-Adresse " + address + " entfernt.");
    } else {
        say(T("\n\nOk.\nNeue ftn-Adresse hinzugefügt."));
    }
}

Exit run_session(const Options& o) {
    Session s;
    s.options = o;
    s.control_path = *o.control;
    s.claim = !o.dry_run && !o.idempotent;
    Exit e = check(s);
    if (e == Exit::kDone && !s.nothing_to_do && !o.dry_run && !s.claim) e = check_again(s);
    if (e == Exit::kDone && !s.nothing_to_do && !o.dry_run) e = apply(s);
    report(s, e);
    return e;
}

Exit run_options(const Options& o) {
    if (o.version) return Exit::kDone;
    if (o.help) {
        usage();
        return Exit::kDone;
    }
    if (!o.unknown.empty()) {
        say("\nUnbekannte Option " + quoted(o.unknown) + ".");
        usage();
        return Exit::kUsage;
    }
    if (!o.control) {
        usage();
        return Exit::kUsage;
    }
    return run_session(o);
}

}  // namespace

int run(const std::vector<std::string>& args) {
    say(T(kBanner));
    const Exit e = run_options(parse_options(args));
    // every message begins with a line feed; the last line is ended here
    say("\n");
    platform::flush_console();
    return static_cast<int>(e);
}

}  // namespace morvane
