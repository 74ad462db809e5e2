/*
 * Replays the trace of one program run on an in-memory model of a folder and collects the folder
 * contents a power loss could leave. run_traced takes a snapshot before the run, since the model
 * starts from it as fully durable, then decodes the log through Reader and passes each record to
 * Model. Model keeps changes of names and changes of bytes apart, each split into durable and
 * pending. After each record its possible states go into one set, where equal ones merge.
 */
#include "tests/faultinject/powerloss.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/ascii.h"
#include "platform/seam.h"

namespace powerloss {

namespace fs = std::filesystem;

Files read_folder(const fs::path& dir) {
    Files out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // The link test is needed because is_regular_file follows a link and would accept one that
        // points to a file.
        if (e.is_symlink() || !e.is_regular_file()) continue;
        out[e.path().lexically_relative(dir).generic_string()] = support::read_file(e.path());
    }
    return out;
}

void write_folder(const fs::path& dir, const Files& files, const fs::path& modes_from) {
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    for (const auto& [name, bytes] : files) {
        fs::create_directories((dir / name).parent_path());
        support::write_file(dir / name, bytes);
        std::error_code ec;
        if (!modes_from.empty() && fs::is_regular_file(modes_from / name, ec))
            fs::permissions(dir / name, fs::status(modes_from / name).permissions(), ec);
    }
    // symbolic links are not the run's to change (a program linked into the folder)
    if (modes_from.empty()) return;
    for (const auto& e : fs::recursive_directory_iterator(modes_from)) {
        if (!e.is_symlink()) continue;
        const fs::path at = dir / e.path().lexically_relative(modes_from);
        std::error_code ec;
        // symlink_status looks at the entry itself, so a dangling link counts as present too, and
        // a file written above is not replaced by a link.
        if (fs::exists(fs::symlink_status(at, ec))) continue;
        fs::create_directories(at.parent_path(), ec);
        fs::create_symlink(fs::read_symlink(e.path()), at, ec);
    }
}

namespace {

struct DataOp {
    bool truncate = false;
    std::uint64_t offset = 0;  // or the new length
    std::string bytes;
};

// A write past the end fills the gap with zero bytes, as a hole in a file reads: "XY" at offset 5
// of "abc" gives 7 bytes, with two zeros in the middle. Without the resize, replace would throw
// for an offset beyond the end. A truncation may lengthen the content in the same way.
void apply_data(std::string& content, const DataOp& op) {
    if (op.truncate) {
        content.resize(op.offset);
        return;
    }
    if (content.size() < op.offset + op.bytes.size()) content.resize(op.offset + op.bytes.size());
    content.replace(op.offset, op.bytes.size(), op.bytes);
}

// Bytes belong to the inode and not to a name, so a rename carries the pending writes along and
// two linked names share them.
struct Inode {
    std::string durable;
    std::vector<DataOp> pending;
    std::string current() const {
        std::string c = durable;
        for (const DataOp& op : pending) apply_data(c, op);
        return c;
    }
};

enum class Meta { Create, Rename, Link, Unlink };

struct MetaOp {
    Meta kind;
    std::string a, b;  // names relative to the folder
    int inode = -1;    // for Create
};

using Names = std::map<std::string, int>;

// A rename or link whose source is not in the map changes nothing. A target that exists already is
// pointed at the source's inode.
void apply_meta(Names& names, const MetaOp& op) {
    switch (op.kind) {
        case Meta::Create:
            names[op.a] = op.inode;
            break;
        case Meta::Rename: {
            auto it = names.find(op.a);
            if (it == names.end()) break;
            int ino = it->second;
            // The number is saved first because erase invalidates the iterator; erasing before
            // inserting also keeps a name that is renamed to itself.
            names.erase(it);
            names[op.b] = ino;
            break;
        }
        case Meta::Link: {
            auto it = names.find(op.a);
            if (it != names.end()) names[op.b] = it->second;
            break;
        }
        case Meta::Unlink:
            names.erase(op.a);
            break;
    }
}

// "sub/x" gives "sub" and "x" gives "", the same spelling dir_fds_ uses for the root folder, so
// sync can compare the two.
std::string dir_of(const std::string& name) {
    auto slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash);
}

