#include "run.h"

#include <optional>
#include <string_view>

#include "command_line.h"
#include "console_texts.h"
#include "imail_config.h"
#include "link_record.h"
#include "node_file.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "retry_open.h"
#include "run_log.h"
#include "semaphores.h"

namespace parlo {

namespace {

using platform::Status;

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

// The stages after the log is open: every way out goes through finish(), which writes the
// end line, closes the log and gives the semaphores back.
class Session {
  public:
    explicit Session(RunLog& log) : log_(log) {}

    void hold(Semaphores* semaphores) { semaphores_ = semaphores; }

    int finish(int code) {
        log_.end();
        Status logged = log_.close();
        if (!logged.ok()) complain(logged.message());
        release();
        return code;
    }

    // A failure the run did not expect: reported on both channels, then the usual way out.
    int abort(const Status& s) {
        complain(s.message() + " - aborting!");
        log_.line(kMarkMissing, s.message());
        return finish(exit_code::kFailed);
    }

    void release() {
        if (semaphores_ == nullptr) return;
        Status s = semaphores_->release();
        if (!s.ok()) complain(s.message());
    }

  private:
    RunLog& log_;
    Semaphores* semaphores_ = nullptr;
};

void show_and_log(RunLog& log, char mark, std::string_view text) {
    say(text);
    log.line(mark, text);
}

}  // namespace

int run(const std::vector<std::string>& args) {
    show_banner();
    const std::uint32_t started = platform::dos_datetime(platform::local_now());

    // IMail's directory: IMAIL, else the current directory when it holds IMAIL.CFG.
    std::string imail_dir;
    std::optional<std::string> imail = platform::get_env_nocase("IMAIL");
    if (imail && !imail->empty()) {
        imail_dir = *imail;
    } else if (!platform::exists("IMAIL.CFG")) {
        return exit_code::kNoImailDir;
    }

    const std::string config_name = platform::join_path(imail_dir, "IMAIL.CFG");
    if (!platform::exists(config_name)) return exit_code::kNoConfig;
    std::string block;
    Status s = read_config(config_name, &block);
    if (!s.ok()) {
        complain(s.message() + " - aborting!");
        return exit_code::kFailed;
    }
    if (block.size() < kConfigSize) {
        complain(config_name + " is shorter than 13312 bytes - aborting!");
        return exit_code::kShortConfig;
    }
    const ImailConfig config(std::move(block));
    if (!config.version_ok()) return exit_code::kConfigVersion;

    LinkValues values;
    if (args.empty() || !parse_command_line(args, &values)) {
        show_usage();
        return exit_code::kUsage;
    }
    std::optional<LinkRecord> fresh;
    if (!values.default_node_given) fresh = fresh_record(values, config, started);

    RunLog log;
    const std::string log_path =
        values.log_path_given ? values.log_path : platform::join_path(imail_dir, "PARLO.LOG");
    s = log.open(log_path);
    if (!s.ok()) {
        complain(s.message() + " - aborting!");
        return exit_code::kFailed;
    }
    std::string begin(kBeginText);
    if (std::optional<std::string> task = platform::get_env_nocase("TASK")) {
        begin += ", TASK=" + *task;
    }
    log.line(kMarkBeginEnd, begin);
    if (!log.status().ok()) {
        complain(log.status().message() + " - aborting!");
        log.close();
        return exit_code::kFailed;
    }

    Session session(log);
    std::string semaphore_dir = config.semaphore_dir();
    if (semaphore_dir.empty()) semaphore_dir = imail_dir;
    Semaphores semaphores(semaphore_dir);
    Status failure;
    switch (semaphores.claim(&failure)) {
        case Claim::kOtherRun:
            show_and_log(log, kMarkStop, kRunningText);
            return session.finish(exit_code::kOtherRun);
        case Claim::kUnreadable:
            log.close();
            return exit_code::kDuplicate;
        case Claim::kImailBusy:
            log.close();
            session.hold(&semaphores);
            session.release();
            return exit_code::kImailBusy;
        case Claim::kFailed:
            session.hold(&semaphores);
            return session.abort(failure);
        case Claim::kClaimed:
            session.hold(&semaphores);
            break;
    }

    const std::string name_line =
        std::string(kNameText) + field_text(values.name.data(), values.name.size());
    const std::string security_line = std::string(kSecurityText) + std::to_string(values.security);
    say(kAddingText);
    say(name_line);
    say(security_line);
    log.line(kMarkDetail, name_line);
    log.line(kMarkDetail, security_line);
    if (values.default_node_given) {
        show_and_log(log, kMarkDetail,
                     std::string(kDefaultNodeText) + address_text(values.default_node));
    }

    const std::string nodes_name = platform::join_path(imail_dir, "NODES.DAT");
    if (!platform::exists(nodes_name)) {
        say(kNoNodesConsole);
        log.line(kMarkMissing, kNoNodesLog);
        return session.finish(exit_code::kNoNodeFile);
    }
    // Nothing is changed while the log cannot follow.
    if (!log.status().ok()) return session.abort(log.status());

    LinkInserter inserter(values, fresh ? &*fresh : nullptr);
    switch (update_node_file(nodes_name, inserter, &failure)) {
        case NodeFileResult::kWritten:
            return session.finish(exit_code::kWritten);
        case NodeFileResult::kDuplicate:
            show_and_log(log, kMarkStop, kDuplicateText);
            return session.finish(exit_code::kDuplicate);
        case NodeFileResult::kShortHeader:
            complain("NODES.DAT is shorter than its header - aborting!");
            log.line(kMarkMissing, "NODES.DAT is shorter than its header!");
            return session.finish(exit_code::kDamagedNodeFile);
        case NodeFileResult::kPartialRecord:
            complain("NODES.DAT ends inside a link record - aborting!");
            log.line(kMarkMissing, "NODES.DAT ends inside a link record!");
            return session.finish(exit_code::kDamagedNodeFile);
        case NodeFileResult::kFailed:
            break;
    }
    return session.abort(failure);
}

}  // namespace parlo
