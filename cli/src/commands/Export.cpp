#include "commands/Export.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <new>
#include <set>

#include "WriteNew.h"
#include "encode/PsdEncode.h"
#include "encode/StbEncode.h"
#include "platform/FileSystem.h"
#include "raw/RawFile.h"

namespace pelmor::cli {
namespace {

enum class Kind { Psd, Png, Tga };

bool KindFromWord(std::string word, Kind& kind) {
  std::transform(word.begin(), word.end(), word.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (word == "psd") kind = Kind::Psd;
  else if (word == "png") kind = Kind::Png;
  else if (word == "tga") kind = Kind::Tga;
  else return false;
  return true;
}

const char* Extension(Kind kind) {
  switch (kind) {
    case Kind::Psd: return ".psd";
    case Kind::Png: return ".png";
    case Kind::Tga: return ".tga";
  }
  return "";
}

size_t NameStart(const std::string& path) {
  for (size_t i = path.size(); i-- > 0;)
    if (IsSeparator(path[i])) return i + 1;
  return 0;
}

// The extension of the file name, without its dot ("" when none).
std::string ExtensionOf(const std::string& path) {
  const size_t start = NameStart(path);
  const size_t dot = path.find_last_of('.');
  return dot == std::string::npos || dot < start ? std::string() : path.substr(dot + 1);
}

std::string StemOf(const std::string& path) {
  const std::string name = path.substr(NameStart(path));
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool Encode(Kind kind, const Image& image, std::vector<uint8_t>& bytes, std::string& error) {
  switch (kind) {
    case Kind::Psd: bytes = encode::EncodePsd(image); return true;
    case Kind::Png: return encode::EncodePng(image, bytes, error);
    case Kind::Tga: return encode::EncodeTga(image, bytes, error);
  }
  return false;
}

// One texture: "" when written, else why not; nothing is written on any refusal.
std::string ExportOne(const std::string& texture, const std::string& target, Kind kind, const ExportOptions& o,
                      std::FILE* out) {
  raw::RawFile file;
  if (!file.Open(texture)) return "cannot be read: " + file.OpenError();
  const raw::Layout& layout = file.GetLayout();
  if (!layout.Sound()) return "damaged texture: " + layout.problems.front();
  if (o.level >= layout.levels.size())
    return "has no level " + std::to_string(o.level) + " (levels 0 to " + std::to_string(layout.levels.size() - 1) +
           ")";
  if (!o.force && KindOf(target) != PathKind::Missing) return target + " exists; add --force to replace it";
  Image image;
  std::vector<uint8_t> bytes;
  std::string error;
  try {
    if (!file.ReadLevel(o.level, image, error)) return "level " + std::to_string(o.level) + " cannot be read: " + error;
    if (!Encode(kind, image, bytes, error)) return error;
  } catch (const std::bad_alloc&) {
    return "not enough memory to export level " + std::to_string(o.level);
  }
  if (std::string failed = WriteNewFile(target, bytes, o.force); !failed.empty()) return failed;
  std::fprintf(out, "%s: %s, level %u, %u x %u\n", texture.c_str(), target.c_str(), o.level, image.width,
               image.height);
  return "";
}

}  // namespace

CLI::App* AddExportCommand(CLI::App& app, ExportOptions& o) {
  CLI::App* cmd = app.add_subcommand(
      "export", "Write one level of a Raw texture as a picture, upright as the game shows it: PSD (8-bit RGB with "
                "the alpha as an alpha channel, which convert takes back), PNG or TGA (32-bit, RLE)");
  cmd->add_option("textures", o.textures, "Raw textures (.raw)")->required();
  cmd->add_option("-o,--output", o.output,
                  "The picture to write, its kind from its extension (.psd, .png, .tga); or an existing folder, "
                  "where each texture gives a picture named after it")
      ->required();
  cmd->add_option("--as", o.as, "The kind of the pictures written into a folder (default png)")
      ->check(CLI::IsMember({"psd", "png", "tga"}, CLI::ignore_case));
  cmd->add_option("--level", o.level, "The level to write (0, the full-size level, by default)");
  cmd->add_flag("-f,--force", o.force, "Replace pictures that exist already");
  cmd->footer(
      "Converting an exported PSD gives the same texture back, byte for byte, when its lower levels follow the\n"
      "box rule (pelmor inspect tells).\n"
      "Exit codes: 0 every picture written, 1 a texture is damaged, has no such level or its picture cannot be\n"
      "written (nothing is written for it), 2 usage error (also an output of unknown kind).");
  return cmd;
}

int RunExport(const ExportOptions& o, std::FILE* out, std::FILE* err) {
  const bool intoFolder = o.textures.size() > 1 || KindOf(o.output) == PathKind::Folder ||
                          (!o.output.empty() && IsSeparator(o.output.back()));
  Kind kind = Kind::Png;
  if (intoFolder) {
    if (KindOf(o.output) != PathKind::Folder) {
      std::fprintf(err, "pelmor export: %s is not a folder (several textures are written into a folder)\n",
                   o.output.c_str());
      return 2;
    }
    if (!o.as.empty()) KindFromWord(o.as, kind);
  } else {
    const std::string extension = ExtensionOf(o.output);
    if (!KindFromWord(extension, kind)) {
      std::fprintf(err, "pelmor export: %s: unknown kind \"%s\" (give it the extension .psd, .png or .tga)\n",
                   o.output.c_str(), extension.c_str());
      return 2;
    }
    Kind asked = kind;
    if (!o.as.empty() && KindFromWord(o.as, asked) && asked != kind) {
      std::fprintf(err, "pelmor export: %s is not a %s file (--as names the kind of pictures in a folder)\n",
                   o.output.c_str(), o.as.c_str());
      return 2;
    }
  }

  std::string folder = o.output;
  if (intoFolder && !folder.empty() && !IsSeparator(folder.back())) folder += PathSeparator();
  bool failed = false;
  std::set<std::string> targets;
  for (const std::string& texture : o.textures) {
    const std::string target = intoFolder ? folder + StemOf(texture) + Extension(kind) : o.output;
    std::string problem;
    // Where names ignore case, wall.raw and WALL.raw give one picture.
    if (!targets.insert(NameKey(target)).second)
      problem = target + " is the picture of an earlier texture of this command; export it on its own";
    else
      problem = ExportOne(texture, target, kind, o, out);
    if (!problem.empty()) {
      std::fprintf(err, "%s: %s\n", texture.c_str(), problem.c_str());
      failed = true;
    }
  }
  return failed ? 1 : 0;
}

}  // namespace pelmor::cli
