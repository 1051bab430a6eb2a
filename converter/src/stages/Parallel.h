// Work split over the machine's cores.
#pragma once

#include <cstddef>
#include <functional>

namespace pelmor {

// Calls body(begin, end) on disjoint ranges that cover [0, count), on up to one thread per
// core; inline when the work (count x costPerItem, in rough multiply-adds) is too small
// to be worth a thread.
void ParallelFor(size_t count, size_t costPerItem, const std::function<void(size_t, size_t)>& body);

}  // namespace pelmor
