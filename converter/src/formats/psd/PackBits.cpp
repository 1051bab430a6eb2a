#include "formats/psd/PackBits.h"

#include <cstring>

namespace pelmor {

void DecodePackBitsRow(uint8_t* dst, const uint8_t* src, size_t srcLength, size_t width) {
  size_t in = srcLength;
  size_t room = width;
  // While the longest run (128 bytes) can still be read and written whole, each run is
  // copied or filled as one block of fixed size, 32 bytes for a short run and 128 for a
  // long one: a few wide moves, no call and no loop. The bytes past a run are written
  // again by the runs that follow, or cleared at the end.
  constexpr size_t kLong = 128;
  constexpr size_t kShort = 32;
  while (in > kLong && room >= kLong) {
    const int n = static_cast<int8_t>(*src++);
    --in;
    if (n >= 0) {  // literal run
      const size_t count = static_cast<size_t>(n) + 1;
      if (count <= kShort) std::memcpy(dst, src, kShort);
      else std::memcpy(dst, src, kLong);
      dst += count;
      src += count;
      in -= count;
      room -= count;
    } else if (n != -128) {  // repeat run
      const size_t count = static_cast<size_t>(1 - n);
      if (count <= kShort) std::memset(dst, *src, kShort);
      else std::memset(dst, *src, kLong);
      ++src;
      --in;
      dst += count;
      room -= count;
    }
  }
  // The row's last runs, to the byte.
  while (in > 0 && room > 0) {
    const int n = static_cast<int8_t>(*src++);
    --in;
    if (n >= 0) {  // literal run
      size_t count = static_cast<size_t>(n) + 1;
      if (count > room) count = room;
      if (count > in) count = in;
      std::memcpy(dst, src, count);
      dst += count;
      src += count;
      in -= count;
      room -= count;
    } else if (n != -128) {  // repeat run
      size_t count = static_cast<size_t>(1 - n);
      if (count > room) count = room;
      if (in == 0) break;
      std::memset(dst, *src++, count);
      --in;
      dst += count;
      room -= count;
    }
  }
  std::memset(dst, 0, room);
}

}  // namespace pelmor
