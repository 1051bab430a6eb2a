// Renders a layer tree as Photoshop shows it, bottom to top: visibility, opacity and fill
// opacity, layer and vector masks, clipping, pass-through and isolated groups, solid fills,
// the colour overlay, every blend mode. Bands of rows are composited on every core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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
  // As a saved one comes out of un-matting its linear-light matte: the colour itself where
  // anything shows, white where nothing does.
  UnmattedAsSaved,
};

// Compose, made into the converter's picture on the way, without the float picture: 8- and
// 16-bit values rounded to the nearest code, 32-bit colour through the sRGB curve (alpha
// rounded).
ConvertResult ComposeImage(const LayerTree& tree, Image& out, CompositeColours colours = CompositeColours::Straight);

// ComposeImage's texels of a checked tree into texels (width x height x 4, the bottom row
// first), on every core, finishRow (when given) applied to each row as it is made. Returns
// whether any texel is transparent; throws std::bad_alloc when memory cannot be had.
bool ComposeTexels(const LayerTree& tree, uint8_t* texels, RowStage finishRow = nullptr,
                   CompositeColours colours = CompositeColours::Straight);

class Band;

// Rows of a checked tree composited into ComposeImage's texels a band at a time, for a
// caller that takes them in its own order. One per thread: it keeps its buffers from one
// call to the next. The tree must outlive it.
class TexelRows {
 public:
  explicit TexelRows(const LayerTree& tree, CompositeColours colours = CompositeColours::Straight);
  ~TexelRows();
  TexelRows(const TexelRows&) = delete;
  TexelRows& operator=(const TexelRows&) = delete;

  // Rows [top, top + count) of the document: row top + i at first + i x step bytes (a step
  // of minus a row makes the texture's order, bottom first). Throws std::bad_alloc.
  void Make(int32_t top, int32_t count, uint8_t* first, ptrdiff_t step);
  // Whether any texel made so far is transparent.
  bool SawTransparency() const { return transparent_; }

  // Rows one call composites at a time, for a document of this width.
  static int32_t BandRows(uint32_t width);
  // Rough multiply-adds of one band of the tree, for splitting the work over threads.
  static size_t BandCost(const LayerTree& tree);
  // Bytes one holds for a document of this width whose groups nest this deep, with
  // clipped layers or without.
  static uint64_t Bytes(uint32_t width, uint32_t groupDepth, bool clipping);

 private:
  const LayerTree& tree_;
  CompositeColours colours_;
  bool transparent_ = false;
  std::unique_ptr<Band> band_;
};

// One row of a composite in the converter's texels (B, G, R, A bytes), as ComposeImage
// stores it; linear for a 32-bit document. Returns whether any texel is transparent.
bool StoreRow(const float* rgba, size_t n, bool linear, CompositeColours colours, uint8_t* texels);

}  // namespace pelmor::psd
