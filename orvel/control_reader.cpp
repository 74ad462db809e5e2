#include "control_reader.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "tq_targets.h"

namespace orvel {
namespace {

constexpr const char* kWhat = "control file";
constexpr std::size_t kIncludeBuffer = 512;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    return trim_right(s);
}

// KEY=value: the first "=" splits; false without one, with nothing before it, or with an
// empty value.
bool split_entry(std::string_view line, std::string* key, std::string* value) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    std::string_view v = trim(line.substr(eq + 1));
    if (v.empty()) return false;
    *key = std::string(trim_right(line.substr(0, eq)));
    *value = std::string(v);
    return true;
}

// The key of an entry line, for messages about a line that is refused: the text in front
// of its first "=" (none without one).
std::string key_of(std::string_view line) {
    std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(trim(line.substr(0, eq)));
}

class Reader {
  public:
    Reader(tqFile* top, const std::vector<TagEntry>& tags, const TagHandler& general)
        : cur_(top), tags_(tags), general_{"[General]", general} {}

    // Takes the top file, which is open; false when it is too large to be read.
    bool start(const char* initial);
    int run();

  private:
    enum class Mode { None, General, Handled, Unknown };

    struct Suspended {
        tqFile* file;
        unsigned long line;
        bool env;
    };

    const char* file_name() const { return cur_->full().c_str(); }
    bool included() const { return !chain_.empty(); }
    // "<what> `<text>' in <file> line <n>"; the text is left out for an included file.
    void about(const char* what, const std::string& text);
    std::uint64_t taken() const;
    bool take_budget(tqFile* file);
    void line_read(std::string raw, bool cut);
    std::string expand(std::string_view text, bool* cut);
    void directive(const std::string& line);
    void pragma(const std::string& line, std::string_view rest);
    void include(const std::string& line, std::string_view rest);
    void select(const std::string& name);
    void entry(const std::string& line, bool cut);

    tqFile* cur_;
    unsigned long line_ = 0;
    bool env_ = true;
    std::vector<Suspended> chain_;
    const std::vector<TagEntry>& tags_;
    TagEntry general_;
    Mode mode_ = Mode::None;
    const TagEntry* section_ = nullptr;
    bool any_section_ = false;
    std::uint64_t done_ = 0;  // bytes of the included files already read to their end
    bool too_large_ = false;
};

void Reader::about(const char* what, const std::string& text) {
    if (included())
        print_error("%s in %s line %lu\n", what, file_name(), line_);
    else
        print_error("%s `%s' in %s line %lu\n", what, text.c_str(), file_name(), line_);
}

// What the read has taken in: the files read to their end and the parts read of those
// still open.
std::uint64_t Reader::taken() const {
    std::uint64_t n = done_ + cur_->position();
    for (const Suspended& s : chain_) n += s.file->position();
    return n;
}

// A file is read only when it fits in what the read may still take in; reading stops one
// byte behind that, so a file that grows meanwhile shows.
bool Reader::take_budget(tqFile* file) {
    const std::uint64_t room = kControlReadMax - std::min(kControlReadMax, taken());
    const long long size = file->file_size();
    if (size < 0 || static_cast<std::uint64_t>(size) > room) return false;
    file->set_read_limit(room + 1);
    return true;
}

bool Reader::start(const char* initial) {
    env_ = initial == nullptr;
    if (!take_budget(cur_)) return false;
    if (initial != nullptr) select(initial);
    return true;
}

int Reader::run() {
    tqFile* top = cur_;
    std::string raw;
    std::uint64_t length = 0;
    for (;;) {
        const bool more = cur_->read_line(raw, kControlLineMax + 1, &length) != 0;
        if (taken() > kControlReadMax) {
            print_error("ERROR! %s %s does not end within %llu bytes\n", kWhat, file_name(),
                        static_cast<unsigned long long>(kControlReadMax));
            too_large_ = true;
            break;
        }
        if (!more) {
            if (chain_.empty()) break;
            done_ += cur_->position();
            tqFile::destroy(cur_);
            cur_ = chain_.back().file;
            line_ = chain_.back().line;
            env_ = chain_.back().env;
            chain_.pop_back();
            continue;
        }
        ++line_;
        line_read(std::move(raw), length > kControlLineMax);
    }
    // a read stopped inside includes leaves them open
    while (!chain_.empty()) {
        tqFile::destroy(cur_);
        cur_ = chain_.back().file;
        chain_.pop_back();
    }
    top->close();
    if (too_large_) return 0;
    if (!any_section_) print_error("no tags found in %s\n", top->full().c_str());
    return 1;
}

