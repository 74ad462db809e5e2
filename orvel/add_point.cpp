/*
 * Adds one point to a node file by cloning the default point's record, or takes one point's record
 * out. A single job object runs in two phases: the checks read the control file, test the
 * settings, open the node file and settle on a record index plus the record's bytes, and the apply
 * phase then acts on just those two results. The final message is printed only after success, and
 * a dry run goes straight from the checks to it. Each failing step returns its own message and
 * exit code at once, so the order of the checks decides which code a caller sees when several
 * things are wrong.
 */
#include "add_point.h"

#include <algorithm>
#include <cstring>

#include "fmail_config.h"
#include "platform/bytes.h"
#include "platform/fs.h"
#include "tq_file.h"
#include "tq_targets.h"

namespace orvel {
namespace {

// Fields of a node file record.
constexpr std::size_t kAddress = 4;  // zone, net, node, point: four 16-bit words
// put_text() keeps the last byte of a field zero, so 36 bytes hold a name of at most 35
// characters.
constexpr std::size_t kName = 32, kNameField = 36;
// The password is stored twice in a record, here and in the shorter field below; an add must write
// both, or the copy would keep one password of the template.
constexpr std::size_t kPassword = 68, kPasswordField = 18;
constexpr std::size_t kShortPassword = 86, kShortPasswordField = 9;

// Eight characters and the closing zero just fill the 9-byte short field, so an accepted password
// is never cut in either place.
constexpr std::size_t kPasswordMax = 8;

using Record = std::vector<unsigned char>;

// Reads bytes 4 to 11, low byte first whatever the host's byte order; the caller must pass a
// record of at least 12 bytes.
NodeAddress address_at(const unsigned char* rec) {
    NodeAddress a;
    a.zone = platform::get_le16(rec + kAddress);
    a.net = platform::get_le16(rec + kAddress + 2);
    a.node = platform::get_le16(rec + kAddress + 4);
    a.point = platform::get_le16(rec + kAddress + 6);
    return a;
}

// The width bounds the search for the closing zero, so a field filled to its last byte yields its
// full width and nothing of the next field.
std::string field_text(const Record& rec, std::size_t at, std::size_t width) {
    const char* p = reinterpret_cast<const char*>(rec.data() + at);
    return std::string(p, strnlen(p, width));
}

// Clears a field and copies at most width - 1 characters into it.
void put_text(Record& rec, std::size_t at, std::size_t width, const std::string& text) {
    // Clearing the whole field first removes the rest of a longer template text and supplies the
    // closing zero that the copy does not write.
    std::memset(rec.data() + at, 0, width);
    std::memcpy(rec.data() + at, text.data(), std::min(text.size(), width - 1));
}

std::string masked(const std::string& password) {
    return std::string(password.size(), '*');
}

// Why the node file could not be used or changed, in a few words.
std::string reason(const platform::Status& s) {
    // Called after a failed open: a status without an error then means that the file could be read
    // but its header was refused.
    if (s.ok()) return "its header fails the checks";
    if (s.is_busy()) return "another program holds it";
    if (s.is_read_only()) return "it is read-only";
    if (s.is_missing()) return "it does not exist";
    return s.message();
}

// Holds one job from its checks to its message. It owns the control file object and keeps the node
// file open between check() and apply(), so the index found by the checks is used on the same open
// file.
class PointJob {
  public:
    PointJob(Settings& s, const std::string& point_ctl, const JobMode& mode)
        : s_(s), mode_(mode), ctl_(tqFile::create(point_ctl, 512)) {}

    // A refused check, a dry run and a settled job all end without apply(), which otherwise closes
    // the node file; the close for them happens here. A failure can only be printed, because the
    // exit code is already chosen.
    ~PointJob() {
        if (nodes_.is_open(kNodeFile) && !nodes_.close(kNodeFile))
            print_error("ERROR! can't close %s\n", node());
        tqFile::destroy(ctl_);
    }

