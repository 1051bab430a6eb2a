// Work split over the machine's cores.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace pelmor {

// Calls body(begin, end) on disjoint ranges that cover [0, count), on up to one thread per
// core; inline when the work (count x costPerItem, in rough multiply-adds) is too small
// to be worth a thread.
void ParallelFor(size_t count, size_t costPerItem, const std::function<void(size_t, size_t)>& body);

struct ParallelStep {
  size_t count;
  size_t costPerItem;
  std::function<void(size_t, size_t)> body;
};

// The steps in turn, each split as ParallelFor splits its range, where a step begins only
// once every range of the one before has ended. The threads are made once for them all,
// which is what a short step would otherwise spend most of its time on. A failure skips
// the steps after it and is raised on the caller's thread.
void ParallelSteps(const std::vector<ParallelStep>& steps);

}  // namespace pelmor
