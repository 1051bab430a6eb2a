#include "batch/Messages.h"

#include "pipeline/TextureDescriptor.h"
#include "pipeline/TexturePaths.h"
#include "platform/SystemErrorText.h"

namespace pelmor::cli {

std::string ResultMessage(int32_t result) {
  switch (result) {
    case 0: return "Done";
    case -3: return "image must be a multiple of 2 in both directions";
    case -2: return "must be an 8-bit per channel RGB or RGBA file";
    case -1: return "not a PSD file";
    case 2: return "file not found";
    case 222: return "not a regular file";
    case 80: return "its texture would be written over the document itself (rename the document)";
    default: break;
  }
  std::string text = "unknown result = " + std::to_string(result);
  if (result > 0) {
    const std::string description = SystemErrorText(static_cast<uint32_t>(result));
    if (!description.empty()) text += " (" + description + ")";
  }
  return text;
}

namespace {

// ']' for a character that can be shown as it is, else its code point ("U+000A").
std::string CharacterName(char32_t c) {
  if (c > 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) hex += kHex[(c >> shift) & 0xF];
  return "U+" + hex;
}

}  // namespace

std::string DocumentMessage(const std::string& document, int32_t result, const ConversionReport& report) {
  const TexturePaths paths = MakeTexturePaths(document.c_str());
  if (report.descriptorFailed) {
    std::string reason = SystemErrorText(static_cast<uint32_t>(result));
    if (reason.empty()) reason = "system error " + std::to_string(result);
    return "the texture was written, its descriptor " + paths.gas + " could not be: " + reason;
  }
  if (result == PELMOR_ERROR_INVALID_NAME) {
    const char32_t c = EncodeDescriptorName(TextureName(paths.base)).refused;
    const bool outside = c > 0x7F && c != 0xFFFD;
    return "the name holds " + CharacterName(c) + ", which a .gas descriptor cannot hold" +
           (outside ? " (it holds Windows-1252 characters only)" : "") + "; rename the document";
  }
  return ResultMessage(result);
}

std::string CompactJson(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace pelmor::cli
