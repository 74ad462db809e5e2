// The autoconfiguration script: a text file of commands that select text files, name a
// marker line, write new lines at it or delete lines, test conditions and start programs.
//
// The current file is changed through the one rewrite of the platform: the new file is
// written as "quildar.$$$" beside the real file (a symbolic link followed to it) and
// renamed over it when the change is complete, so the file is always the old one or the
// new one. While a file is current its real file is locked, and so is its folder, since
// every file there shares the temporary name: runs that edit files in one folder, or one
// file through links in two folders, take turns. A file that "Datei" creates is made
// readable by its owner only (the companions' control files hold passwords).
//
// In a rehearsal (-scrn) no existing file changes: its changes are only counted, and no
// temporary file is made beside it. Files that the script creates are written, so that
// the programs it starts find them, and removed when the script ends. A file that "Neue
// Datei" makes anew is written as the real run writes it, the old one kept aside under
// its name with kAsideSuffix and put back when the script ends (or, after a rehearsal that
// was killed, when the next run selects the file).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conditions.h"
#include "expand.h"
#include "kept.h"
#include "log.h"
#include "markers.h"
#include "platform/file.h"
#include "platform/rewrite.h"
#include "settings.h"
#include "store.h"

namespace quildar {

inline constexpr const char* kTempName = "quildar.$$$";
inline constexpr const char* kAsideSuffix = ".quildar-alt";

// What a script did, for the summary at the end of the run.
struct ScriptReport {
    struct Started {
        std::string program;  // as the log shows it (passwords masked)
        int code;             // -1: not found or not started
    };
    std::vector<Started> started;
    std::vector<std::string> failed_lines;  // lines that logged an error
    std::vector<std::string> failed_files;  // files that failed when the script ended
    std::string removal_script;             // named by a "Rueckweg" line
    bool failed() const { return failures() > 0; }
    std::size_t failures() const;  // failed lines and programs that ended non-zero
};

class Script {
  public:
    // `kept`, when given, is the road's kept values: the lines done are recorded there
    // (not in a rehearsal), and when finishing (-weiter:) the lines it holds as done are
    // not done again.
    Script(const Store& store, const Settings& settings, Log& log, Kept* kept = nullptr)
        : store_(store), settings_(settings), log_(log), kept_(kept) {}

    // Runs every line of the open script file; failing lines are logged and skipped.
    void run(platform::File& script);
    const ScriptReport& report() const { return report_; }

  private:
    void run_line(std::string_view line);
    void dispatch(std::string_view line);
    void select_file(std::string_view line, std::size_t word, bool fresh);
    void set_marker(std::string_view line);
    void set_block_start(std::string_view line);
    void set_removal_script(std::string_view line);
    void write(std::string_view line, WriteKind kind, std::size_t word);
    void remove(std::string_view line, DeleteKind kind, std::size_t word);
    void start(std::string_view line);
    void open_block(std::string_view line);
    void refuse_block();

    bool has_current() const { return !current_name_.empty(); }
    bool open_current(const std::string& name);
    platform::RewriteOptions edit_options(const std::string& name, bool may_create) const;
    void restore_aside(const std::string& target, const std::string& shown);
    bool lock_folder(const std::string& name);
    bool reopen();
    bool keeps_changes() const { return !settings_.debug || rehearsal_file_ || fresh_; }
    bool faulted() const { return read_failed_ || rw_.fault() != platform::Rewrite::Fault::None; }
    bool insert_at_markers(WriteKind kind, const std::string& text);
    std::size_t delete_lines(DeleteKind kind, const std::string& text);
    void append_line(const std::string& text);
    bool finish_change();
    void settle();
    void put_in_place();
    void report_fault(const platform::Status& why);
    std::string temp_shown() const;  // the temporary file's name as the log may show it

    // Finishing a road: a line that the kept values hold as done is not done again, and
    // the line behind the last one done, which a killed run may have cut off, is not
    // written again where its text stands already.
    bool finishing() const { return settings_.finish != 0 && kept_ != nullptr; }
    bool done_before() const;
    bool in_the_cut();
    bool stands_already(WriteKind kind, const std::string& text);
    void mark_done(const std::vector<int>& lines);

    Store store_;  // its own copy: $FEHLER$ counts this script's failures
    const Settings& settings_;
    Log& log_;
    Kept* kept_;
    int line_no_ = 0;                 // the line being run, counted from 1
    int last_done_ = 0;               // the last line the kept values hold as done
    bool cut_seen_ = false;           // the line behind it has been met
    std::vector<int> pending_lines_;  // lines whose text waits in the rewrite

    std::string current_name_;  // empty: no current file
    std::string current_shown_;
    platform::Rewrite rw_;  // the current file's change, open while it is current
    platform::File folder_lock_;
    bool created_ = false;           // "Datei" created the current file
    bool fresh_ = false;             // "Neue Datei": the old contents count for nothing
    bool rehearsal_file_ = false;    // created in this rehearsal: changed for real, removed later
    std::string line_end_ = "\r\n";  // the current file's own line end
    bool pending_ = false;           // the rewrite holds lines not yet put in place
    bool read_failed_ = false;       // the old file could not be read to its end

    bool open_end_ = false;       // appending behind a last line without a line end
    bool block_unclear_ = false;  // "Loesche Block" found a line but not its block's start
    std::size_t insertions_ = 0;  // marker lines the last write command wrote at

    bool append_ = false;
    std::string marker_ = kDefaultMarker;
    std::string block_start_;  // "Blockanfang": how a block's first line begins; empty: the
                               // first word of the text "Loesche Block" looks for
    Blocks blocks_;
    struct Made {
        std::string name;    // as the script names it
        std::string target;  // the file itself (a link's target)
        std::string shown;
        bool aside = false;  // made anew over an old file kept aside: put back at the end
    };
    std::vector<Made> rehearsal_files_;  // changed for real in this rehearsal, undone at its end
    ScriptReport report_;
};

}  // namespace quildar
