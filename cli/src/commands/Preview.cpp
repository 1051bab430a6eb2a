/*
 * Draws a texture's levels into one RGBA picture in memory, encodes it as a PNG and writes that
 * file last. Run checks the output path, opens the texture, picks the levels and bounds the
 * picture's size before PlaceLevels allocates anything. Each failure prints one message to err and
 * returns 1, and the output file is not written until reading and encoding have both succeeded.
 */
#include "commands/Preview.h"

#include <CLI/CLI.hpp>

#include <cstring>
#include <new>

#include "commands/WriteNew.h"
#include "commands/OpenTexture.h"
#include "formats/PictureEncode.h"
#include "formats/StbEncode.h"

namespace pelmor::cli {
namespace {

// Puts levels [first, last) of file side by side, upright, top edges aligned, into a
// picture of width x height RGBA texels on a transparent ground. "" when done, else
// which level cannot be read and why.
std::string PlaceLevels(raw::RawFile& file, size_t first, size_t last, uint64_t width, uint64_t height,
                        std::vector<uint8_t>& picture) {
  // Zero bytes are transparent black, which shows below the smaller levels. The product is not
  // checked here: the caller must have bounded it.
  picture.assign(static_cast<size_t>(width * height * 4), 0);
  const size_t stride = static_cast<size_t>(width) * 4;
  size_t x0 = 0;
  Image image;
  std::string error;
  for (size_t n = first; n < last; ++n) {
    if (!file.ReadLevel(n, image, error)) return "level " + std::to_string(n) + " cannot be read: " + error;
    const std::vector<uint8_t> rgba = encode::UprightRgba(image);
    // Rows are copied one by one because the picture is wider than a level. For an 8 x 8 texture
    // with four levels, x0 runs through 0, 8, 12 and 14 in a picture 15 wide.
    for (uint32_t y = 0; y < image.height; ++y)
      std::memcpy(picture.data() + y * stride + x0 * 4, rgba.data() + size_t{y} * image.width * 4,
                  size_t{image.width} * 4);
    x0 += image.width;
  }
  return "";
}

}  // namespace

PreviewCommand::PreviewCommand(CLI::App& app)
    : Command(app, "preview",
              "Write a PNG of a Raw texture: every level side by side, left to right, upright as the game shows it",
              "The PNG's folder is created; a file there is replaced only with --force, and never the texture.\n"
              "Exit codes: 0 written, 1 the texture is damaged or the PNG cannot be written, 2 usage error.") {
  CLI::App& command = Subcommand();
  command.add_option("file", texture_, "The Raw texture (.raw)")->type_name("TEXTURE")->required();
  command.add_option("-o,--output", png_, "The PNG file to write")->type_name("PNG")->required();
  // The optional stays empty unless the option is given, which is how Run tells level 0 alone from
  // no choice at all.
  command.add_option("--level", level_, "Write level N alone (0 is the full-size level)")->type_name("N");
  command.add_flag("-f,--force", force_, "Replace a PNG that exists already (never the texture itself)");
}

int PreviewCommand::Run(std::FILE* out, std::FILE* err) {
  // Asked before the texture is opened, so an output path that is refused costs no reading or
  // encoding.
  if (const std::string problem = OutputProblem(png_, texture_, force_); !problem.empty()) {
    std::fprintf(err, "pelmor preview: %s\n", problem.c_str());
    return 1;
  }
  raw::RawFile file;
  // This also checks level_ against the levels present, which the indexing of info.levels below
  // relies on.
  if (const std::string problem = OpenSoundTexture(texture_, file, level_); !problem.empty()) {
    std::fprintf(err, "%s: %s\n", texture_.c_str(), problem.c_str());
    return 1;
  }
  const raw::Layout& info = file.GetLayout();
  // The range is half open: --level 2 gives [2, 3), and no option gives all levels from 0.
  const size_t first = level_ ? *level_ : 0;
  const size_t last = level_ ? *level_ + 1 : info.levels.size();
  uint64_t width = 0;
  for (size_t n = first; n < last; ++n) width += info.levels[n].width;
  // Levels shrink along the chain, so the first one taken is the tallest and its height has room
  // for the rest.
  const uint64_t height = info.levels[first].height;
  // The PNG writer counts in int: a picture of 2 GiB or more cannot be written.
  if (width * height * 4 >= 0x7FFFFFFFu) {
    // The full chain of a 16384 x 16384 texture makes a row 32767 wide and 2147418112 bytes, just
    // under the limit. A single level of 32768 x 32768 needs 4 GiB and ends here.
    std::fprintf(err, "%s: too large to preview%s\n", texture_.c_str(),
                 level_ ? "" : " side by side; choose one level with --level");
    return 1;
  }
  // Declared outside the try because it is written after it; picture lives inside, so the raw
  // texels are freed before the file is written.
  std::vector<uint8_t> encoded;
  try {
    std::vector<uint8_t> picture;
    if (const std::string unread = PlaceLevels(file, first, last, width, height, picture); !unread.empty()) {
      std::fprintf(err, "%s: %s\n", texture_.c_str(), unread.c_str());
      return 1;
    }
    std::string error;
    if (!encode::EncodePngRgba(picture, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 4, encoded,
                               error)) {
      std::fprintf(err, "%s: %s\n", png_.c_str(), error.c_str());
      return 1;
    }
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "%s: not enough memory for the preview; choose one level with --level\n", texture_.c_str());
    return 1;
  }
  if (const std::string failed = WriteNewFile(png_, texture_, encoded, force_); !failed.empty()) {
    std::fprintf(err, "%s\n", failed.c_str());
    return 1;
  }
  std::fprintf(out, "%s: %llu x %llu, %s\n", png_.c_str(), static_cast<unsigned long long>(width),
               static_cast<unsigned long long>(height),
               level_ ? ("level " + std::to_string(*level_)).c_str()
                      : (std::to_string(info.levels.size()) + " levels side by side").c_str());
  return 0;
}

}  // namespace pelmor::cli