void Reader::line_read(std::string raw, bool cut) {
    // a line typed in UTF-8 becomes code page 437; one that code page cannot hold is
    // refused as a whole, so that no part of it is taken for something else
    if (platform::control_text_to_cp437(&raw) == platform::ControlText::kUnrepresentable) {
        const std::string key = included() ? std::string() : key_of(raw);
        print_error("invalid line in %s line %lu: %s%sa character that code page 437 cannot hold\n",
                    file_name(), line_, key.c_str(), key.empty() ? "" : " holds ");
        return;
    }
    std::string_view text = trim(raw);
    if (text.empty() || text[0] == ';') return;
    std::string line =
        env_ && text.find("${") != std::string_view::npos ? expand(text, &cut) : std::string(text);
    const bool special = !line.empty() && (line[0] == '#' || line[0] == '[');
    if (cut && special) {
        // a directive or a section line is taken whole or not at all
        print_error("line too long in %s line %lu: ignored\n", file_name(), line_);
        return;
    }
    if (!line.empty() && line[0] == '#') {
        // "#" and a letter is a directive; anything else behind "#" makes a comment
        if (line.size() > 1 && is_letter(line[1])) directive(line);
        return;
    }
    if (!line.empty() && line[0] == '[') {
        select(line);
        return;
    }
    entry(line, cut);
}

std::string Reader::expand(std::string_view text, bool* cut) {
    std::string out;
    auto append = [&out, cut](std::string_view part) {
        // the expanded line has the same limit as a line read; the rest is cut
        std::size_t room = kControlLineMax - out.size();
        if (part.size() > room) *cut = true;
        out.append(part.substr(0, std::min(room, part.size())));
    };
    std::size_t at = 0;
    for (;;) {
        std::size_t ref = text.find("${", at);
        if (ref == std::string_view::npos) break;
        append(text.substr(at, ref - at));
        std::size_t close = text.find('}', ref + 2);
        if (close == std::string_view::npos) {
            about("missing '}' at", std::string(text.substr(ref)));
            append("${");
            at = ref + 2;
            continue;
        }
        std::string name = platform::ascii_upper(text.substr(ref + 2, close - ref - 2));
        if (auto value = platform::get_env(name))
            append(*value);
        else if (included())
            print_error("environment variable not found in %s line %lu\n", file_name(), line_);
        else
            print_error("environment variable `%s' not found in %s line %lu\n", name.c_str(),
                        file_name(), line_);
        at = close + 1;
    }
    append(text.substr(at));
    return out;
}

void Reader::directive(const std::string& line) {
    std::string_view rest(line);
    rest.remove_prefix(1);
    for (std::string_view word : {std::string_view("include"), std::string_view("pragma")}) {
        if (platform::ascii_istarts_with(rest, word) && rest.size() > word.size() &&
            is_blank(rest[word.size()])) {
            std::string_view arg = trim(rest.substr(word.size()));
            if (word == "include")
                include(line, arg);
            else
                pragma(line, arg);
            return;
        }
    }
    about("unknown directive", line);
}

void Reader::pragma(const std::string& line, std::string_view rest) {
    std::string key, value;
    if (!split_entry(rest, &key, &value)) {
        about("invalid syntax", line);
        return;
    }
    if (platform::ascii_iequals(key, "EnvVars"))
        env_ = value_on(value);
    else
        about("unknown #pragma directive", line);
}

