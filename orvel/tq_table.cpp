/*
 * Keeps the live file objects in a fixed table and shuts them down together at the end of a run.
 * The message targets go first, so that a message printed during the shutdown is not written to a
 * file already destroyed.
 */
#include "tq_table.h"

#include <array>
#include <cstdlib>

#include "exit_code.h"
#include "platform/console.h"
#include "tq_file.h"
#include "tq_lib.h"
#include "tq_targets.h"

namespace orvel {
namespace {

enum class SlotState { NeverUsed, Free, InUse };

struct Slot {
    SlotState state = SlotState::NeverUsed;
    tqFile* file = nullptr;
};

std::array<Slot, tqFT::kSlots>& slots() {
    static std::array<Slot, tqFT::kSlots> table;
    return table;
}

}  // namespace

int tqFT::take(tqFile* file) {
    auto& table = slots();
    for (int i = 0; i < kSlots; ++i) {
        if (table[i].state != SlotState::InUse) {
            table[i] = Slot{SlotState::InUse, file};
            return i;
        }
    }
    return -1;
}

void tqFT::release(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    slots()[slot] = Slot{SlotState::Free, nullptr};
}

int tqFT::close_all() {
    targets_remove_all();
    int result = 0;
    auto& table = slots();
    // take() fills the lowest slot not in use and release() leaves Free, never NeverUsed, so
    // nothing in use lies behind the first NeverUsed slot.
    for (int i = 0; i < kSlots && table[i].state != SlotState::NeverUsed; ++i) {
        if (table[i].state != SlotState::InUse) continue;
        tqFile* f = table[i].file;
        if (f == nullptr) {
            platform::write_err(text_format("%s: tqFT.use without pointer (entry: %d)\n",
                                            tq_lib().program_name.c_str(), i));
            continue;
        }
        if (f->is_console()) continue;
        // Closed here because destroy() returns nothing; a failure sets the result, and the loop
        // still goes on to the remaining files.
        if (f->is_open() && f->close() != 0) result = code(Exit::kCloseFailed);
        tqFile::destroy(f);
    }
    return result;
}

void fatal_stop(int code) {
    int closed = tqFT::close_all();
    platform::flush_console();
    std::exit(closed != 0 ? closed : code);
}

}  // namespace orvel
