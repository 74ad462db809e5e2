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

  private:
    Status(int e, std::string c) : err_(e), context_(std::move(c)) {}
    int err_ = 0;
    std::string context_;
};

}  // namespace platform
