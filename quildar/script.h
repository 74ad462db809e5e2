// The autoconfiguration script: a text file of commands that select text files, name a
// marker line and write new lines at it, test conditions and start programs.
//
// The current file is changed through the temporary file "quildar.$$$" beside it, which
// is put in place (renamed over it) when the change is complete; runs that edit files in
// the same folder take turns, since they share that temporary name.
#pragma once

#include <string>
#include <string_view>

#include "conditions.h"
#include "expand.h"
#include "log.h"
#include "markers.h"
#include "platform/file.h"
#include "settings.h"
#include "store.h"
#include "text_out.h"

namespace quildar {

inline constexpr const char* kTempName = "quildar.$$$";

class Script {
  public:
    Script(const Store& store, const Settings& settings, Log& log)
        : store_(store), settings_(settings), log_(log) {}

    // Runs every line of the open script file; failing lines are logged and skipped.
    void run(platform::File& script);

  private:
    void dispatch(std::string_view line);
    void select_file(std::string_view line);
    void set_marker(std::string_view line);
    void write(std::string_view line, WriteKind kind, std::size_t word);
    void start(std::string_view line);
    void open_block(std::string_view line);
    void refuse_block();

    bool has_current() const { return !current_name_.empty() && current_.is_open(); }
    bool copy_with_markers(WriteKind kind, const Marked& text, TextOut& out);
    void put_in_place();
    void drop_temp();
    void report_failed_write();
    void replace_current();
    std::string temp_shown() const;  // the temporary file's name as the log may show it

    const Store& store_;
    const Settings& settings_;
    Log& log_;

    std::string current_name_;  // empty: no current file
    std::string current_shown_;
    platform::File current_;
    bool created_ = false;           // "Datei" created the current file
    std::string line_end_ = "\r\n";  // the current file's own line end
    platform::File folder_lock_;

    std::string temp_name_;  // empty: no temporary file
    platform::File temp_;
    bool temp_ends_open_ = false;  // its last line has no line end yet
    bool copy_failed_ = false;

    bool append_ = false;
    std::string marker_ = kDefaultMarker;
    Blocks blocks_;
};

}  // namespace quildar
