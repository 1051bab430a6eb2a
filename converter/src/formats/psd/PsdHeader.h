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

// With resizing, a side need not be a power of two: 0 for sides 1 to kMaxSide, -3 for a
// side of 0, 13 above kMaxSide.
ConvertResult CheckResizableSides(const PsdHeader& header);

struct ConversionOptions;
namespace platform {
class MappedInput;
}

// Both read only what they need of input, as they need it, and refuse a texture whose
// bytes could not all be read.

// The library's own conversion: level 0 streamed from the image data in strips.
ConvertResult ConvertImage(const char* path, const platform::MappedInput& input, const PsdHeader& header);

// The conversion with options: the whole image decoded, through the stages, every level
// written as made.
ConvertResult ConvertWholeImage(const char* path, const platform::MappedInput& input, const PsdHeader& header,
                                const ConversionOptions& options);

}  // namespace pelmor
