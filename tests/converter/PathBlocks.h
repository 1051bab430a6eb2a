// Hand-made payloads of 'vmsk' blocks, record by record as Photoshop writes them, with
// points given in texels of a document of a known size.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "PsdWriter.h"

namespace pelmor_test {

struct Texels {
  double x;
  double y;
};

class PathBlock {
 public:
  // Record operations, as the length record holds them.
  static constexpr int16_t kWithPrevious = -1, kExclude = 0, kCombine = 1, kSubtract = 2, kIntersect = 3;

  PathBlock(uint32_t width, uint32_t height, uint32_t flags = 0, uint32_t version = 3) : width_(width), height_(height) {
    U32(version);
    U32(flags);
  }

  PathBlock& FillRuleRecord() {
    U16(6);
    return Zeros(24);
  }
  PathBlock& InitialFill(uint16_t rule) {
    U16(8);
    U16(rule);
    return Zeros(22);
  }
  PathBlock& Clipboard() {
    U16(7);
    for (int i = 0; i < 4; ++i) U32(0);
    U32(72u << 16);
    return Zeros(4);
  }
  PathBlock& Length(bool closed, uint16_t count, int16_t operation = kCombine) {
    U16(closed ? 0 : 3);
    U16(count);
    U16(static_cast<uint16_t>(operation));
    U16(1);
    return Zeros(18);
  }
  PathBlock& Knot(bool closed, Texels preceding, Texels anchor, Texels leaving, bool linked = true) {
    U16(closed ? (linked ? 1 : 2) : (linked ? 4 : 5));
    for (const Texels& p : {preceding, anchor, leaving}) {
      Fixed(p.y / height_);
      Fixed(p.x / width_);
    }
    return *this;
  }
  PathBlock& Corner(bool closed, Texels p) { return Knot(closed, p, p, p, false); }

  // A subpath of straight edges through the corners, in their order.
  PathBlock& Polygon(const std::vector<Texels>& corners, int16_t operation = kCombine, bool closed = true) {
    Length(closed, static_cast<uint16_t>(corners.size()), operation);
    for (const Texels& c : corners) Corner(closed, c);
    return *this;
  }
  PathBlock& Rect(double left, double top, double right, double bottom, int16_t operation = kCombine) {
    return Polygon({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, operation);
  }
  // An ellipse as Photoshop draws one: four Béziers, clockwise from the top.
  PathBlock& Ellipse(Texels centre, double rx, double ry, int16_t operation = kCombine) {
    constexpr double k = 0.5522847498;  // 4/3 (sqrt 2 - 1)
    const double cx = centre.x, cy = centre.y;
    Length(true, 4, operation);
    Knot(true, {cx - k * rx, cy - ry}, {cx, cy - ry}, {cx + k * rx, cy - ry});
    Knot(true, {cx + rx, cy - k * ry}, {cx + rx, cy}, {cx + rx, cy + k * ry});
    Knot(true, {cx + k * rx, cy + ry}, {cx, cy + ry}, {cx - k * rx, cy + ry});
    return Knot(true, {cx - rx, cy + k * ry}, {cx - rx, cy}, {cx - rx, cy - k * ry});
  }

  PathBlock& Zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  PathBlock& U16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    bytes_.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  PathBlock& U32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(v >> shift));
    return *this;
  }
  // Signed 8.24 fixed point.
  PathBlock& Fixed(double v) { return U32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * (1 << 24))))); }

  const Bytes& bytes() const { return bytes_; }

 private:
  double width_;
  double height_;
  Bytes bytes_;
};

}  // namespace pelmor_test
