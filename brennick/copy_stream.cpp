/*
 * Moves a file's content from input to output through two buffers, letting the caller take out,
 * insert or pass on bytes along the way. Reading advances the input offset without producing
 * output, writing only fills the output buffer, and copying does both. The first fault is kept and
 * stops all later calls. Written bytes may still sit in the buffer, so the caller must finish with
 * flush() or copy_rest().
 */
#include "copy_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brennick {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

// Both files are held by reference and must outlive the stream.
CopyStream::CopyStream(platform::File& in, platform::File& out, std::uint64_t start)
    : in_(in), out_(out), in_buf_(kBufferSize), out_buf_(kBufferSize), offset_(start) {}

// Keeps only the first fault and returns false, so that callers can return its result directly.
bool CopyStream::fail(Fault fault, platform::Status status) {
    if (fault_ == Fault::None) {
        fault_ = fault;
        status_ = std::move(status);
    }
    return false;
}

void CopyStream::fail_short() {
    fail(Fault::Short, platform::Status::Error(ENODATA, part_));
}

// Overwrites the input buffer, so it may be called only when that is used up. Callers still need
// bytes at that point, which is why the input's end is a fault here.
bool CopyStream::fill() {
    std::size_t got = 0;
    platform::Status s = in_.read(in_buf_.data(), in_buf_.size(), &got);
    if (!s.ok()) return fail(Fault::Read, s);
    in_pos_ = 0;
    in_len_ = got;
    if (got == 0) return fail(Fault::Short, platform::Status::Error(ENODATA, part_));
    return true;
}

// On failure buf may be partly filled and the offset moved: asked for 10 bytes with 4 left, it
// takes the 4 and then records Short.
bool CopyStream::read(void* buf, std::size_t n) {
    if (fault_ != Fault::None) return false;
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        if (in_pos_ == in_len_ && !fill()) return false;
        std::size_t take = std::min(n, in_len_ - in_pos_);
        std::memcpy(p, in_buf_.data() + in_pos_, take);
        in_pos_ += take;
        offset_ += take;
        p += take;
        n -= take;
    }
    return true;
}

bool CopyStream::flush() {
    if (fault_ != Fault::None) return false;
    if (out_len_ == 0) return true;
    platform::Status s = out_.write(out_buf_.data(), out_len_);
    out_len_ = 0;
    if (!s.ok()) return fail(Fault::Write, s);
    return true;
}

bool CopyStream::write(const void* buf, std::size_t n) {
    if (fault_ != Fault::None) return false;
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        // A buffer that is exactly full is written out only when more bytes follow.
        if (out_len_ == out_buf_.size() && !flush()) return false;
        std::size_t take = std::min(n, out_buf_.size() - out_len_);
        std::memcpy(out_buf_.data() + out_len_, p, take);
        out_len_ += take;
        p += take;
        n -= take;
    }
    return true;
}

// With 10000 bytes buffered, copy(100000) leaves 90000 for the direct way, while copy(70000)
// leaves 60000, under the 65536 needed, and goes through the buffers.
bool CopyStream::copy(std::uint64_t n) {
    if (fault_ != Fault::None) return false;
    // what is buffered already goes through the output buffer
    std::size_t buffered = static_cast<std::size_t>(std::min<std::uint64_t>(n, in_len_ - in_pos_));
    if (!write(in_buf_.data() + in_pos_, buffered)) return false;
    in_pos_ += buffered;
    offset_ += buffered;
    n -= buffered;
    if (n == 0) return true;
    // a long stretch goes from file to file; the input buffer is empty now, so the file's
    // own position is the walk's position
    if (n >= kBufferSize) {
        // Bytes still in the output buffer belong before this stretch and must reach the file
        // first.
        if (!flush()) return false;
        platform::Status s = platform::copy_bytes(in_, out_, n);
        if (!s.ok()) {
            if (s.err() == ENODATA)
                return fail(Fault::Short, platform::Status::Error(ENODATA, part_));
            // the kernel copy does not tell which side failed; the output is the usual one
            return fail(Fault::Write, s);
        }
        offset_ += n;
        return true;
    }
    while (n > 0) {
        if (!fill()) return false;
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, in_len_));
        if (!write(in_buf_.data(), take)) return false;
        // What fill() read beyond this stretch stays buffered for the next call.
        in_pos_ = take;
        offset_ += take;
        n -= take;
    }
    return true;
}

// Here the input's end is the normal finish, not a fault; copied is set only on success.
bool CopyStream::copy_rest(std::uint64_t* copied) {
    if (fault_ != Fault::None) return false;
    std::uint64_t buffered = in_len_ - in_pos_;
    if (!write(in_buf_.data() + in_pos_, static_cast<std::size_t>(buffered))) return false;
    in_pos_ = in_len_;
    offset_ += buffered;
    if (!flush()) return false;
    std::uint64_t rest = 0;
    platform::Status s = platform::copy_rest(in_, out_, &rest);
    if (!s.ok()) return fail(Fault::Write, s);
    offset_ += rest;
    *copied = buffered + rest;
    return true;
}

}  // namespace brennick
