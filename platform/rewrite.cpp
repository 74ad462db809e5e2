#include "platform/rewrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_identity.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/system.h"

namespace platform {

namespace {

// What is read ahead of the stream: enough for the records and headers that programs read
// through it; long stretches are copied inside the system and never pass through it.
constexpr std::size_t kInputBuffer = 64 * 1024;
// The most that is gathered before a write, small enough to stay in the processor's
// caches. The output buffer starts small and grows to this only for a program that
// writes much.
constexpr std::size_t kOutputBuffer = 256 * 1024;
constexpr std::size_t kFirstOutput = 16 * 1024;
// Longer pieces are written as they are, never gathered.
constexpr std::size_t kWriteDirectFrom = 64 * 1024;
// Shorter stretches go through the buffers: a system call each would cost more.
constexpr std::uint64_t kKernelCopyFrom = 64 * 1024;

}  // namespace

Rewrite::~Rewrite() {
    if (!committed_) drop_temp();
}

Status Rewrite::open(std::string_view name, const RewriteOptions& options) {
    abandon();
    name_ = std::string(name);
    options_ = options;
    target_ = real_file(name);
    Status turn = sys::take_turn(target_, options_.wait, &turn_);
    if (!turn.ok()) return turn;
    for (;;) {
        File f;
        Status s = File::open(target_, kRead, &f);
        if (s.ok()) {
            s = f.lock(Lock::Exclusive, options_.wait);
            if (!s.ok()) return s;
            if (!same_file(f, target_)) continue;  // replaced while we waited
            sys::SourceInfo info;
            s = sys::examine(f, &info);
            if (!s.ok()) return Status::Error(s.err(), "examine " + name_);
            if (!info.regular) return Status::Error(EINVAL, name_ + " is not an ordinary file");
            // a file without write permission is read-only, as the products' own platform
            // treats it, even for a user who could write it anyway
            if (!info.writable) return Status::Error(EACCES, name_ + " is read-only");
            source_ = std::move(f);
            source_size_ = info.size;
            mode_ = info.mode;
            have_owner_ = info.have_owner;
            owner_ = info.owner;
            group_ = info.group;
            attributes_ = info.attributes;
            security_ = std::move(info.security);
            break;
        }
        if (!s.is_missing() || !options_.may_create) return s;
        // a new file: runs that would create it wait for each other on its folder's lock
        const std::string dir = dir_part(target_);
        File d;
        s = File::open(dir.empty() ? "." : dir, kRead, &d);
        if (s.ok()) s = d.lock(Lock::Exclusive, options_.wait);
        if (!s.ok()) return s;
        if (exists(target_)) continue;  // another run made it meanwhile
        dir_lock_ = std::move(d);
        mode_ = options_.new_mode;
        have_owner_ = false;
        attributes_ = 0;
        security_.clear();
        break;
    }
    in_off_ = 0;
    in_len_ = 0;
    out_off_ = 0;
    out_len_ = 0;
    fault_ = Fault::None;
    status_ = Status::Ok();
    opened_ = true;
    committed_ = false;
    return Status::Ok();
}

bool Rewrite::fail(Fault fault, Status status) {
    if (fault_ == Fault::None) {
        fault_ = fault;
        status_ = std::move(status);
    }
    return false;
}

bool Rewrite::start_output() {
    if (out_.is_open()) return true;
    if (!opened_) return fail(Fault::Write, Status::Error(EBADF, "rewrite not opened"));
    if (options_.rehearse) return true;
    temp_path_ = dir_part(target_) + options_.temp_name;
    Status s = sys::clear_name(temp_path_);
    if (s.ok()) s = File::open(temp_path_, kWrite | kCreate | kExclusive | kNoFollow, &out_, 0600);
    if (!s.ok()) {
        temp_path_.clear();
        return fail(Fault::Write,
                    Status::Error(s.err(), "create temporary file " + dir_part(target_) +
                                               options_.temp_name));
    }
    if (out_buf_.empty()) out_buf_.resize(kFirstOutput);
    return true;
}

bool Rewrite::flush() {
    if (out_len_ == 0) return fault_ == Fault::None;
    Status s = out_.write(out_buf_.data(), out_len_);
    out_len_ = 0;
    if (!s.ok()) return fail(Fault::Write, Status::Error(s.err(), "write " + temp_path_));
    return true;
}

bool Rewrite::fill() {
    if (in_buf_.empty()) in_buf_.resize(kInputBuffer);
    in_buf_off_ = in_off_;
    in_len_ = 0;
    Status s = sys::read_at(source_, in_buf_.data(), in_buf_.size(), in_off_, &in_len_);
    if (!s.ok()) return fail(Fault::Read, Status::Error(s.err(), "read " + name_));
    return true;
}

bool Rewrite::read(void* buf, std::size_t n) {
    if (fault_ != Fault::None) return false;
    if (!source_.is_open()) return fail(Fault::Short, Status::Error(ENODATA, "read " + name_));
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        if (in_off_ < in_buf_off_ || in_off_ >= in_buf_off_ + in_len_) {
            if (!fill()) return false;
            if (in_len_ == 0) return fail(Fault::Short, Status::Error(ENODATA, "read " + name_));
        }
        const std::size_t at = static_cast<std::size_t>(in_off_ - in_buf_off_);
        const std::size_t take = std::min(n, in_len_ - at);
        std::memcpy(p, in_buf_.data() + at, take);
        p += take;
        n -= take;
        in_off_ += take;
    }
    return true;
}

