// tqFT: the table of every live file object, so that everything can be closed at the
// end of a run or at a fatal stop.
#pragma once

namespace orvel {

class tqFile;

class tqFT {
  public:
    static constexpr int kSlots = 255;

    // Enters the object in the first slot not in use; -1 when all are in use.
    static int take(tqFile* file);
    static void release(int slot);

    // Removes all message targets and closes and destroys every file object except the
    // two console objects. Returns 0, or 254 when a file could not be closed.
    static int close_all();
};

// Closes everything and ends the program with `code` (254 when a close failed).
[[noreturn]] void fatal_stop(int code);

}  // namespace orvel
