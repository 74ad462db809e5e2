#include "run.h"

#include <memory>
#include <optional>
#include <string_view>

#include "command_line.h"
#include "console_texts.h"
#include "entry_view.h"
#include "imail_config.h"
#include "link_record.h"
#include "node_file.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/rewrite.h"
#include "retry_open.h"
#include "run_log.h"
#include "semaphores.h"

namespace parlo {

namespace {

using platform::Status;

// How a run ends once its log is open; report() turns each into its console and log
// lines and its exit code.
enum class Outcome {
    kWritten,  // (a dry run: would be)
    kOtherRun,
    kBusyUnreadable,
    kImailBusy,
    kNoNodeFile,
    kReadOnly,
    kShortHeader,
    kPartialRecord,
    kDuplicate,
    kNotFound,
    kAlreadyThere,   // idempotent: the address is there; nothing to add
    kAlreadyGone,    // idempotent: no link has the address; nothing to remove
    kRemoveDefault,  // removing: /DN names the address to remove
    kNoDefaultNode,  // adding: no link has the default node's address
    kFailed,
};

// Reads the first kConfigSize bytes of IMAIL.CFG (fewer when the file is shorter).
Status read_config(const std::string& name, std::string* block) {
    platform::File f;
    Status s = open_retrying(name, platform::kRead, &f);
    if (!s.ok()) return s;
    block->assign(kConfigSize, '\0');
    std::size_t got = 0;
    s = f.read(block->data(), block->size(), &got);
    if (!s.ok()) return s;
    block->resize(got);
    return f.close();
}

bool dry_run_asked(const Options& options) {
    return options.dry_run || platform::asked_by_environment("QUILDAR_DRYRUN");
}

// The switch an argument names, for messages: "/N", "/PA", "/DN", ...
std::string switch_of(std::string_view arg) {
    const std::size_t letters =
        arg.size() > 1 && std::string_view("PGD").find(platform::ascii_upper(arg[1])) !=
                              std::string_view::npos
            ? 3
            : 2;
    return platform::ascii_upper(arg.substr(0, letters));
}

std::string full(std::string_view name) {
    return platform::full_path(name);
}

class Run {
  public:
    Run(const Options& options, std::uint32_t started)
        : options_(options),
          dry_run_(dry_run_asked(options)),
          idempotent_(platform::asked_by_environment("QUILDAR_IDEMPOTENT")),
          started_(started) {}

    ExitCode go(const std::vector<std::string>& args,
                const std::vector<std::size_t>& unrepresentable) {
        show_banner();
        if (dry_run_) say(kDryRunText);
        if (auto code = find_config()) return *code;
        if (auto code = read_switches(args, unrepresentable)) return *code;
        if (auto code = open_log()) return *code;
        if (removes_default_node()) return report(Outcome::kRemoveDefault);
        if (idempotent_ && !dry_run_) {
            if (auto done = done_already()) {
                if (settled(*done)) show_link();
                return report(*done);
            }
        }
        if (auto stop = claim_semaphores(!dry_run_)) return report(*stop);
        show_link();
        return report(change_node_file());
    }

  private:
    bool adding() const { return options_.mode == Mode::kAdd; }

    // IMail's directory (IMAIL, else the current directory when it holds IMAIL.CFG) and
    // its configuration.
    std::optional<ExitCode> find_config() {
        std::optional<std::string> imail = platform::get_env_nocase("IMAIL");
        if (!(imail && !imail->empty()) && !platform::exists("IMAIL.CFG")) {
            complain("IMAIL is not set, and there is no " + full("IMAIL.CFG") + " - aborting!");
            show_usage();
            return ExitCode::kNoImailDir;
        }
        // every name from here on is a full path, so that every message names one
        imail_dir_ = full(imail ? *imail : "");
        const std::string name = platform::join_path(imail_dir_, "IMAIL.CFG");
        if (!platform::exists(name)) {
            complain("IMAIL.CFG not found: " + full(name) + " - aborting!");
            return ExitCode::kNoConfig;
        }
        std::string block;
        Status s = read_config(name, &block);
        if (!s.ok()) {
            complain(s.message() + " - aborting!");
            return ExitCode::kFailed;
        }
        if (block.size() < kConfigSize) {
            complain(full(name) + " is shorter than 13312 bytes - aborting!");
            return ExitCode::kShortConfig;
        }
        config_.emplace(std::move(block));
        if (!config_->version_ok()) {
            complain(full(name) + " is of another IMail version - aborting!");
            return ExitCode::kConfigVersion;
        }
        return std::nullopt;
    }

