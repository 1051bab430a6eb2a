// The large buffers of a conversion, and how a batch keeps them between its conversions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pelmor {

namespace platform {

// A large uninitialised buffer (nullptr when it cannot be had), as AllocateSystemBuffer
// gives it. From kLargeBuffer on, a batch may hand out a buffer a finished conversion gave
// back.
uint8_t* AllocateBuffer(size_t size);
void FreeBuffer(uint8_t* buffer);
inline constexpr size_t kLargeBuffer = size_t{4} << 20;

// Owns a buffer that AllocateBuffer gave.
struct BufferDeleter {
  void operator()(void* p) const { FreeBuffer(static_cast<uint8_t*>(p)); }
};
template <class T>
using Buffer = std::unique_ptr<T[], BufferDeleter>;

}  // namespace platform

// While one lives, the large buffers of finished conversions stay with the process for the
// next conversions instead of going back to the system, which would clear every page again
// when they are asked for anew: a batch converts many documents of one size. When the last
// one ends, the kept buffers go back.
//
// A request that no kept buffer fits gives all of them back before it asks the system, so
// a batch never holds more than the most its conversions had in use at one time.
class BatchBuffers {
 public:
  BatchBuffers();
  ~BatchBuffers();
  BatchBuffers(const BatchBuffers&) = delete;
  BatchBuffers& operator=(const BatchBuffers&) = delete;

  // The bytes of the buffers waiting to be used again.
  static size_t KeptBytes();
};

}  // namespace pelmor
