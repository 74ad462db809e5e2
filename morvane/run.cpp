#include "run.h"

#include <string_view>

#include "busy.h"
#include "control.h"
#include "fecfg.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"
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

std::string text(const Address& a) {
    return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) +
           "." + std::to_string(a.point);
}

std::string quoted(std::string_view name) {
    return "'" + std::string(name) + "'";
}

// Shows the walk as it goes.
class Report : public WalkEvents {
  public:
    Report(const std::string& config, const NewPoint& point) : config_(config), point_(point) {}

    void header_copied(const Header& h) override {
        say("\n\n" + config_ + T(" enthält ") + std::to_string(h.node_count) +
            " konfigurierte ftn-Adressen.");
    }
    void default_entry_found() override { say("\nKopiere Default-Eintrag..."); }
    void template_chosen(const NodeRecord& t) override {
        say("\n- PKT-Password: " + quoted(masked(t.pkt_password())) + " => " +
            quoted(masked(point_.pkt_password)));
        say("\n- Areafix-Password: " + quoted(masked(t.areafix_password())) + " => " +
            quoted(masked(point_.areafix_password)));
        say("\n- Name: " + quoted(t.name()) + " => " + quoted(point_.name));
    }

  private:
    const std::string& config_;
    const NewPoint& point_;
};

// The checks of the control file's values, in their order; 0 when all pass.
int check_values(const Control& c, const std::string& control_path) {
    const std::string where = quoted(control_path);
    if (c.name.empty()) {
        say("\nKein Name in " + where + " angegeben (NAME=).");
        return kNoName;
    }
    if (c.pkt_password.empty()) {
        say("\nKein PKT-Passwort in " + where + " angegeben (PKT_PASSWORT=).");
        return kNoPassword;
    }
    if (c.areafix_password.empty()) {
        say("\nKein Areafix-Passwort in " + where + " angegeben (AFIX_PASSWORT=).");
        return kNoPassword;
    }
    if (!c.new_address.complete()) {
        say("\nKeine Pointadresse in " + where + " angegeben (POINTNUMMER=z:n/n.p).");
        return kNoNewAddress;
    }
    if (!c.default_address.complete()) {
        say("\nKeinen Default-Pointeintrag in " + where + " angegeben (DEFAULT_POINT=z:n/n.p).");
        return kNoDefaultAddress;
    }
    return 0;
}

int report_walk(const WalkResult& w, const std::string& config, const std::string& temp,
                const Address& default_address) {
    switch (w.end) {
        case WalkEnd::kAdded:
            return 0;
        case WalkEnd::kShort:
            say("\nFE-Config " + quoted(config) +
                T(" ist kürzer, als ihr Kopf angibt: die Datei ist unvollständig!"));
            return kConfigShort;
        case WalkEnd::kReadFailed:
            say("\nFE-Config " + quoted(config) + " kann nicht gelesen werden (" +
                w.status.message() + ")!");
            return kConfigShort;
        case WalkEnd::kWriteFailed:
            say(T("\nTemporärdatei ") + quoted(temp) + " kann nicht geschrieben werden (" +
                w.status.message() + ")!");
            return kTempFailed;
        case WalkEnd::kCopyFailed:
            say("\nFehler beim Kopieren von " + quoted(config) + " nach " + quoted(temp) + " (" +
                w.status.message() + ")!");
            return kTempFailed;
        case WalkEnd::kBadRecordSize:
            say(T("\nUngültige Länge ") + std::to_string(w.header.record_size) +
                T(" der Node-Einträge in ") + quoted(config) + " (1 bis " +
                std::to_string(kMaxRecordSize) + " Bytes)!");
            return kBadNodeList;
        case WalkEnd::kNodeListFull:
            say("\n" + config + T(" enthält schon 65535 ftn-Adressen, mehr sind nicht möglich!"));
            return kNodeListFull;
        case WalkEnd::kDefaultMissing:
            say("\nDer Default-Pointeintrag " + text(default_address) +
                " konnte nicht gefunden werden.");
            return kDefaultMissing;
    }
    return kTempFailed;
}

