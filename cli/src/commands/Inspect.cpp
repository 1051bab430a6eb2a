/*
 * Tells Raw textures from documents and pictures by their content and reports on each given path
 * in turn. A document is handed to InspectDocument; a texture is first gathered into an Examined,
 * which the text and JSON printers then read without going back to the file. Soundness is the gate
 * between the steps: only a sound layout has its levels tested against the box rule, and only when
 * that test ran is anything said about a round trip. A bad path does not end the loop, it only
 * turns the exit code to 1.
 */
#include "commands/Inspect.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "commands/InspectDocument.h"
#include "commands/TextureOptions.h"
#include "batch/Messages.h"
#include "raw/LevelCompare.h"
#include "raw/RawFile.h"

namespace pelmor::cli {
namespace {

using pelmor::raw::Layout;
using pelmor::raw::RawFile;

// Spells a 32-bit code as four characters, lowest byte first: 0x44434241 gives "ABCD". A byte
// outside printable ASCII becomes '?', so a damaged header puts no control characters in the
// output.
std::string FourCc(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((v >> (8 * i)) & 0xFF);
    s += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return s;
}

// What a texture holds, and for a sound one which levels the box rule makes.
struct Examined {
  // False when the file could not be opened; openError then says why and the other fields keep
  // their defaults.
  bool readable = false;
  std::string openError;
  Layout layout;
  bool boxChecked = false;
  // Indexed by level, as layout.levels is. It is read only when boxChecked is true; boxError is
  // read only when a sound texture could not be checked.
  std::vector<bool> boxRule;
  std::string boxError;
  // The box rule has no say here: a sound texture whose levels differ from it, or could not be
  // checked, is still valid.
  bool Valid() const { return readable && layout.Sound(); }
};

Examined Examine(const std::string& path) {
  Examined e;
  RawFile file;
  e.readable = file.Open(path);
  if (!e.readable) {
    e.openError = file.OpenError();
    return e;
  }
  e.layout = file.GetLayout();
  // Levels of an unsound layout are not read at all: boxChecked stays false, boxError stays empty,
  // and the layout's problems are the explanation.
  if (e.layout.Sound()) e.boxChecked = raw::FollowsBoxRule(file, e.boxRule, e.boxError);
  return e;
}

// Clearing the lowest set bit leaves nothing for a power of two: 16 & 15 is 0, but 12 & 11 is 8.
// Zero needs its own test, as it would pass otherwise.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// What besides the levels the box rule does not make keeps a round trip through export
// from giving the same file: "" when nothing does.
std::string RoundTripLoss(const Examined& e) {
  const raw::Header& h = e.layout.header;
  // The tests run in order and the first that applies gives the answer, so a texture with
  // unsuitable sides and a short chain hears only of its sides.
  if (!IsPowerOfTwo(h.width) || !IsPowerOfTwo(h.height))
    return "convert takes no document of " + std::to_string(h.width) + " x " + std::to_string(h.height);
  if (h.levelCount < raw::FullChainLength(h.width, h.height))
    return "convert writes the full chain of " + std::to_string(raw::FullChainLength(h.width, h.height)) + " levels";
  if (h.reserved != 0) return "convert writes the reserved field as 0";
  return "";
}

void Describe(const std::string& path, const Examined& e, std::FILE* out) {
  std::fprintf(out, "%s\n", path.c_str());
  if (!e.readable) {
    std::fprintf(out, "  cannot be read: %s\n", e.openError.c_str());
    return;
  }
  const Layout& info = e.layout;
  const raw::Header& h = info.header;
  // The header's figures are printed whenever it is complete, even for a damaged texture, so they
  // can be held against the damage lines that follow.
  if (info.headerComplete) {
    std::fprintf(out, "  magic     \"%s\"\n", FourCc(h.magic).c_str());
    std::fprintf(out, "  format    \"%s\"\n", FourCc(h.format).c_str());
    std::fprintf(out, "  reserved  %u\n", unsigned{h.reserved});
    std::fprintf(out, "  size      %u x %u\n", unsigned{h.width}, unsigned{h.height});
    const uint32_t full = raw::FullChainLength(h.width, h.height);
    // The joined string is a temporary that lives until this call returns, so its c_str() is good
    // here but could not be stored in a pointer first.
    std::fprintf(out, "  levels    %u%s\n", unsigned{h.levelCount},
                 h.levelCount == full ? " (full chain)"
                 : h.levelCount < full ? (" (of " + std::to_string(full) + " in a full chain)").c_str()
                                       : "");
    for (size_t n = 0; n < info.levels.size(); ++n) {
      const raw::Level& l = info.levels[n];
      std::fprintf(out, "  level %-3zu %u x %u, %llu bytes at %llu\n", n, l.width, l.height,
                   static_cast<unsigned long long>(l.bytes), static_cast<unsigned long long>(l.offset));
    }
  }
  std::fprintf(out, "  file size %llu bytes", static_cast<unsigned long long>(info.fileSize));
  if (info.headerComplete && info.problems.empty())
    std::fprintf(out, ", as the header promises\n");
  else
    std::fprintf(out, "\n");
  for (const std::string& p : info.problems) std::fprintf(out, "  damaged: %s\n", p.c_str());
  if (e.Valid() && !e.boxChecked) std::fprintf(out, "  box rule  not checked: %s\n", e.boxError.c_str());
  if (e.boxChecked) {
    // Two things can spoil a round trip: a level that differs, and what RoundTripLoss names. The
    // full promise needs neither to apply; when only the second does, the shorter line is printed
    // and the reason follows it.
    bool all = true;
    for (size_t n = 0; n < e.boxRule.size(); ++n)
      if (!e.boxRule[n]) {
        all = false;
        std::fprintf(out, "  box rule  level %zu differs from it (a round trip through export remakes it)\n", n);
      }
    const std::string loss = RoundTripLoss(e);
    if (all && loss.empty())
      std::fprintf(out, "  box rule  every level follows it (a round trip through export gives the texture back)\n");
    else if (all)
      std::fprintf(out, "  box rule  every level follows it\n");
    if (!loss.empty()) std::fprintf(out, "  round trip differs: %s\n", loss.c_str());
  }
  std::fprintf(out, "  %s\n", e.Valid() ? "OK" : "INVALID");
}

std::string DescribeJson(const std::string& path, const Examined& e) {
  nlohmann::ordered_json o = {{"path", path}, {"valid", e.Valid()}};
  // An unreadable texture yields path, valid and error alone, so a consumer must not expect the
  // size keys.
  if (!e.readable) {
    o["error"] = e.openError;
    return CompactJson(o);
  }
  const Layout& info = e.layout;
  const raw::Header& h = info.header;
  o["file_size"] = info.fileSize;
  if (info.headerComplete) {
    o["magic"] = FourCc(h.magic);
    o["format"] = FourCc(h.format);
    o["reserved"] = h.reserved;
    o["width"] = h.width;
    o["height"] = h.height;
    o["level_count"] = h.levelCount;
    o["full_chain"] = raw::FullChainLength(h.width, h.height);
    o["expected_size"] = info.expectedSize;
    nlohmann::ordered_json levels = nlohmann::ordered_json::array();
    for (size_t n = 0; n < info.levels.size(); ++n) {
      const raw::Level& l = info.levels[n];
      nlohmann::ordered_json level = {{"level", n},         {"width", l.width}, {"height", l.height},
                                      {"offset", l.offset}, {"bytes", l.bytes}};
      // Null means the rule was not checked, while false means the level was compared and differs.
      // boxRule may be indexed only when boxChecked is true.
      level["box_rule"] = e.boxChecked ? nlohmann::ordered_json(e.boxRule[n]) : nlohmann::ordered_json(nullptr);
      levels.push_back(level);
    }
    o["levels"] = levels;
  }
  o["problems"] = info.problems;
  if (e.Valid() && !e.boxChecked) o["box_rule_error"] = e.boxError;
  if (e.boxChecked) {
    // The answer combines both causes of loss. When it is false although each level's box_rule is
    // true, the cause lies in the sides, the level count or the reserved field.
    bool exact = RoundTripLoss(e).empty();
    for (const bool follows : e.boxRule) exact = exact && follows;
    o["round_trip_exact"] = exact;
  }
  return CompactJson(o);
}

}  // namespace

InspectCommand::InspectCommand(CLI::App& app)
    : Command(app, "inspect",
              "Print the header and the level sizes of a Raw texture, whether the file size matches them and which "
              "levels follow the box rule; of a document or picture (PSD, PSB, PNG, TGA, BMP, JPEG, told by its content) its size, mode, "
              "layers, white matte and what convert would do with it, with the texture options given",
              "Exit codes: 0 every texture is sound and every document's header could be read, 1 a texture is "
              "damaged or a file cannot be read, 2 usage error.") {
  CLI::App& command = Subcommand();
  // CLI11 keeps references to the variables bound here, so this object must stay alive and in
  // place until the command line is parsed.
  command.add_option("files", files_, "Raw textures and documents or pictures, told apart by their content")->required();
  command.add_flag("--json", json_, "Print one JSON object per texture (with box_rule per level) or document");
  command.add_flag("--strict", strict_, "Say what convert --strict would do with a document");
  AddTextureOptions(command, texture_);
}

int InspectCommand::Run(std::FILE* out, std::FILE* /*err*/) {
  // What convert would do, with the options convert would be given.
  ConversionOptions options = ResolveTextureOptions(texture_);
  // Strict is held apart from the texture options, so it is added after they are resolved.
  options.strict = strict_;
  bool allValid = true;
  for (size_t i = 0; i < files_.size(); ++i) {
    if (IsPictureFile(files_[i])) {
      if (i && !json_) std::fputc('\n', out);
      // The call must stand left of &&: with allValid first, every document after a bad file would
      // be skipped without any output.
      allValid = InspectDocument(files_[i], options, json_, out) && allValid;
      continue;
    }
    const Examined e = Examine(files_[i]);
    if (json_) {
      std::fprintf(out, "%s\n", DescribeJson(files_[i], e).c_str());
    } else {
      if (i) std::fputc('\n', out);
      Describe(files_[i], e, out);
    }
    allValid = allValid && e.Valid();
  }
  return allValid ? 0 : 1;
}

}  // namespace pelmor::cli
