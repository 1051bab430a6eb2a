#include "commands/OpenTexture.h"

#include "platform/FileSystem.h"

namespace pelmor::cli {

std::string RegularFileProblem(const std::string& path) {
  switch (KindOf(path)) {
    case PathKind::Folder: return "not a regular file (a folder)";
    case PathKind::Other: return "not a regular file";
    default: return "";
  }
}

std::string OpenSoundTexture(const std::string& path, raw::RawFile& file, std::optional<unsigned> level) {
  // A FIFO or a device would be read until someone writes to it, or for ever.
  if (std::string problem = RegularFileProblem(path); !problem.empty()) return problem;
  if (!file.Open(path)) return "cannot be read: " + file.OpenError();
  const raw::Layout& layout = file.GetLayout();
  if (!layout.Sound()) return "damaged texture: " + layout.problems.front();
  if (level && *level >= layout.levels.size())
    return "has no level " + std::to_string(*level) + " (levels 0 to " + std::to_string(layout.levels.size() - 1) +
           ")";
  return "";
}

}  // namespace pelmor::cli
