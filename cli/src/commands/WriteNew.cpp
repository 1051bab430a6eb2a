#include "commands/WriteNew.h"

#include "platform/FileSystem.h"
#include "platform/SystemErrorText.h"
#include "pipeline/TexturePaths.h"
#include "platform/FileAccess.h"

namespace pelmor::cli {
namespace {

namespace platform = pelmor::platform;

std::string Describe(platform::SystemError e) {
  std::string text = "system error " + std::to_string(e);
  const std::string description = SystemErrorText(e);
  if (!description.empty()) text += " (" + description + ")";
  return text;
}

}  // namespace

std::string WriteNewFile(const std::string& target, const std::vector<uint8_t>& bytes, bool replace) {
  if (!replace && KindOf(target) != PathKind::Missing) return target + " exists; add --force to replace it";
  const std::string folder = MakeTexturePaths(target.c_str()).folder;
  platform::OutputFile out;
  std::string temporary;
  platform::SystemError e = CreateTemporaryFile(folder, out, temporary);
  if (e != platform::kOk) return target + " cannot be created: " + Describe(e);
  e = out.Write(bytes.data(), bytes.size());
  if (const platform::SystemError closed = out.Close(); e == platform::kOk) e = closed;
  if (e == platform::kOk) e = replace ? platform::ReplaceWith(temporary, target) : platform::MoveToNew(temporary, target);
  if (e == platform::kOk) return "";
  platform::RemoveFile(temporary);
  if (e == platform::kAlreadyExists || e == platform::kFileExists) return target + " exists; add --force to replace it";
  return target + " could not be written: " + Describe(e);
}

}  // namespace pelmor::cli
