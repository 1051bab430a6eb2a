#include "formats/psd/PsdLayerComposite.h"

#include "formats/psd/PsdLayerTree.h"

namespace pelmor {

bool HasRealMergedImage(ByteSpan resources) {
  bool real = true;
  // Version info: a version, then the "has real merged data" byte.
  ForEachResource(resources, [&](uint16_t id, ByteSpan data) {
    if (id == 0x0421 && data.size >= 5) real = data.data[4] != 0;
  });
  return real;
}

namespace {

// Whether the document holds any layer, in whichever block its depth keeps them; a layer
// section that cannot be read counts, so that compositing it reports the damage.
bool HoldsLayers(const PsdSections& sections, const PsdHeader& h) {
  psd::LayerTree tree;
  return ReadLayerTree(sections, h, tree, false) != PELMOR_OK || !tree.nodes.empty();
}

}  // namespace

bool ComposesLayers(const PsdSections& sections, const PsdHeader& h, bool asked) {
  const uint16_t depth = h.Depth();
  if (h.Mode() == 2 ? depth != 8 : (h.Mode() != 1 && h.Mode() != 3) || (depth != 8 && depth != 16 && depth != 32))
    return false;
  // The resources are read as a whole: a few kilobytes, where the 0x0421 block lies.
  if (sections.input) sections.input->Need(sections.resources.data, sections.resources.size);
  if (!HasRealMergedImage(sections.resources)) return true;
  // Asked of a document without layers, its flattened image is all there is.
  return asked && HoldsLayers(sections, h);
}

ConvertResult ReadCompositeTree(const PsdSections& sections, const PsdHeader& h, psd::LayerTree& tree) {
  if (const ConvertResult r = ReadLayerTree(sections, h, tree); r != PELMOR_OK) return r;
  if (!HasRenderableLayer(tree)) return PELMOR_ERROR_INVALID_DATA;
  return psd::CheckLayerTree(tree);
}

ConvertResult ComposeLayers(const PsdSections& sections, const PsdHeader& h, Image& out,
                            std::vector<psd::SkippedItem>* skipped, psd::CompositeColours colours) {
  psd::LayerTree tree;
  if (const ConvertResult r = ReadLayerTree(sections, h, tree); r != PELMOR_OK) return r;
  if (skipped) *skipped = tree.skipped;
  if (!HasRenderableLayer(tree)) return PELMOR_ERROR_INVALID_DATA;
  return psd::ComposeImage(tree, out, colours);
}

}  // namespace pelmor