    // The switches behind the options, and the values they carry.
    std::optional<ExitCode> read_switches(const std::vector<std::string>& args,
                                          const std::vector<std::size_t>& unrepresentable) {
        const std::vector<std::string> switches(args.begin() + options_.first_switch, args.end());
        if (switches.empty() || !parse_command_line(switches, &values_, options_.mode)) {
            show_usage();
            return ExitCode::kUsage;
        }
        for (std::size_t i : unrepresentable) {
            if (i < options_.first_switch || i >= args.size()) continue;
            complain("the value of " + switch_of(args[i]) +
                     " holds a character that code page 437 cannot hold - aborting!");
            return ExitCode::kBadValue;
        }
        const ValueCheck check = check_values(values_, options_.mode);
        switch (check.problem) {
            case ValueProblem::kNone:
                break;
            case ValueProblem::kBadAddress:
                complain("the address (" + std::string(check.what) + ") cannot be read - no link " +
                         std::string(adding() ? "added" : "removed"));
                return ExitCode::kBadValue;
            case ValueProblem::kEmptyName:
                complain("the name (/N) is empty - no link added");
                return ExitCode::kBadValue;
            case ValueProblem::kControlCharacter:
                complain("the value of " + std::string(check.what) +
                         " holds a control character - no link added");
                return ExitCode::kBadValue;
        }
        if (adding() && !values_.default_node_given) {
            fresh_ = fresh_record(values_, *config_, started_);
        }
        return std::nullopt;
    }

    std::optional<ExitCode> open_log() {
        const std::string path = values_.log_path_given
                                     ? full(values_.log_path)
                                     : platform::join_path(imail_dir_, "PARLO.LOG");
        Status s = dry_run_ ? RunLog::check(path) : log_.open(path);
        if (!s.ok()) {
            complain(s.message() + " - aborting!");
            return ExitCode::kFailed;
        }
        if (dry_run_) return std::nullopt;
        std::string begin(kBeginText);
        if (std::optional<std::string> task = platform::get_env_nocase("TASK")) {
            begin += ", TASK=" + *task;
        }
        log_.line(kMarkBeginEnd, begin);
        if (!log_.status().ok()) {
            complain(log_.status().message() + " - aborting!");
            log_.close();
            return ExitCode::kFailed;
        }
        return std::nullopt;
    }

    // Every add with /DN copies the default node's record: a removal that names it as the
    // link to remove would take the template away. Refused before any semaphore is claimed.
    bool removes_default_node() const {
        return !adding() && values_.default_node_given && values_.default_node == values_.address;
    }

    // The folder IMAIL.CFG names for the semaphores, else IMail's own.
    std::string semaphore_dir() const {
        const std::string dir = config_->semaphore_dir();
        return dir.empty() ? imail_dir_ : full(dir);
    }

    // PARLO.BSY, then IMAIL.LCK; without `claim` (a dry run) only looks whether they could
    // be taken.
    std::optional<Outcome> claim_semaphores(bool claim) {
        semaphores_ = std::make_unique<Semaphores>(semaphore_dir());
        switch (claim ? semaphores_->claim(&failure_) : semaphores_->check(&failure_)) {
            case Claim::kClaimed:
                return std::nullopt;
            case Claim::kOtherRun:
                return Outcome::kOtherRun;
            case Claim::kUnreadable:
                return Outcome::kBusyUnreadable;
            case Claim::kImailBusy:
                return Outcome::kImailBusy;
            case Claim::kFailed:
                break;
        }
        return Outcome::kFailed;
    }

    void show_and_log(char mark, std::string_view text) {
        say(text);
        log_.line(mark, text);
    }

    void show_link() {
        if (!adding()) {
            say(kRemovingText);
            say(std::string(kAkaText) + to_text(values_.address));
            log_.line(kMarkDetail, std::string(kRemovingText) + " " + to_text(values_.address));
            return;
        }
        const std::string name_line =
            std::string(kNameText) + field_text(values_.name.data(), values_.name.size());
        const std::string security_line =
            std::string(kSecurityText) + std::to_string(values_.security);
        say(kAddingText);
        say(name_line);
        say(security_line);
        log_.line(kMarkDetail, name_line);
        log_.line(kMarkDetail, security_line);
        if (values_.default_node_given) {
            show_and_log(kMarkDetail,
                         std::string(kDefaultNodeText) + to_text(values_.default_node));
        }
    }

