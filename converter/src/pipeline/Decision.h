// What a document's header decides before any pixel is decoded: which conversion takes
// it, or why none does. Convert, inspect and a dry run ask this one place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ConversionOptions.h"
#include "formats/Picture.h"
#include "pelmor/pelmor.h"

namespace pelmor {

enum class Pipeline { None, Streamed, WholeImage, Picture };

struct Decision {
  ConvertResult result = PELMOR_OK;  // what the header decides; 0: it goes on to be decoded
  Pipeline pipeline = Pipeline::None;
  PictureKind kind = PictureKind::Unknown;
  bool sidesKnown = false;  // false: the header does not state them where it was looked for
  uint32_t width = 0, height = 0;                // as the header states them
  uint32_t textureWidth = 0, textureHeight = 0;  // level 0, after the resize rule
  // A PSD's or PSB's header words, where one was read (for the words of a refusal).
  bool psdHeader = false;
  uint16_t psdMode = 0, psdDepth = 0, psdChannels = 0;
  uint64_t fileSize = 0;  // where the file ends
};

// Whether the decision needs the whole file (the picture kinds), not only its first
// kPsdHeaderSize bytes.
bool DecisionNeedsWholeFile(const uint8_t* head, size_t size, const ConversionOptions& options);

// The header's decision over file's first size bytes (all of them where
// DecisionNeedsWholeFile says so): -1 a file of no kind taken, -2 a mode refused, 13 a side
// of 0 or above 32768 (or a PSD header cut short), -3 sides that are not powers of two
// (or that the resize rule cannot make so).
Decision DecideFromHeader(const uint8_t* file, size_t size, const ConversionOptions& options);

}  // namespace pelmor
