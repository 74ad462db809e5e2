// The run log: one tagged, time-stamped line per message, appended to a text file.
//
// Tags: "+" progress and results, "-" details of a step, "!" an error (the step named is
// skipped), "?" a warning (an input not recognised, a search that found nothing).
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace quildar {

// The prefix of an entry, without the line end that starts it: "+ 05 May 07:03:09 QDR  ".
std::string log_prefix(char tag, const std::tm& when);

class Log {
  public:
    virtual ~Log() = default;
    // False when the entry could not be written.
    bool add(char tag, std::string_view text);
    // The text of the most recent message, which debug mode echoes.
    const std::string& last_text() const { return last_; }
    // How many errors ("!") were reported so far.
    std::size_t errors() const { return errors_; }

  protected:
    virtual bool write_entry(char tag, std::string_view text) = 0;

  private:
    std::string last_;
    std::size_t errors_ = 0;
};

// The log file. It is opened on the first message and created readable and writable by
// its owner alone, since the result line holds the passwords. A line ends only when the
// next one begins, so a run's first entry follows an empty line.
//
// A log that cannot be written is said on the console: a log that cannot be opened once
// for every message (each one tries again), a log that takes no more bytes (a full disk)
// once. lost() then tells the run, which ends with a code of its own.
class FileLog final : public Log {
  public:
    explicit FileLog(std::string name) : name_(std::move(name)) {}
    void close();
    bool lost() const { return lost_; }
    const std::string& name() const { return name_; }

  private:
    bool write_entry(char tag, std::string_view text) override;
    bool write_failed();
    std::string name_;
    platform::File file_;
    bool lost_ = false;
    bool write_failure_said_ = false;
};

// A log kept in memory, for the tests of the parts that report through a log.
class MemoryLog final : public Log {
  public:
    struct Entry {
        char tag;
        std::string text;
    };
    std::vector<Entry> entries;
    // Every entry as "<tag> <text>", one a line.
    std::string dump() const;

  private:
    bool write_entry(char tag, std::string_view text) override {
        entries.push_back({tag, std::string(text)});
        return true;
    }
};

}  // namespace quildar
