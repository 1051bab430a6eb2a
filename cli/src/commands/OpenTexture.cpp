#include "commands/OpenTexture.h"

namespace pelmor::cli {

std::string OpenSoundTexture(const std::string& path, raw::RawFile& file, std::optional<unsigned> level) {
  if (!file.Open(path)) return "cannot be read: " + file.OpenError();
  const raw::Layout& layout = file.GetLayout();
  if (!layout.Sound()) return "damaged texture: " + layout.problems.front();
  if (level && *level >= layout.levels.size())
    return "has no level " + std::to_string(*level) + " (levels 0 to " + std::to_string(layout.levels.size() - 1) +
           ")";
  return "";
}

}  // namespace pelmor::cli
