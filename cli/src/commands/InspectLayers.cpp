/*
 * Reads a document's layer tree and tells it as nested JSON or as indented lines. Both public
 * functions open the file anew through Read, then walk the nodes recursively from the back of each
 * list, which puts the top layer first. A tree that cannot be read still gives output, marked as
 * unreadable.
 */
#include "commands/InspectLayers.h"

#include "formats/psd/LayerTree.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdLayerComposite.h"
#include "formats/psd/PsdLayerTree.h"
#include "formats/psd/PsdSections.h"
#include "platform/FileAccess.h"

namespace pelmor::cli {
namespace {

struct LayerFacts {
  bool read = false;
  // Stays true when the file cannot be opened or is shorter than a header; read is false in that
  // case.
  bool hasComposite = true;
  psd::LayerTree tree;
};

LayerFacts Read(const std::string& path) {
  LayerFacts f;
  platform::MappedInput input;
  if (input.Open(path.c_str()) != platform::kOk || input.Size() < kPsdHeaderSize) return f;
  const PsdHeader header = ReadPsdHeader(input.Data());
  const PsdSections sections = FindSections(input.Data(), input.Size(), header);
  // Settled before the tree is read, so this answer stands even when ReadLayerTree fails.
  f.hasComposite = HasRealMergedImage(sections.resources);
  f.read = ReadLayerTree(sections, header, f.tree, false) == PELMOR_OK;
  return f;
}

const char* MaskWords(const psd::Node& n) {
  // A disabled layer mask does not count here: beside a vector mask the result is "vector mask",
  // and alone it reaches the last return, which names it as disabled.
  const bool layer = n.layerMask && !n.layerMask->disabled, vector = n.vectorMask.has_value();
  if (layer && vector) return "layer and vector mask";
  if (layer) return "layer mask";
  if (vector) return "vector mask";
  return n.layerMask ? "layer mask (disabled)" : "";
}

nlohmann::ordered_json NodesJson(const std::vector<psd::Node>& nodes) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // Top first, as Photoshop's layers panel lists them.
  for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) {
    // Opacity goes out unscaled, with 255 as full, while PrintNodes turns it into a percentage.
    nlohmann::ordered_json o = {{"name", n->name},       {"kind", n->what},       {"blend_mode", psd::BlendModeName(n->mode)},
                                {"opacity", n->opacity}, {"visible", n->visible}, {"mask", MaskWords(*n)},
                                {"clipping", n->clipping}};
    // A group has this key even when it is empty and no other node has it, so its presence marks a
    // group.
    if (n->kind == psd::NodeKind::Group) o["children"] = NodesJson(n->children);
    list.push_back(std::move(o));
  }
  return list;
}

void PrintNodes(const std::vector<psd::Node>& nodes, int depth, std::FILE* out) {
  for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) {
    const std::string mask = MaskWords(*n);
    // The empty string is padded to 2 + 2 * depth blanks, so each nesting adds two. Opacity is
    // rounded to the nearest percent: 128 gives (12800 + 127) / 255 = 50, and 255 gives 100.
    std::fprintf(out, "  %*s%s '%s': %s, opacity %d%%%s%s%s\n", 2 + 2 * depth, "", n->what.c_str(), n->name.c_str(),
                 psd::BlendModeName(n->mode), (n->opacity * 100 + 127) / 255, n->visible ? "" : ", hidden",
                 mask.empty() ? "" : (", " + mask).c_str(), n->clipping ? ", clipped" : "");
    if (n->kind == psd::NodeKind::Group) PrintNodes(n->children, depth + 1, out);
  }
}

}  // namespace

void AddLayerTreeJson(const std::string& path, nlohmann::ordered_json& o) {
  const LayerFacts f = Read(path);
  o["has_composite"] = f.hasComposite;
  // Null means the tree could not be read; a document without layers gives an empty list.
  o["layers"] = f.read ? NodesJson(f.tree.nodes) : nlohmann::ordered_json();
  nlohmann::ordered_json skipped = nlohmann::ordered_json::array();
  for (const psd::SkippedItem& s : f.tree.skipped) skipped.push_back({{"name", s.name}, {"kind", s.kind}});
  o["skipped"] = skipped;
}

void PrintLayerTree(const std::string& path, std::FILE* out) {
  const LayerFacts f = Read(path);
  std::fprintf(out, "  flattened   %s\n",
               f.hasComposite ? "real (convert takes it; --layers composites the layers instead)"
                              : "none saved (\"Maximize compatibility\" off): convert composites the layers");
  if (!f.read) {
    std::fprintf(out, "  layer tree  (cannot be read)\n");
    return;
  }
  // A tree that holds nothing but skipped items still gets the heading and its list.
  if (f.tree.nodes.empty() && f.tree.skipped.empty()) return;
  std::fprintf(out, "  layer tree  (top first)\n");
  PrintNodes(f.tree.nodes, 0, out);
  for (const psd::SkippedItem& s : f.tree.skipped)
    std::fprintf(out, "  would skip  %s '%s'\n", s.kind.c_str(), s.name.c_str());
}

}  // namespace pelmor::cli
