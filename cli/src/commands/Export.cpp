/*
 * Writes one level of each texture as a picture. Run settles once whether the output is a folder
 * and which kind the pictures have, then works out a target for each texture and has it read,
 * encoded and written. A wrong output ends the command with 2 before any texture is opened, while
 * a texture that fails only turns the result into 1 and the others go on. ChooseKind and ExportOne
 * return the problem as text, empty on success, and Run prints it.
 */
#include "commands/Export.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <new>
#include <set>

#include "pipeline/TexturePaths.h"
#include "commands/WriteNew.h"
#include "batch/Names.h"
#include "commands/OpenTexture.h"
#include "formats/psd/PsdEncode.h"
#include "formats/StbEncode.h"
#include "platform/FileSystem.h"

namespace pelmor::cli {
namespace {

enum class Kind { Psd, Png, Tga };

// kind changes only when the word is known, compared without case: "PNG" gives Kind::Png, "gif"
// leaves kind as it was.
bool KindFromWord(const std::string& word, Kind& kind) {
  const std::string lower = LowerAscii(word);
  if (lower == "psd") kind = Kind::Psd;
  else if (lower == "png") kind = Kind::Png;
  else if (lower == "tga") kind = Kind::Tga;
  else return false;
  return true;
}

const char* Extension(Kind kind) {
  switch (kind) {
    case Kind::Psd: return ".psd";
    case Kind::Png: return ".png";
    case Kind::Tga: return ".tga";
  }
  // The switch names every Kind, so only a value outside the enum gets here.
  return "";
}

// The extension of the file name, without its dot ("" when none).
std::string ExtensionOf(const std::string& path) {
  // Taking the file name first keeps a folder's dot out of it: "v1.2/wall" has no extension,
  // "wall.old.png" gives "png".
  const std::string name = FileName(path);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The kind of the pictures: from the output's extension, or --as for a folder. "" when
// it is known, else what is wrong with the output.
std::string ChooseKind(const std::string& output, const std::string& as, bool intoFolder, Kind& kind) {
  // Set first, so that a folder without --as gets PNG and kind has a value on every return.
  kind = Kind::Png;
  if (intoFolder) {
    if (KindOf(output) == PathKind::Missing) {
      std::error_code ec;
      std::filesystem::create_directories(output, ec);
      if (ec) return output + " cannot be created: " + ec.message();
    }
    // Asked again after the creation; this also refuses an output that exists as an ordinary file.
    if (KindOf(output) != PathKind::Folder)
      return output + " is not a folder (several textures are written into a folder)";
    if (!as.empty()) KindFromWord(as, kind);
    return "";
  }
  const std::string extension = ExtensionOf(output);
  if (!KindFromWord(extension, kind))
    return output + ": unknown kind \"" + extension + "\" (give it the extension .psd, .png or .tga)";
  // For a single file the extension decides and --as may only agree with it: wall.tga with --as
  // png is refused, rather than one of the two silently winning.
  Kind asked = kind;
  if (!as.empty() && KindFromWord(as, asked) && asked != kind)
    return output + " is not a " + as + " file (--as names the kind of pictures in a folder)";
  return "";
}

// The name of a texture's picture in a folder: the texture's file name with its stem cut
// as the converter cuts a document's (MakeTexturePaths), within the file name alone, so
// that a '\' a POSIX name may hold cuts nothing. A name that begins with its only dot is
// all stem: ".raw" gives ".raw.png".
std::string PictureStem(const std::string& texture) {
  const std::string name = FileName(texture);
  if (name.find_last_of('.') == 0) return name;
  // One character replaces another, so a length measured in plain also holds in name, which keeps
  // its own letters: a\b.raw becomes a_b.raw, its stem has 3 characters, and the result is a\b.
  std::string plain = name;
  std::replace(plain.begin(), plain.end(), '\\', '_');
  return name.substr(0, MakeTexturePaths(plain.c_str()).base.size());
}

bool Encode(Kind kind, const Image& image, std::vector<uint8_t>& bytes, std::string& error) {
  switch (kind) {
    // EncodePsd returns the bytes themselves and has no error to pass on; the other two report
    // theirs through error.
    case Kind::Psd: bytes = encode::EncodePsd(image); return true;
    case Kind::Png: return encode::EncodePng(image, bytes, error);
    case Kind::Tga: return encode::EncodeTga(image, bytes, error);
  }
  return false;
}

// One texture: "" when written, else why not; nothing is written on any refusal.
std::string ExportOne(const std::string& texture, const std::string& target, Kind kind, unsigned level, bool force,
                      std::FILE* out) {
  // The target is judged before the texture is opened, so that a refusal costs no reading.
  if (std::string problem = OutputProblem(target, texture, force); !problem.empty()) return problem;
  raw::RawFile file;
  if (std::string problem = OpenSoundTexture(texture, file, level); !problem.empty()) return problem;
  Image image;
  std::vector<uint8_t> bytes;
  std::string error;
  // The whole picture is made in memory before the target is written, so an unreadable level, a
  // failed encoding or a lack of memory leaves no partial picture.
  try {
    if (!file.ReadLevel(level, image, error)) return "level " + std::to_string(level) + " cannot be read: " + error;
    if (!Encode(kind, image, bytes, error)) return error;
  } catch (const std::bad_alloc&) {
    return "not enough memory to export level " + std::to_string(level);
  }
  if (std::string failed = WriteNewFile(target, texture, bytes, force); !failed.empty()) return failed;
  // Printed only after the write succeeded, so a line on out stands for a picture that was
  // written.
  std::fprintf(out, "%s: %s, level %u, %u x %u\n", texture.c_str(), target.c_str(), level, image.width,
               image.height);
  return "";
}

}  // namespace

ExportCommand::ExportCommand(CLI::App& app)
    : Command(app, "export",
              "Write one level of a Raw texture as a picture, upright as the game shows it: PSD (8-bit RGB with the "
              "alpha as an alpha channel, which convert takes back), PNG or TGA (32-bit, RLE)",
              "Converting an exported PSD gives the same texture back, byte for byte, when its lower levels follow the\n"
              "box rule (pelmor inspect tells).\n"
              "Exit codes: 0 every picture written, 1 a texture is damaged, has no such level or its picture cannot be\n"
              "written (nothing is written for it), 2 usage error (also an output of unknown kind).") {
  CLI::App& command = Subcommand();
  command.add_option("textures", textures_, "Raw textures (.raw)")->type_name("TEXTURE")->required();
  command
      .add_option("-o,--output", output_,
                  "The picture to write, its kind from its extension (.psd, .png, .tga); or a folder (created when "
                  "missing), where each texture gives a picture named after it")
      ->type_name("PICTURE|FOLDER")
      ->required();
  command.add_option("--as", as_, "The kind of the pictures written into a folder (default png)")
      ->type_name("psd|png|tga")
      ->check(CLI::IsMember({"psd", "png", "tga"}, CLI::ignore_case));
  // No range is checked here, since the number of levels depends on the texture; ExportOne hands
  // the level to OpenSoundTexture for each one.
  command.add_option("--level", level_, "The level to write (0, the full-size level, by default)")->type_name("N");
  command.add_flag("-f,--force", force_, "Replace pictures that exist already (never a texture being read)");
}

int ExportCommand::Run(std::FILE* out, std::FILE* err) {
  // Must come before the textures are counted: one pattern that expands to three textures makes
  // the output a folder.
  textures_ = ExpandWildcards(textures_);
  // A separator at the end asks for a folder even for one texture and a missing path: "art/" is
  // created, while a missing "art" is taken as a file without a known extension and ends in 2.
  const bool intoFolder = textures_.size() > 1 || KindOf(output_) == PathKind::Folder ||
                          (!output_.empty() && IsSeparator(output_.back()));
  Kind kind;
  if (const std::string wrong = ChooseKind(output_, as_, intoFolder, kind); !wrong.empty()) {
    std::fprintf(err, "pelmor export: %s\n", wrong.c_str());
    return 2;
  }
  bool failed = false;
  // A key stays in the set even when its export failed, so a later texture with the same target is
  // refused all the same and cannot take its place.
  std::set<std::string> targets;
  for (const std::string& texture : textures_) {
    const std::string target = intoFolder ? JoinPath(output_, PictureStem(texture) + Extension(kind)) : output_;
    std::string problem;
    // Where names ignore case, wall.raw and WALL.raw give one picture.
    if (!targets.insert(NameKey(target)).second)
      problem = target + " is the picture of an earlier texture of this command; export it on its own";
    else
      problem = ExportOne(texture, target, kind, level_, force_, out);
    // The loop goes on after a problem, so one damaged texture does not keep the others from being
    // exported.
    if (!problem.empty()) {
      std::fprintf(err, "%s: %s\n", texture.c_str(), problem.c_str());
      failed = true;
    }
  }
  return failed ? 1 : 0;
}

}  // namespace pelmor::cli
