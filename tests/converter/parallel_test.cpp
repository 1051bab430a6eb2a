#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <vector>

#include "stages/Parallel.h"

namespace pelmor {
namespace {

TEST(ParallelFor, CoversEveryItemOnce) {
  for (const size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{100000}}) {
    std::vector<std::atomic<int>> seen(count);
    ParallelFor(count, 1000, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) ++seen[i];
    });
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i], 1) << count << " " << i;
  }
}

// Running out of memory on a worker reaches the caller as the exception, not as the end of
// the process.
TEST(ParallelFor, FailureOnAThreadReachesTheCaller) {
  EXPECT_THROW(ParallelFor(1000, 1 << 20,
                           [](size_t begin, size_t end) {
                             if (begin <= 500 && 500 < end) throw std::bad_alloc();
                           }),
               std::bad_alloc);
}

// A step reads what every range of the step before wrote, an empty step between them
// included.
TEST(ParallelSteps, EachStepFollowsTheWholeOfTheOneBefore) {
  constexpr size_t kCount = 100000;
  std::vector<size_t> written(kCount, 0);
  std::atomic<size_t> misses{0};
  ParallelSteps({{kCount, 1000, [&](size_t begin, size_t end) { for (size_t i = begin; i < end; ++i) written[i] = i + 1; }},
                 {0, 1000, [](size_t, size_t) { FAIL() << "no items"; }},
                 {kCount, 1000, [&](size_t begin, size_t end) {
                    for (size_t i = begin; i < end; ++i) {
                      const size_t j = (i * 7919) % kCount;  // mostly another thread's
                      if (written[j] != j + 1) ++misses;
                    }
                  }}});
  EXPECT_EQ(misses, 0u);
}

TEST(ParallelSteps, AFailureSkipsTheStepsAfterIt) {
  std::atomic<size_t> later{0};
  EXPECT_THROW(ParallelSteps({{1000, 1 << 20,
                               [](size_t begin, size_t end) {
                                 if (begin <= 500 && 500 < end) throw std::bad_alloc();
                               }},
                              {1000, 1 << 20, [&](size_t begin, size_t end) { later += end - begin; }}}),
               std::bad_alloc);
  EXPECT_EQ(later, 0u);
}

}  // namespace
}  // namespace pelmor