    // Opens NODES.DAT through `rw` (locked from here on) and plans the change; nothing when
    // the plan can be applied. A lock held elsewhere is waited for when `wait` is given.
    std::optional<Outcome> plan_change(platform::Rewrite& rw, NodePlan* plan, bool wait) {
        nodes_name_ = platform::join_path(imail_dir_, "NODES.DAT");
        platform::RewriteOptions how;
        how.temp_name = "PARLO.$$$";
        how.wait = false;  // IMAIL.LCK keeps IMail away; a lock held elsewhere is retried
        auto open = [&] { return rw.open(nodes_name_, how); };
        failure_ = wait ? retrying(open) : open();
        if (failure_.is_missing()) return Outcome::kNoNodeFile;
        if (failure_.is_read_only()) return Outcome::kReadOnly;
        if (!failure_.ok()) return Outcome::kFailed;
        // Nothing is changed while the log cannot follow.
        failure_ = log_.status();
        if (!failure_.ok()) return Outcome::kFailed;

        // idempotent, every other check comes before the duplicate: the whole list is read
        failure_ = check_node_file(rw, values_, options_.mode, idempotent_, plan);
        if (!failure_.ok()) return Outcome::kFailed;
        switch (plan->outcome) {
            case NodePlan::Outcome::kReady:
                return std::nullopt;
            case NodePlan::Outcome::kDuplicate:
                return idempotent_ ? Outcome::kAlreadyThere : Outcome::kDuplicate;
            case NodePlan::Outcome::kNotFound:
                return idempotent_ ? Outcome::kAlreadyGone : Outcome::kNotFound;
            case NodePlan::Outcome::kNoDefaultNode:
                return Outcome::kNoDefaultNode;
            case NodePlan::Outcome::kShortHeader:
                return Outcome::kShortHeader;
            case NodePlan::Outcome::kPartialRecord:
                return Outcome::kPartialRecord;
        }
        return Outcome::kFailed;
    }

    // What is done already (QUILDAR_IDEMPOTENT): success with nothing to write.
    static bool settled(Outcome outcome) {
        return outcome == Outcome::kAlreadyThere || outcome == Outcome::kAlreadyGone;
    }

    // QUILDAR_IDEMPOTENT: looks the way a dry run does (no semaphore created) whether there
    // is nothing to do, so that such a run leaves no flag behind, not even for a moment. A
    // semaphore standing in the way ends the run as it would end a claiming one. Anything
    // else is left to the run proper, which meets it again under the semaphores.
    std::optional<Outcome> done_already() {
        if (const std::optional<Outcome> stop = claim_semaphores(false)) {
            if (*stop != Outcome::kFailed) return stop;
            failure_ = Status();  // reported by the run proper, as it meets it
            return std::nullopt;
        }
        platform::Rewrite rw;
        NodePlan plan;
        const std::optional<Outcome> found = plan_change(rw, &plan, false);
        failure_ = Status();
        if (found && settled(*found)) return found;
        return std::nullopt;
    }

    // Checks NODES.DAT and, unless the check refuses or this is a dry run, writes the new
    // one. The node file stays locked from the first read to the commit.
    Outcome change_node_file() {
        platform::Rewrite rw;
        NodePlan plan;
        if (std::optional<Outcome> stop = plan_change(rw, &plan, true)) return *stop;
        if (dry_run_) {
            show_plan(rw, plan);
            return Outcome::kWritten;
        }
        // the stream's first failure is reported by the commit
        apply_plan(rw, plan, values_, fresh_ ? &*fresh_ : nullptr);
        failure_ = rw.commit();
        return failure_.ok() ? Outcome::kWritten : Outcome::kFailed;
    }

    void show_lines(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) say(line);
    }

    // The dry run's picture of the change: each new record beside its template, or each
    // record that would be removed. Positions count the link records from 1.
    void show_plan(platform::Rewrite& rw, const NodePlan& plan) {
        LinkRecord old;
        auto read_old = [&](std::uint64_t index) {
            Status s = rw.source().pread_exact(old.data(), old.size(), record_offset(index));
            if (!s.ok()) old.fill(0);  // it was read a moment ago; only the picture suffers
        };
        const std::string where = " of " + full(nodes_name_);
        if (!adding()) {
            for (std::uint64_t index : plan.removed) {
                read_old(index);
                show_lines(entry_lines(
                    old.data(), "link to remove, record " + std::to_string(index + 1) + where,
                    nullptr, ""));
            }
            return;
        }
        if (fresh_) {
            show_lines(entry_lines(fresh_->data(), "new link, record 1" + where, nullptr, ""));
            say("  (the settings not shown come from IMAIL.CFG)");
            return;
        }
        for (std::size_t k = 0; k < plan.templates.size(); ++k) {
            const std::uint64_t position = plan.templates[k] + k + 1;
            read_old(plan.templates[k]);
            const LinkRecord copy = copied_record(values_, old.data());
            show_lines(entry_lines(copy.data(), "new link, record " + std::to_string(position),
                                   old.data(), "template, record " + std::to_string(position + 1)));
        }
    }

