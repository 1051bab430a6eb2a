/*
 * Maps a document, finds its sections and asks ComposesLayers whether the picture comes from the
 * layers. If so, it reads the layer tree, counts what is drawn and keeps the list of what was
 * skipped. Each early return hands back the note as filled so far, so its flags tell how far the
 * reading got. The text functions work from the note alone.
 */
#include "formats/psd/PsdCompositeNote.h"

#include <cstring>
#include <map>

#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdLayerComposite.h"
#include "formats/psd/PsdLayerTree.h"
#include "formats/psd/PsdSections.h"
#include "platform/FileAccess.h"

namespace pelmor {
namespace {

int CountDrawn(const std::vector<psd::Node>& nodes) {
  int n = 0;
  for (const psd::Node& node : nodes) {
    // A hidden group is passed over with all its children. A visible one adds only what it holds:
    // with two visible layers and a hidden one inside, it counts as 2.
    if (!node.visible) continue;
    n += node.kind == psd::NodeKind::Group ? CountDrawn(node.children) : 1;
  }
  return n;
}

// Kinds that are whole layers left out ("adjustment layer"); the others are parts of a
// layer ("layer effects" on one).
bool IsLayerKind(const std::string& kind) {
  return kind == "adjustment layer" || kind == "gradient fill" || kind == "pattern fill" ||
         kind == "layer without colour channels" || kind == "fill colour";
}

}  // namespace

CompositeNote DescribeComposite(const char* path, bool asked) {
  CompositeNote note;
  platform::MappedInput input;
  if (input.Open(path, true) != platform::kOk || input.Size() < kPsdHeaderSize) return note;
  input.Need(input.Data(), kPsdHeaderSize);
  if (std::memcmp(input.Data(), "8BPS", 4) != 0) return note;
  note.psd = true;
  const PsdHeader header = ReadPsdHeader(input.Data());
  const PsdSections sections = FindSections(input.Data(), input.Size(), header, &input);
  if (!ComposesLayers(sections, header, asked)) return note;
  psd::LayerTree tree;
  // A tree that cannot be read leaves layers false, so the note then describes the flattened
  // image.
  if (ReadLayerTree(sections, header, tree, false) != PELMOR_OK) return note;
  note.layers = true;
  note.composited = CountDrawn(tree.nodes);
  note.skipped = std::move(tree.skipped);
  return note;
}

std::string CompositeNoteText(const CompositeNote& note) {
  std::string text = std::to_string(note.composited) + (note.composited == 1 ? " layer" : " layers") + " composited";
  return note.skipped.empty() ? text : text + "; skipped: " + SkippedText(note);
}

std::string SkippedText(const CompositeNote& note) {
  // Each kind once, in the order first met, with its names.
  std::vector<std::string> kinds;
  // The map sorts by kind, so kinds holds the order of first meeting. The lookup must come before
  // names[s.kind], which creates the entry.
  std::map<std::string, std::vector<std::string>> names;
  for (const psd::SkippedItem& s : note.skipped) {
    if (!names.count(s.kind)) kinds.push_back(s.kind);
    names[s.kind].push_back("'" + s.name + "'");
  }
  std::string text;
  for (size_t k = 0; k < kinds.size(); ++k) {
    const std::vector<std::string>& n = names[kinds[k]];
    if (k) text += ", ";
    // Whole layers are counted, as in "2 adjustment layers 'A', 'B'"; parts of layers are not, as
    // in "layer effects on 'A', 'B'".
    if (IsLayerKind(kinds[k]))
      text += std::to_string(n.size()) + " " + kinds[k] + (n.size() == 1 ? " " : "s ");
    else
      text += kinds[k] + " on ";
    for (size_t i = 0; i < n.size(); ++i) text += (i ? ", " : "") + n[i];
  }
  return text;
}

}  // namespace pelmor
