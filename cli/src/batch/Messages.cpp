#include "batch/Messages.h"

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

std::string DescriptorMessage(const std::string& document, int32_t result) {
  std::string reason = SystemErrorText(static_cast<uint32_t>(result));
  if (reason.empty()) reason = "system error " + std::to_string(result);
  return "the texture was written, its descriptor " + MakeTexturePaths(document.c_str()).gas +
         " could not be: " + reason;
}

std::string CompactJson(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace pelmor::cli
