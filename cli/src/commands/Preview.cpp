#include "commands/Preview.h"

#include <cstring>
#include <new>

#include "WriteNew.h"
#include "encode/Picture.h"
#include "encode/StbEncode.h"
#include "raw/RawFile.h"

namespace pelmor::cli {

using pelmor::raw::Layout;
using pelmor::raw::RawFile;

int RunPreview(const std::string& texture, const std::string& png, std::optional<unsigned> level, std::FILE* out,
               std::FILE* err) {
  RawFile file;
  if (!file.Open(texture)) {
    std::fprintf(err, "%s: cannot be read: %s\n", texture.c_str(), file.OpenError().c_str());
    return 1;
  }
  const Layout& info = file.GetLayout();
  if (!info.Sound()) {
    std::fprintf(err, "%s: damaged texture: %s\n", texture.c_str(), info.problems.front().c_str());
    return 1;
  }
  if (level && *level >= info.levels.size()) {
    std::fprintf(err, "%s: has no level %u (levels 0 to %zu)\n", texture.c_str(), *level, info.levels.size() - 1);
    return 1;
  }
  const size_t first = level ? *level : 0;
  const size_t last = level ? *level + 1 : info.levels.size();

  // Levels stand side by side, top edges aligned, on a transparent ground.
  uint64_t width = 0;
  for (size_t n = first; n < last; ++n) width += info.levels[n].width;
  const uint64_t height = info.levels[first].height;
  // The PNG writer counts in int: a picture of 2 GiB or more cannot be written.
  if (width * height * 4 >= 0x7FFFFFFFu) {
    std::fprintf(err, "%s: too large to preview%s\n", texture.c_str(),
                 level ? "" : " side by side; choose one level with --level");
    return 1;
  }
  std::vector<uint8_t> picture, encoded;
  std::string error;
  try {
    picture.assign(static_cast<size_t>(width * height * 4), 0);
    const size_t stride = static_cast<size_t>(width) * 4;
    size_t x0 = 0;
    Image image;
    for (size_t n = first; n < last; ++n) {
      if (!file.ReadLevel(n, image, error)) {
        std::fprintf(err, "%s: level %zu cannot be read: %s\n", texture.c_str(), n, error.c_str());
        return 1;
      }
      const std::vector<uint8_t> rgba = encode::UprightRgba(image);
      for (uint32_t y = 0; y < image.height; ++y)
        std::memcpy(picture.data() + y * stride + x0 * 4, rgba.data() + size_t{y} * image.width * 4,
                    size_t{image.width} * 4);
      x0 += image.width;
    }
    if (!encode::EncodePngRgba(picture, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 4, encoded,
                               error)) {
      std::fprintf(err, "%s: %s\n", png.c_str(), error.c_str());
      return 1;
    }
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "%s: not enough memory for the preview; choose one level with --level\n", texture.c_str());
    return 1;
  }
  // A preview replaces an older one, as it always has.
  if (const std::string failed = WriteNewFile(png, encoded, true); !failed.empty()) {
    std::fprintf(err, "%s\n", failed.c_str());
    return 1;
  }
  std::fprintf(out, "%s: %llu x %llu, %s\n", png.c_str(), static_cast<unsigned long long>(width),
               static_cast<unsigned long long>(height),
               level ? ("level " + std::to_string(*level)).c_str()
                     : (std::to_string(info.levels.size()) + " levels side by side").c_str());
  return 0;
}

}  // namespace pelmor::cli
