/*
 * Opens two textures, compares their levels in turn when their full sizes agree, and gives the
 * result as text or as one JSON object. Run builds both forms in the same loop and prints the
 * result only after it, so a failure part way leaves no half report on out. Equality starts from
 * size and level count, and a level's difference can only turn it false; the exit code follows
 * from it.
 */
#include "commands/Compare.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <nlohmann/json.hpp>

#include "batch/Messages.h"
#include "commands/OpenTexture.h"
#include "raw/LevelCompare.h"

namespace pelmor::cli {
namespace {

using nlohmann::ordered_json;

// No value stands for equal sides, where the PSNR would be infinite.
std::string Decibels(const std::optional<double>& psnr) {
  if (!psnr) return "identical";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f dB", *psnr);
  return text;
}

// Rounds to three decimals: 41.23456 times 1000 rounds to 41235 and gives 41.235. Equal sides
// become null, since JSON has no infinity.
ordered_json JsonDecibels(const std::optional<double>& psnr) {
  return psnr ? ordered_json(std::round(*psnr * 1000) / 1000) : ordered_json(nullptr);
}

std::string Shape(const raw::Layout& l) {
  return std::to_string(l.header.width) + " x " + std::to_string(l.header.height) + " with " +
         std::to_string(l.levels.size()) + (l.levels.size() == 1 ? " level" : " levels");
}

}  // namespace

CompareCommand::CompareCommand(CLI::App& app)
    : Command(app, "compare",
              "Compare two Raw textures level by level: size, the largest difference of each channel (B, G, R, A) "
              "and the PSNR of colour (weighted by alpha, and unweighted) and of alpha",
              "Exit codes: 0 identical, 1 they differ (also in size), 2 a texture is missing or damaged, or usage "
              "error.") {
  CLI::App& command = Subcommand();
  command.add_option("first", first_, "A Raw texture (.raw)")->type_name("TEXTURE")->required();
  command.add_option("second", second_, "The Raw texture to compare it with")->type_name("TEXTURE")->required();
  command.add_flag("--json", json_,
                   "Print one object: identical, and levels with level, width, height, max_diff (B, G, R, A), "
                   "psnr_color (each texel weighted by the larger of its alphas), psnr_color_unweighted and "
                   "psnr_alpha (null when equal); on an error, identical null, error and path");
}

int CompareCommand::Run(std::FILE* out, std::FILE* err) {
  // A tool reading --json gets an object on an error too.
  auto fail = [&](const std::string& path, const std::string& problem) {
    std::fprintf(err, "%s%s%s\n", path.c_str(), path.empty() ? "" : ": ", problem.c_str());
    if (json_) {
      // null and not false, because an error leaves the question undecided.
      ordered_json j = {{"identical", nullptr}, {"error", problem}};
      if (!path.empty()) j["path"] = path;
      std::fprintf(out, "%s\n", CompactJson(j).c_str());
    }
    return 2;
  };
  raw::RawFile a, b;
  // The pointers let one loop open both files in place. The first that is not sound ends the run
  // with 2 before anything is compared.
  for (auto [path, file] : {std::pair{&first_, &a}, std::pair{&second_, &b}})
    if (const std::string problem = OpenSoundTexture(*path, *file); !problem.empty()) return fail(*path, problem);
  const raw::Layout& la = a.GetLayout();
  const raw::Layout& lb = b.GetLayout();
  const bool sameSize = la.header.width == lb.header.width && la.header.height == lb.header.height;
  const bool sameLevels = la.levels.size() == lb.levels.size();
  bool identical = sameSize && sameLevels;

  ordered_json levels = ordered_json::array();
  std::string text;
  // Levels of different sizes have no texels to pair, so with unequal sizes the levels array stays
  // empty and only the two shapes are told.
  if (sameSize) {
    Image ia, ib;
    std::string error;
    // With 5 levels against 3, levels 0 to 2 are still compared and reported, though identical is
    // already false.
    const size_t common = std::min(la.levels.size(), lb.levels.size());
    for (size_t n = 0; n < common; ++n) {
      // Running out of memory while a level is read becomes a message and exit code 2 instead of
      // an exception leaving Run.
      try {
        if (!a.ReadLevel(n, ia, error) || !b.ReadLevel(n, ib, error))
          return fail("", "level " + std::to_string(n) + " cannot be read: " + error);
      } catch (const std::bad_alloc&) {
        return fail("", "not enough memory to compare level " + std::to_string(n));
      }
      const raw::LevelDifference d = raw::CompareLevels(ia, ib);
      // The loop goes on after a difference, so that every common level is reported.
      identical = identical && d.Identical();
      const auto& m = d.maxDiff;
      levels.push_back({{"level", n},
                        {"width", ia.width},
                        {"height", ia.height},
                        {"max_diff", {m[0], m[1], m[2], m[3]}},
                        {"psnr_color", JsonDecibels(d.psnrColor)},
                        {"psnr_color_unweighted", JsonDecibels(d.psnrColorUnweighted)},
                        {"psnr_alpha", JsonDecibels(d.psnrAlpha)}});
      char line[320];
      // snprintf cuts the text at the end of line rather than writing past it. unsigned{} gives %u
      // the type it expects and would not compile if the value had to be narrowed.
      std::snprintf(line, sizeof line,
                    "level %-3zu %u x %u: max diff B %u G %u R %u A %u, PSNR colour %s (unweighted %s), alpha %s\n", n,
                    ia.width, ia.height, unsigned{m[0]}, unsigned{m[1]}, unsigned{m[2]}, unsigned{m[3]},
                    Decibels(d.psnrColor).c_str(), Decibels(d.psnrColorUnweighted).c_str(),
                    Decibels(d.psnrAlpha).c_str());
      text += line;
    }
  }
  if (json_) {
    ordered_json j = {{"identical", identical}, {"levels", levels}};
    if (!sameSize || !sameLevels) {
      j["first"] = {{"width", la.header.width}, {"height", la.header.height}, {"level_count", la.levels.size()}};
      j["second"] = {{"width", lb.header.width}, {"height", lb.header.height}, {"level_count", lb.levels.size()}};
    }
    std::fprintf(out, "%s\n", CompactJson(j).c_str());
  } else {
    // Equal level lines alone would not show why textures with 5 and 3 levels are different, so
    // both shapes are added here.
    if (!sameSize || !sameLevels)
      text += first_ + " is " + Shape(la) + ", " + second_ + " is " + Shape(lb) + "\n";
    text += identical ? "identical\n" : "different\n";
    std::fputs(text.c_str(), out);
  }
  return identical ? 0 : 1;
}

}  // namespace pelmor::cli
