/*
 * Puts a finished file in place without ever showing a half-written one under the target name. The
 * bytes go to a temporary file in the target's folder, which is then moved over the target or,
 * without replace, moved only if the name is still free. The result is an empty string on success
 * and otherwise a message for the user.
 */
#include "WriteNew.h"

#include "Platform.h"
#include "pipeline/TexturePaths.h"
#include "platform/FileAccess.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace pelmor::cli {
namespace {

namespace platform = pelmor::platform;

std::string Describe(platform::SystemError e) {
  std::string text = "system error " + std::to_string(e);
  const std::string description = SystemErrorText(e);
  if (!description.empty()) text += " (" + description + ")";
  return text;
}

constexpr platform::SystemError kAlreadyExists = 183;  // ERROR_ALREADY_EXISTS

// Moves from to to, which must not exist.
platform::SystemError MoveNew(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return platform::kOk;
  return GetLastError();
#else
  // link fails when the name is taken, so the check and the creation are one step, whereas rename
  // would silently replace the other file.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return platform::kOk;
  }
  if (errno == EEXIST) return kAlreadyExists;
  // File systems without hard links: a check, then a plain move.
  if (KindOf(to) != PathKind::Missing) return kAlreadyExists;
  if (rename(from.c_str(), to.c_str()) == 0) return platform::kOk;
  return platform::SystemErrorFromErrno(errno, to.c_str());
#endif
}

}  // namespace

std::string WriteNewFile(const std::string& target, const std::vector<uint8_t>& bytes, bool replace) {
  if (!replace && KindOf(target) != PathKind::Missing) return target + " exists; add --force to replace it";
  const std::string folder = MakeTexturePaths(target.c_str()).folder;
  platform::OutputFile out;
  std::string temporary;
  // Starts as a collision so that the loop runs. Each further attempt changes the temporary name,
  // and any other error ends the loop.
  platform::SystemError e = platform::kFileExists;
  for (unsigned attempt = 0; attempt < 100 && e == platform::kFileExists; ++attempt) {
    temporary = TemporaryTexturePath(folder, platform::ProcessId(), platform::ThreadId(), attempt);
    e = out.CreateNew(temporary);
  }
  if (e != platform::kOk) return target + " cannot be created: " + Describe(e);
  e = out.Write(bytes.data(), bytes.size());
  // Closes even after a failed write, but keeps the first error.
  if (const platform::SystemError closed = out.Close(); e == platform::kOk) e = closed;
  if (e == platform::kOk) e = replace ? platform::ReplaceWith(temporary, target) : MoveNew(temporary, target);
  if (e == platform::kOk) return "";
  platform::RemoveFile(temporary);
  if (e == kAlreadyExists || e == platform::kFileExists) return target + " exists; add --force to replace it";
  return target + " could not be written: " + Describe(e);
}

}  // namespace pelmor::cli