void Reader::include(const std::string& line, std::string_view rest) {
    std::string_view name = rest;
    if (!name.empty() && (name[0] == '"' || name[0] == '<')) {
        char closing = name[0] == '"' ? '"' : '>';
        name.remove_prefix(1);
        std::size_t end = name.rfind(closing);
        if (end != std::string_view::npos) name = name.substr(0, end);
    }
    if (name.empty()) {
        about("missing file name for", line);
        return;
    }
    std::string target;
    if ((name.size() >= 2 && name[0] == '\\' && name[1] == '\\') ||
        name.find(':') != std::string_view::npos)
        target = std::string(name);
    else if (platform::is_separator(name[0]))
        target = cur_->drive() + std::string(name);
    else
        target = cur_->dir() + std::string(name);

    std::string full = tqFileName(target).full();
    bool recursive = platform::ascii_iequals(full, cur_->full());
    for (const Suspended& s : chain_) recursive = recursive || s.file->full() == full;
    if (recursive) {
        about("recursive", line);
        for (auto it = chain_.rbegin(); it != chain_.rend(); ++it)
            print_error("from file %s line %lu\n", it->file->full().c_str(), it->line);
        return;
    }
    // the file layer refuses anything but an ordinary file (a device, a FIFO, a folder)
    tqFile* next = tqFile::create(target, kIncludeBuffer);
    // A name read from an included file is text of its line: the file layer's report
    // would show it, so the failure is told by the file and line that name it instead.
    next->set_silent(included());
    const bool opened = next->open(kReadOnly | kBinary, kDenyWrite, kPermRead | kPermWrite);
    next->set_silent(false);
    if (!opened) {
        if (included())
            print_error("can't open the file included in %s line %lu\n", file_name(), line_);
        else
            about("can't open", line);
        tqFile::destroy(next);
        return;
    }
    // what the read has taken in so far counts: the file must fit in the rest
    if (!take_budget(next)) {
        about("file too large for", line);
        tqFile::destroy(next);
        return;
    }
    print_error("including %s %s\n", kWhat, next->full().c_str());
    chain_.push_back(Suspended{cur_, line_, env_});
    cur_ = next;
    line_ = 0;
    env_ = true;
}

void Reader::select(const std::string& name) {
    any_section_ = true;
    if (platform::ascii_iequals(name, general_.name)) {
        mode_ = Mode::General;
        section_ = &general_;
        return;
    }
    for (const TagEntry& tag : tags_) {
        if (!platform::ascii_iequals(name, tag.name)) continue;
        section_ = &tag;
        if (tag.handler) {
            mode_ = Mode::Handled;
        } else {
            mode_ = Mode::Unknown;
            print_error("no function supplied for tag %s in %s line %lu\n", tag.name.c_str(),
                        file_name(), line_);
        }
        return;
    }
    mode_ = Mode::Unknown;
    section_ = nullptr;
    if (included())
        print_error("unknown tag in %s line %lu\n", file_name(), line_);
    else
        print_error("unknown tag %s in %s line %lu\n", name.c_str(), file_name(), line_);
}

void Reader::entry(const std::string& line, bool cut) {
    if (mode_ != Mode::General && mode_ != Mode::Handled) return;
    std::string key, value;
    if (!split_entry(line, &key, &value)) {
        // a line too long to be taken, or one of an included file, is not shown
        if (included() || cut)
            print_error("invalid %s entry in %s line %lu%s\n", section_->name.c_str(), file_name(),
                        line_, cut ? " (a line of more than 2047 characters)" : "");
        else
            print_error("invalid %s entry in %s line %lu: %s\n", section_->name.c_str(),
                        file_name(), line_, line.c_str());
        return;
    }
    if (section_->handler)
        section_->handler(*section_, ControlPos{cur_, line_, cut, included()}, key, value,
                          value_on(value));
}

}  // namespace

bool value_on(std::string_view value) {
    char first = value.empty() ? '\0' : platform::ascii_lower(value[0]);
    if (first == 'n' || first == '0' || first == 'f') return false;
    return !(value.size() >= 3 && platform::ascii_lower(value[1]) == 'f' &&
             platform::ascii_lower(value[2]) == 'f');
}

int read_control_file(tqFile* file, const std::vector<TagEntry>& tags, const TagHandler& general,
                      const char* initial) {
    if (!platform::exists(file->full())) {
        print_error("no %s %s\n", kWhat, file->full().c_str());
        return 0;
    }
    if (!file->open(kReadOnly | kBinary, kDenyWrite, kPermRead | kPermWrite)) {
        print_error("ERROR! can't open %s %s\n", kWhat, file->full().c_str());
        return 0;
    }
    Reader reader(file, tags, general);
    if (!reader.start(initial)) {
        print_error("ERROR! %s %s is larger than %llu bytes\n", kWhat, file->full().c_str(),
                    static_cast<unsigned long long>(kControlReadMax));
        file->close();
        return 0;
    }
    print_error("reading %s %s\n", kWhat, file->full().c_str());
    return reader.run();
}

}  // namespace orvel
