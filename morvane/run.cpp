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
    const auto env = platform::get_env("QUILDAR_DRYRUN");
    if (env && !env->empty() && *env != "0") o.dry_run = true;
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
    std::string temp_shown;  // the temporary file, as messages name it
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
        s.control.flag_dir, s.control.flag_wait, !s.options.dry_run,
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
    if (!c.new_address.complete()) {
        say("\nKeine Pointadresse in " + ctl + " angegeben (POINTNUMMER=z:n/n.p).");
        return Exit::kNoNewAddress;
    }
    if (add && !c.default_address.complete()) {
        say("\nKeinen Default-Pointeintrag in " + ctl + " angegeben (DEFAULT_POINT=z:n/n.p).");
        return Exit::kNoDefaultAddress;
    }
    if (!add) return Exit::kDone;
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
            say("\nDer Default-Pointeintrag " + address_text(s.control.default_address) +
                " konnte nicht gefunden werden.");
            return Exit::kDefaultMissing;
        case WalkEnd::kNotFound:
            say("\nDer Eintrag " + address_text(s.control.new_address) + " ist in " + config +
                " nicht vorhanden.");
            return Exit::kNotFound;
    }
    return Exit::kConfigShort;
}

// Reads FASTECHO.CFG and decides the change: the template and the new record, or the
// record that goes.
Exit plan(Session& s) {
    const Control& c = s.control;
    Request& rq = s.request;
    rq.job = s.options.remove ? Job::kRemove : Job::kAdd;
    rq.address = c.new_address;
    rq.default_address = c.default_address;
    rq.name = c.name.substr(0, kMaxName);
    rq.pkt_password = c.pkt_password;
    rq.areafix_password = c.areafix_password;
    if (rq.job == Job::kAdd) {
        say(T("\nBearbeite ") + c.config_path + T(", hinzufügen von...\n") + c.name + " (" +
            address_text(c.new_address) + "), PKT-PW: " + masked(c.pkt_password) +
            ", AFix: " + masked(c.areafix_password));
    } else {
        say(T("\nBearbeite ") + c.config_path + ", entfernen von " + address_text(c.new_address) +
            "...");
    }
    Report report(s);
    const Checked w = plan_change(s.rw.source(), s.rw.source_size(), rq, &s.plan, report);
    const Exit e = walk_end(s, w);
    if (e == Exit::kDone && rq.job == Job::kRemove) {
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
    if (e != Exit::kDone) return;
    const std::string address = address_text(s.control.new_address);
    if (s.options.dry_run) {
        if (s.options.remove)
            say("\n\nProbelauf: der Eintrag " + address + T(" würde entfernt; "));
        else
            say("\n\nProbelauf: der Eintrag " + address + T(" würde nach dem Vorbild von ") +
                address_text(s.control.default_address) + " angelegt; ");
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
    Exit e = check(s);
    if (e == Exit::kDone && !o.dry_run) e = apply(s);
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
