// The one way a file is changed: a new file is written beside the real one and put in its
// place in one step, so at every moment the name holds the old file or the new one, byte
// for byte, even after a crash or a loss of power.
//
//   Rewrite rw;
//   Status s = rw.open("FASTECHO.CFG", {.temp_name = "morvane.$$$", .backup = ".../morvane.bak"});
//   ... check what rw.source() holds (read(), or pread on source()) ...
//   rw.copy(n); rw.skip(m); rw.write(bytes); rw.copy_rest();
//   s = rw.commit();
//
// open() takes the real file (a symbolic link is followed to its target, so the link stays
// a link and the rename never crosses file systems), refuses one the user may not write,
// and locks it exclusively for the whole change: runs of any program that change the file
// through a Rewrite are serialized, and a run that waited locks the file the name shows
// after the one before it replaced it. A file that does not exist yet is created by the
// commit; its folder is locked instead.
//
// The temporary file is made at the first write, beside the real file, under the
// program's own name for it: whatever stands there (a leftover, a link, a hard link to
// another file) is removed, never written through, and the file is created exclusively,
// readable by its owner only, until the commit gives it the old file's mode and owner (on
// Windows its access list; a file that fails to get them is never put in place).
// Nothing is written before the first output call, so a run that only checks (or a dry
// run) leaves no file behind.
//
// The stream's first error sticks: every later call does nothing, and commit() reports it,
// naming the file and the step. Dropping a Rewrite without a successful commit removes
// the temporary file and leaves the real file untouched.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/status.h"

namespace platform {

struct RewriteOptions {
    // The temporary file's own name (no folder): it is put beside the real file.
    std::string temp_name;
    // The backup's full name, or empty for none. The old file is kept there by a hard link
    // while it still stands (a copy only where the file system has no links).
    std::string backup;
    // false: a file another run holds is reported busy at once instead of waited for.
    bool wait = true;
    // Permission bits of a file that did not exist before (the products' files and the
    // control files hold passwords).
    mode_t new_mode = 0600;
    // The folder must already exist, but the file may be missing (it is then created).
    bool may_create = false;
    // A rehearsal of the change: the old file is opened, locked and read as for a change,
    // but no temporary file is ever made and commit() refuses, so nothing that stands
    // beside the real file (a leftover under the temporary name, too) is touched. The
    // stream still counts what it would have written.
    bool rehearse = false;
};

class Rewrite {
  public:
    enum class Fault {
        None,
        Short,   // the old file ends before a part that the stream asked for
        Read,    // the old file cannot be read
        Write,   // the new file cannot be made or written (a full disk, a size limit)
        Commit,  // syncing, the backup or the rename failed: the old file stands
    };

    Rewrite() = default;
    ~Rewrite();  // removes the temporary file unless committed
    Rewrite(const Rewrite&) = delete;
    Rewrite& operator=(const Rewrite&) = delete;

    // Starts the change of `name`. Errors: is_missing() (no file and !may_create, or no
    // folder), is_read_only(), is_busy() (without wait), or any error opening it.
    Status open(std::string_view name, const RewriteOptions& options);

    bool existed() const { return source_.is_open(); }
    File& source() { return source_; }  // the old file, for reading (pread is best)
    std::uint64_t source_size() const { return source_size_; }
    const std::string& name() const { return name_; }      // as given
    const std::string& target() const { return target_; }  // the file really replaced

    // The stream. Each returns false once a fault is recorded.
    bool read(void* buf, std::size_t n);         // the next n old bytes, not copied
    bool skip(std::uint64_t n);                  // the next n old bytes are dropped
    bool copy(std::uint64_t n);                  // the next n old bytes, unchanged
    bool copy_rest();                            // everything up to the old file's end
    bool write(const void* buf, std::size_t n);  // new bytes
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    // Changes bytes already written (a header whose counts are known only at the end).
    bool patch(std::uint64_t offset, const void* buf, std::size_t n);

    std::uint64_t source_offset() const { return in_off_; }  // the next old byte
    std::uint64_t written() const { return out_off_; }       // bytes of the new file so far

    Fault fault() const { return fault_; }
    const Status& status() const { return status_; }

    // Flushes, syncs, keeps the backup, renames the new file over the real name and syncs
    // the folder. After the rename the change is done: a folder that cannot be synced is no
    // failure. On failure the old file stands and the temporary file is gone.
    Status commit();

    // Gives up the change: the temporary file goes, the lock is released.
    void abandon();

  private:
    bool start_output();
    bool flush();
    bool fill();
    bool fail(Fault fault, Status status);
    void drop_temp();
    Status commit_steps();

    std::string name_;
    std::string target_;
    std::string temp_path_;
    RewriteOptions options_;
    File turn_;  // where the system needs one, held until the new file stands (released last)
    File source_;
    File dir_lock_;
    File out_;
    std::uint64_t source_size_ = 0;
    mode_t mode_ = 0600;
    bool have_owner_ = false;
    unsigned owner_ = 0;
    unsigned group_ = 0;
    unsigned attributes_ = 0;
    std::string security_;  // Windows: the old file's owner and access list
    bool opened_ = false;
    bool committed_ = false;

    std::vector<char> in_buf_;
    std::uint64_t in_buf_off_ = 0;  // old-file offset of in_buf_[0]
    std::size_t in_len_ = 0;
    std::uint64_t in_off_ = 0;
    std::vector<char> out_buf_;
    std::size_t out_len_ = 0;
    std::uint64_t out_off_ = 0;

    Fault fault_ = Fault::None;
    Status status_;
};

// The real file behind a name: a symbolic link is followed to its target; anything else is
// the name itself (resolved case-blind). A dangling link is followed too: the file it names
// is the one a change creates (on POSIX; Windows replaces it as a file).
std::string real_file(std::string_view name);

}  // namespace platform
