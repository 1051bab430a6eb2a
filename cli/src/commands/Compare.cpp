#include "commands/Compare.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <nlohmann/json.hpp>

#include "raw/LevelCompare.h"
#include "raw/RawFile.h"

namespace pelmor::cli {
namespace {

using nlohmann::ordered_json;

std::string Decibels(const std::optional<double>& psnr) {
  if (!psnr) return "identical";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f dB", *psnr);
  return text;
}

ordered_json JsonDecibels(const std::optional<double>& psnr) {
  return psnr ? ordered_json(std::round(*psnr * 1000) / 1000) : ordered_json(nullptr);
}

// Opens a texture for comparing; "" or why it cannot be compared.
std::string OpenSound(const std::string& path, raw::RawFile& file) {
  if (!file.Open(path)) return path + ": cannot be read: " + file.OpenError();
  if (!file.GetLayout().Sound()) return path + ": damaged texture: " + file.GetLayout().problems.front();
  return "";
}

std::string Shape(const raw::Layout& l) {
  return std::to_string(l.header.width) + " x " + std::to_string(l.header.height) + " with " +
         std::to_string(l.levels.size()) + (l.levels.size() == 1 ? " level" : " levels");
}

}  // namespace

CLI::App* AddCompareCommand(CLI::App& app, CompareOptions& o) {
  CLI::App* cmd = app.add_subcommand(
      "compare", "Compare two Raw textures level by level: size, the largest difference of each channel (B, G, R, "
                 "A) and the PSNR of colour and of alpha");
  cmd->add_option("first", o.first, "A Raw texture (.raw)")->required();
  cmd->add_option("second", o.second, "The Raw texture to compare it with")->required();
  cmd->add_flag("--json", o.json,
                "Print one object: identical, and levels with level, width, height, max_diff (B, G, R, A), "
                "psnr_color and psnr_alpha (null when equal)");
  cmd->footer("Exit codes: 0 identical, 1 they differ (also in size), 2 a texture is missing or damaged, or usage "
              "error.");
  return cmd;
}

int RunCompare(const CompareOptions& o, std::FILE* out, std::FILE* err) {
  raw::RawFile a, b;
  for (const std::string& problem : {OpenSound(o.first, a), OpenSound(o.second, b)})
    if (!problem.empty()) {
      std::fprintf(err, "%s\n", problem.c_str());
      return 2;
    }
  const raw::Layout& la = a.GetLayout();
  const raw::Layout& lb = b.GetLayout();
  const bool sameSize = la.header.width == lb.header.width && la.header.height == lb.header.height;
  const bool sameLevels = la.levels.size() == lb.levels.size();
  bool identical = sameSize && sameLevels;

  ordered_json levels = ordered_json::array();
  std::string text;
  if (sameSize) {
    Image ia, ib;
    std::string error;
    const size_t common = std::min(la.levels.size(), lb.levels.size());
    for (size_t n = 0; n < common; ++n) {
      try {
        if (!a.ReadLevel(n, ia, error) || !b.ReadLevel(n, ib, error)) {
          std::fprintf(err, "level %zu cannot be read: %s\n", n, error.c_str());
          return 2;
        }
      } catch (const std::bad_alloc&) {
        std::fprintf(err, "not enough memory to compare level %zu\n", n);
        return 2;
      }
      const raw::LevelDifference d = raw::CompareLevels(ia, ib);
      identical = identical && d.Identical();
      const auto& m = d.maxDiff;
      levels.push_back({{"level", n},
                        {"width", ia.width},
                        {"height", ia.height},
                        {"max_diff", {m[0], m[1], m[2], m[3]}},
                        {"psnr_color", JsonDecibels(d.psnrColor)},
                        {"psnr_alpha", JsonDecibels(d.psnrAlpha)}});
      char line[256];
      std::snprintf(line, sizeof line, "level %-3zu %u x %u: max diff B %u G %u R %u A %u, PSNR colour %s, alpha %s\n",
                    n, ia.width, ia.height, unsigned{m[0]}, unsigned{m[1]}, unsigned{m[2]}, unsigned{m[3]},
                    Decibels(d.psnrColor).c_str(), Decibels(d.psnrAlpha).c_str());
      text += line;
    }
  }
  if (o.json) {
    ordered_json j = {{"identical", identical}, {"levels", levels}};
    if (!sameSize || !sameLevels) {
      j["first"] = {{"width", la.header.width}, {"height", la.header.height}, {"level_count", la.levels.size()}};
      j["second"] = {{"width", lb.header.width}, {"height", lb.header.height}, {"level_count", lb.levels.size()}};
    }
    std::fprintf(out, "%s\n", j.dump(-1, ' ', false, ordered_json::error_handler_t::replace).c_str());
  } else {
    if (!sameSize || !sameLevels)
      text += o.first + " is " + Shape(la) + ", " + o.second + " is " + Shape(lb) + "\n";
    text += identical ? "identical\n" : "different\n";
    std::fputs(text.c_str(), out);
  }
  return identical ? 0 : 1;
}

}  // namespace pelmor::cli
