// A layer's path drawn as coverage, one float per texel: what a shape layer or a fill
// layer's shape fills, or what a vector mask lets through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/psd/VectorPath.h"
#include "pelmor/pelmor.h"

namespace pelmor::psd {

// A rectangle of the document's texels: its top-left texel and its size. It may lie partly
// or wholly outside the canvas, as a layer's rectangle may.
struct TexelArea {
  int32_t left = 0;
  int32_t top = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Fills coverage (area.width * area.height floats, row by row) with the part of each
// texel of area that the path covers, in [0, 1], anti-aliased by exact area. Each knot is
// joined to the next by a cubic Bézier; a closed subpath's last knot to its first, an open
// subpath's by a straight line. A subpath and those marked WithPrevious after it are one
// shape, filled by the non-zero winding rule; the shapes are joined in order by their
// operations (combine a+b-ab, subtract a(1-b), intersect ab, exclude a+b-2ab), and a first
// shape that subtracts or intersects works on a filled canvas. A path without subpaths
// covers everything when it starts filled; invert turns the result over. The disabled
// flag is left to the caller.
// 0; 13 for a document side of 0 or above 32768 or an area side above 32768; 8 when the
// working memory (a band of rows of area) cannot be had.
ConvertResult RasterisePath(const VectorPath& path, uint32_t documentWidth, uint32_t documentHeight,
                            const TexelArea& area, float* coverage);

}  // namespace pelmor::psd
