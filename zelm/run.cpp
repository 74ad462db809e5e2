#include "run.h"

#include <cstdint>
#include <optional>

#include "address.h"
#include "messages.h"
#include "session_file.h"

namespace zelm {
namespace {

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

struct Request {
    std::string path;
    std::string aka;  // as given, for the console
    Address address;
    std::string password;
};

// Reports a change that failed, and whether the file is as it was before the run.
int report(const Failure& failure, const platform::Status& s, Console& con) {
    int code = kWriteFailed;
    switch (failure.step) {
        case Step::Read:
            con.line(text::cannot_read(s.err()));
            code = kReadFailed;
            break;
        case Step::Write:
            con.line(text::cannot_write(s.err()));
            code = kWriteFailed;
            break;
        case Step::Shorten:
            con.line(text::cannot_shorten(s.err()));
            code = kShortenFailed;
            break;
    }
    con.line(failure.restored ? text::file_unchanged() : text::file_damaged());
    return code;
}

int add(SessionFile& file, const Request& r, Console& con) {
    std::optional<std::uint64_t> found;
    platform::Status s = file.find(r.address, &found);
    if (!s.ok()) {
        con.line();
        con.line(text::cannot_read(s.err()));
        return kReadFailed;
    }
    if (found) {
        con.line();
        con.line(text::already_present());
        return kAlreadyPresent;
    }
    if (r.password.size() > kMaxPassword) {
        con.line();
        con.line(text::password_too_long());
        con.usage();
        return kPasswordTooLong;
    }
    con.line();
    con.line(text::action_add());
    con.line(text::field_file() + r.path);
    con.line(text::field_aka() + r.aka);
    con.line(text::field_password() + std::string(r.password.size(), '*'));
    con.line();
    Failure failure;
    s = file.append(encode_record(r.address, r.password), &failure);
    if (!s.ok()) return report(failure, s, con);
    con.line(text::written());
    con.line();
    return kOk;
}

int remove(SessionFile& file, const Request& r, Console& con) {
    con.line();
    con.line(text::action_delete());
    con.line(text::field_file() + r.path);
    con.line(text::field_aka() + format_address(r.address));
    con.line();
    std::optional<std::uint64_t> found;
    platform::Status s = file.find(r.address, &found);
    if (!s.ok()) {
        con.line(text::cannot_read(s.err()));
        return kReadFailed;
    }
    if (!found) {
        con.line(text::not_found());
        con.line();
        return kOk;
    }
    Failure failure;
    s = file.remove(
        *found, [&con](std::uint64_t n) { con.empty_lines(n); }, &failure);
    if (!s.ok()) return report(failure, s, con);
    con.line(text::deleted());
    con.line();
    return kOk;
}

// Opens the file as the action asks. Returns kOk or the code to end with.
int open_file(SessionFile& file, const Request& r, bool create, Console& con) {
    platform::Status s = file.open(r.path);
    if (s.ok()) return kOk;
    if (!create) {
        con.line();
        con.line(text::file_is() + r.path);
        con.line();
        con.line(text::cannot_open_german());
        con.line();
        con.line(text::cannot_open_english());
        con.usage();
        return kCannotOpen;
    }
    // There is nothing to search in a file that does not exist yet, so a password that
    // cannot be stored is refused before the file is made.
    if (r.password.size() > kMaxPassword) {
        con.line();
        con.line(text::password_too_long());
        con.usage();
        return kPasswordTooLong;
    }
    s = file.create(r.path);
    if (s.ok()) return kOk;
    con.line();
    con.line(text::file_is() + r.path);
    con.line();
    con.line(text::cannot_create(s.err()));
    return kCannotCreate;
}

// Takes the lock and checks that the file holds whole records only: a record appended
// behind a partial one would be misread, and so would every record after it.
int claim(SessionFile& file, Console& con) {
    platform::Status s = file.lock();
    if (!s.ok()) {
        con.line();
        con.line(text::cannot_lock(s.err()));
        return kLockFailed;
    }
    std::uint64_t records = 0;
    std::uint64_t rest = 0;
    s = file.measure(&records, &rest);
    if (!s.ok()) {
        con.line();
        con.line(text::cannot_read(s.err()));
        return kReadFailed;
    }
    if (rest != 0) {
        con.line();
        con.line(text::bad_length());
        return kBadLength;
    }
    return kOk;
}

}  // namespace

int run(const std::vector<std::string>& args, const Output& out) {
    Console con(out);
    con.line();
    con.line(text::banner());
    if (args.size() < 3 || args[0] == "?") {
        con.usage();
        return kOk;
    }

    Request r;
    r.path = args[0];
    const std::string& action = args[1];
    r.aka = args[2];
    if (args.size() > 3) r.password = args[3];

    AddressPart bad = parse_address(r.aka, &r.address);
    if (bad != AddressPart::None) {
        con.line();
        con.line(text::bad_address(bad));
        con.usage();
        return kBadAddress;
    }

    const bool create = action == "ADD!";
    const bool adding = action == "ADD" || create;
    const bool deleting = action == "DEL";

    SessionFile file;
    int code = open_file(file, r, create, con);
    if (code != kOk) return code;
    // Any other action is accepted and does nothing.
    if (adding || deleting) {
        code = claim(file, con);
        if (code == kOk) code = adding ? add(file, r, con) : remove(file, r, con);
    }
    // Every change has been committed to disk already; closing also gives up the lock.
    file.close();
    return code;
}

}  // namespace zelm
