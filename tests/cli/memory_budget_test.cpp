// The memory budget of pelmor convert -j N: who is admitted beside whom, in which order,
// and the second, lone attempt of a document that ran out of memory beside others.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "batch/MemoryBudget.h"

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "pipeline/ConversionMemory.h"
#include "PsdWriter.h"
#include "TestFiles.h"
#include "pelmor/pelmor.h"
#endif

namespace {

using pelmor::cli::MemoryBudget;

// A job that asks for room on its own thread; admitted() tells whether it got it.
class Waiter {
 public:
  Waiter(MemoryBudget& budget, uint64_t bytes, bool alone = false)
      : thread_([this, &budget, bytes, alone] {
          lease_ = budget.Admit(bytes, alone);
          admitted_ = true;
        }) {}
  ~Waiter() {
    if (thread_.joinable()) thread_.join();
  }
  // A short wait: a job that should stay out is given the chance to get in wrongly.
  bool AdmittedSoon() {
    for (int i = 0; i < 20 && !admitted_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return admitted_;
  }
  const MemoryBudget::Lease& Lease() {
    thread_.join();
    return lease_;
  }

 private:
  std::atomic<bool> admitted_{false};
  MemoryBudget::Lease lease_;
  std::thread thread_;
};

TEST(MemoryBudget, AdmitsWhatFitsBesideTheJobsRunning) {
  MemoryBudget budget(100);
  const auto a = budget.Admit(60, false);
  const auto b = budget.Admit(40, false);  // exactly full
  Waiter c(budget, 1);
  EXPECT_FALSE(c.AdmittedSoon());
  budget.Release(a);
  EXPECT_TRUE(c.AdmittedSoon());
  EXPECT_FALSE(budget.Release(b));
  EXPECT_FALSE(budget.Release(c.Lease()));
}

TEST(MemoryBudget, TakesTurnsSoALargeJobIsNotPassedOver) {
  MemoryBudget budget(100);
  const auto small = budget.Admit(30, false);
  Waiter large(budget, 90);
  ASSERT_FALSE(large.AdmittedSoon());
  Waiter later(budget, 10);  // would fit now, but its turn is after the large one's
  EXPECT_FALSE(later.AdmittedSoon());
  budget.Release(small);
  EXPECT_TRUE(large.AdmittedSoon());
  EXPECT_TRUE(later.AdmittedSoon());
  budget.Release(large.Lease());
  budget.Release(later.Lease());
}

TEST(MemoryBudget, WhatExceedsTheWholeBudgetRunsAloneAndIsNeverRefused) {
  MemoryBudget budget(100);
  const auto small = budget.Admit(10, false);
  Waiter huge(budget, 1000);
  EXPECT_FALSE(huge.AdmittedSoon());
  EXPECT_TRUE(budget.Release(small));  // nobody ran beside it
  ASSERT_TRUE(huge.AdmittedSoon());
  Waiter beside(budget, 1);
  EXPECT_FALSE(beside.AdmittedSoon());
  EXPECT_TRUE(budget.Release(huge.Lease()));
  EXPECT_TRUE(beside.AdmittedSoon());
  budget.Release(beside.Lease());
}

TEST(MemoryBudget, AloneWaitsForTheOthersAndKeepsThemOut) {
  MemoryBudget budget(100);
  const auto first = budget.Admit(10, false);
  Waiter alone(budget, 10, true);
  EXPECT_FALSE(alone.AdmittedSoon());
  budget.Release(first);
  ASSERT_TRUE(alone.AdmittedSoon());
  Waiter other(budget, 10);
  EXPECT_FALSE(other.AdmittedSoon());
  EXPECT_TRUE(budget.Release(alone.Lease()));
  EXPECT_TRUE(other.AdmittedSoon());
  budget.Release(other.Lease());
}

TEST(MemoryBudget, ReleaseTellsWhetherAnotherRanBeside) {
  MemoryBudget budget(100);
  const auto a = budget.Admit(10, false);
  EXPECT_TRUE(budget.Release(a));
  const auto b = budget.Admit(10, false);
  const auto c = budget.Admit(10, false);  // admitted while b runs: neither ran alone
  EXPECT_FALSE(budget.Release(b));
  EXPECT_FALSE(budget.Release(c));
}

TEST(MemoryBudget, GivenInMebibytes) {
  EXPECT_EQ(pelmor::cli::ConversionBudget(1), uint64_t{1} << 20);
  EXPECT_EQ(pelmor::cli::ConversionBudget(3000), uint64_t{3000} << 20);
  const uint64_t automatic = pelmor::cli::ConversionBudget(0);
  EXPECT_GT(automatic, uint64_t{0});
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// A conversion that runs out of memory beside another job is made once more when it can
// run alone, and then succeeds: the budget was wrong (here: far too large), the result
// is not. The other job holds real address space until shortly after the first attempt.
TEST(MemoryBudget, ConversionOutOfMemoryBesideOthersIsRepeatedAlone) {
  using namespace pelmor_test;
  TempDir dir;
  const std::string path = dir / "wall.psd";
  ASSERT_EQ(RunInChild([&] {
              Psd psd;
              psd.width = psd.height = 2048;
              psd.compression = 1;
              psd.planes.assign(4, Bytes(size_t{2048} * 2048, 0x33));
              WriteBytes(path, EncodePsd(psd));
              return 0;
            }),
            0);
  const uint64_t estimate = pelmor::EstimateConversionMemory(path.c_str());
  const int32_t result = RunInChild([&] {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 1);
    MemoryBudget budget(uint64_t{1} << 40);
    std::atomic<bool> holding{false};
    std::thread other([&] {
      const auto lease = budget.Admit(1, false);
      std::vector<char> room(estimate);  // leaves too little beside it for the conversion
      holding = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::vector<char>().swap(room);
      budget.Release(lease);
    });
    while (!holding) std::this_thread::yield();
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t bytes = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + estimate / 2;
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
    // Beside the other job's room the first attempt runs out; once that is freed, the second
    // has the estimate and half as much again.
    const int32_t r = pelmor::cli::ConvertWithin(budget, path);
    other.join();
    return r;
  });
  EXPECT_EQ(result, PELMOR_OK);
  EXPECT_TRUE(Exists(dir / "wall.raw"));
}
#endif

}  // namespace
