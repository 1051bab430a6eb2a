#include "formats/psd/VectorPath.h"

#include <new>

#include "formats/ByteReader.h"

namespace pelmor::psd {
namespace {

constexpr ConvertResult kInvalid = PELMOR_ERROR_INVALID_DATA;
constexpr size_t kRecordSize = 26;  // a 2-byte selector and 24 bytes of fields
constexpr size_t kPadding = 4;      // blocks are padded to a multiple of 4 bytes

enum Selector : uint16_t {
  kClosedLength = 0,
  kClosedKnotLinked = 1,
  kClosedKnotUnlinked = 2,
  kOpenLength = 3,
  kOpenKnotLinked = 4,
  kOpenKnotUnlinked = 5,
  kPathFillRule = 6,
  kClipboard = 7,
  kInitialFillRule = 8,
};

bool IsKnot(uint16_t selector) {
  return selector == kClosedKnotLinked || selector == kClosedKnotUnlinked || selector == kOpenKnotLinked ||
         selector == kOpenKnotUnlinked;
}

// Photoshop writes -1 for a subpath that continues the one before; values it does not
// write are taken as Combine, its default.
PathOperation OperationOf(uint16_t field) {
  switch (static_cast<int16_t>(field)) {
    case -1: return PathOperation::WithPrevious;
    case 0: return PathOperation::Exclude;
    case 2: return PathOperation::Subtract;
    case 3: return PathOperation::Intersect;
    default: return PathOperation::Combine;
  }
}

bool ReadFixed(ByteReader& in, double& v) {
  uint32_t bits = 0;
  if (!in.U32(bits)) return false;
  v = static_cast<double>(static_cast<int32_t>(bits)) / (1 << 24);
  return true;
}

// The fields are vertical before horizontal.
bool ReadPoint(ByteReader& in, PathPoint& p) { return ReadFixed(in, p.y) && ReadFixed(in, p.x); }

bool ReadKnot(ByteReader& in, uint16_t selector, PathKnot& knot) {
  knot.linked = selector == kClosedKnotLinked || selector == kOpenKnotLinked;
  return ReadPoint(in, knot.preceding) && ReadPoint(in, knot.anchor) && ReadPoint(in, knot.leaving);
}

// A length record's fields after its selector, then the knot records it counts.
ConvertResult ReadSubpath(ByteReader& in, bool closed, Subpath& subpath) {
  uint16_t count = 0, operation = 0;
  if (!in.U16(count) || !in.U16(operation) || !in.Skip(20)) return kInvalid;
  if (count > in.Remaining() / kRecordSize) return kInvalid;
  subpath.closed = closed;
  subpath.operation = OperationOf(operation);
  subpath.knots.resize(count);
  for (PathKnot& knot : subpath.knots) {
    uint16_t selector = 0;
    if (!in.U16(selector) || !IsKnot(selector) || !ReadKnot(in, selector, knot)) return kInvalid;
  }
  return PELMOR_OK;
}

ConvertResult ReadRecords(ByteReader& in, VectorPath& path) {
  while (in.Remaining() >= kPadding) {
    uint16_t selector = 0;
    if (in.Remaining() < kRecordSize || !in.U16(selector)) return kInvalid;
    if (selector == kClosedLength || selector == kOpenLength) {
      Subpath& subpath = path.subpaths.emplace_back();
      if (const ConvertResult r = ReadSubpath(in, selector == kClosedLength, subpath); r != PELMOR_OK) return r;
    } else if (selector == kInitialFillRule) {
      uint16_t rule = 0;
      if (!in.U16(rule) || !in.Skip(22)) return kInvalid;
      path.startsFilled = rule == 1;
    } else if (selector == kPathFillRule || selector == kClipboard) {
      if (!in.Skip(24)) return kInvalid;
    } else {
      return kInvalid;  // a knot outside its subpath, or a record nobody writes
    }
  }
  return PELMOR_OK;
}

}  // namespace

ConvertResult ReadVectorPath(const uint8_t* block, size_t size, VectorPath& path) {
  path = VectorPath{};
  ByteReader in(block, size);
  uint32_t version = 0, flags = 0;
  if (!in.U32(version) || !in.U32(flags) || version != 3) return kInvalid;
  path.invert = flags & 1;
  path.notLinked = flags & 2;
  path.disabled = flags & 4;
  ConvertResult r = PELMOR_OK;
  try {
    // Every subpath takes at least one record, so the list never outgrows the block.
    path.subpaths.reserve(in.Remaining() / kRecordSize);
    r = ReadRecords(in, path);
  } catch (const std::bad_alloc&) {
    r = PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
  if (r != PELMOR_OK) path = VectorPath{};
  return r;
}

}  // namespace pelmor::psd
