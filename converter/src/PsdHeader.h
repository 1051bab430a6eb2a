// The entry point's pieces: the 26-byte document header, its checks, and ConvertImage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pelmor/pelmor.h"

namespace pelmor {

inline constexpr size_t kPsdHeaderSize = 26;
// Larger sides do not fit the texture header's 16-bit fields.
inline constexpr uint32_t kMaxSide = 32768;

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
};

bool IsPowerOfTwo(int32_t value);

// Reads the header from the first 26 bytes of the file (size must be at least 26).
PsdHeader ReadPsdHeader(const uint8_t* file);

// 0 when the header is accepted, else -1, -2, -3 (checked in that order) or 13 for
// sides above kMaxSide.
ConvertResult CheckPsdHeader(const PsdHeader& header);

ConvertResult ConvertImage(const char* path, const uint8_t* file, size_t fileSize, const PsdHeader& header);

}  // namespace pelmor
