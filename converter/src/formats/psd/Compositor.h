// Renders a layer tree as Photoshop shows it, bottom to top: visibility, opacity and fill
// opacity, layer and vector masks, clipping, pass-through and isolated groups, solid fills,
// the colour overlay, every blend mode. Bands of rows are composited on every core.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image.h"
#include "formats/psd/LayerTree.h"
#include "pelmor/pelmor.h"

namespace pelmor::psd {

// The document's picture: straight R, G, B, A floats in [0, 1], rows top first, in the
// document's terms (coded values for 8 and 16 bits, linear light for 32).
struct Composite {
  uint32_t width = 0;
  uint32_t height = 0;
  SampleVector<float> rgba;  // width * height * 4

  const float* Row(uint32_t y) const { return rgba.data() + size_t{y} * width * 4; }
};

// CheckLayerTree's 13 for a tree it refuses, 8 when memory cannot be had, else 0 and the
// picture in out (left as it was on failure).
ConvertResult Compose(const LayerTree& tree, Composite& out);

// How ComposeImage gives a texel's colour where the composite is transparent.
enum class CompositeColours {
  Straight,  // the colour itself
  // Blended with white by the texel's transparency, as Photoshop saves a transparent
  // document's flattened image: the conversion then treats the composite exactly as it
  // treats a saved one (un-matting included), and out.matted says whether any texel was.
  MattedAsSaved,
};

// Compose, made into the converter's picture on the way, without the float picture: 8- and
// 16-bit values rounded to the nearest code, 32-bit colour through the sRGB curve (alpha
// rounded).
ConvertResult ComposeImage(const LayerTree& tree, Image& out, CompositeColours colours = CompositeColours::Straight);

// One row of a composite in the converter's texels (B, G, R, A bytes), as ComposeImage
// stores it; linear for a 32-bit document. Returns whether any texel is transparent.
bool StoreRow(const float* rgba, size_t n, bool linear, CompositeColours colours, uint8_t* texels);

}  // namespace pelmor::psd
