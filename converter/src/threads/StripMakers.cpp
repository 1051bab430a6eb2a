/*
 * Fills a ring of strips on several threads while one caller takes them in order. Each maker
 * claims the next strip number, waits until its slot is free, makes the strip unlocked and marks
 * the slot. The caller pairs Take with Release, which frees slots for later strips. One lock and
 * one condition variable guard the shared counters.
 */
#include "threads/StripMakers.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace pelmor {

unsigned StripMakers::Worth(size_t strips) {
  // Besides the caller and the writing thread; three outrun the writing on any machine.
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores < 3 || strips < 8) return 0;
  // Three cores give one maker, four give two, five or more give three.
  return std::min(3u, cores - 2);
}

StripMakers::StripMakers(MakeRows make, size_t scratchBytes, uint8_t* ring, size_t slots, size_t stripBytes,
                         size_t stripRows, size_t strips, unsigned threads, std::function<bool(uint64_t)> written)
    : make_(std::move(make)),
      ring_(ring),
      slots_(slots),
      stripBytes_(stripBytes),
      stripRows_(stripRows),
      strips_(strips),
      written_(std::move(written)),
      scratch_(threads, std::vector<uint8_t>(scratchBytes)),
      made_(slots, 0) {
  threads_.reserve(threads);  // no thread started is lost to a growing vector
  try {
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back(&StripMakers::Make, this, scratch_[t].data());
  } catch (const std::system_error&) {
    // The makers started share every strip between them.
  }
}

StripMakers::~StripMakers() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void StripMakers::Make(uint8_t* scratch) {
  for (;;) {
    size_t n;
    {
      std::unique_lock<std::mutex> hold(lock_);
      if (stopping_ || next_ >= strips_) return;
      n = next_++;
      // Testing n < slots_ first keeps the unsigned n - slots_ from wrapping. With 4 slots, strip
      // 6 reuses the slot of strip 2, so released_ must be at least 3.
      changed_.wait(hold, [&] { return stopping_ || n < slots_ || released_ > n - slots_; });
      if (stopping_) return;
    }
    // Asked without the lock, so that the other makers and the caller go on while this one waits
    // for the write.
    if (n >= slots_ && !written_(n - slots_ + 1)) {
      {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
      }
      changed_.notify_all();
      return;
    }
    make_(Slot(n), n * stripRows_, stripRows_, scratch);
    {
      const std::lock_guard<std::mutex> hold(lock_);
      made_[n % slots_] = n + 1;
    }
    changed_.notify_all();
  }
}

uint8_t* StripMakers::Take(size_t n) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return stopping_ || made_[n % slots_] == n + 1; });
  // A strip finished before the stop is still handed out.
  return made_[n % slots_] == n + 1 ? Slot(n) : nullptr;
}

void StripMakers::Release(size_t n) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    released_ = std::max(released_, n + 1);
  }
  changed_.notify_all();
}

}  // namespace pelmor
