#include "program.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "add_point.h"
#include "exit_code.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "settings.h"
#include "tq_file.h"
#include "tq_lib.h"
#include "tq_memory.h"
#include "tq_table.h"
#include "tq_targets.h"

namespace orvel {
namespace {

constexpr const char* kProgram = "Orvel";
constexpr int kMajor = 0, kMinor = 10;
constexpr const char* kModule = "char *(*(*foo())[])();  // $Revision: 1.1 $";
constexpr int kKeyWaitMs = 66 * 1000;

std::string version() {
    return text_format("%s v%d.%d%s", kProgram, kMajor, kMinor, "");
}

// The build date as Mmm dd yyyy.
std::string build_date() {
    std::string d = __DATE__;
    if (d.size() > 4 && d[4] == ' ') d[4] = '0';
    return d;
}

std::string banner() {
    return text_format("\n%s %s - %s\n", version().c_str(), "i386",
                       "adds a point to FMail's node file (FMail 1.22 and 1.48)") +
           "Use at your own risk; built " + build_date() + "\n\n";
}

// The classic fixed form of 24 characters and a newline: Fri Oct 15 12:00:00 1999
std::string clock_text(const std::tm& t) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return text_format("%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[t.tm_wday % 7],
                       platform::month_abbrev(t.tm_mon), t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                       t.tm_year + 1900);
}

bool is_option(const std::string& arg) {
    return !arg.empty() && arg[0] == '-';
}

// One key ends the wait and is consumed; the rest of a key's sequence goes with it.
void wait_for_key() {
    int key = platform::wait_key(kKeyWaitMs);
    if (key == 0 || key == 0x1B)
        while (platform::wait_key(20) >= 0) {
        }
}

// Prints lines one after another; a page full on a terminal waits for a key. A line
// starting with a form feed prints nothing and fills the rest of the page.
void pager(const std::vector<std::string>& lines, int page, int used) {
    if (page == 0) page = 24;
    const bool tty = platform::is_terminal(platform::Stream::Out);
    int count = 0;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '\f') {
            int rest = (count + used) % page;
            if (rest == 0) continue;  // already at a page end
            count += page - rest;
        } else {
            platform::write_out(line + "\n");
            ++count;
        }
        if ((count + used) % page == 0 && tty) {
            platform::flush_console();
            platform::write_err("press any key for next page (timeout 66 seconds) -=> ");
            wait_for_key();
            platform::write_err("\n");
        }
    }
}

// The usage screen. Asked for with --help it waits for no key.
void usage_screen(const std::string& program, bool wait) {
    const bool tty = platform::is_terminal(platform::Stream::Out);
    if (!tty) platform::write_out(banner());
    platform::write_out(text_format("Usage: %s %s\n", program.c_str(), "[options] point.ctl"));
    pager(
        {
            "",
            "\t-lLogFile   for example -l/var/log/fido/orvel.log",
            "\t-dAKA       override CtlFile DefaultPoint with AKA",
            "\t-q          quiet: the success line goes to the log only",
            "\t--remove    remove the point that point.ctl names",
            "\t--dry-run   check and show the change, write nothing",
            "\t--help, --version",
            "",
            "\tSee orvel(1) for details.",
            "",
            "\tABSOLUTELY NO WARRANTY! This program is supplied AS IS!",
            "Die Nutzung des Programms geschieht auf eigene Gefahr, der Autor gibt keine",
            "Garantie auf irgendwas, nicht mal auf belegten Plattenplatz, falls es Dir",
            platform::T("die FAT zerschießen sollte.. bei ihm läuft's aber problemlos."),
        },
        25, 4);
    platform::flush_console();
    if (tty && wait) {
        platform::write_err("\nNo action taken, timeout 66 seconds, or press any key to exit -=> ");
        wait_for_key();
        platform::write_err("\n");
    }
}

// Opens every log file given with -l in turn; the last one that opens wins. A dry run
// writes no log.
tqFile* open_logs(const std::vector<std::string>& args, bool dry_run) {
    tqFile* log = nullptr;
    for (std::size_t i = 0; i < args.size() && is_option(args[i]); ++i) {
        if (args[i].compare(0, 2, "-l") != 0) continue;
        std::string name = args[i].substr(2);
        if (name.empty()) {
            print_error("-%c switch but no %s supplied\n", 'l', "logfile");
            continue;
        }
        if (dry_run) {
            print_error("dry run: no log written to %s\n", tqFileName(name).full().c_str());
            continue;
        }
        if (log == nullptr) {
            log = tqFile::create(name, 512);
        } else {
            print("last specified logfile wins: %s\n", name.c_str());
            targets_remove(log);
            log->close();
            log->rename(name);
        }
        // created readable by its owner only: it may carry control-file lines
        if (!log->open(kWriteOnly | kAppend | kCreate | kText, kDenyWrite,
                       kPermRead | kPermWrite)) {
            print_error("can't open %s as logfile\n", log->full().c_str());
            continue;
        }
        targets_add(log);
        bool was = targets_enable(console_out(), false);
        print("\n%s - %s", version().c_str(), clock_text(platform::local_now()).c_str());
        targets_enable(console_out(), was);
    }
    return log;
}

// Where the program lives: the path it was started with, or where a search of the
// program path finds a bare name.
std::string program_location(const std::string& program) {
    if (program.find_first_of("/\\") != std::string::npos) return program;
    std::string found = platform::find_program(program);
    return found.empty() ? program : platform::from_edge(found);
}

