// Conditional blocks: the condition of a "Wenn" line and the stack of open blocks.
//
// A condition is a left operand, an operator made of "=", "<", ">" and "!=" in any order
// and number, and a right operand. A right operand in quotation marks compares texts
// (equality, case-blind); otherwise both sides are read as integers.
#pragma once

#include <optional>
#include <vector>

#include "expand.h"
#include "log.h"

namespace quildar {

struct Condition {
    Marked left;
    Marked right;
    bool equal = false;
    bool greater = false;
    bool less = false;
    bool negate = false;
};

// Splits an expanded condition; nothing when it holds no operator or nothing behind it.
std::optional<Condition> parse_condition(const Marked& text);

// Compares, logging what it compares.
bool holds(const Condition& c, Log& log);

class Blocks {
  public:
    static constexpr std::size_t kMaxOpen = 9;

    bool running() const { return open_.empty() || !open_.back(); }
    bool full() const { return open_.size() >= kMaxOpen; }
    void open(bool skipped) { open_.push_back(skipped); }
    void run_innermost() { open_.back() = false; }
    // Closes the innermost block; false when none is open.
    bool close();

  private:
    std::vector<bool> open_;  // per open block: skipped
};

}  // namespace quildar
