#include "formats/psd/PsdLayerMemory.h"

#include <algorithm>
#include <vector>

#include "formats/psd/PsdLayerRecords.h"
#include "formats/psd/PsdLayerTree.h"

namespace pelmor {
namespace {

uint64_t Area(const psd::Rect& r) { return static_cast<uint64_t>(r.Width()) * static_cast<uint64_t>(r.Height()); }

// A channel's samples as the tree holds them, and what decoding it needs besides.
struct ChannelMemory {
  uint64_t held = 0;
  uint64_t decoding = 0;
};

ChannelMemory OfChannel(const PsdChannel& c, const psd::Rect& rect, unsigned depth) {
  if (c.data.size < 2 || rect.Empty()) return {};
  const unsigned compression = unsigned{c.data.data[0]} << 8 | c.data.data[1];
  const uint64_t samples = Area(rect) * (depth / 8);
  if (compression == 1) return {(static_cast<uint64_t>(rect.Height()) + 1) * sizeof(void*) + 64, 0};
  if (compression == 2 || compression == 3) return {samples, samples};  // inflated, then stored
  return {};
}

const psd::Rect& RectOf(const PsdLayerRecord& r, int16_t id) {
  if (id == -2) return r.mask.rect;
  if (id == -3) return r.mask.hasReal ? r.mask.realRect : r.mask.rect;
  return r.rect;
}

}  // namespace

LayerTreeMemory EstimateLayerTreeMemory(const PsdSections& sections, const PsdHeader& h) {
  std::vector<PsdLayerRecord> records;
  if (ReadDepthRecords(sections, h, records) != PELMOR_OK) return {};
  const uint64_t document = uint64_t{h.width} * h.height;
  LayerTreeMemory m;
  uint64_t decoding = 0;
  uint32_t depth = 0;
  for (const PsdLayerRecord& r : records) {
    const int divider = DividerType(r);
    if (divider == 3) m.groupDepth = std::max(m.groupDepth, ++depth);
    if ((divider == 1 || divider == 2) && depth > 0) --depth;
    if (r.clipping) m.clipping = true;
    for (const PsdChannel& c : r.channels) {
      const ChannelMemory channel = OfChannel(c, RectOf(r, c.id), h.Depth());
      m.bytes += channel.held;
      decoding = std::max(decoding, channel.decoding);
    }
    // A density folded into a mask makes it floats, through two planes of them.
    const uint8_t density = std::min(r.mask.userDensity, r.mask.vectorDensity);
    if (r.mask.present && density != 255) {
      m.bytes += 4 * Area(r.mask.hasReal ? r.mask.realRect : r.mask.rect);
      decoding = std::max(decoding, 8 * Area(r.mask.hasReal ? r.mask.realRect : r.mask.rect));
    }
    // A vector mask's coverage, in floats, over its path's bounds within the document.
    if (r.Find("vmsk") || r.Find("vsms")) m.bytes += 4 * document;
  }
  m.bytes += decoding + records.size() * sizeof(PsdLayerRecord);
  return m;
}

}  // namespace pelmor