// Names as the trace writes them: "/" between the parts; Windows' are blind to case.
std::string generic(const fs::path& p) {
    std::string s = p.generic_string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool same_name(const std::string& a, const std::string& b) {
#ifdef _WIN32
    return platform::ascii_iequals(a, b);
#else
    return a == b;
#endif
}

// base_ holds the names that are durable and meta_ the later changes in order. Names and
// descriptors refer to inodes by index, so entries of inodes_ must not be removed or reordered,
// even when their last name is gone.
class Model {
  public:
    Model(const fs::path& root, const Files& before) : root_(generic(root)) {
        for (const auto& [name, bytes] : before) {
            inodes_.push_back(Inode{bytes, {}});
            base_[name] = static_cast<int>(inodes_.size()) - 1;
        }
    }

    // The name relative to the folder, or "" for the folder itself; false outside it.
    bool relative(const std::string& abs, std::string* out) const {
        if (abs.size() < root_.size() || !same_name(abs.substr(0, root_.size()), root_))
            return false;
        std::string rest = abs.substr(root_.size());
        // With root "/t/a", the path "/t/ab/x" passes the prefix test but leaves "b/x", which
        // belongs to a neighbour and is refused here.
        if (!rest.empty() && rest[0] != '/') return false;
        while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        // "a/./b" and trailing slashes, as getcwd and the programs may write them
        std::string clean;
        std::size_t i = 0;
        // "./sub//f" splits into ".", "sub", "" and "f" and becomes "sub/f". At the last part j is
        // the size, so i passes it and the loop ends.
        while (i <= rest.size()) {
            std::size_t j = rest.find('/', i);
            if (j == std::string::npos) j = rest.size();
            std::string part = rest.substr(i, j - i);
            if (!part.empty() && part != ".") clean += (clean.empty() ? "" : "/") + part;
            i = j + 1;
        }
        *out = clean;
        return true;
    }

    // The names as the running program sees them, with pending changes applied; open must look
    // names up here and not in base_.
    Names current_names() const {
        Names n = base_;
        for (const MetaOp& op : meta_) apply_meta(n, op);
        return n;
    }

    bool is_folder(const std::string& rel) const {
        if (rel.empty()) return true;
        for (const auto& [name, ino] : current_names())
            if (name.compare(0, rel.size() + 1, rel + "/") == 0) return true;
        // A folder without files has no entry among the names, so the real disk is asked, which by
        // the time of the replay shows the folder after the run.
        return fs::is_directory(fs::path(root_) / rel);
    }

    void open(int fd, const std::string& abs, std::uint64_t flags) {
        // Descriptor numbers are reused, so the old meaning goes first, even when the new path
        // lies outside the folder.
        fds_.erase(fd);
        dir_fds_.erase(fd);
        std::string rel;
        if (!relative(abs, &rel)) return;
        Names names = current_names();
        auto it = names.find(rel);
        if (it == names.end()) {
            if (is_folder(rel)) {
                dir_fds_[fd] = rel;
                return;
            }
            if (!(flags & platform::seam::kOpenCreate)) return;
            // The inode starts with empty durable bytes, so a creation that reaches the disk
            // before its data shows as an empty file.
            inodes_.push_back(Inode{});
            int ino = static_cast<int>(inodes_.size()) - 1;
            meta_.push_back({Meta::Create, rel, "", ino});
            fds_[fd] = ino;
            return;
        }
        fds_[fd] = it->second;
        // Truncating on open is pending like a write: until a sync, the old bytes may still come
        // back.
        if (flags & platform::seam::kOpenTruncate)
            inodes_[it->second].pending.push_back({true, 0, ""});
    }

    void write(int fd, std::uint64_t at, std::string bytes) {
        auto it = fds_.find(fd);
        if (it != fds_.end()) inodes_[it->second].pending.push_back({false, at, std::move(bytes)});
    }

    void truncate(int fd, std::uint64_t length) {
        auto it = fds_.find(fd);
        if (it != fds_.end()) inodes_[it->second].pending.push_back({true, length, ""});
    }

    // Syncing a file settles its bytes but not its name; a pending create or rename still waits
    // for a sync of the folder or a durable rename.
    void sync(int fd) {
        if (auto it = fds_.find(fd); it != fds_.end()) {
            Inode& ino = inodes_[it->second];
            ino.durable = ino.current();
            ino.pending.clear();
            return;
        }
        auto d = dir_fds_.find(fd);
        if (d == dir_fds_.end()) return;
        // the journal is written in order: everything up to the last change of this folder
        std::size_t last = 0;
        // With pending create "t", create "sub/x" and rename "t" to "f", a sync of "sub" settles
        // the first two, while a sync of the root settles all three.
        for (std::size_t i = 0; i < meta_.size(); ++i) {
            const MetaOp& op = meta_[i];
            if (dir_of(op.a) == d->second || (!op.b.empty() && dir_of(op.b) == d->second))
                last = i + 1;
        }
        settle(last);
    }

    // A rename the system promises once the call returned: it and every change of names
    // before it stand (the file system's journal is written in order).
    void durable_rename() { settle(meta_.size()); }

    // Moves the oldest `first` changes into base_ and drops them from meta_, so current_names()
    // gives the same result before and after. Zero does nothing.
    void settle(std::size_t first) {
        for (std::size_t i = 0; i < first; ++i) apply_meta(base_, meta_[i]);
        meta_.erase(meta_.begin(), meta_.begin() + static_cast<long>(first));
    }

    // Closing makes nothing durable: the pending writes stay with the inode.
    void close(int fd) {
        fds_.erase(fd);
        dir_fds_.erase(fd);
    }

    void names_change(Meta kind, const std::string& a_abs, const std::string& b_abs) {
        std::string a, b;
        bool in_a = relative(a_abs, &a), in_b = !b_abs.empty() && relative(b_abs, &b);
        if (!in_a && !in_b) return;
        if (kind == Meta::Rename && !in_b) kind = Meta::Unlink;  // moved out of the folder
        if (kind != Meta::Unlink && !in_a) return;               // from outside: not modelled
        meta_.push_back({kind, a, b, -1});
    }

    // Every state a power loss right now could leave.
    void states(std::set<Files>* out) const {
        enum Data { Durable, Half, TornLast, All };
        // p is how many pending name changes reached the disk, from none to all. Two pending
        // changes give 3 prefixes, and with 4 data variants 12 candidates, of which the set keeps
        // the distinct ones.
        for (std::size_t p = 0; p <= meta_.size(); ++p) {
            Names names = base_;
            for (std::size_t i = 0; i < p; ++i) apply_meta(names, meta_[i]);
            for (Data v : {Durable, Half, TornLast, All}) {
                Files files;
                for (const auto& [name, ino] : names) {
                    const Inode& node = inodes_[ino];
                    std::string c = node.durable;
                    const std::size_t n = node.pending.size();
                    // With 3 pending operations Half applies 1, while TornLast and All go through
                    // all 3. With a single one Half applies none and equals Durable.
                    const std::size_t take = v == Durable ? 0 : v == Half ? n / 2 : n;
                    for (std::size_t i = 0; i < take; ++i) {
                        // Only a write can be torn: a last write of 100 bytes keeps its first 50
                        // at the same offset, while a truncation is applied whole.
                        if (v == TornLast && i + 1 == n && !node.pending[i].truncate) {
                            DataOp torn = node.pending[i];
                            torn.bytes.resize(torn.bytes.size() / 2);
                            apply_data(c, torn);
                        } else {
                            apply_data(c, node.pending[i]);
                        }
                    }
                    files[name] = c;
                }
                out->insert(std::move(files));
            }
        }
    }

  private:
    std::string root_;
    std::vector<Inode> inodes_;
    Names base_;
    std::vector<MetaOp> meta_;
    std::map<int, int> fds_;
    std::map<int, std::string> dir_fds_;
};

class Reader {
  public:
    explicit Reader(std::string data) : d_(std::move(data)) {}
    bool more() const { return at_ < d_.size(); }
    char op() { return d_[at_++]; }
    // Reads 8 bytes, lowest first: 0x10 0x27 and six zeros give 10000. In a record cut short the
    // absent bytes count as zero, and at_ still moves on, so more() turns false.
    std::uint64_t num() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8 && at_ + i < d_.size(); ++i)
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(d_[at_ + i])) << (8 * i);
        at_ += 8;
        return v;
    }
    std::string bytes() {
        std::uint64_t n = num();
        // at_ may already lie past the end, where substr would throw, hence the min; a length
        // beyond the data is clipped by substr.
        std::string s = d_.substr(std::min(at_, d_.size()), n);
        at_ += n;
        return s;
    }

  private:
    std::string d_;
    std::size_t at_ = 0;
};

}  // namespace

