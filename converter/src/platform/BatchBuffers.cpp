/*
 * Lends out large buffers and, while a batch is open, keeps returned ones for later requests. One
 * registry holds two lists under a mutex: blocks handed out and blocks waiting. AllocateBuffer
 * moves a fitting block from the waiting list to the other, and FreeBuffer moves it back or frees
 * it. An atomic flag lets both skip the lock while there is nothing to track.
 */
#include "platform/BatchBuffers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Memory.h"

namespace pelmor {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMostKept = 8;

struct Block {
  uint8_t* data;
  size_t capacity;
};

struct Registry {
  std::mutex mutex;
  int scopes = 0;
  std::vector<Block> inUse;  // handed out while a batch was open
  std::vector<Block> kept;
  // False while nothing is tracked: the buffers of a lone conversion take no lock.
  std::atomic<bool> tracking{false};

  void UpdateTracking() { tracking.store(scopes > 0 || !inUse.empty() || !kept.empty(), std::memory_order_release); }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// A kept buffer serves a request it exceeds by no more than a quarter.
bool Serves(const Block& b, size_t size) { return b.capacity >= size && b.capacity - size <= size / 4 + kHugePage; }

// Room for a somewhat larger document of the same size next time; 32-bit address space is
// too scarce to give it.
size_t CapacityFor(size_t size) {
  const size_t room = sizeof(void*) >= 8 ? size / 8 : 0;
  // Adding the room and rounding up must not wrap; a size this close to the limit is asked for as
  // it is. On 64 bits, 40 MiB gets 5 MiB of room and rounds up to 46 MiB, a block that Serves
  // later accepts for requests from 35.2 to 46 MiB.
  if (size > SIZE_MAX - room - kHugePage) return size;
  return (size + room + kHugePage - 1) / kHugePage * kHugePage;
}

void GiveBack(std::vector<Block>& blocks) {
  for (const Block& b : blocks) platform::FreeSystemBuffer(b.data);
  blocks.clear();
}

}  // namespace

BatchBuffers::BatchBuffers() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  ++r.scopes;
  r.UpdateTracking();
}

BatchBuffers::~BatchBuffers() {
  Registry& r = TheRegistry();
  std::vector<Block> back;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    // Only the waiting blocks go back here. Those still in use stay listed and keep tracking on
    // until FreeBuffer has seen them.
    if (--r.scopes == 0) back.swap(r.kept);
    r.UpdateTracking();
  }
  GiveBack(back);
}

size_t BatchBuffers::KeptBytes() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  size_t bytes = 0;
  for (const Block& b : r.kept) bytes += b.capacity;
  return bytes;
}

namespace platform {

uint8_t* AllocateBuffer(size_t size) {
  Registry& r = TheRegistry();
  if (size < kLargeBuffer || !r.tracking.load(std::memory_order_acquire)) return AllocateSystemBuffer(size);
  std::vector<Block> back;
  size_t capacity = 0;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    // The last batch may have ended while its blocks are still out. A buffer given now is not
    // listed, so FreeBuffer passes it straight to the system.
    if (r.scopes == 0) return AllocateSystemBuffer(size);
    auto best = r.kept.end();
    for (auto it = r.kept.begin(); it != r.kept.end(); ++it)
      if (Serves(*it, size) && (best == r.kept.end() || it->capacity < best->capacity)) best = it;
    if (best != r.kept.end()) {
      const Block b = *best;
      r.kept.erase(best);
      r.inUse.push_back(b);
      return b.data;
    }
    // Taken out under the lock but freed after it, so that other threads do not wait for the
    // system.
    back.swap(r.kept);
    capacity = CapacityFor(size);
  }
  GiveBack(back);
  uint8_t* data = AllocateSystemBuffer(capacity);
  if (!data) return nullptr;
  std::lock_guard<std::mutex> lock(r.mutex);
  r.inUse.push_back({data, capacity});
  r.UpdateTracking();
  return data;
}

void FreeBuffer(uint8_t* buffer) {
  Registry& r = TheRegistry();
  if (!buffer || !r.tracking.load(std::memory_order_acquire)) return FreeSystemBuffer(buffer);
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = std::find_if(r.inUse.begin(), r.inUse.end(), [&](const Block& b) { return b.data == buffer; });
    if (it != r.inUse.end()) {
      const Block b = *it;
      r.inUse.erase(it);
      const bool keep = r.scopes > 0 && r.kept.size() < kMostKept;
      if (keep) r.kept.push_back(b);
      r.UpdateTracking();
      if (keep) return;
    }
  }
  FreeSystemBuffer(buffer);
}

}  // namespace platform
}  // namespace pelmor
