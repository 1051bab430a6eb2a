// A layer's path as Photoshop stores it in a 'vmsk' or 'vsms' tagged block: the outline of a
// shape layer or of a fill layer's shape, or a vector mask. Only the records that decide
// what is covered are kept; the clipboard record and the path fill rule record (which
// holds nothing) are read and passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pelmor/pelmor.h"

namespace pelmor::psd {

// A point as a fraction of the document: x of its width, y of its height. Stored as signed
// 8.24 fixed point, so a point may lie up to 128 document sides away from the canvas.
struct PathPoint {
  double x = 0;
  double y = 0;
};

// A Bézier knot: the curve arrives at the anchor from `preceding` and leaves it towards
// `leaving`. A knot whose three points are equal is a corner joined by straight lines.
struct PathKnot {
  PathPoint preceding;
  PathPoint anchor;
  PathPoint leaving;
  bool linked = false;  // the two control points move together in Photoshop; drawn alike
};

// How a subpath joins the coverage of the subpaths before it. WithPrevious continues the
// subpath before it as one shape (a compound shape's inner outlines), filled together.
enum class PathOperation : uint8_t { Exclude, Combine, Subtract, Intersect, WithPrevious };

struct Subpath {
  bool closed = true;  // an open subpath is filled as if closed by a straight line
  PathOperation operation = PathOperation::Combine;
  std::vector<PathKnot> knots;
};

struct VectorPath {
  bool invert = false;     // the mask shows what lies outside the path
  bool notLinked = false;  // the mask does not move with the layer; changes nothing drawn
  bool disabled = false;   // the mask is switched off: the caller ignores it
  // The initial fill rule record's 1: a path with no subpaths covers everything.
  bool startsFilled = false;
  std::vector<Subpath> subpaths;
};

// Reads the payload of a 'vmsk' or 'vsms' block (after its key and length): version 3,
// flags, then 26-byte records up to the end (fewer than 4 bytes left over are padding).
// 0, or 13 (PELMOR_ERROR_INVALID_DATA) for another version, an unknown record, a knot
// record outside its subpath, a knot count the block does not hold, or a cut record.
// Nothing is allocated beyond what the block's length can hold; on an error path is empty.
ConvertResult ReadVectorPath(const uint8_t* block, size_t size, VectorPath& path);

}  // namespace pelmor::psd