// The program control file: beside the program, else in the etc folder of the prefix the
// program was built for, else in /etc; the program's own name with ".ctl". Built with no
// prefix, the program reads it beside itself alone.
void read_program_control_file(const tqFileName& location, const std::string& prefix,
                               Settings& settings) {
    const std::string name = location.base() + ".ctl";
    std::vector<std::string> places{join_name(location.dir(), name)};
    if (!prefix.empty()) {
        for (const std::string& etc : {join_name(prefix, "etc"), std::string("/etc")}) {
            const std::string full = tqFileName::joined(etc, name).full();
            if (std::find(places.begin(), places.end(), full) == places.end())
                places.push_back(full);
        }
    }
    std::size_t use = 0;
    while (use < places.size() && !platform::exists(places[use])) ++use;
    tqFile* ctl = tqFile::create(places[use < places.size() ? use : 0], 512);
    read_control_file(ctl, point_tags(settings), general_handler(settings), nullptr);
    tqFile::destroy(ctl);
    // none found: the reader named the first place; the others are named as well
    if (use == places.size())
        for (std::size_t i = 1; i < places.size(); ++i)
            print_error("no control file %s\n", places[i].c_str());
}

std::string elapsed_text(std::int64_t ms) {
    // the clock is monotonic: it does not jump back at midnight
    int hours = static_cast<int>(ms / 3600000);
    int minutes = static_cast<int>(ms / 60000 % 60);
    double seconds = static_cast<double>(ms % 60000) / 1000.0;
    return text_format("%02d:%02d:%05.2f", hours, minutes, seconds);
}

// What the command line asks for.
struct Request {
    bool usage = false;  // the usage screen, exit code 1
    bool help = false;   // --help: the usage screen, exit code 0
    bool version = false;
    bool quiet = false;
    JobMode mode;
    std::size_t first_name = 0;  // the first argument that is no option
};

// --help and --version are answered before anything else happens; a dry run is known
// before the log would be opened.
Request first_look(const std::vector<std::string>& args) {
    Request r;
    for (std::size_t i = 0; i < args.size() && is_option(args[i]); ++i) {
        if (args[i] == "--help") r.help = true;
        if (args[i] == "--version") r.version = true;
        if (args[i] == "--dry-run") r.mode.dry_run = true;
    }
    if (platform::asked_by_environment("QUILDAR_DRYRUN")) r.mode.dry_run = true;
    r.mode.idempotent = platform::asked_by_environment("QUILDAR_IDEMPOTENT");
    return r;
}

// Scans the options; stops at the first argument that does not begin with "-".
void scan_options(const std::vector<std::string>& args, Settings& settings, Request& r) {
    std::size_t i = 0;
    for (; i < args.size() && is_option(args[i]) && !r.usage; ++i) {
        const std::string& a = args[i];
        if (a.compare(0, 2, "--") == 0 && a.size() > 2) {
            if (a == "--remove") {
                r.mode.remove = true;
            } else if (a != "--dry-run") {
                print_error("Error: unknown or misused switch: %s\n\n", a.c_str());
                r.usage = true;
            }
            continue;
        }
        for (std::size_t k = 1; k < a.size() && !r.usage; ++k) {
            char c = a[k];
            if (c == 'l' && k == 1) break;  // taken with the log
            if (c == 'd') {
                settings.default_point.parse(std::string_view(a).substr(k + 1));
                settings.default_from_command_line = true;
                break;
            }
            switch (c) {
                case 'q':
                    r.quiet = true;
                    break;
                case '+':  // counted at start-up
                case 'v':  // accepted; nothing reads it
                    break;
                case '?':
                case 'h':
                case 'H':
                    r.usage = true;
                    break;
                default:
                    print_error("Error: unknown or misused switch: %s\n\n", a.c_str());
                    r.usage = true;
                    break;
            }
        }
    }
    r.first_name = i;
    const std::size_t rest = args.size() - i;
    if (!r.usage && (rest < 1 || rest > 2)) r.usage = true;
}

}  // namespace

int run(int argc, char** argv, const char* install_prefix) {
    const std::int64_t start = platform::monotonic_ms();
    tqLib& lib = tq_lib();
    lib.program_name = kProgram;
    lib.file_error_exit = 0;  // file errors are reported, they never end the run
    install_memory_handler();
    platform::init_locale();
    console_init();

    std::string program = platform::program_argument(argc, argv);
    if (program.empty()) program = "orvel";
    const std::vector<std::string> args = platform::arguments(argc, argv);
    Request request = first_look(args);
    if (request.help || request.version) {
        if (request.help)
            usage_screen(program, false);
        else
            platform::write_out(version() + "\n");
        platform::flush_console();
        return code(Exit::kOk);
    }

    platform::flush_console();
    platform::write_err(banner());
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    for (const std::string& a : all) {
        if (a.compare(0, 2, "-+") != 0) continue;
        ++lib.debug_level;
        platform::write_err(text_format("%s  Debug level: %d\n", kModule, lib.debug_level));
    }

    const tqFileName location(program_location(program));
    if (!platform::ascii_iequals(location.base(), kProgram))
        platform::write_err(text_format("%s renamed to %s\n", kProgram, location.base().c_str()));

    tqFile* log = open_logs(args, request.mode.dry_run);

    Settings settings;
    scan_options(args, settings, request);
    Exit result = Exit::kUsage;
    if (request.usage) {
        usage_screen(program, true);
    } else {
        if (request.quiet) targets_remove(console_out());
        read_program_control_file(location, install_prefix, settings);
        result = add_point(settings, args[request.first_name], request.mode);
        print_error("active: %s\n", elapsed_text(platform::monotonic_ms() - start).c_str());
    }

    tqFile::destroy(log);
    tqFT::close_all();
    if (result != Exit::kUsage) platform::write_err("\n");
    platform::flush_console();
    return code(result);
}

}  // namespace orvel
