// What happens when memory is exhausted.
#pragma once

#include <cstddef>

namespace orvel {

// Reports the failed request of `size` bytes. Stops the program with the out-of-memory
// exit code unless that is 0; then returns 0 and the allocation fails.
int out_of_memory(std::size_t size);

// Allocates `size` bytes (free them with std::free), running the handling above when the
// heap cannot give them. nullptr only when the handling let the allocation fail.
void* tq_alloc(std::size_t size);

// Makes every other allocation of the program end in the same handling.
void install_memory_handler();

}  // namespace orvel
