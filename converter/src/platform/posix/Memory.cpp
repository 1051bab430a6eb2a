#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace pelmor::platform {

uint8_t* AllocateSystemBuffer(size_t size) {
  constexpr size_t kHugePage = size_t{2} << 20;
  if (size < 2 * kHugePage) return static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
  if (size > SIZE_MAX - kHugePage) return nullptr;
  const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
#if defined(MADV_HUGEPAGE)
  // Whole huge pages only: a partly used last one would be cleared in full for nothing.
  if (p) madvise(p, size / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
  return static_cast<uint8_t*>(p);
}

uint64_t BufferFootprint(uint64_t size) {
  constexpr uint64_t kHugePage = uint64_t{2} << 20;
  constexpr uint64_t kPage = 4096;
  if (size < 2 * kHugePage) return (size + kPage - 1) / kPage * kPage + kPage;
  // aligned_alloc keeps the room it skipped to reach the alignment.
  return (size + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
}

void FreeSystemBuffer(uint8_t* buffer) { std::free(buffer); }

}  // namespace pelmor::platform
