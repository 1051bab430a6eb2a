#include "threads/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pelmor {

void ParallelFor(size_t count, size_t costPerItem, const std::function<void(size_t, size_t)>& body) {
  ParallelSteps({{count, costPerItem, body}});
}

void ParallelSteps(const std::vector<ParallelStep>& steps) {
  constexpr size_t kWorkPerThread = 1 << 18;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  size_t threads = 1;
  for (const ParallelStep& step : steps) {
    const size_t work = step.count * std::max<size_t>(step.costPerItem, 1);
    threads = std::max(threads, std::min({cores, step.count, std::max<size_t>(work / kWorkPerThread, 1)}));
  }
  if (threads <= 1) {
    for (const ParallelStep& step : steps)
      if (step.count > 0) step.body(0, step.count);
    return;
  }
  // Small chunks handed out in turn, so that a slow thread does not hold up the rest. A
  // step ends when all its items are done, however many threads there turned out to be.
  // The first failure (out of memory) stops the handing out; every thread then runs
  // through the rest without work.
  struct StepState {
    std::atomic<size_t> next{0};
    size_t done = 0;  // under lock
  };
  const std::unique_ptr<StepState[]> state(new StepState[steps.size()]);
  std::mutex lock;
  std::condition_variable stepEnded;
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  auto run = [&] {
    for (size_t s = 0; s < steps.size(); ++s) {
      const ParallelStep& step = steps[s];
      const size_t chunk = std::max<size_t>(1, step.count / (threads * 8));
      size_t mine = 0;
      try {
        for (size_t begin; !failed && (begin = state[s].next.fetch_add(chunk)) < step.count;) {
          const size_t end = std::min(begin + chunk, step.count);
          step.body(begin, end);
          mine += end - begin;
        }
      } catch (...) {
        const std::lock_guard<std::mutex> guard(lock);
        if (!failure) failure = std::current_exception();
        failed = true;
        stepEnded.notify_all();
      }
      std::unique_lock<std::mutex> guard(lock);
      state[s].done += mine;
      if (state[s].done == step.count) stepEnded.notify_all();
      stepEnded.wait(guard, [&] { return state[s].done == step.count || failed; });
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  for (size_t t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // the threads there are do the rest
    }
  }
  run();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace pelmor