bool Rewrite::skip(std::uint64_t n) {
    if (fault_ != Fault::None) return false;
    if (in_off_ + n > source_size_)
        return fail(Fault::Short, Status::Error(ENODATA, "read " + name_));
    in_off_ += n;
    return true;
}

bool Rewrite::write(const void* buf, std::size_t n) {
    if (fault_ != Fault::None || !start_output()) return false;
    if (options_.rehearse) {
        out_off_ += n;
        return true;
    }
    const auto* p = static_cast<const char*>(buf);
    if (out_len_ + n > out_buf_.size()) {
        if (n >= kWriteDirectFrom) {
            // a long piece goes out as it is, behind what is gathered
            if (!flush()) return false;
            Status s = out_.write(p, n);
            if (!s.ok()) return fail(Fault::Write, Status::Error(s.err(), "write " + temp_path_));
            out_off_ += n;
            return true;
        }
        // a program that writes much in small pieces gets the whole buffer
        if (out_buf_.size() < kOutputBuffer)
            out_buf_.resize(std::min(kOutputBuffer, std::max(out_buf_.size() * 4, out_len_ + n)));
        if (out_len_ + n > out_buf_.size() && !flush()) return false;
    }
    std::memcpy(out_buf_.data() + out_len_, p, n);
    out_len_ += n;
    out_off_ += n;
    return true;
}

bool Rewrite::copy(std::uint64_t n) {
    if (fault_ != Fault::None) return false;
    if (n == 0) return start_output();
    if (!source_.is_open() || in_off_ + n > source_size_) {
        return fail(Fault::Short, Status::Error(ENODATA, "read " + name_));
    }
    if (options_.rehearse) {
        if (!start_output()) return false;
        in_off_ += n;
        out_off_ += n;
        return true;
    }
    // n old bytes through the buffers: what the input buffer holds, then more read into it
    auto copy_buffered = [this](std::uint64_t count) {
        while (count > 0) {
            if (in_off_ < in_buf_off_ || in_off_ >= in_buf_off_ + in_len_) {
                if (!fill()) return false;
                if (in_len_ == 0)
                    return fail(Fault::Short, Status::Error(ENODATA, "read " + name_));
            }
            const std::size_t at = static_cast<std::size_t>(in_off_ - in_buf_off_);
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, in_len_ - at));
            if (!write(in_buf_.data() + at, take)) return false;
            in_off_ += take;
            count -= take;
        }
        return true;
    };
    // What the input buffer holds already goes from there; only the rest is read again.
    if (in_off_ >= in_buf_off_ && in_off_ < in_buf_off_ + in_len_) {
        const std::uint64_t held = std::min<std::uint64_t>(n, in_buf_off_ + in_len_ - in_off_);
        if (!copy_buffered(held)) return false;
        n -= held;
    }
    if (n == 0) return true;
    // short stretches go through the buffers; long ones are copied inside the system
    if (n < kKernelCopyFrom) return copy_buffered(n);
    if (!start_output() || !flush()) return false;
    while (n > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, 1u << 30));
        std::uint64_t r = 0;
        bool handled = false;
        Status s = sys::copy_in_system(source_, in_off_, out_, want, &r, &handled);
        if (!s.ok())
            return fail(Fault::Write,
                        Status::Error(s.err(), "copy " + name_ + " to " + temp_path_));
        if (!handled) return copy_buffered(n);  // no copy inside the system here
        if (r == 0) return fail(Fault::Short, Status::Error(ENODATA, "read " + name_));
        in_off_ += r;
        out_off_ += r;
        n -= r;
    }
    return true;
}

