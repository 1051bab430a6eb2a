/*
 * Undoes a blend with white through a table built on first use. UnmatteChannel computes each
 * entry, and UnmatteTexels picks a row by alpha and rewrites the colours in place.
 */
#include "stages/Unmatte.h"

#include <array>

namespace pelmor {
namespace {

// Every (alpha, colour) pair, worked out once: 64 KiB that stay in the cache.
using Table = std::array<std::array<uint8_t, 256>, 256>;

const Table& UnmatteTable() {
  static const Table table = [] {
    Table t{};
    for (unsigned a = 0; a < 256; ++a)
      for (unsigned c = 0; c < 256; ++c) t[a][c] = UnmatteChannel(static_cast<uint8_t>(c), static_cast<uint8_t>(a));
    return t;
  }();
  return table;
}

}  // namespace

uint8_t UnmatteChannel(uint8_t c, uint8_t a) {
  if (a == 0 || a == 255) return c;
  // c = 200, a = 128 gives (73 * 255 + 64) / 128 = 145; a c below 255 - a goes negative and is
  // clamped to 0.
  const int value = ((c + a - 255) * 255 + a / 2) / a;
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

void UnmatteTexels(uint8_t* texels, size_t count) {
  const Table& table = UnmatteTable();
  for (uint8_t* p = texels; p < texels + 4 * count; p += 4) {
    const uint8_t a = p[kAlpha];
    if (a == 255) continue;
    const auto& row = table[a];
    p[kBlue] = row[p[kBlue]];
    p[kGreen] = row[p[kGreen]];
    p[kRed] = row[p[kRed]];
  }
}

}  // namespace pelmor
