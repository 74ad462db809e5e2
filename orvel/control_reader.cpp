#include "control_reader.h"

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "tq_targets.h"

namespace orvel {
namespace {

constexpr const char* kWhat = "control file";
constexpr std::size_t kIncludeBuffer = 512;

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool same_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool starts_nocase(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && same_nocase(text.substr(0, head.size()), head);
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

class Reader {
  public:
    Reader(tqFile* top, const std::vector<TagEntry>& tags, const TagHandler& general)
        : cur_(top), tags_(tags), general_{"[General]", general} {}

    int run(const char* initial);

  private:
    enum class Mode { None, General, Handled, Unknown };

    struct Suspended {
        tqFile* file;
        unsigned long line;
        bool env;
    };

    const char* file_name() const { return cur_->full().c_str(); }
    void line_read(std::string_view raw);
    std::string expand(std::string_view text);
    void directive(const std::string& line);
    void pragma(const std::string& line, std::string_view rest);
    void include(const std::string& line, std::string_view rest);
    void select(const std::string& name);
    void entry(const std::string& line);

    tqFile* cur_;
    unsigned long line_ = 0;
    bool env_ = true;
    std::vector<Suspended> chain_;
    const std::vector<TagEntry>& tags_;
    TagEntry general_;
    Mode mode_ = Mode::None;
    const TagEntry* section_ = nullptr;
    bool any_section_ = false;
};

int Reader::run(const char* initial) {
    tqFile* top = cur_;
    env_ = initial == nullptr;
    if (initial != nullptr) select(initial);
    std::string raw;
    for (;;) {
        if (cur_->read_line(raw, kControlLineMax + 1) == 0) {
            if (chain_.empty()) break;
            tqFile::destroy(cur_);
            cur_ = chain_.back().file;
            line_ = chain_.back().line;
            env_ = chain_.back().env;
            chain_.pop_back();
            continue;
        }
        ++line_;
        line_read(raw);
    }
    top->close();
    if (!any_section_) print_error("no tags found in %s\n", top->full().c_str());
    return 1;
}

void Reader::line_read(std::string_view raw) {
    std::string_view text = trim(raw);
    if (text.empty() || text[0] == ';') return;
    std::string line =
        env_ && text.find("${") != std::string_view::npos ? expand(text) : std::string(text);
    if (!line.empty() && line[0] == '#') {
        // "#" and a letter is a directive; anything else behind "#" makes a comment
        if (line.size() > 1 && is_letter(line[1])) directive(line);
        return;
    }
    if (!line.empty() && line[0] == '[') {
        select(line);
        return;
    }
    entry(line);
}

std::string Reader::expand(std::string_view text) {
    std::string out;
    auto append = [&out](std::string_view part) {
        // the expanded line has the same limit as a line read; the rest is cut
        std::size_t room = kControlLineMax - out.size();
        out.append(part.substr(0, std::min(room, part.size())));
    };
    std::size_t at = 0;
    for (;;) {
        std::size_t ref = text.find("${", at);
        if (ref == std::string_view::npos) break;
        append(text.substr(at, ref - at));
        std::size_t close = text.find('}', ref + 2);
        if (close == std::string_view::npos) {
            print_error("missing '}' at `%s' in %s line %lu\n",
                        std::string(text.substr(ref)).c_str(), file_name(), line_);
            append("${");
            at = ref + 2;
            continue;
        }
        std::string name(text.substr(ref + 2, close - ref - 2));
        for (char& c : name) c = upper(c);
        if (auto value = platform::get_env(name))
            append(*value);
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
        if (starts_nocase(rest, word) && rest.size() > word.size() && is_blank(rest[word.size()])) {
            std::string_view arg = trim(rest.substr(word.size()));
            if (word == "include")
                include(line, arg);
            else
                pragma(line, arg);
            return;
        }
    }
    print_error("unknown directive `%s' in %s line %lu\n", line.c_str(), file_name(), line_);
}

void Reader::pragma(const std::string& line, std::string_view rest) {
    std::string key, value;
    if (!split_entry(rest, &key, &value)) {
        print_error("invalid syntax `%s' in %s line %lu\n", line.c_str(), file_name(), line_);
        return;
    }
    if (same_nocase(key, "EnvVars"))
        env_ = value_on(value);
    else
        print_error("unknown #pragma directive `%s' in %s line %lu\n", line.c_str(), file_name(),
                    line_);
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
        print_error("missing file name for `%s' in %s line %lu\n", line.c_str(), file_name(),
                    line_);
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
    bool recursive = same_nocase(full, cur_->full());
    for (const Suspended& s : chain_) recursive = recursive || s.file->full() == full;
    if (recursive) {
        print_error("recursive `%s' in %s line %lu\n", line.c_str(), file_name(), line_);
        for (auto it = chain_.rbegin(); it != chain_.rend(); ++it)
            print_error("from file %s line %lu\n", it->file->full().c_str(), it->line);
        return;
    }
    tqFile* next = tqFile::create(target, kIncludeBuffer);
    if (!next->open(kReadOnly | kBinary, kDenyWrite, kPermRead | kPermWrite)) {
        print_error("can't open `%s' in %s line %lu\n", line.c_str(), file_name(), line_);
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
    if (same_nocase(name, general_.name)) {
        mode_ = Mode::General;
        section_ = &general_;
        return;
    }
    for (const TagEntry& tag : tags_) {
        if (!same_nocase(name, tag.name)) continue;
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
    print_error("unknown tag %s in %s line %lu\n", name.c_str(), file_name(), line_);
}

void Reader::entry(const std::string& line) {
    if (mode_ != Mode::General && mode_ != Mode::Handled) return;
    std::string key, value;
    if (!split_entry(line, &key, &value)) {
        print_error("invalid %s entry in %s line %lu: %s\n", section_->name.c_str(), file_name(),
                    line_, line.c_str());
        return;
    }
    if (section_->handler)
        section_->handler(*section_, ControlPos{cur_, line_}, key, value, value_on(value));
}

}  // namespace

bool value_on(std::string_view value) {
    char first = value.empty() ? '\0' : lower(value[0]);
    if (first == 'n' || first == '0' || first == 'f') return false;
    return !(value.size() >= 3 && lower(value[1]) == 'f' && lower(value[2]) == 'f');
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
    print_error("reading %s %s\n", kWhat, file->full().c_str());
    Reader reader(file, tags, general);
    return reader.run(initial);
}

}  // namespace orvel
