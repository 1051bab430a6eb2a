// Pictures whose alpha says nothing: every alpha taken as 255, and the test that tells
// such a picture (alpha 0 in every texel, so the texture would be invisible).
#pragma once

#include "Image.h"

namespace pelmor {

// The row stage that sets each texel's alpha to 255, colours as they are.
void OpaqueTexels(uint8_t* texels, size_t count);

// Whether every texel of image has alpha 0 (false for an empty picture).
bool AlphaIsZeroEverywhere(const Image& image);

}  // namespace pelmor
