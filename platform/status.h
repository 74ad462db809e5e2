// Status values: every platform call reports success or an errno with context.
#pragma once

#include <string>
#include <utility>

namespace platform {

class Status {
  public:
    Status() = default;
    static Status Ok() { return Status(); }
    // An error with the errno value and what was being done ("open QUILDAR.TXT").
    static Status Error(int errnum, std::string context) {
        return Status(errnum == 0 ? -1 : errnum, std::move(context));
    }
    static Status FromErrno(std::string context);  // uses the current errno

    bool ok() const { return err_ == 0; }
    int err() const { return err_; }  // errno value, -1 when there is none
    const std::string& context() const { return context_; }
    std::string message() const;  // "context: strerror"

    // What went wrong, in the words the programs use (no errno compares outside platform/).
    bool is_missing() const;      // the file or a folder on its way does not exist
    bool is_busy() const;         // another program holds it (a lock taken without waiting)
    bool already_exists() const;  // an exclusive create found the name taken
    bool is_short() const;        // the file ends before the length that was asked for
    bool is_read_only() const;    // the file may not be written (refused before any change)
    bool is_no_space() const;     // the disk is full or a file-size limit was reached

  private:
    Status(int e, std::string c) : err_(e), context_(std::move(c)) {}
    int err_ = 0;
    std::string context_;
};

}  // namespace platform
