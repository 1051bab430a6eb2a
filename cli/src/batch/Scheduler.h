// Runs the jobs of a convert run on threads of their own, chain by chain (batch/Chains.h),
// and lets one caller follow them in walk order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/BatchBuffers.h"
#include "batch/Chains.h"
#include "batch/ConvertOptions.h"
#include "batch/Jobs.h"
#include "batch/MemoryBudget.h"

namespace pelmor::cli {

// At most this many conversions run at once: beyond it the converter's temporary
// names in one folder could run out.
inline constexpr unsigned kMaxJobs = 64;

// The number of cores, within 1 to kMaxJobs.
unsigned DefaultJobs();

class Scheduler {
 public:
  // Starts options.jobs threads, or one a chain where there are fewer chains. One job at
  // a time holds what it needs; several share what the system has left (MemoryBudget).
  Scheduler(std::vector<Job>& jobs, const ConvertOptions& options);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Waits until jobs[next] is finished, calling onWait with the count of finished jobs
  // after each tick of waiting. Returns the end of the run of finished jobs that begins
  // at next, and in finishedCount how many jobs are finished in all.
  size_t AwaitFinished(size_t next, std::chrono::milliseconds tick, const std::function<void(size_t)>& onWait,
                       size_t& finishedCount);
  // The bytes of the finished jobs' documents.
  uint64_t FinishedBytes();
  // Waits for the threads to end.
  void Join();

 private:
  void Work();

  std::vector<Job>& jobs_;
  const ConvertOptions& options_;
  const std::vector<std::vector<size_t>> chains_;
  const size_t threadCount_;
  Dispatcher dispatcher_;
  MemoryBudget budget_;
  const BatchBuffers keepBuffers_;
  std::mutex mutex_;
  std::condition_variable jobDone_;
  std::vector<char> done_;
  size_t doneCount_ = 0;
  uint64_t doneBytes_ = 0;
  size_t awaitedJob_ = 0;  // the job whose line is printed next
  std::vector<std::thread> threads_;
};

}  // namespace pelmor::cli
