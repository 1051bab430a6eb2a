// How much memory this process can still take.
#pragma once

#include <cstdint>

namespace pelmor::cli {

// The smaller of the memory the system has available and the address space this process
// has left (what bounds a 32-bit process, or one under an address space limit); 0 when
// the system does not say.
uint64_t AvailableMemory();

}  // namespace pelmor::cli
