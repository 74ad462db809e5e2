#include "run.h"

#include <cstdint>
#include <optional>

#include "address.h"
#include "messages.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/rewrite.h"
#include "session_file.h"

namespace zelm {
namespace {

using platform::Rewrite;
using platform::Status;

class Console {
  public:
    explicit Console(const Output& out) : out_(out) {}
    void line(std::string_view text = {}) {
        std::string s(text);
        s += '\n';
        out_(s);
    }
    void usage() {
        for (const std::string& l : text::usage()) line(l);
    }
    void empty_lines(std::uint64_t n) { out_(std::string(static_cast<std::size_t>(n), '\n')); }

  private:
    const Output& out_;
};

enum class Action { Add, AddCreate, Delete, Other };

Action action_of(const std::string& word) {
    if (word == "ADD") return Action::Add;
    if (word == "ADD!") return Action::AddCreate;
    if (word == "DEL") return Action::Delete;
    return Action::Other;  // accepted, and nothing is done
}

struct Request {
    std::string path;
    Action action = Action::Other;
    std::string aka;  // as given, for the console
    Address address;
    std::string password;
    bool dry_run = false;
    bool idempotent = false;  // QUILDAR finishing a point: an entry that stands is success

    bool adding() const { return action == Action::Add || action == Action::AddCreate; }
};

// What the checks found.
struct Plan {
    bool existed = false;  // false: "ADD!" makes the file
    std::uint64_t records = 0;
    std::optional<std::uint64_t> found;  // the first entry with the address
    std::string found_record;
};

// The options in front of the arguments. Returns the index of the first argument, or
// nothing when the run ends here with *code.
std::optional<std::size_t> read_options(const std::vector<std::string>& args, Request* r,
                                        Console& con, int* code) {
    std::size_t first = 0;
    for (; first < args.size(); ++first) {
        const std::string& a = args[first];
        if (a == "--dry-run") {
            r->dry_run = true;
        } else if (a == "--help") {
            con.usage();
            *code = kOk;
            return std::nullopt;
        } else if (a == "--version") {
            *code = kOk;
            return std::nullopt;
        } else if (!a.empty() && a[0] == '-') {
            con.line();
            con.line(text::unknown_option(a));
            con.usage();
            *code = kBadOption;
            return std::nullopt;
        } else {
            break;
        }
    }
    return first;
}

// ---- check: nothing is written here ---------------------------------------------------

bool password_fits(const Request& r, Console& con) {
    if (r.password.size() <= kMaxPassword) return true;
    con.line();
    con.line(text::password_too_long());
    con.usage();
    return false;
}

int refuse_open(const Request& r, const Status& s, Console& con) {
    const std::string shown = text::file_is() + platform::full_path(r.path);
    if (s.is_read_only()) {
        con.line();
        con.line(shown);
        con.line(text::read_only());
        return kReadOnly;
    }
    if (r.action != Action::AddCreate) {
        con.line();
        con.line(shown);
        con.line();
        con.line(text::cannot_open_german());
        con.line();
        con.line(text::cannot_open_english());
        con.usage();
        return kCannotOpen;
    }
    // A password that cannot be stored is named before a file that cannot be made.
    if (!password_fits(r, con)) return kPasswordTooLong;
    con.line();
    con.line(shown);
    con.line();
    con.line(text::cannot_create(s.err()));
    return kCannotCreate;
}

// Opens the file for the change (which also takes the lock that serializes every run
// that changes it), checks that it holds whole records only (a record appended behind a
// partial one would be misread, and so would every record after it), and looks for the
// address.
int check(const Request& r, Rewrite& rw, Plan* plan, Console& con) {
    platform::RewriteOptions options;
    options.temp_name = kTempName;
    options.may_create = r.action == Action::AddCreate;
    Status s = rw.open(r.path, options);
    if (!s.ok()) return refuse_open(r, s, con);
    if (r.action == Action::Other) return kOk;

    plan->existed = rw.existed();
    const std::uint64_t size = plan->existed ? rw.source_size() : 0;
    if (size % kRecordSize != 0) {
        con.line();
        con.line(text::bad_length());
        return kBadLength;
    }
    plan->records = size / kRecordSize;
    if (plan->existed) {
        s = find_record(rw.source(), plan->records, r.address, &plan->found, &plan->found_record);
        if (!s.ok()) {
            con.line();
            con.line(text::cannot_read(s.err()));
            return kReadFailed;
        }
    }
    if (r.adding()) {
        // asked to be idempotent, every check comes before the entry that stands
        if (plan->found && !r.idempotent) {
            con.line();
            con.line(text::already_present());
            return kAlreadyPresent;
        }
        if (!password_fits(r, con)) return kPasswordTooLong;
    }
    return kOk;
}

// What is about to be done.
void announce(const Request& r, const Plan& plan, Console& con) {
    con.line();
    if (r.adding()) {
        con.line(text::action_add());
        con.line(text::field_file() + r.path);
        con.line(text::field_aka() + r.aka);
        con.line(text::field_password() + std::string(r.password.size(), '*'));
        con.line();
        return;
    }
    con.line(text::action_delete());
    con.line(text::field_file() + r.path);
    con.line(text::field_aka() + to_text(r.address));
    con.line();
    if (!plan.found) {
        con.line(text::not_found(to_text(r.address)));
        con.line();
    }
}

// ---- apply: the whole file anew, put in place in one step ------------------------------

Status apply(const Request& r, const Plan& plan, Rewrite& rw) {
    if (r.adding())
        write_appended(rw, encode_record(r.address, r.password));
    else
        write_without(rw, *plan.found);
    return rw.commit();
}

// ---- report ----------------------------------------------------------------------------

int report(const Request& r, const Plan& plan, const Rewrite& rw, const Status& s, Console& con) {
    if (s.ok()) {
        if (r.adding()) {
            con.line(text::written());
        } else {
            // one empty line for each record that moved up into the gap
            con.empty_lines(plan.records - *plan.found - 1);
            con.line(text::deleted());
        }
        con.line();
        return kOk;
    }
    int code = kWriteFailed;
    std::string message = text::cannot_write(s.err());
    if (rw.fault() == Rewrite::Fault::Read || rw.fault() == Rewrite::Fault::Short) {
        code = kReadFailed;
        message = text::cannot_read(s.err());
    } else if (!plan.existed) {
        code = kCannotCreate;
        message =
            text::file_is() + platform::full_path(r.path) + "\n\n" + text::cannot_create(s.err());
    } else if (!r.adding() && rw.fault() == Rewrite::Fault::Commit) {
        code = kReplaceFailed;
        message = text::cannot_replace(s.err());
    }
    con.line(message);
    con.line(" (" + s.message() + ")");
    con.line(text::file_unchanged());
    return code;
}

void report_dry_run(const Request& r, const Plan& plan, Console& con) {
    if (!r.adding()) {
        con.line(text::entry_found(*plan.found + 1,
                                   to_text(record_address(plan.found_record.data())),
                                   record_password(plan.found_record.data()).size()));
        con.line();
    }
    con.line(text::dry_run());
    con.line();
}

}  // namespace

int run(const std::vector<std::string>& args, const Output& out, const std::string& dry_run_env,
        const std::string& idempotent_env) {
    Console con(out);
    con.line();
    con.line(text::banner());

    Request r;
    r.dry_run = platform::asks(dry_run_env);
    r.idempotent = platform::asks(idempotent_env);
    int code = kOk;
    const std::optional<std::size_t> first = read_options(args, &r, con, &code);
    if (!first) return code;
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(*first),
                                        args.end());
    if (rest.size() < 3 || rest[0] == "?") {
        con.usage();
        return kOk;
    }
    r.path = rest[0];
    r.action = action_of(rest[1]);
    r.aka = rest[2];
    if (rest.size() > 3) r.password = rest[3];

    AddressPart bad = parse_address(r.aka, &r.address);
    if (bad != AddressPart::None) {
        con.line();
        con.line(text::bad_address(bad));
        con.usage();
        return kBadAddress;
    }

    Rewrite rw;
    Plan plan;
    code = check(r, rw, &plan, con);
    if (code != kOk || r.action == Action::Other) return code;
    if (r.adding() && plan.found) {  // idempotent: the entry stands, nothing is written
        con.line();
        con.line(text::already_there(to_text(r.address)));
        con.line();
        return kOk;
    }
    announce(r, plan, con);
    if (!r.adding() && !plan.found) return kOk;
    if (r.dry_run) {
        report_dry_run(r, plan, con);
        return kOk;
    }
    const Status s = apply(r, plan, rw);
    return report(r, plan, rw, s, con);
}

}  // namespace zelm
