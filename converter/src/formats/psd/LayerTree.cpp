/*
 * Decides whether a layer tree can be composited, without decoding or changing it. CheckLayerTree
 * tests the document's sides and depth first, then walks the nodes recursively, and the first
 * misfit ends the walk and refuses the whole tree. Masks and colours are tested on every node
 * reached, planes on layers alone.
 */
#include "formats/psd/LayerTree.h"

#include <array>
#include <cstddef>

namespace pelmor::psd {

EncodedPlane::EncodedPlane() = default;
EncodedPlane::EncodedPlane(const EncodedPlane&) = default;
EncodedPlane::EncodedPlane(EncodedPlane&&) noexcept = default;
EncodedPlane& EncodedPlane::operator=(const EncodedPlane&) = default;
EncodedPlane& EncodedPlane::operator=(EncodedPlane&&) noexcept = default;
EncodedPlane::~EncodedPlane() = default;

namespace {

// An EncodedPlane answers with its stated width times height, so no row is decoded here.
size_t SampleCount(const Samples& samples) {
  return std::visit([](const auto& v) { return v.size(); }, samples);
}

// The product is formed only when it fits: a lying rectangle is 2^32 on a side.
bool Holds(const Samples& samples, const Rect& rect) {
  const uint64_t w = static_cast<uint64_t>(rect.Width()), h = static_cast<uint64_t>(rect.Height());
  const uint64_t count = SampleCount(samples);
  // Returns before the divisions below, which a zero width would break; an empty rectangle must
  // come with no samples.
  if (w == 0 || h == 0) return count == 0;
  // The remainder matters: 7 samples for 3 x 2 give 7 / 3 == 2, but 7 % 3 == 1 refuses them.
  return count / w == h && count % w == 0;
}

bool Unit(float v) { return v >= 0.0f && v <= 1.0f; }  // NaN is not

bool Unit(const std::array<float, 3>& c) { return Unit(c[0]) && Unit(c[1]) && Unit(c[2]); }

// A disabled mask must fit as well.
bool MaskFits(const std::optional<Mask>& mask) {
  return !mask || (Holds(mask->samples, mask->rect) && Unit(mask->outside));
}

bool ColoursFit(const Node& node) {
  return (!node.solidFill || Unit(*node.solidFill)) && (!node.overlay || Unit(node.overlay->colour));
}

bool LayerFits(const Node& layer, size_t channels) {
  // A fill's planes pass unchecked, so nothing may rely on their sizes.
  if (layer.solidFill) return true;
  if (layer.colour.empty()) return layer.rect.Empty() && !layer.transparency;
  if (layer.colour.size() != channels) return false;
  for (const Samples& plane : layer.colour)
    if (!Holds(plane, layer.rect)) return false;
  return !layer.transparency || Holds(*layer.transparency, layer.rect);
}

bool NodesFit(const std::vector<Node>& nodes, size_t channels, int depth) {
  // Tested before the loop, which bounds the recursion; the top-level list is level 1.
  if (depth > kMaxGroupDepth) return false;
  for (const Node& node : nodes) {
    if (!MaskFits(node.layerMask) || !MaskFits(node.vectorMask) || !ColoursFit(node)) return false;
    if (node.kind == NodeKind::Group ? !NodesFit(node.children, channels, depth + 1) : !LayerFits(node, channels))
      return false;
  }
  return true;
}

}  // namespace

ConvertResult CheckLayerTree(const LayerTree& tree) {
  if (tree.width == 0 || tree.height == 0 || tree.width > kMaxDocumentSide || tree.height > kMaxDocumentSide)
    return PELMOR_ERROR_INVALID_DATA;
  if (tree.depth != 8 && tree.depth != 16 && tree.depth != 32) return PELMOR_ERROR_INVALID_DATA;
  const size_t channels = tree.mode == ColourMode::Grey ? 1 : 3;
  return NodesFit(tree.nodes, channels, 1) ? PELMOR_OK : PELMOR_ERROR_INVALID_DATA;
}

}  // namespace pelmor::psd
