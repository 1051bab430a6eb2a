// Whole-image stages split their rows over the cores; the default conversion never does.
#pragma once

#include <cstdint>
#include <functional>

namespace pelmor {

// Calls work(first, last) on bands of [0, rows) that together cover it, in parallel,
// and returns when all are done. Small images stay on the calling thread.
void ParallelRows(uint32_t rows, const std::function<void(uint32_t first, uint32_t last)>& work,
                  uint64_t texelsPerRow = 1024);

}  // namespace pelmor
