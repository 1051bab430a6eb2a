#include "raw/BoxReduce.h"

#include <cstring>

namespace pelmor::raw {
namespace {

// Each byte of a pixel is averaged with its own kind only: the four bytes of a pixel are
// summed in 16-bit lanes of one word, the two pixels of a row in the two halves of another.
template <bool kSeen>
void ReduceRows(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t dw, uint64_t& seen) {
  constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
  for (size_t x = 0; x < dw; ++x) {
    uint64_t qa, qb;
    std::memcpy(&qa, a + 8 * x, 8);
    std::memcpy(&qb, b + 8 * x, 8);
    if constexpr (kSeen) seen |= qa | qb;
    const uint64_t even = (qa & kLanes) + (qb & kLanes);
    const uint64_t odd = ((qa >> 8) & kLanes) + ((qb >> 8) & kLanes);
    const uint32_t e = static_cast<uint32_t>(even) + static_cast<uint32_t>(even >> 32);
    const uint32_t o = static_cast<uint32_t>(odd) + static_cast<uint32_t>(odd >> 32);
    const uint32_t p = ((e >> 2) & 0x00FF00FFu) | (((o >> 2) & 0x00FF00FFu) << 8);
    std::memcpy(out + 4 * x, &p, 4);
  }
}

}  // namespace

void BoxReduceRows(uint8_t* dst, const uint8_t* src, size_t width, size_t rows) {
  uint64_t unused = 0;
  for (size_t d = 0; d < rows / 2; ++d)
    ReduceRows<false>(dst + d * (width / 2) * 4, src + 2 * d * width * 4, src + (2 * d + 1) * width * 4, width / 2,
                      unused);
}

void BoxReduceRows(uint8_t* dst, const uint8_t* src, size_t width, size_t rows, uint64_t& seen) {
  uint64_t local = 0;  // kept in a register through the loop
  for (size_t d = 0; d < rows / 2; ++d)
    ReduceRows<true>(dst + d * (width / 2) * 4, src + 2 * d * width * 4, src + (2 * d + 1) * width * 4, width / 2,
                     local);
  seen |= local;
}

Image BoxReduce(const Image& upper) {
  Image lower;
  lower.width = upper.width / 2;
  lower.height = upper.height / 2;
  lower.texels.assign(size_t{lower.width} * lower.height * 4, 0);
  if (!lower.texels.empty()) BoxReduceRows(lower.texels.data(), upper.texels.data(), upper.width, upper.height);
  return lower;
}

}  // namespace pelmor::raw
