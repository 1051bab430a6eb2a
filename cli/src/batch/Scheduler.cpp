/*
 * Worker threads take whole chains from the dispatcher and run the jobs of a chain one after the
 * other, so jobs of one chain never overlap. One mutex guards the finished flags, the totals and
 * the awaited index, through which AwaitFinished follows the work.
 */
#include "batch/Scheduler.h"

#include <algorithm>

namespace pelmor::cli {

// hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
unsigned DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, kMaxJobs);
}

Scheduler::Scheduler(std::vector<Job>& jobs, const ConvertOptions& options)
    : jobs_(jobs),
      options_(options),
      chains_(Chains(jobs)),
      threadCount_(std::min<size_t>(std::clamp(options.jobs, 1u, kMaxJobs), chains_.size())),
      dispatcher_(jobs, chains_, threadCount_),
      budget_(threadCount_ > 1 && !options.dryRun ? ConversionBudget(options.memoryMiB) : MemoryBudget::kUnlimited),
      done_(jobs.size(), 0) {
  for (size_t t = 0; t < threadCount_; ++t) threads_.emplace_back([this] { Work(); });
}

Scheduler::~Scheduler() { Join(); }

void Scheduler::Join() {
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

uint64_t Scheduler::FinishedBytes() {
  std::lock_guard lock(mutex_);
  return doneBytes_;
}

void Scheduler::Work() {
  for (size_t c; dispatcher_.Take(c);) {
    for (size_t i : chains_[c]) {
      RunJob(jobs_[i], options_, budget_);
      bool awaited;
      {
        std::lock_guard lock(mutex_);
        // Set under the lock after RunJob, so whoever sees the flag there also sees the job's
        // results.
        done_[i] = 1;
        ++doneCount_;
        doneBytes_ += jobs_[i].bytes;
        awaited = i == awaitedJob_;
      }
      if (awaited) jobDone_.notify_one();
    }
  }
}

size_t Scheduler::AwaitFinished(size_t next, std::chrono::milliseconds tick,
                                const std::function<void(size_t)>& onWait, size_t& finishedCount) {
  std::unique_lock lock(mutex_);
  awaitedJob_ = next;
  while (!done_[next]) {
    jobDone_.wait_for(lock, tick);
    finishedCount = doneCount_;
    // onWait runs unlocked: it may call FinishedBytes, which takes this same mutex, and workers
    // can go on recording.
    lock.unlock();
    onWait(finishedCount);
    lock.lock();
  }
  size_t ready = next;
  while (ready < jobs_.size() && done_[ready]) ++ready;
  finishedCount = doneCount_;
  return ready;
}

}  // namespace pelmor::cli
