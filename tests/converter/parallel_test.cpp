/*
 * Drives the splitting of work over threads and the count of finished pieces, both with bodies
 * that record what they were given. Each body gets a half-open range of items, begin up to but not
 * including end, and may run on several threads at once, so shared counters are atomic and the
 * plain vector is written by one range per index. The checks stand after the call, so they hold
 * only if it comes back once its ranges are done.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "threads/FinishedPrefix.h"
#include "threads/Parallel.h"

namespace pelmor {
namespace {

TEST(ParallelFor, CoversEveryItemOnce) {
  for (const size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{100000}}) {
    std::vector<std::atomic<int>> seen(count);
    ParallelFor(count, 1000, [&](size_t begin, size_t end) {
      // Atomic, so that two overlapping ranges would both be counted and show as 2.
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
                             // Just one half-open range holds item 500 however the 1000 items are
                             // split, so there is one throw.
                             if (begin <= 500 && 500 < end) throw std::bad_alloc();
                           }),
               std::bad_alloc);
}

// A step reads what every range of the step before wrote, an empty step between them
// included.
TEST(ParallelSteps, EachStepFollowsTheWholeOfTheOneBefore) {
  constexpr size_t kCount = 100000;
  // 0 means not written, since the first step stores i + 1.
  std::vector<size_t> written(kCount, 0);
  std::atomic<size_t> misses{0};
  ParallelSteps({{kCount, 1000, [&](size_t begin, size_t end) { for (size_t i = begin; i < end; ++i) written[i] = i + 1; }},
                 {0, 1000, [](size_t, size_t) { FAIL() << "no items"; }},
                 {kCount, 1000, [&](size_t begin, size_t end) {
                    for (size_t i = begin; i < end; ++i) {
                      // 7919 shares no factor with 100000, so j takes each index once: i = 13
                      // gives 102947 % 100000 = 2947.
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

TEST(FinishedPrefix, ReportsEachNewRunFromTheFirstPieceInOrder) {
  struct Case {
    std::vector<size_t> order;
    std::vector<size_t> reports;
  };
  // Order 1, 0, 3, 2 reports nothing for 1, then 2 when 0 closes the gap, nothing for 3, then 4. A
  // piece finished twice adds nothing: 0, 0 reports 1 once.
  for (const Case& c : {Case{{0, 1, 2}, {1, 2, 3}}, Case{{2, 1, 0}, {3}}, Case{{1, 0, 3, 2}, {2, 4}},
                        Case{{1, 1, 2, 0}, {3}}, Case{{0, 0}, {1}}}) {
    std::vector<size_t> reports;
    FinishedPrefix prefix(*std::max_element(c.order.begin(), c.order.end()) + 1,
                          [&](size_t n) { reports.push_back(n); });
    for (const size_t piece : c.order) prefix.Finish(piece);
    EXPECT_EQ(reports, c.reports);
  }
}

TEST(FinishedPrefix, ReportsGrowWhateverThreadFinishesAPiece) {
  constexpr size_t kPieces = 20000;
  std::vector<size_t> reports;
  // The vector has no lock, so the test also needs the reports to come one at a time.
  FinishedPrefix prefix(kPieces, [&](size_t n) { reports.push_back(n); });
  ParallelFor(kPieces, 1 << 20, [&](size_t begin, size_t end) {
    // Runs each range backwards, so pieces finish out of order; the test before the decrement
    // keeps an unsigned i from wrapping at begin 0.
    for (size_t i = end; i-- > begin;) prefix.Finish(i);
  });
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  // No equal neighbours in a sorted list means each report is larger than the last.
  EXPECT_EQ(std::adjacent_find(reports.begin(), reports.end()), reports.end());
  EXPECT_EQ(reports.back(), kPieces);
}

}  // namespace
}  // namespace pelmor
