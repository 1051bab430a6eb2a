/*
 * Decides whether a file may be written and writes it through a temporary file. WriteNewFile asks
 * OutputProblem first, creates the folder, writes and closes the temporary file, then moves it to
 * the target's name. Both functions return "" for success and otherwise a sentence for the user.
 */
#include "commands/WriteNew.h"

#include <filesystem>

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

std::string OutputProblem(const std::string& target, const std::string& input, bool replace) {
  // Tested before replace is looked at, so --force cannot lift it. A target that does not exist
  // yet is never the same file.
  if (SameFile(target, input)) return target + " is the file being read; write to another file";
  const PathKind kind = KindOf(target);
  if (kind == PathKind::Folder) return target + " is a folder";
  if (!replace && kind != PathKind::Missing) return target + " exists; add --force to replace it";
  return "";
}

std::string WriteNewFile(const std::string& target, const std::string& input, const std::vector<uint8_t>& bytes,
                         bool replace) {
  if (std::string problem = OutputProblem(target, input, replace); !problem.empty()) return problem;
  const std::string folder = MakeTexturePaths(target.c_str()).folder;
  // An empty folder means the target has no folder part, so there is nothing to create.
  if (!folder.empty() && KindOf(folder) == PathKind::Missing) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return folder + " cannot be created: " + ec.message();
  }
  platform::OutputFile out;
  std::string temporary;
  // Made in the target's own folder, since a rename cannot cross file systems.
  platform::SystemError e = CreateTemporaryFile(folder, out, temporary);
  if (e != platform::kOk) return target + " cannot be created: " + Describe(e);
  e = out.Write(bytes.data(), bytes.size());
  // Closed before the move whether or not the write succeeded; a failed close counts as a failed
  // write, but the first error is the one kept.
  if (const platform::SystemError closed = out.Close(); e == platform::kOk) e = closed;
  // Without replace the move itself must refuse an existing target: one may have appeared since
  // OutputProblem looked. The codes tested below report that case in the same words.
  if (e == platform::kOk) e = replace ? platform::ReplaceWith(temporary, target) : platform::MoveToNew(temporary, target);
  if (e == platform::kOk) return "";
  platform::RemoveFile(temporary);
  if (e == platform::kAlreadyExists || e == platform::kFileExists) return target + " exists; add --force to replace it";
  return target + " could not be written: " + Describe(e);
}

}  // namespace pelmor::cli
