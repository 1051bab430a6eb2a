// The one picture type between the stages of a conversion: what a decoder makes, what
// each stage takes and gives, and what the Raw writer stores as a level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/BatchBuffers.h"

namespace pelmor {

// An allocator whose resize leaves new bytes as they come: a decoder that fills a whole
// level need not have it cleared first, which at 4096 x 4096 costs as much as decoding.
// Code that needs zeros asks for them with assign(n, 0).
template <class T>
struct UnclearedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnclearedAllocator<U>;
  };
  UnclearedAllocator() = default;
  template <class U>
  UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
  // Large levels come from the buffers a batch keeps, like every other large buffer.
  T* allocate(size_t n) {
    if (n < platform::kLargeBuffer / sizeof(T)) return std::allocator<T>::allocate(n);
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    uint8_t* p = platform::AllocateBuffer(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return reinterpret_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n < platform::kLargeBuffer / sizeof(T)) return std::allocator<T>::deallocate(p, n);
    platform::FreeBuffer(reinterpret_cast<uint8_t*>(p));
  }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using Texels = std::vector<uint8_t, UnclearedAllocator<uint8_t>>;

// 8-bit texels in the texture's own order: B, G, R, A bytes, the bottom image row first,
// so that a level is written as it is held. A picture without alpha has 255 there.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  Texels texels;  // width * height * 4 bytes

  // Facts of the source that later stages need.
  bool matted = false;  // colours are matted against white (Photoshop's merged transparency)
  std::vector<std::string> warnings;  // what the decoder read past without harm, in its words

  uint8_t* Row(uint32_t y) { return texels.data() + size_t{y} * width * 4; }  // y = 0: bottom row
  const uint8_t* Row(uint32_t y) const { return texels.data() + size_t{y} * width * 4; }
};

// Byte offsets of the channels inside a texel.
inline constexpr size_t kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3;

// Whether any of count texels has an alpha above 0: one OR of whole texels, which the
// compiler widens, then their alpha byte.
inline bool AnyAlphaAboveZero(const uint8_t* texels, size_t count) {
  uint32_t any = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t texel;
    std::memcpy(&texel, texels + i * 4, 4);
    any |= texel;
  }
  uint8_t bytes[4];
  std::memcpy(bytes, &any, 4);
  return bytes[kAlpha] != 0;
}

// A stage that works on texels one at a time, so that it can run on each row as a
// decoder makes it: count texels from texels on.
using RowStage = void (*)(uint8_t* texels, size_t count);

}  // namespace pelmor
