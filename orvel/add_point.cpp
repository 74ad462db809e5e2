#include "add_point.h"

#include <cstring>

#include "fmail_config.h"
#include "platform/fs.h"
#include "tq_file.h"
#include "tq_targets.h"

namespace orvel {
namespace {

// Fields of a node file record.
constexpr std::size_t kAddress = 4;  // zone, net, node, point: four 16-bit words
constexpr std::size_t kName = 32, kNameField = 36;
constexpr std::size_t kPassword = 68, kPasswordField = 18;
constexpr std::size_t kShortPassword = 86, kShortPasswordField = 9;

constexpr std::size_t kPasswordMax = 8;

std::uint16_t word(const std::vector<unsigned char>& rec, std::size_t at) {
    return static_cast<std::uint16_t>(rec[at] | rec[at + 1] << 8);
}

void put_word(std::vector<unsigned char>& rec, std::size_t at, std::uint16_t v) {
    rec[at] = static_cast<unsigned char>(v);
    rec[at + 1] = static_cast<unsigned char>(v >> 8);
}

NodeAddress address_of(const std::vector<unsigned char>& rec) {
    NodeAddress a;
    a.zone = word(rec, kAddress);
    a.net = word(rec, kAddress + 2);
    a.node = word(rec, kAddress + 4);
    a.point = word(rec, kAddress + 6);
    return a;
}

std::string field_text(const std::vector<unsigned char>& rec, std::size_t at, std::size_t width) {
    const char* p = reinterpret_cast<const char*>(rec.data() + at);
    return std::string(p, strnlen(p, width));
}

// Clears a field and copies at most width - 1 characters into it.
void put_text(std::vector<unsigned char>& rec, std::size_t at, std::size_t width,
              const std::string& text) {
    std::memset(rec.data() + at, 0, width);
    std::memcpy(rec.data() + at, text.data(), std::min(text.size(), width - 1));
}

class PointInsertion {
  public:
    PointInsertion(Settings& s, const std::string& point_ctl)
        : s_(s),
          node_(tqFileName::joined(s.fmail_dir, "fmail.nod").full()),
          ctl_(tqFile::create(point_ctl, 512)) {}

    ~PointInsertion() {
        if (nodes_.is_open(kNodeFile) && !nodes_.close(kNodeFile))
            print_error("ERROR! can't close %s\n", node());
        tqFile::destroy(ctl_);
    }

    int run();

  private:
    const char* node() const { return node_.c_str(); }

    Settings& s_;
    // the node file's name for checks and messages: in the directory known before the
    // point control file was read
    std::string node_;
    tqFile* ctl_;
    FMailConfig nodes_;
};

int PointInsertion::run() {
    if (!s_.default_point.valid()) {
        print_error("ERROR! not a valid DefaultPoint: %s\n", s_.default_point.format().c_str());
        return 2;
    }
    if (!platform::exists(node_)) {
        print_error("ERROR! fmail.nod not found: %s\n", node());
        return 3;
    }
    if (!platform::exists(ctl_->full())) {
        print_error("ERROR! point.ctl not found: %s\n", ctl_->full().c_str());
        return 4;
    }
    if (read_control_file(ctl_, point_tags(s_), general_handler(s_), "[point.ctl]") == 0) {
        print_error("ERROR! can't read point.ctl\n");
        return 5;
    }
    if (s_.point_name.empty()) {
        print_error("ERROR! no point name\n");
        return 6;
    }
    const NodeAddress& np = s_.new_point;
    if (np.zone == 0 || np.net == 0 || np.point == 0) {
        print_error("ERROR! invalid point AKA: %s\n", np.format().c_str());
        return 7;
    }
    if (s_.password.empty()) {
        print_error("ERROR! no password\n");
        return 8;
    }
    if (s_.password.size() > kPasswordMax) {
        // the line reaches the log: the password is shown masked
        print_error("ERROR! password length >8: %u (%s)\n",
                    static_cast<unsigned>(s_.password.size()),
                    std::string(s_.password.size(), '*').c_str());
        return 9;
    }
    if (!nodes_.open(kNodeFile, s_.fmail_dir)) {
        print_error("ERROR! can't use %s\n", node());
        return 109;
    }
    const std::uint32_t count = nodes_.header(kNodeFile).record_count();
    std::vector<unsigned char>& rec = nodes_.record(kNodeFile);

    long def = -1;
    for (std::uint32_t i = 0; i < count && def < 0; ++i) {
        if (!nodes_.get_record(kNodeFile, i)) {
            print_error("ERROR! can't read %s\n", node());
            return 110;
        }
        if (equal(address_of(rec), s_.default_point)) def = static_cast<long>(i);
    }
    if (def < 0) {
        print_error("ERROR! DefaultPoint %s not found in %s\n", s_.default_point.format().c_str(),
                    node());
        return 11;
    }

    // every record is looked at: a duplicate may also stand behind the insert position
    std::uint32_t insert_at = count;
    bool place_found = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!nodes_.get_record(kNodeFile, i)) {
            print_error("ERROR! can't read %s\n", node());
            return 112;
        }
        NodeAddress a = address_of(rec);
        if (equal(a, np)) {
            print_error("ERROR! new point already exists: %s (%s)\n", np.format().c_str(),
                        field_text(rec, kName, kNameField).c_str());
            print_error("       new point to be added is: %s (%s)\n", np.format().c_str(),
                        s_.point_name.c_str());
            return 12;
        }
        if (!place_found && less(np, a)) {
            insert_at = i;
            place_found = true;
        }
    }

    if (!nodes_.get_record(kNodeFile, static_cast<std::uint32_t>(def))) {
        print_error("ERROR! can't read %s\n", node());
        return 113;
    }
    put_text(rec, kName, kNameField, s_.point_name);
    put_text(rec, kPassword, kPasswordField, s_.password);
    put_text(rec, kShortPassword, kShortPasswordField, s_.password);
    put_word(rec, kAddress, np.zone);
    put_word(rec, kAddress + 2, np.net);
    put_word(rec, kAddress + 4, np.node);
    put_word(rec, kAddress + 6, np.point);
    if (s_.point_name.size() > kNameField - 1)
        print_error("WARNING! PointName truncated from `%s' to `%s'\n", s_.point_name.c_str(),
                    s_.point_name.substr(0, kNameField - 1).c_str());
    if (!nodes_.insert_record(kNodeFile, insert_at)) {
        print_error("ERROR! can't insert %s\n", node());
        return 213;
    }
    if (!nodes_.close(kNodeFile)) {
        print_error("ERROR! can't close %s\n", node());
        return 214;
    }
    print("%s successfully inserted as: %s, %s\n", s_.default_point.format().c_str(),
          s_.point_name.c_str(), np.format().c_str());
    return 0;
}

}  // namespace

int add_point(Settings& settings, const std::string& point_ctl) {
    PointInsertion job(settings, point_ctl);
    return job.run();
}

}  // namespace orvel