    Exit run() {
        Exit e = check();
        // Must come before apply(): a settled removal leaves at_ at 0, so going on would take out
        // the first record, and a settled add has never built record_.
        if (e == Exit::kOk && settled_) return e;  // there is nothing to change: said so
        if (e == Exit::kOk && !mode_.dry_run) e = apply();
        if (e == Exit::kOk) report();
        return e;
    }

  private:
    const char* node() const { return node_.c_str(); }
    Exit fail(Exit e, const char* message) {
        print_error(message, node());
        return e;
    }

    Exit check();
    Exit check_values();
    Exit find_template();
    Exit find_place();
    Exit find_point();
    Exit apply();
    void report();
    void show(const char* what, const NodeAddress& a, std::uint32_t index, const Record& rec);

    Settings& s_;
    const JobMode mode_;
    tqFile* ctl_;
    std::string node_;  // the node file's full name, for checks and messages
    FMailConfig nodes_;
    // Read once after the open. Existing records have indexes 0 to count_ - 1, while an insert
    // position may also be count_ itself, which appends.
    std::uint32_t count_ = 0;
    std::uint32_t template_at_ = 0;
    std::uint32_t at_ = 0;  // where the new record goes, or the record to remove
    Record template_, record_;
    bool settled_ = false;  // the file is as asked already (QUILDAR_IDEMPOTENT)
};

// Everything that the change depends on, in the order of the exit codes' steps. The point
// control file comes first: it may carry [General] entries of its own (FMailDir,
// DefaultPoint), which then count for every check that follows.
Exit PointJob::check() {
    if (!platform::exists(ctl_->full())) {
        print_error("ERROR! point.ctl not found: %s\n", ctl_->full().c_str());
        return Exit::kNoPointCtl;
    }
    if (read_control_file(ctl_, point_tags(s_), general_handler(s_), "[point.ctl]") == 0) {
        print_error("ERROR! can't read point.ctl: %s\n", ctl_->full().c_str());
        return Exit::kCantReadPointCtl;
    }
    // a removal names the point with its whole address (or a number on the default point)
    // and copies no record: it needs no default point of its own
    if (!mode_.remove && !s_.default_point.valid()) {
        print_error("ERROR! not a valid DefaultPoint: %s\n", s_.default_point.format().c_str());
        return Exit::kBadDefaultPoint;
    }
    node_ = tqFileName::joined(s_.fmail_dir, "fmail.nod").full();
    if (!platform::exists(node_))
        return fail(Exit::kNoNodeFile, "ERROR! fmail.nod not found: %s\n");
    // The values are tested before the open, so a request that is wrong in itself never opens the
    // node file.
    Exit e = check_values();
    if (e != Exit::kOk) return e;
    if (!nodes_.open(kNodeFile, s_.fmail_dir)) {
        print_error("ERROR! can't use %s\n", node());
        print_error("       (%s)\n", reason(nodes_.status(kNodeFile)).c_str());
        return Exit::kCantUse;
    }
    count_ = nodes_.header(kNodeFile).record_count();
    if (mode_.remove) return find_point();
    e = find_template();
    return e == Exit::kOk ? find_place() : e;
}

Exit PointJob::check_values() {
    if (!mode_.remove && s_.point_name.empty()) {
        print_error("ERROR! no point name\n");
        return Exit::kNoPointName;
    }
    const NodeAddress& np = s_.new_point;
    // The node number may be 0, the other three may not: 2:280/0.5 passes, 2:280/5.0 is refused
    // because it names no point.
    if (np.zone == 0 || np.net == 0 || np.point == 0) {
        print_error("ERROR! invalid point AKA: %s\n", np.format().c_str());
        return Exit::kBadPointAka;
    }
    if (mode_.remove) {
        // every later add copies the default point's record: taking it out would leave
        // the next add without a template
        if (equal(np, s_.default_point)) {
            print_error(
                "ERROR! %s is the default point, the template of every new point: "
                "not removed\n",
                np.format().c_str());
            return Exit::kRemoveDefault;
        }
        return Exit::kOk;
    }
    if (s_.password.empty()) {
        print_error("ERROR! no password\n");
        return Exit::kNoPassword;
    }
    // A password of 8 characters passes and one of 9 ends the job; unlike a long name, it is not
    // shortened.
    if (s_.password.size() > kPasswordMax) {
        // the line reaches the log: the password is shown masked
        print_error("ERROR! password length >8: %u (%s)\n",
                    static_cast<unsigned>(s_.password.size()), masked(s_.password).c_str());
        return Exit::kPasswordTooLong;
    }
    return Exit::kOk;
}

// The first record of the default point is the template.
Exit PointJob::find_template() {
    for (std::uint32_t i = 0; i < count_; ++i) {
        const unsigned char* rec = nodes_.peek_record(kNodeFile, i);
        if (rec == nullptr) return fail(Exit::kReadDefault, "ERROR! can't read %s\n");
        if (equal(address_at(rec), s_.default_point)) {
            template_at_ = i;
            return Exit::kOk;
        }
    }
    print_error("ERROR! DefaultPoint %s not found in %s\n", s_.default_point.format().c_str(),
                node());
    return Exit::kDefaultNotFound;
}

// Every record is looked at: a duplicate may also stand behind the insert position. Then
// the new record is built from the template.
Exit PointJob::find_place() {
    const NodeAddress& np = s_.new_point;
    // A reference to the node file's own record buffer, not a copy: it shows what the last
    // get_record() loaded, so it is read only after such a call.
    const Record& rec = nodes_.record(kNodeFile);
    // Stays at the end unless a record with a higher address turns up.
    at_ = count_;
    bool place_found = false;
    for (std::uint32_t i = 0; i < count_; ++i) {
        const unsigned char* in_place = nodes_.peek_record(kNodeFile, i);
        if (in_place == nullptr) return fail(Exit::kReadScan, "ERROR! can't read %s\n");
        NodeAddress a = address_at(in_place);
        if (equal(a, np)) {
            if (!nodes_.get_record(kNodeFile, i))
                return fail(Exit::kReadScan, "ERROR! can't read %s\n");
            const std::string there = field_text(rec, kName, kNameField);
            if (mode_.idempotent) {
                print("%s (%s) already there in %s: nothing to add\n", np.format().c_str(),
                      there.c_str(), node());
                settled_ = true;
                return Exit::kOk;
            }
            print_error("ERROR! new point already exists: %s (%s)\n", np.format().c_str(),
                        there.c_str());
            print_error("       new point to be added is: %s (%s)\n", np.format().c_str(),
                        s_.point_name.c_str());
            return Exit::kPointExists;
        }
        // Only the first higher address counts. With points 1, 2 and 5 of one node in records 0 to
        // 2, a new point 3 gets index 2 and moves point 5 back; a new point 9 finds none higher
        // and gets index 3.
        if (!place_found && less(np, a)) {
            at_ = i;
            place_found = true;
        }
    }
    if (!nodes_.get_record(kNodeFile, template_at_))
        return fail(Exit::kReadTemplate, "ERROR! can't read %s\n");
    template_ = rec;
    // Starting from the full copy keeps every byte of the template that the lines below do not
    // replace.
    record_ = rec;
    put_text(record_, kName, kNameField, s_.point_name);
    put_text(record_, kPassword, kPasswordField, s_.password);
    put_text(record_, kShortPassword, kShortPasswordField, s_.password);
    platform::put_le16(&record_[kAddress], np.zone);
    platform::put_le16(&record_[kAddress + 2], np.net);
    platform::put_le16(&record_[kAddress + 4], np.node);
    platform::put_le16(&record_[kAddress + 6], np.point);
    // A long name is a warning, not an error: 40 characters are stored as the first 35 and the job
    // goes on.
    if (s_.point_name.size() > kNameField - 1)
        print_error("WARNING! PointName truncated from `%s' to `%s'\n", s_.point_name.c_str(),
                    s_.point_name.substr(0, kNameField - 1).c_str());
    return Exit::kOk;
}

// The first record of the point is the one to remove.
Exit PointJob::find_point() {
    for (std::uint32_t i = 0; i < count_; ++i) {
        const unsigned char* in_place = nodes_.peek_record(kNodeFile, i);
        if (in_place == nullptr) return fail(Exit::kReadScan, "ERROR! can't read %s\n");
        if (equal(address_at(in_place), s_.new_point)) {
            if (!nodes_.get_record(kNodeFile, i))
                return fail(Exit::kReadScan, "ERROR! can't read %s\n");
            at_ = i;
            // A copy is kept because the messages need the name after the record has left the
            // file.
            record_ = nodes_.record(kNodeFile);
            return Exit::kOk;
        }
    }
    if (mode_.idempotent) {
        print("point %s not in %s: nothing to remove\n", s_.new_point.format().c_str(), node());
        settled_ = true;
        return Exit::kOk;
    }
    print_error("ERROR! point %s not found in %s\n", s_.new_point.format().c_str(), node());
    return Exit::kPointNotFound;
}

Exit PointJob::apply() {
    bool changed;
    if (mode_.remove) {
        changed = nodes_.remove_record(kNodeFile, at_);
    } else {
        // insert_record() is given only a position, so the new record has to be in the buffer
        // first; since find_place() the buffer holds the unchanged template.
        nodes_.record(kNodeFile) = record_;
        changed = nodes_.insert_record(kNodeFile, at_);
    }
    if (!changed) {
        print_error(mode_.remove ? "ERROR! can't remove %s\n" : "ERROR! can't insert %s\n", node());
        // Printed ahead of the close, which reports through the same status.
        print_error("       (%s)\n", nodes_.status(kNodeFile).message().c_str());
        nodes_.close(kNodeFile);
        return Exit::kCantChange;
    }
    // A failed close fails the job even though the insert or removal itself went through, so no
    // success message follows.
    if (!nodes_.close(kNodeFile)) {
        print_error("ERROR! can't close %s\n", node());
        print_error("       (%s)\n", nodes_.status(kNodeFile).message().c_str());
        return Exit::kCantClose;
    }
    return Exit::kOk;
}

// Prints the texts as the record holds them, so a shortened name appears shortened here. The index
// counts from 0, and the password shows only its length.
void PointJob::show(const char* what, const NodeAddress& a, std::uint32_t index,
                    const Record& rec) {
    print("  %-9s %-17s record %-5u name `%s', password %s\n", what, a.format().c_str(),
          static_cast<unsigned>(index), field_text(rec, kName, kNameField).c_str(),
          masked(field_text(rec, kPassword, kPasswordField)).c_str());
}

void PointJob::report() {
    const NodeAddress& np = s_.new_point;
    const std::string name = field_text(record_, kName, kNameField);
    if (mode_.dry_run) {
        if (mode_.remove) {
            print("dry run, nothing written: %s (%s) would be removed from %s\n",
                  np.format().c_str(), name.c_str(), node());
            show("point", np, at_, record_);
        } else {
            print("dry run, nothing written: %s would be inserted as: %s, %s\n",
                  s_.default_point.format().c_str(), s_.point_name.c_str(), np.format().c_str());
            show("template", s_.default_point, template_at_, template_);
            show("new point", np, at_, record_);
        }
        return;
    }
    if (mode_.remove)
        print("%s (%s) successfully removed from %s\n", np.format().c_str(), name.c_str(), node());
    else
        print("%s successfully inserted as: %s, %s\n", s_.default_point.format().c_str(),
              s_.point_name.c_str(), np.format().c_str());
}

}  // namespace

Exit add_point(Settings& settings, const std::string& point_ctl, const JobMode& mode) {
    PointJob job(settings, point_ctl, mode);
    return job.run();
}

}  // namespace orvel
