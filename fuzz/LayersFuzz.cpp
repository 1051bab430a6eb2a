// The layer reader and the compositor on each input: the layer section read into a tree
// (records, channels of every compression, masks, dividers, descriptors, paths) and, when
// it is accepted, composited. A known result always; on success a picture of the
// document's sides with every value in [0, 1].
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/psd/Compositor.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdLayerTree.h"
#include "formats/psd/PsdSections.h"

namespace {

[[noreturn]] void Finding(const char* what, int result) {
  std::fprintf(stderr, "\n*** pelmor_fuzz_layers finding: %s (result %d)\n", what, result);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < pelmor::kPsdHeaderSize) return 0;
  const pelmor::PsdHeader header = pelmor::ReadPsdHeader(data);
  // 2^18 texels keeps a run at thousands of inputs a second.
  if (uint64_t{header.width} * header.height > (uint64_t{1} << 18)) return 0;
  const pelmor::PsdSections sections = pelmor::FindSections(data, size, header);
  pelmor::psd::LayerTree tree;
  const int read = pelmor::ReadLayerTree(sections, header, tree);
  if (read != 0) {
    if (read != 13 && read != 8 && read != -2) Finding("unknown result of the reader", read);
    if (!tree.nodes.empty()) Finding("a refused section left layers", read);
    return 0;
  }
  pelmor::psd::Composite out;
  const int composed = pelmor::psd::Compose(tree, out);
  if (composed != 0) {
    if (composed != 13 && composed != 8) Finding("unknown result of the compositor", composed);
    return 0;
  }
  if (out.width != header.width || out.height != header.height ||
      out.rgba.size() != size_t{out.width} * out.height * 4)
    Finding("a picture of other sides", composed);
  for (const float v : out.rgba)
    if (!(v >= 0.0f && v <= 1.0f)) Finding("a value outside [0, 1]", composed);
  return 0;
}