    ExitCode report(Outcome outcome) {
        switch (outcome) {
            case Outcome::kWritten:
                return finish(ExitCode::kDone);
            case Outcome::kOtherRun:
                show_and_log(kMarkStop, kRunningText);
                show_and_log(kMarkStop, "  " + full(semaphores_->blocking()) +
                                            " exists; delete it when no PARLO is running");
                return finish(ExitCode::kOtherRun);
            case Outcome::kBusyUnreadable:
                complain(full(semaphores_->blocking()) +
                         " exists but cannot be opened: " + failure_.message() + " - aborting!");
                log_.close();
                return ExitCode::kDuplicate;
            case Outcome::kImailBusy:
                say(kImailBusyText);
                say("  " + full(semaphores_->blocking()) + " exists");
                log_.close();
                release();
                return ExitCode::kImailBusy;
            case Outcome::kNoNodeFile:
                say(kNoNodesConsole);
                say("  " + full(nodes_name_));
                log_.line(kMarkMissing, kNoNodesLog);
                return finish(ExitCode::kNoNodeFile);
            case Outcome::kReadOnly:
                complain(failure_.message() + " - aborting!");  // names the file
                log_.line(kMarkMissing, std::string(kReadOnlyText) + "!");
                return finish(ExitCode::kReadOnlyNodeFile);
            case Outcome::kShortHeader:
                complain(full(nodes_name_) + " is shorter than its header - aborting!");
                log_.line(kMarkMissing, "NODES.DAT is shorter than its header!");
                return finish(ExitCode::kDamagedNodeFile);
            case Outcome::kPartialRecord:
                complain(full(nodes_name_) + " ends inside a link record - aborting!");
                log_.line(kMarkMissing, "NODES.DAT ends inside a link record!");
                return finish(ExitCode::kDamagedNodeFile);
            case Outcome::kDuplicate:
                show_and_log(kMarkStop, kDuplicateText);
                return finish(ExitCode::kDuplicate);
            case Outcome::kNotFound:
                show_and_log(kMarkStop, kNotFoundText);
                return finish(ExitCode::kNotFound);
            case Outcome::kAlreadyThere:
                show_and_log(kMarkStop,
                             "AKA " + to_text(values_.address) + std::string(kAlreadyThereText));
                return finish(ExitCode::kDone);
            case Outcome::kAlreadyGone:
                show_and_log(kMarkStop,
                             "AKA " + to_text(values_.address) + std::string(kNothingToRemoveText));
                return finish(ExitCode::kDone);
            case Outcome::kRemoveDefault:
                show_and_log(kMarkStop,
                             "AKA " + to_text(values_.address) + std::string(kIsDefaultNodeText));
                return finish(ExitCode::kRemoveDefaultNode);
            case Outcome::kNoDefaultNode:
                show_and_log(kMarkStop, "default node " + to_text(values_.default_node) +
                                            std::string(kNoDefaultNodeText));
                return finish(ExitCode::kNoDefaultNode);
            case Outcome::kFailed:
                break;
        }
        complain(failure_.message() + " - aborting!");
        log_.line(kMarkMissing, failure_.message());
        return finish(ExitCode::kFailed);
    }

    // The end line, the log closed, the semaphores given back.
    ExitCode finish(ExitCode code) {
        log_.end();
        Status logged = log_.close();
        if (!logged.ok()) complain(logged.message());
        release();
        return code;
    }

    void release() {
        if (semaphores_ == nullptr) return;
        Status s = semaphores_->release();
        if (!s.ok()) complain(s.message());
    }

    Options options_;
    bool dry_run_;
    bool idempotent_;  // QUILDAR_IDEMPOTENT: what is done already is success
    std::uint32_t started_;
    std::string imail_dir_;
    std::optional<ImailConfig> config_;
    LinkValues values_;
    std::optional<LinkRecord> fresh_;
    RunLog log_;
    std::unique_ptr<Semaphores> semaphores_;
    std::string nodes_name_;
    Status failure_;
};

}  // namespace

ExitCode run(const std::vector<std::string>& args,
             const std::vector<std::size_t>& unrepresentable) {
    const Options options = parse_options(args);
    if (!options.unknown.empty()) {
        std::string shown = options.unknown;  // as typed, but never a control sequence
        for (char& c : shown) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        }
        complain("unknown option " + shown);
        show_usage();
        return ExitCode::kUsage;
    }
    if (options.help) {
        show_usage();
        return ExitCode::kDone;
    }
    if (options.version) {
        say(kVersionText);
        return ExitCode::kDone;
    }
    const std::uint32_t started = platform::dos_datetime(platform::local_now());
    return Run(options, started).go(args, unrepresentable);
}

}  // namespace parlo
