#include "fmail_config.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/file_identity.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "tq_file_name.h"

namespace orvel {

const FMailFileType kFMailFiles[kFMailTypes] = {
    {"FMAIL.CFG", 18432, "FMail Configuration File rev. 1.1", 0x0110, 0x0102, {'F', 'C'}},
    {"FMAIL.NOD", 192, "FMail Node File rev. 1.1", 0x0110, 0x0202, {'O', 'N'}},
    {"FMAIL.AR", 1024, "FMail Area File rev. 1.1", 0x0110, 0x0402, {'E', 'A'}},
    {"FMAIL.ARD", 1024, "FMail Area File rev. 1.1", 0x0110, 0x0401, {'D', 'A'}},
};

namespace {

constexpr std::size_t kWindow = 1024 * 1024;
constexpr const char* kTempName = "orvel.$$$";
// a file that others replace under our feet is opened again, a few times at most
constexpr int kOpenAttempts = 3;

std::int32_t now() {
    return static_cast<std::int32_t>(platform::unix_time());
}

}  // namespace

FMailConfig::~FMailConfig() {
    for (State& st : state_) drop_temp(st);
}

bool FMailConfig::is_open(int type) const {
    return valid(type) && state_[type].file.is_open();
}

void FMailConfig::drop_temp(State& st) {
    st.temp.close();
    if (!st.temp_name.empty()) platform::remove_file(st.temp_name, true);
    st.temp_name.clear();
}

bool FMailConfig::open(int type, std::string_view dir) {
    if (!valid(type) || state_[type].file.is_open()) return false;
    State& st = state_[type];
    const FMailFileType& t = kFMailFiles[type];
    st.path = std::string(dir) + t.name;
    st.header.clear();
    st.changed = false;
    st.window.clear();

    // nobody else may read or write the file while we have it; once the lock is ours,
    // the name must still stand for the file we locked
    platform::File f;
    bool ours = false;
    for (int attempt = 0; attempt < kOpenAttempts && !ours; ++attempt) {
        if (!platform::File::open(st.path, platform::kReadWrite | platform::kCreate, &f).ok())
            return false;
        if (!f.lock(platform::Lock::Exclusive, false).ok()) return false;
        ours = platform::same_file(f, st.path);
        if (!ours) f.close();
    }
    if (!ours) return false;

    std::uint64_t size = 0;
    if (!f.size(&size).ok()) return false;
    FMailHeader& h = st.header;
    if (size == 0) {
        std::memcpy(h.data(), t.version, std::strlen(t.version));
        h.data()[std::strlen(t.version)] = 0x1A;
        h.set_revision(t.revision);
        h.set_data_type(t.data_type);
        h.set_header_size(FMailHeader::kSize);
        h.set_record_size(t.record_size);
        h.set_record_count(0);
        h.set_creation_time(now());
        h.set_change_time(now());
        if (!f.pwrite(h.data(), FMailHeader::kSize, 0).ok()) return false;
    } else {
        // a file shorter than the header fails the checks: the missing bytes stay zero
        std::size_t got = 0;
        if (!f.seek(0).ok() || !f.read(h.data(), FMailHeader::kSize, &got).ok()) return false;
        if (std::memcmp(h.data(), "FMail", 5) != 0 || h.header_size() < FMailHeader::kSize ||
            h.record_size() < t.record_size || h.data_type() != t.data_type)
            return false;
    }
    st.record.assign(h.record_size(), 0);
    st.file = std::move(f);
    return true;
}

bool FMailConfig::get_record(int type, std::uint32_t index) {
    if (!is_open(type)) return false;
    State& st = state_[type];
    const std::size_t size = st.header.record_size();
    const std::uint64_t at =
        st.header.header_size() + static_cast<std::uint64_t>(index) * st.header.record_size();
    if (at < st.window_at || at + size > st.window_at + st.window.size()) {
        st.window.resize(std::max(kWindow, size));
        std::size_t got = 0;
        if (!st.file.seek(at).ok() ||
            !st.file.read(st.window.data(), st.window.size(), &got).ok()) {
            st.window.clear();
            return false;
        }
        st.window.resize(got);
        st.window_at = at;
        if (got < size) return false;
    }
    std::memcpy(st.record.data(), st.window.data() + (at - st.window_at), size);
    return true;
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

    FMailHeader h = st.header;
    h.set_record_count(static_cast<std::uint16_t>(count + 1));
    h.set_change_time(now());
    const std::uint64_t head_rest = h.header_size() - FMailHeader::kSize;
    const std::uint64_t rs = h.record_size();

    // the new file goes beside the file it replaces (beside a link's target)
    std::string target = platform::replace_target(st.path);
    std::string temp = join_name(platform::dir_part(target), kTempName);
    platform::remove_file(temp, true);
    platform::File out;
    if (!platform::File::open(temp, platform::kWrite | platform::kCreate | platform::kExclusive,
                              &out, 0600)
             .ok())
        return false;
    st.temp_name = temp;
    bool ok = out.write(h.data(), FMailHeader::kSize).ok() &&
              st.file.seek(FMailHeader::kSize).ok() &&
              platform::copy_bytes(st.file, out, head_rest + index * rs).ok() &&
              out.write(st.record.data(), rs).ok() &&
              platform::copy_bytes(st.file, out, (count - index) * rs).ok();
    if (!ok) {
        out.close();
        drop_temp(st);
        return false;
    }
    st.temp = std::move(out);
    st.header = h;
    st.changed = true;
    return true;
}

bool FMailConfig::close(int type) {
    if (!is_open(type)) return false;
    State& st = state_[type];
    bool ok = true;
    bool replaced = false;
    if (st.changed) {
        FMailHeader& h = st.header;
        h.set_change_time(now());
        const std::uint64_t length =
            h.header_size() + static_cast<std::uint64_t>(h.record_count()) * h.record_size();
        ok = st.temp.pwrite(h.data(), FMailHeader::kSize, 0).ok() &&
             st.temp.truncate(length).ok() && st.temp.sync().ok() && st.temp.close().ok() &&
             platform::replace_file(st.temp_name, st.path).ok();
        if (ok) {
            st.temp_name.clear();  // it is the file now
            replaced = true;
        } else
            drop_temp(st);
        st.changed = false;
    }
    // The lock goes with the old file, only after the new one is in place. Once the new
    // file stands, the old one is no longer ours to report on: the change is done.
    const bool closed = st.file.close().ok();
    if (!replaced) ok = closed && ok;
    st.record.clear();
    st.window.clear();
    return ok;
}

}  // namespace orvel
