/*
 * Gathers what a document or picture says of itself and what convert would decide about it, then
 * prints both as text or JSON. Examine maps the file, settles its kind and, for a PSD or PSB,
 * reads the header, sections and layer facts before it asks ProbeDocument for the decision, which
 * Verdict puts into words. Being readable and being convertible are separate answers: a picture
 * that convert refuses is still reported in full and counts as a success. The layer tree is read
 * anew from the path by the helpers in InspectLayers.h.
 */
#include "commands/InspectDocument.h"

#include <nlohmann/json.hpp>

#include <cstring>

#include "batch/Messages.h"
#include "formats/Jpeg.h"
#include "formats/Picture.h"
#include "commands/InspectLayers.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdLayerComposite.h"
#include "formats/psd/PsdLayers.h"
#include "formats/psd/PsdSections.h"
#include "pipeline/Probe.h"
#include "platform/FileAccess.h"
#include "raw/RawFormat.h"

namespace pelmor::cli {
namespace {

struct DocumentFacts {
  bool readable = false;
  std::string error;  // when not readable
  PictureKind kind = PictureKind::Unknown;
  // Keeps its defaults for the other kinds, so it may be used only after IsPsdKind says yes.
  PsdHeader header{};  // a PSD's or PSB's, with the facts below
  // False when the sections do not reach the image data; compression then means nothing and is
  // shown as null or as missing.
  bool compressionKnown = false;
  uint16_t compression = 0;
  PsdLayerFacts layers;
  bool composited = false;  // convert makes the picture from the layers (matted as then said)
  Decision decision;  // convert's, from the probe
  uint16_t orientation = 1;  // a JPEG's EXIF orientation
};

// How convert turns a JPEG of EXIF orientation n upright, as every viewer does.
const char* OrientationName(uint16_t n) {
  // Indexed by the orientation itself, so entry 0 is a filler that keeps 1 to 8 in their places. A
  // value above 8 is taken as upright.
  static constexpr const char* kNames[] = {"upright",        "upright",          "mirrored left to right",
                                           "turned 180 degrees", "mirrored top to bottom", "transposed",
                                           "turned 90 degrees clockwise", "transversed", "turned 90 degrees anticlockwise"};
  return n <= 8 ? kNames[n] : "upright";
}

const char* KindName(PictureKind kind) {
  switch (kind) {
    case PictureKind::Psd: return "Photoshop document (PSD)";
    case PictureKind::Psb: return "Photoshop large document (PSB)";
    case PictureKind::Png: return "PNG";
    case PictureKind::Jpeg: return "JPEG";
    case PictureKind::Tga: return "TGA";
    case PictureKind::Bmp: return "BMP";
    case PictureKind::Unknown: break;
  }
  return "unknown";
}

bool IsPsdKind(PictureKind kind) { return kind == PictureKind::Psd || kind == PictureKind::Psb; }

const char* ModeName(uint16_t mode) {
  static constexpr const char* kNames[] = {"Bitmap",  "Grayscale", "Indexed", "RGB",     "CMYK",
                                           "?",       "?",         "Multichannel", "Duotone", "Lab"};
  // The range test must come first, as it keeps the index inside the ten names. Modes 5 and 6 hold
  // "?" and come out as "unknown", just like a mode of 10 or more.
  return mode < 10 && std::strcmp(kNames[mode], "?") != 0 ? kNames[mode] : "unknown";
}

const char* CompressionName(uint16_t word) {
  // Only the low byte counts, so 0x0102 is named ZIP just as 0x0002 is.
  switch (word & 0xFF) {  // as the converter reads it
    case 0: return "raw";
    case 1: return "PackBits";
    case 2: return "ZIP";
    case 3: return "ZIP with prediction";
    default: return "unknown";
  }
}

// Each early return leaves readable false and a reason in error, which is all the printing code
// then uses besides the path.
DocumentFacts Examine(const std::string& path, const ConversionOptions& options) {
  DocumentFacts f;
  platform::MappedInput input;
  if (const platform::SystemError e = input.Open(path.c_str()); e != platform::kOk) {
    f.error = ResultMessage(static_cast<int32_t>(e));
    return f;
  }
  const uint8_t* file = input.Data();
  const size_t size = input.Size();
  f.kind = DetectPictureKind(file, size);
  if (f.kind == PictureKind::Unknown) {
    f.error = ResultMessage(PELMOR_NOT_PSD);
    return f;
  }
  // ReadPsdHeader is given a pointer without a length, so the size has to be checked before it is
  // called.
  if (IsPsdKind(f.kind) && size < kPsdHeaderSize) {
    f.error = "the header is cut short (" + std::to_string(size) + " bytes)";
    return f;
  }
  // Set before the probe runs: from here on a refusal by convert is a finding to report, no longer
  // a failure to read.
  f.readable = true;
  if (IsPsdKind(f.kind)) {
    f.header = ReadPsdHeader(file);
    const PsdSections sections = FindSections(file, size, f.header);
    f.compressionKnown = sections.Holds(PsdReach::ImageData);
    f.compression = sections.compression;
    f.layers = ReadLayerFacts(sections, f.header);
    // A composite's matte is known once it is made: the file's word is about its flattened image.
    f.composited = ComposesLayers(sections, f.header, options.layers);
    Image composite;
    // The composite is made only to learn whether it is matted and is then dropped, so inspecting
    // such a document costs a full composition. If composing fails, matted becomes false, whatever
    // ReadLayerFacts had found.
    if (f.composited) f.layers.matted = ComposeLayers(sections, f.header, composite) == PELMOR_OK && composite.matted;
  }
  if (f.kind == PictureKind::Jpeg) f.orientation = JpegOrientation(file, size);
  f.decision = ProbeDocument(path.c_str(), options);
  return f;
}

std::string Verdict(const std::string& path, const DocumentFacts& f, const ConversionOptions& options) {
  const Decision& d = f.decision;
  // A refusal is told first and unknown sides next; only past both are the texture's sides used.
  if (d.result != PELMOR_OK) return "refused: " + DocumentMessage(path, d.result, {}, options);
  if (!d.sidesKnown) return "converts, if its image data is whole";
  const uint16_t levels = MipLevelCount(d.textureWidth, d.textureHeight);
  std::string verdict = "converts to a " + std::to_string(d.textureWidth) + " x " + std::to_string(d.textureHeight) +
                        " texture, " + std::to_string(levels) + (levels == 1 ? " level" : " levels");
  // A 300 x 200 picture that is resized ends in "(resized from 300 x 200)"; one that keeps both
  // sides gets no such ending.
  if (d.textureWidth != d.width || d.textureHeight != d.height)
    verdict += " (resized from " + std::to_string(d.width) + " x " + std::to_string(d.height) + ")";
  return verdict;
}

}  // namespace

// False also covers a file that cannot be opened. InspectCommand then passes it to the texture
// reader, whose error is the one the user sees.
bool IsPictureFile(const std::string& path) {
  // A FIFO would keep fopen waiting: it is the texture reader's to refuse.
  if (platform::CheckRegularFile(path) != platform::kOk) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t head[64] = {};
  // A file shorter than 64 bytes gives a smaller n. Detection is told n, so the zeros behind the
  // bytes read are not taken for content.
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // A Raw texture by its magic first: a TGA has no signature to tell it from one.
  if (n >= 4 && (uint32_t{head[0]} | uint32_t{head[1]} << 8 | uint32_t{head[2]} << 16 | uint32_t{head[3]} << 24) ==
                    raw::kMagic)
    return false;
  return DetectPictureKind(head, n) != PictureKind::Unknown;
}

bool InspectDocument(const std::string& path, const ConversionOptions& options, bool json, std::FILE* out) {
  const DocumentFacts f = Examine(path, options);
  const PsdHeader& h = f.header;
  const Decision& d = f.decision;
  const bool psd = IsPsdKind(f.kind);
  if (json) {
    nlohmann::ordered_json o = {{"path", path}};
    if (f.readable) {
      o["kind"] = KindName(f.kind);
      // Null stands for sides the probe could not tell, so that nobody takes 0 for a size.
      o["width"] = d.sidesKnown ? nlohmann::ordered_json(d.width) : nullptr;
      o["height"] = d.sidesKnown ? nlohmann::ordered_json(d.height) : nullptr;
      if (psd) {
        o["mode"] = ModeName(h.Mode());
        o["depth"] = h.Depth();
        o["channels"] = h.channels;
        o["compression"] = f.compressionKnown ? nlohmann::ordered_json(CompressionName(f.compression)) : nullptr;
        o["version"] = h.version;
        // Written with its sign: a negative count carries the note on merged transparency that the
        // text output spells out.
        o["layer_count"] = f.layers.layerCount;
        o["matted"] = f.layers.matted;
        // An ordered_json keeps its keys in the order they were added, so the place of this call
        // fixes where the layers appear in the line.
        AddLayerTreeJson(path, o);
      }
      if (f.kind == PictureKind::Jpeg) o["exif_orientation"] = f.orientation;
      o["converts"] = d.result == PELMOR_OK;
      o["result"] = d.result;
      if (d.result != PELMOR_OK) o["reason"] = DocumentReason(path, d.result, options);
      o["message"] = Verdict(path, f, options);
    } else {
      // No kind or sizes here, even if the kind was detected: a PSD with a cut header gives only
      // path, converts and message.
      o["converts"] = false;
      o["message"] = "cannot be read: " + f.error;
    }
    std::fprintf(out, "%s\n", CompactJson(o).c_str());
    return f.readable;
  }
  std::fprintf(out, "%s\n", path.c_str());
  if (!f.readable) {
    std::fprintf(out, "  cannot be read: %s\n", f.error.c_str());
    return false;
  }
  if (psd)
    std::fprintf(out, "  document    Photoshop, version %u (%s)\n", unsigned{h.version}, h.version == 2 ? "PSB" : "PSD");
  else
    std::fprintf(out, "  picture     %s\n", KindName(f.kind));
  if (d.sidesKnown) std::fprintf(out, "  size        %u x %u\n", d.width, d.height);
  // Every kind but JPEG keeps orientation 1, so this line appears only for a JPEG that is turned
  // or mirrored.
  if (f.orientation > 1)
    std::fprintf(out, "  orientation EXIF %u: %s as it is read (the size is the upright picture's)\n",
                 unsigned{f.orientation}, OrientationName(f.orientation));
  if (psd) {
    std::fprintf(out, "  mode        %s, %u bits per channel, %u channels\n", ModeName(h.Mode()), unsigned{h.Depth()},
                 unsigned{h.channels});
    std::fprintf(out, "  compression %s\n",
                 f.compressionKnown ? CompressionName(f.compression) : "(the file ends before it)");
    std::fprintf(out, "  layers      %d%s\n", static_cast<int>(f.layers.layerCount),
                 f.layers.layerCount < 0 ? " (the first alpha channel is the merged transparency)" : "");
    // The wording depends on composited because matted then describes the picture made from the
    // layers, not the flattened one in the file.
    std::fprintf(out, "  matte       %s\n",
                 !f.layers.matted ? "none"
                 : f.composited   ? "white: the layers' composite is blended with white where transparent, as "
                                    "Photoshop saves it (convert --unmatte removes it)"
                                  : "white: the merged colours are blended with white (convert --unmatte removes it)");
    PrintLayerTree(path, out);
  }
  std::fprintf(out, "  %s\n", Verdict(path, f, options).c_str());
  return true;
}

}  // namespace pelmor::cli
