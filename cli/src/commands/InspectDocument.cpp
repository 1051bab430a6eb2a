#include "commands/InspectDocument.h"

#include <nlohmann/json.hpp>

#include <cstring>

#include "batch/Messages.h"
#include "commands/InspectLayers.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdLayers.h"
#include "formats/psd/PsdLevelZero.h"
#include "formats/psd/PsdSections.h"
#include "platform/FileAccess.h"
#include "raw/RawFormat.h"

namespace pelmor::cli {
namespace {

struct DocumentFacts {
  bool readable = false;
  std::string error;  // when not readable
  PsdHeader header{};
  bool compressionKnown = false;
  uint16_t compression = 0;
  PsdLayerFacts layers;
  ConvertResult converts = PELMOR_OK;
};

const char* ModeName(uint16_t mode) {
  static constexpr const char* kNames[] = {"Bitmap",  "Grayscale", "Indexed", "RGB",     "CMYK",
                                           "?",       "?",         "Multichannel", "Duotone", "Lab"};
  return mode < 10 && std::strcmp(kNames[mode], "?") != 0 ? kNames[mode] : "unknown";
}

const char* CompressionName(uint16_t word) {
  switch (word & 0xFF) {  // as the converter reads it
    case 0: return "raw";
    case 1: return "PackBits";
    case 2: return "ZIP";
    case 3: return "ZIP with prediction";
    default: return "unknown";
  }
}

DocumentFacts Examine(const std::string& path) {
  DocumentFacts f;
  platform::MappedInput input;
  if (const platform::SystemError e = input.Open(path.c_str()); e != platform::kOk) {
    f.error = ResultMessage(static_cast<int32_t>(e));
    return f;
  }
  const uint8_t* file = input.Data();
  const size_t size = input.Size();
  if (size < 4 || std::memcmp(file, "8BPS", 4) != 0) {
    f.error = ResultMessage(PELMOR_NOT_PSD);
    return f;
  }
  if (size < kPsdHeaderSize) {
    f.error = "the header is cut short (" + std::to_string(size) + " bytes)";
    return f;
  }
  f.readable = true;
  f.header = ReadPsdHeader(file);
  const PsdSections sections = FindSections(file, size, f.header);
  f.compressionKnown = sections.Holds(PsdReach::ImageData);
  f.compression = sections.compression;
  f.layers = ReadLayerFacts(sections, f.header);
  f.converts = CheckPsdHeader(f.header);
  if (f.converts == PELMOR_OK) {
    PsdLevelZero level0;
    f.converts = level0.Open(sections, f.header);
  }
  return f;
}

std::string Verdict(const DocumentFacts& f) {
  if (f.converts != PELMOR_OK) return "refused: " + ResultMessage(f.converts);
  const uint16_t levels = MipLevelCount(f.header.width, f.header.height);
  return "converts to a " + std::to_string(f.header.width) + " x " + std::to_string(f.header.height) + " texture, " +
         std::to_string(levels) + (levels == 1 ? " level" : " levels");
}

}  // namespace

bool IsDocumentFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char signature[4] = {};
  const bool document = std::fread(signature, 1, 4, f) == 4 && std::memcmp(signature, "8BPS", 4) == 0;
  std::fclose(f);
  return document;
}

bool InspectDocument(const std::string& path, bool json, std::FILE* out) {
  const DocumentFacts f = Examine(path);
  const PsdHeader& h = f.header;
  if (json) {
    nlohmann::ordered_json o = {{"path", path}};
    if (f.readable) {
      o["width"] = h.width;
      o["height"] = h.height;
      o["mode"] = ModeName(h.Mode());
      o["depth"] = h.Depth();
      o["channels"] = h.channels;
      o["compression"] = f.compressionKnown ? nlohmann::ordered_json(CompressionName(f.compression)) : nullptr;
      o["version"] = h.version;
      o["layer_count"] = f.layers.layerCount;
      o["matted"] = f.layers.matted;
      o["converts"] = f.converts == PELMOR_OK;
      o["message"] = Verdict(f);
      AddLayerTreeJson(path, o);
    } else {
      o["converts"] = false;
      o["message"] = "cannot be read: " + f.error;
    }
    std::fprintf(out, "%s\n", o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return f.readable;
  }
  std::fprintf(out, "%s\n", path.c_str());
  if (!f.readable) {
    std::fprintf(out, "  cannot be read: %s\n", f.error.c_str());
    return false;
  }
  std::fprintf(out, "  document    Photoshop, version %u (%s)\n", unsigned{h.version}, h.version == 2 ? "PSB" : "PSD");
  std::fprintf(out, "  size        %u x %u\n", h.width, h.height);
  std::fprintf(out, "  mode        %s, %u bits per channel, %u channels\n", ModeName(h.Mode()), unsigned{h.Depth()},
               unsigned{h.channels});
  std::fprintf(out, "  compression %s\n", f.compressionKnown ? CompressionName(f.compression) : "(the file ends before it)");
  std::fprintf(out, "  layers      %d%s\n", static_cast<int>(f.layers.layerCount),
               f.layers.layerCount < 0 ? " (the first alpha channel is the merged transparency)" : "");
  std::fprintf(out, "  matte       %s\n",
               f.layers.matted ? "white: the merged colours are blended with white (convert --unmatte removes it)"
                               : "none");
  PrintLayerTree(path, out);
  std::fprintf(out, "  %s\n", Verdict(f).c_str());
  return true;
}

}  // namespace pelmor::cli
