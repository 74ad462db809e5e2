// A file name resolved to a full path, with its drive, directory and base name.
#pragma once

#include <string>
#include <string_view>

namespace orvel {

class tqFileName {
  public:
    // `directory` marks the name as a directory; its full path then ends in a separator.
    explicit tqFileName(std::string_view name = {}, bool directory = false);
    // A directory and a name joined; an empty name gives a directory name.
    static tqFileName joined(std::string_view dir, std::string_view name);
    virtual ~tqFileName() = default;

    tqFileName(const tqFileName&) = default;
    tqFileName& operator=(const tqFileName&) = default;

    const std::string& name() const { return name_; }
    // Empty when the name cannot be resolved (longer than the system allows).
    const std::string& full() const { return full_; }
    bool is_dir() const { return dir_flag_; }

    // The full path up to its first separator (behind an optional leading "\\").
    const std::string& drive() const;
    // The full path up to and including its last separator; a directory's whole path.
    const std::string& dir() const;
    // The last component up to its last ".", unless that "." is its first character.
    const std::string& base() const;

  protected:
    void assign(std::string_view name, bool directory);

  private:
    std::string name_;
    std::string full_;
    bool dir_flag_ = false;
    mutable bool parts_done_ = false;
    mutable std::string drive_, dir_, base_;
    void split() const;
};

// Joins a directory and a name as the layer does: a separator goes between unless the
// directory is empty or already ends in "\", "/" or ":".
std::string join_name(std::string_view dir, std::string_view name);

// The longest full path the system accepts, terminator included.
std::size_t path_limit();

}  // namespace orvel
