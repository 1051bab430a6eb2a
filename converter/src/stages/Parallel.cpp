#include "stages/Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pelmor {

void ParallelFor(size_t count, size_t costPerItem, const std::function<void(size_t, size_t)>& body) {
  constexpr size_t kWorkPerThread = 1 << 18;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t work = count * std::max<size_t>(costPerItem, 1);
  const size_t threads = std::min({cores, count, std::max<size_t>(work / kWorkPerThread, 1)});
  if (threads <= 1) {
    if (count > 0) body(0, count);
    return;
  }
  // Small chunks handed out in turn, so that a slow thread does not hold up the rest. The
  // first failure (out of memory) stops the handing out and is raised on the caller's
  // thread once every thread has finished.
  const size_t chunk = std::max<size_t>(1, count / (threads * 8));
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto run = [&] {
    try {
      for (size_t begin; (begin = next.fetch_add(chunk)) < count;) body(begin, std::min(begin + chunk, count));
    } catch (...) {
      next = count;
      const std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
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