void drop_flag(BusyFlag& flag) {
    const std::string name = flag.name();
    if (!flag.drop()) say(T("\nFastEcho-Flag ") + name + T(" kann nicht gelöscht werden!"));
}

int run_steps(const std::vector<std::string>& args, BusyFlag& flag) {
    say(T("MORVANE v1.22\nTrägt einen neuen Point in die Konfiguration von FastEcho ein."));
    if (args.empty()) {
        say("\nAufrufformat: C:\\>MORVANE <Morvane.Cfg>");
        say("\n              <Morvane.Cfg> kann Pfadnamen enthalten."
            "\n              Den Aufbau bitte der Beispieldatei entnehmen.");
        return kNoArgument;
    }
    const std::string& control_path = args[0];
    Control c;
    if (!read_control(control_path, &c).ok()) {
        say("\nMorvane Konfig-Datei " + quoted(control_path) + " nicht gefunden.");
        return kNoControlFile;
    }

    // From here on our busy flag stands until the run ends, whichever way it ends.
    flag.raise(c.flag_dir, [](const std::string& found) {
        say("\nFastEcho-Flag " + found + " gefunden, warte...");
        platform::flush_console();
    });

    const std::string& config = c.config_path;
    platform::File in;
    if (!platform::File::open(config, platform::kRead, &in).ok()) {
        say("\nFE-Config " + quoted(config) + " nicht gefunden!");
        return kNoConfig;
    }
    const std::string dir = platform::dir_part(config);
    const std::string temp_name = dir + "morvane.$$$";
    const std::string backup_name = dir + "morvane.bak";

    if (int code = check_values(c, control_path)) return code;

    const NewPoint point{c.new_address, c.default_address, c.name, c.pkt_password,
                         c.areafix_password};
    say(T("\nBearbeite ") + config + T(", hinzufügen von...\n") + c.name + " (" +
        text(c.new_address) + "), PKT-PW: " + masked(c.pkt_password) +
        ", AFix: " + masked(c.areafix_password));

    std::uint16_t revision = 0;
    StepResult r = read_revision(in, &revision);
    if (!r.ok()) {
        WalkResult w{
            r.fault == Fault::kShort ? WalkEnd::kShort : WalkEnd::kReadFailed, r.status, {}};
        return report_walk(w, config, temp_name, c.default_address);
    }
    if (revision != kRevision) {
        say(T("\nUngültige Revision ") + std::to_string(revision) +
            T(" der FastEcho Config.\nRevision 6 wird benötigt!"));
        return kWrongRevision;
    }

    // A leftover of an earlier run is removed and the file made anew, never opened
    // through whatever may stand under that name now.
    platform::remove_file(temp_name, true);
    platform::File out;
    if (!platform::File::open(temp_name,
                              platform::kWrite | platform::kCreate | platform::kExclusive, &out)
             .ok()) {
        say(T("\nTemporärdatei ") + quoted(temp_name) + " kann nicht erstellt werden!");
        return kTempFailed;
    }
    // from here on the temporary file goes away on every way out but success
    platform::TempFile temp(temp_name);

    Report report(config, point);
    WalkResult w = add_point(in, out, revision, point, report);
    if (int code = report_walk(w, config, temp_name, c.default_address)) return code;

    in.close();
    platform::Status s = out.close();
    if (!s.ok()) {
        say(T("\nTemporärdatei ") + quoted(temp_name) + " kann nicht geschrieben werden (" +
            s.message() + ")!");
        return kTempFailed;
    }
    s = platform::replace_file(temp_name, config, backup_name);
    if (!s.ok()) {
        say("\nFE-Config " + quoted(config) + " konnte nicht ersetzt werden (" + s.message() +
            ")!");
        return kReplaceFailed;
    }
    temp.release();
    drop_flag(flag);
    say(T("\n\nOk.\nNeue ftn-Adresse hinzugefügt."));
    return kAdded;
}

}  // namespace

int run(const std::vector<std::string>& args) {
    BusyFlag flag;
    int code = run_steps(args, flag);  // every file of the run is closed when it returns
    drop_flag(flag);
    // every message begins with a line feed; the last line is ended here
    say("\n");
    platform::flush_console();
    return code;
}

}  // namespace morvane
