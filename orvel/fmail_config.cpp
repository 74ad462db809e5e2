#include "fmail_config.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"

namespace orvel {

const FMailFileType kFMailFiles[kFMailTypes] = {
    {"FMAIL.CFG", 18432, "FMail Configuration File rev. 1.1", 0x0110, 0x0102, {'F', 'C'}},
    {"FMAIL.NOD", 192, "FMail Node File rev. 1.1", 0x0110, 0x0202, {'O', 'N'}},
    {"FMAIL.AR", 1024, "FMail Area File rev. 1.1", 0x0110, 0x0402, {'E', 'A'}},
    {"FMAIL.ARD", 1024, "FMail Area File rev. 1.1", 0x0110, 0x0401, {'D', 'A'}},
};

namespace {

// small enough to stay in the processor's caches while its records are looked at
constexpr std::size_t kWindow = 256 * 1024;

std::int32_t now() {
    return static_cast<std::int32_t>(platform::unix_time());
}

void fresh_header(FMailHeader& h, const FMailFileType& t) {
    std::memcpy(h.data(), t.version, std::strlen(t.version));
    h.data()[std::strlen(t.version)] = 0x1A;
    h.set_revision(t.revision);
    h.set_data_type(t.data_type);
    h.set_header_size(FMailHeader::kSize);
    h.set_record_size(t.record_size);
    h.set_record_count(0);
    h.set_creation_time(now());
    h.set_change_time(now());
}

}  // namespace

bool FMailConfig::is_open(int type) const {
    return valid(type) && state_[type].open;
}

bool FMailConfig::open(int type, std::string_view dir) {
    if (!valid(type) || state_[type].open) return false;
    State& st = state_[type];
    const FMailFileType& t = kFMailFiles[type];
    st.header.clear();
    st.changed = false;
    st.fresh = false;
    st.window.clear();
    // nobody else may read or write the file while we have it: the rewrite's lock, taken
    // without waiting, is the denied sharing; a file another program holds ends the run
    platform::RewriteOptions options;
    options.temp_name = kFMailTempName;
    options.wait = false;
    st.status = st.rw.open(std::string(dir) + t.name, options);
    if (!st.status.ok()) return false;

    FMailHeader& h = st.header;
    const std::uint64_t size = st.rw.source_size();
    if (size == 0) {
        fresh_header(h, t);
        st.fresh = true;
    } else {
        // a file shorter than the header fails the checks: the missing bytes stay zero
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, h.kSize));
        st.status = st.rw.source().pread_exact(h.data(), n, 0);
        if (!st.status.ok() || std::memcmp(h.data(), "FMail", 5) != 0 ||
            h.header_size() < FMailHeader::kSize || h.record_size() < t.record_size ||
            h.data_type() != t.data_type) {
            st.rw.abandon();
            return false;
        }
    }
    st.record.assign(h.record_size(), 0);
    st.open = true;
    return true;
}

const unsigned char* FMailConfig::peek_record(int type, std::uint32_t index) {
    if (!is_open(type)) return nullptr;
    State& st = state_[type];
    if (st.fresh) return nullptr;  // no records at all
    const std::size_t size = st.header.record_size();
    const std::uint64_t at =
        st.header.header_size() + static_cast<std::uint64_t>(index) * st.header.record_size();
    if (at < st.window_at || at + size > st.window_at + st.window.size()) {
        const std::uint64_t file_size = st.rw.source_size();
        if (at + size > file_size) return nullptr;  // the file ends before the record
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max(kWindow, size), file_size - at));
        st.window.resize(n);
        if (!st.rw.source().pread_exact(st.window.data(), n, at).ok()) {
            st.window.clear();
            return nullptr;
        }
        st.window_at = at;
    }
    return st.window.data() + (at - st.window_at);
}

bool FMailConfig::get_record(int type, std::uint32_t index) {
    const unsigned char* p = peek_record(type, index);
    if (p == nullptr) return false;
    State& st = state_[type];
    std::memcpy(st.record.data(), p, st.header.record_size());
    return true;
}

bool FMailConfig::start_change(State& st, std::uint16_t count, std::uint32_t index) {
    FMailHeader h = st.header;
    h.set_record_count(count);
    h.set_change_time(now());
    platform::Rewrite& rw = st.rw;
    bool ok = rw.write(h.data(), FMailHeader::kSize);
    // the bytes between 50 and a larger header size and the records in front stay as
    // they are; a fresh header has neither
    if (ok && !st.fresh)
        ok = rw.skip(FMailHeader::kSize) &&
             rw.copy(h.header_size() - FMailHeader::kSize +
                     static_cast<std::uint64_t>(index) * h.record_size());
    if (ok) st.header = h;
    return ok;
}

bool FMailConfig::insert_record(int type, std::uint32_t index) {
    if (!is_open(type)) return false;
    State& st = state_[type];
    const FMailFileType& t = kFMailFiles[type];
    st.record[0] = static_cast<unsigned char>(t.mark[0]);
    st.record[1] = static_cast<unsigned char>(t.mark[1]);
    const std::uint32_t count = st.header.record_count();
    // the count is 16 bits wide: a full file takes no more records; and one change is
    // pending at most
    if (index > count || count == 0xFFFF || st.changed) return false;
    const std::uint64_t rs = st.header.record_size();
    // the bytes behind the last counted record are dropped
    bool ok = start_change(st, static_cast<std::uint16_t>(count + 1), index) &&
              st.rw.write(st.record.data(), st.record.size()) &&
              (st.fresh || st.rw.copy((count - index) * rs));
    if (!ok) {
        st.status = st.rw.status();
        return false;
    }
    st.changed = true;
    return true;
}

bool FMailConfig::remove_record(int type, std::uint32_t index) {
    if (!is_open(type)) return false;
    State& st = state_[type];
    const std::uint32_t count = st.header.record_count();
    if (index >= count || st.fresh || st.changed) return false;
    const std::uint64_t rs = st.header.record_size();
    bool ok = start_change(st, static_cast<std::uint16_t>(count - 1), index) && st.rw.skip(rs) &&
              st.rw.copy((count - 1 - index) * rs);
    if (!ok) {
        st.status = st.rw.status();
        return false;
    }
    st.changed = true;
    return true;
}

bool FMailConfig::close(int type) {
    if (!is_open(type)) return false;
    State& st = state_[type];
    bool ok = true;
    if (st.changed) {
        // the header is written last, with the time the change is put in place
        FMailHeader& h = st.header;
        h.set_change_time(now());
        if (st.rw.patch(0, h.data(), FMailHeader::kSize))
            st.status = st.rw.commit();
        else
            st.status = st.rw.status();
        ok = st.status.ok();
    }
    // without a change, or after a failed one, the old file stands and the lock goes
    st.rw.abandon();
    st.open = false;
    st.changed = false;
    st.record.clear();
    st.window.clear();
    return ok;
}

}  // namespace orvel