Traced run_traced(const fs::path& exe, const std::vector<std::string>& args,
                  support::RunOptions options, const fs::path& dir) {
    // The model compares paths as text, so the root must be free of symbolic links and relative
    // parts.
    const fs::path root = fs::canonical(dir);
    const Files before = read_folder(root);
    support::TempDir scratch;
    // The log lies in a folder of its own, so it does not show up among the files of the traced
    // one.
    const fs::path log = scratch / "trace";
    options.cwd = root;
    options.env.emplace_back("POWERLOG_FILE", log.string());
    Traced t;
    t.result = support::run(exe, args, options);

    Model m(root, before);
    std::set<Files> states;
    // A power loss before the first step counts too, so the untouched folder is always among the
    // states.
    m.states(&states);
    Reader r(fs::exists(log) ? support::read_file(log) : std::string());
    while (r.more()) {
        const char op = r.op();
        switch (op) {
            case 'O': {
                // Fields are taken in separate statements because the order in which a call
                // evaluates its arguments is not fixed, and each read moves the reader on.
                int fd = static_cast<int>(r.num());
                std::string path = r.bytes();
                m.open(fd, path, r.num());
                break;
            }
            case 'W': {
                int fd = static_cast<int>(r.num());
                std::uint64_t at = r.num();
                m.write(fd, at, r.bytes());
                break;
            }
            case 'T': {
                int fd = static_cast<int>(r.num());
                m.truncate(fd, r.num());
                break;
            }
            case 'S':
                m.sync(static_cast<int>(r.num()));
                break;
            case 'C':
                m.close(static_cast<int>(r.num()));
                break;
            case 'R':
            case 'D':
            case 'L': {
                std::string a = r.bytes();
                std::string b = r.bytes();
                m.names_change(op == 'L' ? Meta::Link : Meta::Rename, a, b);
                // names_change has to come first, so that the rename itself is among the changes
                // that are settled.
                if (op == 'D') m.durable_rename();
                break;
            }
            case 'U':
                m.names_change(Meta::Unlink, r.bytes(), "");
                break;
            // An unknown record has no known length, so nothing after it can be decoded; the test
            // is marked as failed and the states stay empty.
            default:
                ADD_FAILURE() << "unreadable trace record '" << op << "'";
                return t;
        }
        // Counts each decoded record, syncs and closes included.
        ++t.calls;
        m.states(&states);
    }
    t.states.assign(states.begin(), states.end());
    return t;
}

}  // namespace powerloss