bool Rewrite::copy_rest() {
    if (fault_ != Fault::None) return false;
    if (!source_.is_open()) return start_output();
    return copy(in_off_ < source_size_ ? source_size_ - in_off_ : 0);
}

bool Rewrite::patch(std::uint64_t offset, const void* buf, std::size_t n) {
    if (fault_ != Fault::None || !start_output() || !flush()) return false;
    if (offset + n > out_off_)
        return fail(Fault::Write, Status::Error(EINVAL, "patch beyond the end of " + temp_path_));
    if (options_.rehearse) return true;
    Status s = out_.pwrite(buf, n, offset);
    if (!s.ok()) return fail(Fault::Write, Status::Error(s.err(), "write " + temp_path_));
    return true;
}

Status Rewrite::commit_steps() {
    Status s = sys::set_new_file_attributes(out_, temp_path_, mode_, have_owner_, owner_, group_,
                                            attributes_, security_);
    if (!s.ok()) return s;
    s = out_.sync();
    if (s.ok()) s = out_.close();
    if (!s.ok()) return Status::Error(s.err(), "sync " + temp_path_);

    const std::string& backup = options_.backup;
    if (existed() && !backup.empty()) {
        s = sys::clear_name(backup);
        if (!s.ok()) return s;
        bool no_links = false;
        s = sys::hard_link(source_, backup, &no_links);
        if (!s.ok()) {
            if (!no_links) return Status::Error(s.err(), "keep " + name_ + " as " + backup);
            // no links here: a copy, made as carefully as the new file
            File copy;
            s = File::open(backup, kWrite | kCreate | kExclusive | kNoFollow, &copy, 0600);
            if (s.ok())
                s = sys::set_new_file_attributes(copy, backup, mode_, false, 0, 0, attributes_,
                                                 security_);
            if (s.ok()) s = source_.seek(0);
            if (s.ok()) s = platform::copy_rest(source_, copy);
            if (s.ok()) s = copy.sync();
            if (s.ok()) s = copy.close();
            if (!s.ok()) {
                remove_file(backup, true);
                return Status::Error(s.err(), "keep " + name_ + " as " + backup);
            }
        }
    }
    s = sys::release_for_rename(source_, target_);
    if (!s.ok()) return s;
    return sys::rename_over(temp_path_, target_);
}

Status Rewrite::commit() {
    if (!opened_) return Status::Error(EBADF, "rewrite not opened");
    if (options_.rehearse) {
        abandon();
        return Status::Error(EPERM, "a rehearsal of " + name_ + " changes nothing");
    }
    if (fault_ == Fault::None && start_output()) flush();
    if (fault_ != Fault::None) {
        drop_temp();
        return status_;
    }
    Status s = commit_steps();
    if (!s.ok()) {
        fail(Fault::Commit, s);
        drop_temp();
        return s;
    }
    committed_ = true;
    temp_path_.clear();
    // The new file is in place and readable from here on; a folder that cannot be synced
    // only leaves the rename less durable, and reporting it as a failure would make the
    // operator repeat a change that is already done.
    sync_dir_of(target_);
    if (!options_.backup.empty() && dir_part(options_.backup) != dir_part(target_))
        sync_dir_of(options_.backup);
    // the lock goes with the old file, only now that the new one stands
    source_.close();
    dir_lock_.close();
    turn_.close();
    opened_ = false;
    return Status::Ok();
}

void Rewrite::drop_temp() {
    out_.close();
    if (!temp_path_.empty()) {
        remove_file(temp_path_, true);
        temp_path_.clear();
    }
}

void Rewrite::abandon() {
    if (!committed_) drop_temp();
    source_.close();
    dir_lock_.close();
    turn_.close();
    opened_ = false;
    committed_ = false;
    out_len_ = 0;
}

}  // namespace platform
