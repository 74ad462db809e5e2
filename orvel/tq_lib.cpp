/*
 * Holds the one shared settings object, built on first use.
 */
#include "tq_lib.h"

namespace orvel {

tqLib& tq_lib() {
    static tqLib lib;
    return lib;
}

}  // namespace orvel
