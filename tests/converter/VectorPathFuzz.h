// The fuzz entry of the vector path reader and rasteriser, and the rules it checks. An
// input is a small document and an area of it (its first 6 bytes) followed by the payload
// of a 'vmsk' block. Shared by the test that replays mutated blocks in every build and a
// libFuzzer target.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/psd/PathCoverage.h"
#include "formats/psd/VectorPath.h"

namespace pelmor_check {

inline constexpr size_t kVectorPathHead = 6;

// "" when every rule holds, else the one that broke: a block is read (0) or refused with
// 13 and an empty path; a read path draws (0) into coverage within [0, 1]; and the area
// drawn in two parts, the rows above a cut and those below, is the area drawn whole.
// drawn, when given, tells whether the block was read and drawn.
inline std::string CheckVectorPath(const uint8_t* data, size_t size, bool* drawn = nullptr) {
  using namespace pelmor::psd;
  if (drawn) *drawn = false;
  if (size < kVectorPathHead) return "";
  const uint32_t width = 1u + data[0], height = 1u + data[1];
  const TexelArea area{static_cast<int8_t>(data[2]), static_cast<int8_t>(data[3]), data[4] % 65u, data[5] % 65u};
  VectorPath path;
  const ConvertResult read = ReadVectorPath(data + kVectorPathHead, size - kVectorPathHead, path);
  if (read == PELMOR_ERROR_INVALID_DATA) return path.subpaths.empty() ? "" : "a refused block left subpaths";
  if (read != PELMOR_OK) return "ReadVectorPath gave " + std::to_string(read);

  std::vector<float> whole(size_t{area.width} * area.height);
  if (const ConvertResult r = RasterisePath(path, width, height, area, whole.data()); r != PELMOR_OK)
    return "RasterisePath gave " + std::to_string(r);
  for (float v : whole)
    if (!(v >= 0.0f && v <= 1.0f)) return "coverage " + std::to_string(v);

  const uint32_t cut = area.height / 2;
  const TexelArea above{area.left, area.top, area.width, cut};
  const TexelArea below{area.left, area.top + static_cast<int32_t>(cut), area.width, area.height - cut};
  std::vector<float> parts(whole.size());
  if (RasterisePath(path, width, height, above, parts.data()) != PELMOR_OK ||
      RasterisePath(path, width, height, below, parts.data() + size_t{cut} * area.width) != PELMOR_OK)
    return "a part of the area was refused";
  for (size_t i = 0; i < whole.size(); ++i)
    if (std::fabs(whole[i] - parts[i]) > 1e-4f) return "texel " + std::to_string(i) + " differs in parts";
  if (drawn) *drawn = true;
  return "";
}

// libFuzzer's entry: a broken rule aborts with "pelmor_fuzz finding".
inline int FuzzVectorPath(const uint8_t* data, size_t size) {
  const std::string wrong = CheckVectorPath(data, size);
  if (!wrong.empty()) {
    std::fprintf(stderr, "\n*** pelmor_fuzz finding: %s\n", wrong.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace pelmor_check
