/*
 * Turns a conversion's result number into words, for people and for --json. A fixed table answers
 * for the results the command words itself, and the system's own text for the others.
 * DocumentMessage and DocumentReason go further for some results: they probe the document again
 * under the options given, and fall back on the plain wording of the result where the probe adds
 * nothing.
 */
#include "batch/Messages.h"

#include "pipeline/Probe.h"
#include "pipeline/TextureDescriptor.h"
#include "pipeline/TexturePaths.h"
#include "platform/SystemErrorText.h"
#include "raw/RawFormat.h"

namespace pelmor::cli {

namespace {

// One row ties a result to reason, the stable word for --json, and message, the text for people.
// Several results may share a reason, as 2 and 3 do.
struct Known {
  int32_t result;
  const char* reason;
  const char* message;
};

// Every result the command words itself; the others are the system's.
constexpr Known kKnown[] = {
    {0, "", "Done"},
    {PELMOR_NOT_POWER_OF_TWO, "not_pow2", "the sides are not powers of two in both directions (try --resize nearest)"},
    {PELMOR_UNSUPPORTED_FORMAT, "mode", "this mode or depth is not read (convert it to 8-bit RGB)"},
    {PELMOR_NOT_PSD, "not_psd", "not a PSD file"},
    {2, "not_found", "file not found"},
    {3, "not_found", "folder not found"},
    {5, "access_denied", "access is denied (the file or its texture is read-only, or a folder)"},
    {8, "memory", "not enough memory to convert it (try fewer --jobs)"},
    {13, "damaged", "the file is damaged or cut short: it does not hold what its header claims"},
    {32, "in_use", "another program holds the file or its texture"},
    {PELMOR_ERROR_FILE_EXISTS, "same_file",
     "its texture would be written over the document itself (rename the document)"},
    {87, "invalid_options", "the options are not ones this converter knows"},
    {112, "disk_full", "the disk is full"},
    {PELMOR_ERROR_INVALID_NAME, "name", "the name holds a character a .gas descriptor cannot hold"},
    {PELMOR_ERROR_BAD_FILE_TYPE, "not_regular", "not a regular file"},
    {1006, "empty", "file is empty"},
};

// Null means the table has no such row. ModeMessage may leave out that test because the row it
// asks for is in the table.
const Known* Find(int32_t result) {
  for (const Known& k : kKnown)
    if (k.result == result) return &k;
  return nullptr;
}

// ']' for a character that can be shown as it is, else its code point ("U+000A").
std::string CharacterName(char32_t c) {
  if (c > 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  // Four hex digits up to U+FFFF and six above: 0xA gives U+000A, 0x1F600 gives U+01F600.
  for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) hex += kHex[(c >> shift) & 0xF];
  return "U+" + hex;
}

// "file is cut short: its image data ends at byte N of M" where a damaged file's own
// structure goes on past its end (without "of M" where it cannot tell how far); "" else.
std::string CutShortMessage(const std::string& document) {
  const DataEnd cut = ProbeDataEnd(document.c_str());
  if (!cut.CutShort()) return "";
  const std::string size = std::to_string(cut.fileSize);
  if (cut.end == 0) return "file is cut short: its " + cut.part + " breaks off at byte " + size;
  return "file is cut short: its " + cut.part + " ends at byte " + size + " of " + std::to_string(cut.end);
}

std::string Sides(const Decision& d) { return std::to_string(d.width) + " x " + std::to_string(d.height); }

// A mode refused, named from the header where it can be.
std::string ModeMessage(const Decision& d, const ConversionOptions& options) {
  if (d.psdHeader) {
    switch (d.psdMode) {
      case 4: return "CMYK documents are not read (convert it to RGB)";
      case 7: return "Multichannel documents are not read (convert it to RGB)";
      case 8: return "Duotone documents are not read (convert it to RGB)";
      case 9: return "Lab documents are not read (convert it to RGB)";
      default: break;
    }
    static constexpr const char* kModes[] = {"Bitmap", "Grayscale", "Indexed", "RGB"};
    // The test below 4 also keeps the index inside kModes. A 16-bit RGB document with three
    // channels reads "this one is RGB, 16 bits per channel, 3 channels"; without --strict it goes
    // on to the lines below.
    if (options.strict && d.psdMode < 4)
      return std::string("only 8-bit RGB and RGBA documents are read with --strict (this one is ") +
             kModes[d.psdMode] + ", " + std::to_string(d.psdDepth) + " bits per channel, " +
             std::to_string(d.psdChannels) + " channels; leave out --strict)";
  }
  if (d.kind == PictureKind::Jpeg) return "CMYK JPEGs are not read (save it as RGB)";
  if (d.kind == PictureKind::Bmp) return "this kind of BMP is not read (save it with 24 or 32 bits, uncompressed)";
  return Find(PELMOR_UNSUPPORTED_FORMAT)->message;
}

}  // namespace

std::string ResultMessage(int32_t result) {
  if (const Known* k = Find(result)) return k->message;
  // The closing full stop and spaces go, so that the number can follow in brackets. A result below
  // 0 gets the system's words without a number, and one with no words at all becomes "error" and
  // the number.
  std::string text = SystemErrorText(static_cast<uint32_t>(result));
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  if (text.empty()) return "error " + std::to_string(result);
  if (result > 0) text += " (system error " + std::to_string(result) + ")";
  return text;
}

std::string DocumentReason(const std::string& document, int32_t result, const ConversionOptions& options) {
  if (result == PELMOR_ERROR_INVALID_DATA) {
    const Decision d = ProbeDocument(document.c_str(), options);
    // Size is judged before the cut, so a document both too large and cut short reports too_large,
    // in step with the order in DocumentMessage.
    if (d.sidesKnown && (d.width > kMaxSide || d.height > kMaxSide)) return "too_large";
    if (ProbeDataEnd(document.c_str()).CutShort()) return "truncated";
  }
  return ResultReason(result);
}

std::string ResultReason(int32_t result) {
  if (const Known* k = Find(result)) return k->reason;
  return result > 0 ? "system_error" : "error";
}

std::string DocumentMessage(const std::string& document, int32_t result, const ConversionReport& report,
                            const ConversionOptions& options) {
  const TexturePaths paths = MakeTexturePaths(document.c_str());
  // This comes first because result then tells of the descriptor's failure, not the document's;
  // the texture is already written.
  if (report.descriptorFailed) {
    std::string reason = SystemErrorText(static_cast<uint32_t>(result));
    if (reason.empty()) reason = "system error " + std::to_string(result);
    return "the texture was written, its descriptor " + paths.gas + " could not be: " + reason;
  }
  if (result == PELMOR_ERROR_INVALID_NAME) {
    const char32_t c = EncodeDescriptorName(TextureName(paths.base)).refused;
    // U+FFFD is the Unicode replacement character and stands for text that could not be decoded,
    // so it gets no word about Windows-1252; neither does a refused ASCII character.
    const bool outside = c > 0x7F && c != 0xFFFD;
    return "the name holds " + CharacterName(c) + ", which a .gas descriptor cannot hold" +
           (outside ? " (it holds Windows-1252 characters only)" : "") + "; rename the document";
  }
  if (result == PELMOR_NOT_POWER_OF_TWO || result == PELMOR_UNSUPPORTED_FORMAT || result == PELMOR_NOT_PSD ||
      result == PELMOR_ERROR_INVALID_DATA) {
    // The header's facts, from the converter's own reading of it.
    const Decision d = ProbeDocument(document.c_str(), options);
    // A document with a side of 0 passes this test by and gets its own words from the next, as
    // resizing cannot help it.
    if (result == PELMOR_NOT_POWER_OF_TWO && d.sidesKnown && d.width && d.height)
      return Sides(d) + " is not a power of two in both directions (try --resize nearest)";
    if (result == PELMOR_NOT_POWER_OF_TWO && d.sidesKnown) return "a side of 0 cannot be made a power of two";
    if (result == PELMOR_UNSUPPORTED_FORMAT) return ModeMessage(d, options);
    // Under --strict the table's "not a PSD file" stands, since the other formats are not read
    // then.
    if (result == PELMOR_NOT_PSD && !options.strict) return "not a PSD, PSB, PNG, TGA, BMP or JPEG file";
    if (result == PELMOR_ERROR_INVALID_DATA && d.sidesKnown && (d.width > kMaxSide || d.height > kMaxSide))
      return Sides(d) + " is larger than a texture may be (32768 a side)";
    if (result == PELMOR_ERROR_INVALID_DATA)
      if (std::string cut = CutShortMessage(document); !cut.empty()) return cut;
  }
  return ResultMessage(result);
}

std::string CompactJson(const nlohmann::ordered_json& value) {
  // An indent of -1 gives one line and false leaves UTF-8 text unescaped; without replace, dump
  // would throw on a byte that is not UTF-8.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace pelmor::cli
