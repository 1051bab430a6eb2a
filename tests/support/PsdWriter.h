// Writes small Photoshop documents byte by byte, including the malformed ones, for every
// suite that needs a document. Plain C++, for both builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pelmor_test {

using Bytes = std::vector<uint8_t>;

struct Psd {
  uint32_t width = 1;
  uint32_t height = 1;
  uint16_t channels = 4;
  uint16_t version = 1;  // 2: the large document layout (PSB)
  uint16_t depth = 8;
  uint16_t mode = 3;
  uint16_t compression = 0;  // the word as stored; its low byte picks the encoding
  Bytes colourMode, resources, layers;
  std::vector<Bytes> planes;  // one per channel, width x height bytes, top row first
  // PackBits only: the rows as stored (every channel's rows in turn), in place of packing
  // the planes; for arbitrary row bytes and for documents too large to hold unpacked.
  std::vector<Bytes> rows;
};

// Planes of varied content: flat stretches, ramps and noise.
std::vector<Bytes> PatternPlanes(uint32_t width, uint32_t height, uint16_t channels, uint32_t seed);

// Planes whose bytes, counted through the whole image data (one plane after another),
// are byte(i).
std::vector<Bytes> CountedPlanes(uint32_t width, uint32_t height, uint16_t channels,
                                 const std::function<uint8_t(size_t)>& byte);

// The whole file. Low byte 0 raw, 1 PackBits, 2 ZIP, 3 ZIP with prediction.
Bytes EncodePsd(const Psd& psd);

// Standard PackBits of one row.
Bytes PackBitsRow(const uint8_t* row, size_t width);

// The texture a faithful converter writes for the planes: header, level 0 bottom-up in
// B, G, R, A, then each 2 x 2 truncated mean down to the first level with a side of 1.
Bytes ExpectedRaw(uint32_t width, uint32_t height, uint16_t channels, const std::vector<Bytes>& planes);

// Offset of the image data's compression word in an encoded document.
size_t ImageDataOffset(const Psd& psd);

}  // namespace pelmor_test
