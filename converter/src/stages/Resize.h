// Resampling a picture to other sides (Lanczos-3, separable, edges clamped).
#pragma once

#include <cstdint>

#include "ConversionOptions.h"
#include "Image.h"

namespace pelmor {

// The power-of-two side a rule gives: Up the next power >= side, Down the largest <= side,
// Nearest the nearer of the two in log2 (23 -> 32, 100 -> 128, 75 -> 64), None the side.
// No rule but None gives more than 2^31.
uint32_t PowerOfTwoSide(uint32_t side, ResizeRule rule);

// in at width x height; linear: colour resampled in linear light (alpha as it is);
// weighted: colour weighted by alpha (ResampleTarget::weighted). Sides that stay as they
// are are not filtered; an empty picture gives transparent black.
Image ResizeImage(const Image& in, uint32_t width, uint32_t height, bool linear, bool weighted = false);

}  // namespace pelmor
