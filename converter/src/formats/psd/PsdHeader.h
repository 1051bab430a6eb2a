// The 26-byte document header and the checks that decide which conversion takes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pelmor/pelmor.h"

namespace pelmor {

inline constexpr size_t kPsdHeaderSize = 26;

// The header copy: channels, height and width in host order, the rest as in the file.
struct PsdHeader {
  uint8_t signature[4];
  uint16_t version;
  uint8_t reserved[6];
  uint16_t channels;
  uint32_t height;
  uint32_t width;
  uint8_t depth[2];
  uint8_t mode[2];

  uint16_t Depth() const { return static_cast<uint16_t>(depth[0] << 8 | depth[1]); }
  uint16_t Mode() const { return static_cast<uint16_t>(mode[0] << 8 | mode[1]); }
  // A version 2 document (PSB) widens the layer section's length and the row counts.
  bool Large() const { return version == 2; }
};

// The sides from the first n bytes, when they hold the header.
bool PsdSides(const uint8_t* head, size_t n, uint32_t& width, uint32_t& height);

// Reads the header from the first 26 bytes of the file (size must be at least 26).
PsdHeader ReadPsdHeader(const uint8_t* file);

// 0 when the header is accepted, else -1, -2, -3 (checked in that order) or 13 for
// sides above kMaxSide.
ConvertResult CheckPsdHeader(const PsdHeader& header);

// With resizing, a side need not be a power of two: 0 for sides 1 to kMaxSide, -3 for a
// side of 0, 13 above kMaxSide.
ConvertResult CheckResizableSides(const PsdHeader& header);

}  // namespace pelmor
