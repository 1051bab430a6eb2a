#include "platform/Memory.h"

#include <cstdlib>

namespace pelmor::platform {

uint8_t* AllocateSystemBuffer(size_t size) { return static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1)); }

void FreeSystemBuffer(uint8_t* buffer) { std::free(buffer); }

uint64_t BufferFootprint(uint64_t size) {
  // Large blocks and mapped views are whole allocation units of 64 KiB, with a header.
  constexpr uint64_t kUnit = 64 * 1024;
  return (size + kUnit - 1) / kUnit * kUnit + kUnit;
}

}  // namespace pelmor::platform
