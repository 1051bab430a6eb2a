// A document's picture two ways, for comparing the compositor with Photoshop's flattened
// image: its layers composited, and its image data, each as the converter's texels (B, G,
// R, A, bottom row first).
//   converter_layer_document_tool PSD LAYERS_OUT FLATTENED_OUT
// Prints the sides, whether the flattened image is matted against white and whether it
// is real (1 or 0 each), then one line per skipped item ("kind\tname"). Exit 0; 1 when the
// layers could not be composited (the code is printed), 2 for a usage error.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "Image.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdLayerComposite.h"
#include "formats/psd/PsdLayers.h"
#include "formats/psd/PsdPicture.h"
#include "formats/psd/PsdSections.h"

namespace {

bool Write(const char* path, const pelmor::Image& image) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.texels.data()), static_cast<std::streamsize>(image.texels.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: converter_layer_document_tool PSD LAYERS_OUT FLATTENED_OUT\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < pelmor::kPsdHeaderSize) return 1;
  const pelmor::PsdHeader header = pelmor::ReadPsdHeader(file.data());
  const pelmor::PsdSections sections = pelmor::FindSections(file.data(), file.size(), header);
  pelmor::Image layers, flattened;
  std::vector<pelmor::psd::SkippedItem> skipped;
  const ConvertResult r =
      pelmor::ComposeLayers(sections, header, layers, &skipped, pelmor::psd::CompositeColours::Straight);
  // Grey documents are matted as RGB ones are (the library's own facts look at RGB only).
  const pelmor::PsdLayerFacts facts = pelmor::ReadLayerFacts(sections, header);
  const bool matted = header.channels >= (header.Mode() == 1 ? 2 : 4) &&
                      (facts.layerCount < 0 || facts.mergedTransparencyBlock);
  std::printf("%u %u %d %d\n", header.width, header.height, matted ? 1 : 0,
              pelmor::HasRealMergedImage(sections.resources) ? 1 : 0);
  for (const auto& s : skipped) std::printf("%s\t%s\n", s.kind.c_str(), s.name.c_str());
  if (r != PELMOR_OK) {
    std::printf("refused %d\n", r);
    return 1;
  }
  if (pelmor::DecodePsd(file.data(), file.size(), flattened) != PELMOR_OK) flattened = pelmor::Image{};
  return Write(argv[2], layers) && Write(argv[3], flattened) ? 0 : 1;
}
