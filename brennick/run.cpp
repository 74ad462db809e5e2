#include "run.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "control_file.h"
#include "copy_stream.h"
#include "filescan_cfg.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace brennick {

namespace {

constexpr std::string_view kBanner =
    "Brennick v2.01 - adds a link to FileScan's configuration\n"
    "Works with the configurations of FileScan 1.58 and 1.60.";

constexpr int kFileScanPollMs = 3000;

void say(std::string_view text) {
    platform::write_out(text);
}

std::string masked(std::string_view password) {
    return std::string(password.size(), '*');
}

// A text from the file as the console shows it: up to its first NUL.
std::string shown(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

std::string quoted(std::string_view name) {
    return "'" + std::string(name) + "'";
}

struct Names {
    std::string dir;       // up to and including the last separator, or ""
    std::string temp;      // brennick.$$$
    std::string backup;    // brennick.bak
    std::string lock;      // brennick.lck, held while the configuration is rewritten
    std::string resource;  // filescan.res
};

Names names_for(const std::string& config_path) {
    Names n;
    n.dir = platform::dir_part(config_path);
    n.temp = n.dir + "brennick.$$$";
    n.backup = n.dir + "brennick.bak";
    n.lock = n.dir + "brennick.lck";
    n.resource = n.dir + "filescan.res";
    return n;
}

// FileScan holds filescan.res locked while it runs; wait until the lock can be had, then
// let go of it at once.
bool wait_for_filescan(const std::string& resource) {
    for (;;) {
        platform::File res;
        // reading is enough for the lock, and a file without write permission cannot
        // keep the run waiting forever
        platform::Status s = platform::File::open(resource, platform::kRead, &res);
        if (s.ok()) s = res.lock(platform::Lock::Exclusive, false);
        if (s.ok()) return true;
        if (s.err() != EWOULDBLOCK) {
            say("\n\nFILESCAN.RES (" + resource + ") cannot be used: " + s.message() +
                ".\nProgram aborted.");
            return false;
        }
        say("\nFileScan is currently active... Waiting 3 seconds...");
        platform::flush_console();
        platform::sleep_ms(kFileScanPollMs);
    }
}

// Serializes runs on the same configuration: the second run goes on once the first has
// put its file in place, and so reads the configuration with the first run's link.
platform::Status take_own_lock(const std::string& name, platform::File* lock) {
    platform::Status s =
        platform::File::open(name, platform::kReadWrite | platform::kCreate, lock, 0644);
    if (!s.ok()) return s;
    s = lock->lock(platform::Lock::Exclusive, false);
    if (s.ok() || s.err() != EWOULDBLOCK) return s;
    say("\nAnother Brennick run is adding a link... Waiting.");
    platform::flush_console();
    return lock->lock(platform::Lock::Exclusive, true);
}

// The report of a walk that stopped, with its return code.
int report_fault(const CopyStream& cfg, const std::string& config_path, const Names& names) {
    switch (cfg.fault()) {
        case CopyStream::Fault::Short:
            say("\nFileScan config " + quoted(config_path) + " ends early, inside the " +
                cfg.part() + " (at byte " + std::to_string(cfg.offset()) +
                "). It is left unchanged.");
            return kConfigShort;
        case CopyStream::Fault::Read:
            say("\nFileScan config " + quoted(config_path) + " cannot be read (" +
                cfg.status().message() + "). It is left unchanged.");
            return kConfigShort;
        case CopyStream::Fault::Write:
        case CopyStream::Fault::None:
            break;
    }
    say("\nCannot write temp file " + quoted(names.temp) + " (" + cfg.status().message() + ")!");
    return kNoTempFile;
}

int add_link(const Settings& settings, const std::string& control_path) {
    const Names names = names_for(settings.config_path);

    if (!platform::find_first(names.resource)) {
        say("\n\nFILESCAN.RES could not be found. The file must exist in the same");
        say("\ndirectory as FILESCAN.CFG (" + names.resource + ").\nProgram aborted.");
        return kNoResourceFile;
    }

    platform::File own_lock;
    if (platform::Status s = take_own_lock(names.lock, &own_lock); !s.ok()) {
        say("\nCannot create lock file " + quoted(names.lock) + " (" + s.message() + ")!");
        return kNoTempFile;
    }
    if (!wait_for_filescan(names.resource)) return kNoResourceFile;

    platform::File in;
    if (!platform::File::open(settings.config_path, platform::kRead, &in).ok()) {
        say("\nFileScan config " + quoted(settings.config_path) + " not found!");
        return kNoConfig;
    }

    if (settings.name.empty()) {
        say("\nNo name specified in " + quoted(control_path) + " (NAME=).");
        return kNoName;
    }
    if (settings.password.empty()) {
        say("\nNo password specified in " + quoted(control_path) + " (PASSWORT=).");
        return kNoPassword;
    }
    if (!settings.new_address.complete()) {
        say("\nThe new link's address has not been configured in " + quoted(control_path) +
            " (POINTNUMMER=z:n/n.p).");
        return kNoNewAddress;
    }
    if (!settings.default_address.complete()) {
        say("\nNo default link entry specified in " + quoted(control_path) +
            " (DEFAULT_POINT=z:n/n.p).");
        return kNoDefaultAddress;
    }

    say("\nProcessing " + settings.config_path + ", adding...\n" + settings.name + " (" +
        to_string(settings.new_address) + "), PW: " + masked(settings.password));

    std::uint8_t rev_bytes[2];
    if (platform::Status s = in.read_exact(rev_bytes, 2); !s.ok()) {
        if (s.err() == ENODATA)
            say("\nFileScan config " + quoted(settings.config_path) +
                " ends early, inside the revision. It is left unchanged.");
        else
            say("\nFileScan config " + quoted(settings.config_path) + " cannot be read (" +
                s.message() + "). It is left unchanged.");
        return kConfigShort;
    }
    const auto rev_value = static_cast<std::uint16_t>(rev_bytes[0] | (rev_bytes[1] << 8));
    const std::optional<Revision> rev = revision_from(rev_value);
    if (!rev) {
        say("\nInvalid revision " + std::to_string(rev_value) +
            " of FileScan configuration.\nFileScan 1.58 or 1.60 is needed!");
        return kBadRevision;
    }
    say(*rev == Revision::V158 ? "\nProcessing FileScan 1.58 configuration."
                               : "\nProcessing FileScan 1.60 configuration.");

    // A temporary file left by a run that did not end is ours to drop: this run holds the
    // lock. It is created anew, never written through whatever stands at its name.
    platform::File out;
    platform::TempFile temp_guard;
    if (platform::Status s = platform::remove_file(names.temp, true); s.ok()) {
        s = platform::File::open(
            names.temp, platform::kWrite | platform::kCreate | platform::kExclusive, &out, 0644);
        if (s.ok()) temp_guard.reset(names.temp);
    }
    if (!out.is_open()) {
        say("\nCannot create temp file " + quoted(names.temp) + "!");
        return kNoTempFile;
    }

    CopyStream cfg(in, out, 2);
    WalkListener listener;
    listener.on_match = [] { say("\nCopying default link entry..."); };
    listener.on_template = [&settings](const LinkTemplate& tmpl) {
        const std::string old_name = counted_text(tmpl.record.data() + kNameOffset, kNameWidth);
        const std::string old_password =
            counted_text(tmpl.record.data() + kPasswordOffset, kPasswordWidth);
        say("\n- Name: " + quoted(shown(old_name)) + " => " + quoted(settings.name));
        say("\n- Default-Password: " + quoted(masked(shown(old_password))) + " => " +
            quoted(masked(settings.password)));
    };
    const NewLink link{settings.new_address, settings.name, settings.password};
    switch (add_link(cfg, *rev, settings.default_address, link, listener)) {
        case WalkResult::Added:
            break;
        case WalkResult::Failed:
            return report_fault(cfg, settings.config_path, names);
        case WalkResult::Full:
            say("\nThe link list of FileScan config " + quoted(settings.config_path) +
                " is full. It is left unchanged.");
            return kLinkListFull;
        case WalkResult::NoDefault:
            say("\nDefault entry " + to_string(settings.default_address) + " could not be found.");
            return kNoDefaultEntry;
    }
    in.close();
    if (platform::Status s = out.close(); !s.ok()) {
        say("\nCannot write temp file " + quoted(names.temp) + " (" + s.message() + ")!");
        return kNoTempFile;
    }

    if (platform::Status s = platform::replace_file(names.temp, settings.config_path, names.backup);
        !s.ok()) {
        say("\nFileScan config " + quoted(settings.config_path) + " could not be replaced (" +
            s.message() + ").");
        return kNotReplaced;
    }
    temp_guard.release();
    say("\n\nOk.\nNew link added.");
    return kAdded;
}

}  // namespace

int run(const std::vector<std::string>& args) {
    say(kBanner);
    int code = kUsage;
    if (args.empty()) {
        say("\nCall: C:\\>BRENNICK <Brennick.Cfg>");
        say("\n      <Brennick.Cfg> = name of config file, can contain path.\n"
            "      The file format is described in the example configuration.");
    } else {
        const std::string& control_path = args[0];
        Settings settings;
        if (!read_control_file(control_path, &settings).ok()) {
            say("\nCannot find Brennick config file " + quoted(control_path) + ".");
            code = kNoControlFile;
        } else {
            code = add_link(settings, control_path);
        }
    }
    // the messages begin with a line feed; the last line gets one too, for the prompt
    say("\n");
    platform::flush_console();
    return code;
}

}  // namespace brennick
