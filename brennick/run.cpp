/*
 * Carries out one run from the command line to an exit code, telling the operator on the console
 * what it finds. run() parses the arguments and add_or_remove() reads the settings into Settings.
 * check() then fills a Plan with the opened rewrite, the scanned link list and the splice to make,
 * which report_plan() shows and apply() writes. Steps that can end the run return an optional
 * Exit: empty means go on, a value ends the run with that code, and kDone can be such a value. The
 * splice rests on offsets from the scan, so the rewrite opened in check() must stay open until
 * apply() is through.
 */
#include "run.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "control_file.h"
#include "filescan_cfg.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/rewrite.h"

namespace brennick {

namespace {

constexpr std::string_view kBanner =
    "Brennick v2.01 - adds a link to FileScan's configuration\n"
    "Works with the configurations of FileScan 1.58 and 1.60.";

constexpr std::string_view kUsageText =
    "\nCall: C:\\>BRENNICK <Brennick.Cfg>"
    "\n      <Brennick.Cfg> = name of config file, can contain path.\n"
    "      The file format is described in the example configuration."
    "\n      Options before it:"
    "\n      --remove   remove the link with the address Pointnummer= instead"
    "\n      --dry-run  check and show everything, change nothing (so does QUILDAR_DRYRUN=1)"
    "\n      --help, --version";

// Handed to the rewrite in open_config() and joined to the target's directory in apply()'s
// message, so both name the same file.
constexpr std::string_view kTempName = "brennick.$$$";
constexpr int kFileScanPollMs = 3000;

// Adds no line feed of its own. Messages therefore begin with one, and a sentence can be put
// together from several calls.
void say(std::string_view text) {
    platform::write_out(text);
}

// Keeps the length and hides the text: a password of six characters shows as ******.
std::string masked(std::string_view password) {
    return std::string(password.size(), '*');
}

// A text from the file as the console shows it: up to its first NUL.
std::string shown(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

// Quotes make an empty or blank value visible in a message: an empty name shows as ''.
std::string quoted(std::string_view name) {
    return "'" + std::string(name) + "'";
}

// A file named in an error message: its full path, so the operator finds it wherever the
// run was started.
std::string full(std::string_view name) {
    // An empty name is not expanded, so the message shows that nothing was given instead of some
    // directory.
    return name.empty() ? quoted(name) : quoted(platform::full_path(name));
}

// Filled by parse_arguments() alone; the later steps take it as const. The control path is kept as
// typed and is expanded only for messages.
struct Options {
    bool remove = false;
    bool dry_run = false;
    // An add of a link that is there already, or a removal of one that is gone, is done.
    bool idempotent = false;
    std::string control_path;
};

// The command line: options, then the control file. A result ends the run with it.
std::optional<Exit> parse_arguments(const std::vector<std::string>& args, Options* options) {
    std::size_t i = 0;
    // Ends at the first argument that is empty or does not begin with a dash, which leaves i on
    // the control file. Options therefore count only in front of it.
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Steps over the "--" itself, so that a control file whose name begins with a dash can
            // be given behind it.
            ++i;
            break;
        }
        if (arg.empty() || arg[0] != '-') break;
        if (arg == "--help") {
            say(kUsageText);
            return Exit::kDone;
        }
        if (arg == "--version") return Exit::kDone;  // the banner has said it
        if (arg == "--remove") {
            options->remove = true;
        } else if (arg == "--dry-run") {
            options->dry_run = true;
        } else {
            say("\nUnknown option " + quoted(arg) + ".");
            say(kUsageText);
            return Exit::kUsage;
        }
    }
    // Reached with no arguments, with options alone, or when "--" is the last argument. The test
    // also guards the access to args[i] below.
    if (i >= args.size()) {
        say(kUsageText);
        return Exit::kUsage;
    }
    options->control_path = args[i];
    // QUILDAR_DRYRUN while QUILDAR rehearses a script; QUILDAR_IDEMPOTENT while it finishes
    // a half-made point or takes one off
    if (platform::asked_by_environment("QUILDAR_DRYRUN")) options->dry_run = true;
    options->idempotent = platform::asked_by_environment("QUILDAR_IDEMPOTENT");
    return std::nullopt;
}

// Reads the control file into settings and prints what the reader noted about single lines.
// Whether the values suffice for the change is left to check_values().
std::optional<Exit> read_settings(const Options& options, Settings* settings) {
    std::vector<ControlNote> notes;
    const std::string& path = options.control_path;
    if (platform::Status s = read_control_file(path, settings, &notes); !s.ok()) {
        if (s.is_missing())
            say("\nCannot find Brennick config file " + full(path) + ".");
        else
            say("\nCannot read Brennick config file " + full(path) + " (" + s.message() + ").");
        return Exit::kNoControlFile;
    }
    // The loop does not stop at the first refused line: each note is printed first, so the
    // operator can correct all of them after one run. A note that does not refuse, such as a
    // warning, lets the run go on.
    bool refused = false;
    for (const ControlNote& n : notes) {
        const std::string where =
            "line " + std::to_string(n.line) + " of " + full(path) + " (" + n.key + ")";
        switch (n.kind) {
            case ControlNote::Kind::Cut:
                say("\nWarning: " + where + " is longer than " + std::to_string(kLineLimit) +
                    " characters; its value ends there.");
                break;
            case ControlNote::Kind::TooLong:
                say("\nThe " + where + " is longer than " + std::to_string(kLineLimit) +
                    " characters; a path cut short would name another file.");
                break;
            case ControlNote::Kind::Unrepresentable:
                say("\nThe " + where +
                    " holds a character that code page 437 cannot hold (the control file is "
                    "read as UTF-8).");
                break;
        }
        refused = refused || n.refuses();
    }
    if (refused) {
        say("\nProgram aborted.");
        return Exit::kBadControlLine;
    }
    return std::nullopt;
}

struct Names {
    std::string backup;    // brennick.bak
    std::string resource;  // filescan.res
};

// Both files lie beside the configuration. The names are appended directly, so dir_part() has to
// leave the separator at the end of the directory.
Names names_for(const std::string& config_path) {
    const std::string dir = platform::dir_part(config_path);
    return Names{dir + "brennick.bak", dir + "filescan.res"};
}

// What the check found; the change is made from it, under the lock the check took.
struct Plan {
    Names names;
    // Holds the source file that the scan reads and also writes the result, so the splice is
    // applied to the same file that was checked.
    platform::Rewrite rw;
    LinkList list;
    Splice splice;
};

// FileScan holds filescan.res locked while it runs; wait until the lock can be had, then
// let go of it at once. A dry run looks once and goes on: it changes nothing.
bool wait_for_filescan(const std::string& resource, bool dry_run) {
    for (;;) {
        // Declared inside the loop so that each round opens the file anew and the handle ends with
        // the round. A lock just obtained is thus not kept past the return.
        platform::File res;
        // reading is enough for the lock, and a file without write permission cannot
        // keep the run waiting forever
        platform::Status s = platform::File::open(resource, platform::kRead, &res);
        // Asks for the lock without waiting, so a held lock comes back as busy. Busy from open()
        // is treated the same way; any other error ends the run, since waiting would not cure it.
        if (s.ok()) s = res.lock(platform::Lock::Exclusive, false);
        if (s.ok()) return true;
        if (!s.is_busy()) {
            say("\n\nFILESCAN.RES (" + platform::full_path(resource) +
                ") cannot be used: " + s.message() + ".\nProgram aborted.");
            return false;
        }
        if (dry_run) {
            say("\nFileScan is currently active (it holds " + full(resource) +
                "). A real run would wait for it.");
            return true;
        }
        say("\nFileScan is currently active (it holds " + full(resource) +
            ")... Waiting 3 seconds...");
        // Without the flush the message could stay in the buffer during the sleep, and the run
        // would seem to hang.
        platform::flush_console();
        platform::sleep_ms(kFileScanPollMs);
    }
}

// Opens the configuration for the change and takes its lock, which serializes runs on the
// same file: a second run goes on once the first has put its file in place, and then reads
// the configuration with the first run's link in it.
platform::Status open_config(const std::string& path, Plan* plan) {
    platform::RewriteOptions o;
    o.temp_name = std::string(kTempName);
    o.backup = plan->names.backup;
    // The first try does not wait, which gives the chance to tell the operator about the other
    // run. Only then is the same open repeated with waiting on, with temp name and backup
    // unchanged.
    o.wait = false;
    platform::Status s = plan->rw.open(path, o);
    if (!s.is_busy()) return s;
    say("\nFileScan config " + full(path) + " is being changed by another run... Waiting.");
    platform::flush_console();
    o.wait = true;
    return plan->rw.open(path, o);
}

// Tests the values in a fixed order, and the first one missing decides the exit code. Name and
// password matter only for an add; the new address is needed both ways, because a removal uses it
// to find its link.
std::optional<Exit> check_values(const Options& options, const Settings& settings) {
    const std::string control = full(options.control_path);
    if (!options.remove && settings.name.empty()) {
        say("\nNo name specified in " + control + " (NAME=).");
        return Exit::kNoName;
    }
    if (!options.remove && settings.password.empty()) {
        say("\nNo password specified in " + control + " (PASSWORT=).");
        return Exit::kNoPassword;
    }
    // An address is complete when zone, net and node are not zero. The point may be zero:
    // 2:240/5.0 passes, 0:240/5.1 does not.
    if (!complete(settings.new_address)) {
        say("\nThe new link's address has not been configured in " + control +
            " (POINTNUMMER=z:n/n.p).");
        return Exit::kNoNewAddress;
    }
    // a removal needs no default link, but one it names is read as an add reads it
    if ((!options.remove || settings.default_named) && !complete(settings.default_address)) {
        say("\nNo default link entry specified in " + control + " (DEFAULT_POINT=z:n/n.p).");
        return Exit::kNoDefaultAddress;
    }
    // the default link is the template of every later add: taking it out would end them all
    if (options.remove && settings.default_named &&
        settings.new_address == settings.default_address) {
        say("\nThe link " + to_text(settings.new_address) + " is the default link in " + control +
            " (DEFAULT_POINT=), the template of every new link. It is not removed.");
        return Exit::kDefaultPoint;
    }
    return std::nullopt;
}

// Reads the first two bytes, low byte first: 58 01 gives 0x0158, revision 1.58. *rev is set only
// on success. The message for an unknown revision prints the number in decimal, so bytes 70 01
// (0x0170) appear as 368.
std::optional<Exit> read_revision(const std::string& config_path, platform::File& file,
                                  Revision* rev) {
    std::uint8_t bytes[2];
    if (platform::Status s = file.pread_exact(bytes, 2, 0); !s.ok()) {
        if (s.is_short())
            say("\nFileScan config " + full(config_path) +
                " ends early, inside the revision. It is left unchanged.");
        else
            say("\nFileScan config " + full(config_path) + " cannot be read (" + s.message() +
                "). It is left unchanged.");
        return Exit::kConfigShort;
    }
    const std::uint16_t value = platform::get_le16(bytes);
    const std::optional<Revision> r = revision_from(value);
    if (!r) {
        say("\nInvalid revision " + std::to_string(value) +
            " of FileScan configuration.\nFileScan 1.58 or 1.60 is needed!");
        return Exit::kBadRevision;
    }
    *rev = *r;
    say(*rev == Revision::V158 ? "\nProcessing FileScan 1.58 configuration."
                               : "\nProcessing FileScan 1.60 configuration.");
    return std::nullopt;
}

// Runs the scan over the opened source and turns its result into a message and an exit code. Only
// ScanResult::Ok lets the run go on, so the code behind it can count on plan->list holding a
// matching link.
std::optional<Exit> scan_links(const Options& options, const Settings& settings, Revision rev,
                               Plan* plan) {
    const Change change = options.remove ? Change::Remove : Change::Add;
    // An add looks for the default link as its template, a removal for the link to take out.
    // Adding 2:240/5.1 with the default 2:240/5.0 searches for 2:240/5.0, and the new address goes
    // along as the last argument so that the scan can refuse a duplicate.
    const Address& wanted = options.remove ? settings.new_address : settings.default_address;
    ScanFault fault;
    const ScanResult result = scan(read_from_file(plan->rw.source()), plan->rw.source_size(), rev,
                                   change, wanted, &plan->list, &fault, settings.new_address);
    // Printed once per match and before the result is looked at, so these lines can stand in front
    // of an error. However many there are, only the last match becomes the template.
    if (change == Change::Add)
        for (int i = 0; i < plan->list.matches; ++i) say("\nCopying default link entry...");
    const std::string config = full(settings.config_path);
    switch (result) {
        case ScanResult::Ok:
            return std::nullopt;
        case ScanResult::Failed:
            if (fault.is_short)
                say("\nFileScan config " + config + " ends early, inside the " + fault.part +
                    " (at byte " + std::to_string(fault.offset) + "). It is left unchanged.");
            else
                say("\nFileScan config " + config + " cannot be read (" + fault.status.message() +
                    "). It is left unchanged.");
            return Exit::kConfigShort;
        case ScanResult::Full:
            say("\nThe link list of FileScan config " + config + " is full. It is left unchanged.");
            return Exit::kLinkListFull;
        case ScanResult::NotFound:
            if (change == Change::Add) {
                say("\nDefault entry " + to_text(settings.default_address) +
                    " could not be found.");
                return Exit::kNoDefaultEntry;
            }
            say("\nNo link has the address " + to_text(wanted) + " in FileScan config " + config);
            // The idempotent case returns kDone as a value, not an empty result. That ends the run
            // as a success before report_plan() and apply(), with nothing written.
            if (options.idempotent) {
                say(": nothing to remove. It is left unchanged.");
                return Exit::kDone;
            }
            say(". It is left unchanged.");
            return Exit::kNoSuchLink;
        case ScanResult::AlreadyThere:
            if (options.idempotent) {
                say("\nThe link " + to_text(settings.new_address) +
                    " is already there in FileScan config " + config +
                    ": nothing to add. It is left unchanged.");
                return Exit::kDone;
            }
            say("\nA link with the address " + to_text(settings.new_address) +
                " is already there in FileScan config " + config +
                "; no second one is added. It is left unchanged.");
            return Exit::kAlreadyThere;
    }
    // Each case above returns; this line only gives the function a value behind the switch.
    return Exit::kConfigShort;
}

// Every check before anything is changed: the files, the values, the configuration from
// its revision to its tail. The configuration stays locked from here to the change.
std::optional<Exit> check(const Options& options, const Settings& settings, Plan* plan) {
    const std::string& config_path = settings.config_path;
    plan->names = names_for(config_path);
    // Tested before the configuration is opened, so a missing filescan.res ends the run without
    // taking the lock.
    if (!platform::find_first(plan->names.resource)) {
        say("\n\nFILESCAN.RES could not be found. The file must exist in the same");
        say("\ndirectory as FILESCAN.CFG (" + platform::full_path(plan->names.resource) +
            ").\nProgram aborted.");
        return Exit::kNoResourceFile;
    }
    if (platform::Status s = open_config(config_path, plan); !s.ok()) {
        if (s.is_missing()) {
            say("\nFileScan config " + full(config_path) + " not found!");
            return Exit::kNoConfig;
        }
        if (s.is_read_only()) {
            say("\nFileScan config " + full(config_path) + " may not be written (" + s.message() +
                "). It is left unchanged.");
            return Exit::kReadOnly;
        }
        say("\nFileScan config " + full(config_path) + " cannot be opened (" + s.message() + ").");
        return Exit::kNoConfig;
    }
    // The configuration's lock is already held here. Another run on the same file therefore queues
    // behind this one while it waits.
    if (!wait_for_filescan(plan->names.resource, options.dry_run)) return Exit::kNoResourceFile;
    if (std::optional<Exit> e = check_values(options, settings)) return e;

    if (options.remove)
        say("\nProcessing " + config_path + ", removing the link " + to_text(settings.new_address) +
            "...");
    else
        say("\nProcessing " + config_path + ", adding...\n" + settings.name + " (" +
            to_text(settings.new_address) + "), PW: " + masked(settings.password));

    Revision rev = Revision::V158;
    if (std::optional<Exit> e = read_revision(config_path, plan->rw.source(), &rev)) return e;
    if (std::optional<Exit> e = scan_links(options, settings, rev, plan)) return e;

    // The splice is built only after the whole scan has passed, from the offsets in plan->list. It
    // is a description of the change; nothing is written until apply().
    if (options.remove) {
        plan->splice = remove_splice(plan->list);
    } else {
        const NewLink link{settings.new_address, settings.name, settings.password};
        plan->splice = add_splice(plan->list, link);
    }
    return std::nullopt;
}

// Reads the address of the last match from where its revision keeps it: offset 36 of the record in
// 1.58, the start of the address entry in 1.60. It is four 16-bit numbers, low byte first: 02 00
// F0 00 05 00 01 00 gives 2:240/5.1.
std::string address_of(const LinkList& list) {
    const FoundLink& link = list.last_match;
    const std::uint8_t* at = list.rev == Revision::V158 ? link.record.data() + kLinkAddressOffset
                                                        : link.address_entry.data();
    return to_text(Address{platform::get_le16(at), platform::get_le16(at + 2),
                           platform::get_le16(at + 4), platform::get_le16(at + 6)});
}

// The entry to be added beside its template, or the entry to be removed.
void report_plan(const Options& options, const Settings& settings, const Plan& plan) {
    const LinkRecord& record = plan.list.last_match.record;
    const std::string old_name = shown(counted_text(record.data() + kNameOffset, kNameWidth));
    // Cut at the first NUL before it is masked, so the number of stars matches the visible text
    // and not bytes behind it.
    const std::string old_password =
        shown(counted_text(record.data() + kPasswordOffset, kPasswordWidth));
    if (options.remove) {
        // One run takes out one link. With three matches, two stay in the file, and each needs a
        // further run.
        if (plan.list.matches > 1)
            say("\n" + std::to_string(plan.list.matches) +
                " links have this address; the last of them is removed.");
        say("\nRemoving link entry...");
        say("\n- Name: " + quoted(old_name));
        say("\n- Password: " + quoted(masked(old_password)));
        return;
    }
    say("\n- Name: " + quoted(old_name) + " => " + quoted(settings.name));
    say("\n- Default-Password: " + quoted(masked(old_password)) + " => " +
        quoted(masked(settings.password)));
    if (options.dry_run)
        say("\n- Address: " + address_of(plan.list) + " => " + to_text(settings.new_address));
}

// Writes the changed configuration and puts it in place, keeping the old one as backup.
Exit apply(const Settings& settings, Plan* plan) {
    platform::Rewrite& rw = plan->rw;
    const bool written = apply_splice(rw, plan->splice);
    // commit() is called only when the whole splice was written, so a half-written file never
    // replaces the configuration. The status is copied before abandon() below; the fault is read
    // after it and has to survive that call.
    const platform::Status s = written ? rw.commit() : rw.status();
    if (written && s.ok()) return Exit::kDone;
    rw.abandon();
    const std::string config = full(settings.config_path);
    switch (rw.fault()) {
        case platform::Rewrite::Fault::Short:
        case platform::Rewrite::Fault::Read:
            say("\nFileScan config " + config + " cannot be read to its end (" + s.message() +
                "). It is left unchanged.");
            return Exit::kConfigShort;
        case platform::Rewrite::Fault::Commit:
            say("\nFileScan config " + config + " could not be replaced (" + s.message() +
                "). It is left unchanged.");
            return Exit::kNotReplaced;
        case platform::Rewrite::Fault::Write:
        case platform::Rewrite::Fault::None:
            break;
    }
    // Reached for a write error, and also when the rewrite names no fault although writing or
    // commit failed. The directory comes from the rewrite's own target, not from the path in the
    // settings.
    say("\nCannot write temp file " +
        full(platform::dir_part(rw.target()) + std::string(kTempName)) + " (" + s.message() +
        ")! FileScan config " + config + " is left unchanged.");
    return Exit::kNoTempFile;
}

Exit add_or_remove(const Options& options) {
    Settings settings;
    if (std::optional<Exit> e = read_settings(options, &settings)) return *e;
    // Lives until this function returns, which keeps the rewrite open from the check through
    // apply().
    Plan plan;
    if (std::optional<Exit> e = check(options, settings, &plan)) return *e;
    report_plan(options, settings, plan);
    // Stands behind the full check and the report, so a dry run meets the same refusals and exit
    // codes as a real one, except that it does not wait for filescan.res.
    if (options.dry_run) {
        say("\n\nDry run: FileScan config " + full(settings.config_path) + " is left unchanged.");
        say(options.remove ? "\nThe link would be removed." : "\nThe new link would be added.");
        return Exit::kDone;
    }
    const Exit e = apply(settings, &plan);
    if (e == Exit::kDone)
        say(options.remove ? "\n\nOk.\nLink removed." : "\n\nOk.\nNew link added.");
    return e;
}

}  // namespace

int run(const std::vector<std::string>& args) {
    say(kBanner);
    Options options;
    std::optional<Exit> code = parse_arguments(args, &options);
    // An empty code means the arguments were accepted. After this line it holds a value on either
    // path, which the dereference in the return relies on.
    if (!code) code = add_or_remove(options);
    // the messages begin with a line feed; the last line gets one too, for the prompt
    say("\n");
    platform::flush_console();
    return static_cast<int>(*code);
}

}  // namespace brennick
