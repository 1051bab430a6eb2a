// Level 0's strips made ahead on threads of their own: decoding and interleaving a strip
// costs about as much as the system's copying it into the file, so a single thread making
// them would keep the writing thread waiting.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmor {

// Makes rows rows from row first on into dst; scratch is the maker's own.
using MakeRows = std::function<void(uint8_t* dst, size_t first, size_t rows, uint8_t* scratch)>;

class StripMakers {
 public:
  // Strip n (stripRows rows from row n x stripRows on) is made by make into slot n % slots
  // of ring, slots of stripBytes each, once strip n - slots is released and written(n -
  // slots + 1) has returned true; false (writing failed) stops the makers. Each maker has
  // scratchBytes of scratch. make is called on several threads at once.
  StripMakers(MakeRows make, size_t scratchBytes, uint8_t* ring, size_t slots, size_t stripBytes, size_t stripRows,
              size_t strips, unsigned threads, std::function<bool(uint64_t)> written);
  ~StripMakers();  // stops the makers
  StripMakers(const StripMakers&) = delete;
  StripMakers& operator=(const StripMakers&) = delete;

  // False when no thread could be had: the caller makes the strips itself.
  bool Running() const { return !threads_.empty(); }
  // Strip n once it is made, or nullptr when the makers stopped; taken in order.
  uint8_t* Take(size_t n);
  // Strip n is no longer read by the caller (it may still be being written).
  void Release(size_t n);

  // The makers worth starting on this machine for a texture of so many strips: none where
  // the caller alone keeps up, as on a machine of two cores.
  static unsigned Worth(size_t strips);

 private:
  void Make(uint8_t* scratch);
  uint8_t* Slot(size_t n) const { return ring_ + (n % slots_) * stripBytes_; }

  MakeRows make_;
  uint8_t* ring_;
  size_t slots_, stripBytes_, stripRows_, strips_;
  std::function<bool(uint64_t)> written_;
  std::vector<std::vector<uint8_t>> scratch_;  // one per maker
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<size_t> made_;  // per slot: 1 + the strip it holds, 0 for none
  size_t next_ = 0;           // the next strip a maker takes on
  size_t released_ = 0;       // strips released so far
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pelmor
