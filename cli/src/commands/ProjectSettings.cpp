/*
 * Finds the settings file nearest to a starting path and carries its values into the convert
 * options. ApplyProjectSettings parses the TOML, then looks each key up in the table from
 * Appliers, which pairs it with the command-line option that overrides it and a function that
 * checks and stores the value. A Setting carries the node into that function and the reason for a
 * refusal back out. Errors are returned as text that begins with the file and line, and an empty
 * string means success.
 */
#include "commands/ProjectSettings.h"

#include <CLI/CLI.hpp>
#include <toml++/toml.h>

#include <filesystem>
#include <functional>
#include <map>

#include "batch/Names.h"
#include "batch/PictureKinds.h"
#include "batch/Scheduler.h"
#include "platform/FileSystem.h"

namespace pelmor::cli {
namespace {

namespace fs = std::filesystem;

// A setting's value, or why it is not one.
struct Setting {
  // Refers into the parsed table, so a Setting must not outlive it.
  const toml::node& node;
  std::string problem;

  bool Bool(bool& out) {
    // The comma form assigns and then yields true. On a refusal out is left alone, so the earlier
    // value survives.
    if (const auto v = node.value<bool>()) return out = *v, true;
    return Fail("must be true or false");
  }
  bool Text(std::string& out, std::initializer_list<const char*> allowed = {}) {
    const auto v = node.value<std::string>();
    if (!v) return Fail("must be a string");
    // An empty list of allowed words accepts any string.
    bool known = allowed.size() == 0;
    for (const char* a : allowed) known = known || *v == a;
    if (!known) {
      std::string list;
      for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
      return Fail("must be one of " + list);
    }
    return out = *v, true;
  }
  // Returns false so that a check can record its reason and give up in one statement. The reason
  // is worded to follow the setting's name, as in "quality must be true or false".
  bool Fail(std::string why) {
    problem = std::move(why);
    return false;
  }
};

using Apply = std::function<bool(Setting&)>;

// Each setting: the option of the command line that wins over it, and how it is taken.
std::map<std::string, std::pair<const char*, Apply>> Appliers(const std::string& file, ConvertOptions& o,
                                                                TextureOptionValues& t, std::string& include) {
  // The functions hold references to file, o, t and include, so the map may be used only while all
  // four are alive.
  return {
      {"quality", {"--quality", [&](Setting& s) { return s.Bool(t.quality); }}},
      {"unmatte", {"--unmatte", [&](Setting& s) { return s.Bool(t.unmatte); }}},
      {"bleed", {"--bleed", [&](Setting& s) { return s.Bool(t.bleed); }}},
      {"linear", {"--linear", [&](Setting& s) { return s.Bool(t.linear); }}},
      {"recursive", {"--recursive", [&](Setting& s) { return s.Bool(o.recursive); }}},
      {"strict", {"--strict", [&](Setting& s) { return s.Bool(o.strict); }}},
      {"changed", {"--changed", [&](Setting& s) { return s.Bool(o.changed); }}},
      {"mip_filter", {"--mip-filter", [&](Setting& s) {
         std::string v;
         return s.Text(v, {"box", "triangle", "kaiser"}) && (t.mipFilter = v, true);
       }}},
      {"resize", {"--resize", [&](Setting& s) {
         std::string v;
         return s.Text(v, {"nearest", "up", "down"}) && (t.resize = v, true);
       }}},
      {"alpha_coverage", {"--alpha-coverage", [&](Setting& s) {
         const auto v = s.node.value<double>();
         if (!v || *v <= 0 || *v >= 1) return s.Fail("must be a number between 0 and 1, both excluded");
         return t.alphaCoverage = *v, true;
       }}},
      {"jobs", {"--jobs", [&](Setting& s) {
         const auto v = s.node.value<int64_t>();
         // The range is tested on the signed value, before the cast: -1 made unsigned would be a
         // huge number of jobs.
         if (!v || *v < 1 || *v > kMaxJobs) return s.Fail("must be a whole number from 1 to " + std::to_string(kMaxJobs));
         return o.jobs = static_cast<unsigned>(*v), true;
       }}},
      {"memory", {"--memory", [&](Setting& s) {
         const auto v = s.node.value<int64_t>();
         // A negative amount has to be stopped here too, before it becomes unsigned.
         if (!v || *v < 1) return s.Fail("must be a whole number of MiB, 1 or more");
         return o.memoryMiB = static_cast<uint64_t>(*v), true;
       }}},
      {"include", {"--include", [&](Setting& s) {
         std::string list;
         if (const toml::array* a = s.node.as_array()) {
           for (const toml::node& kind : *a) {
             const auto v = kind.value<std::string>();
             if (!v) return s.Fail("must be a list of kinds");
             // Joining with commas gives a list the same form as a plain string: ["a", "b"] and
             // "a,b" both end as a,b.
             list += (list.empty() ? "" : ",") + *v;
           }
         } else if (!s.Text(list)) {
           return false;
         }
         IncludeKinds kinds;
         std::string bad;
         // The parsed kinds are dropped. Parsing here only refuses an unknown kind while its place
         // in the file can still be told; the text itself is passed on through include.
         if (!ParseIncludeKinds(list, kinds, bad)) return s.Fail("unknown kind \"" + bad + "\"");
         return include = list, true;
       }}},
      {"output", {"--output", [&](Setting& s) {
         std::string v;
         if (!s.Text(v)) return false;
         // A relative folder counts from the settings file, not from the working directory:
         // "../out" in a file in /work/art gives /work/out. An absolute path replaces the folder
         // entirely. The ".." is resolved on the text alone, without following links.
         o.output = (fs::path(file).parent_path() / v).lexically_normal().string();
         return true;
       }}},
  };
}

std::string Where(const std::string& file, const toml::source_region& at) {
  return file + ":" + std::to_string(at.begin.line) + ": ";
}

}  // namespace

std::string FindProjectSettings(const std::string& start) {
  std::error_code ec;
  fs::path folder = fs::absolute(start, ec);
  if (ec) return "";
  // A start that is a file, or does not exist, begins the search in the folder that would hold it.
  if (KindOf(start) != PathKind::Folder) folder = folder.parent_path();
  for (;;) {
    const fs::path candidate = folder / kProjectSettingsName;
    // A folder that happens to bear the settings name is passed over and the search goes on
    // upwards.
    if (KindOf(candidate.string()) == PathKind::File) return candidate.string();
    // The root is its own parent, so without the comparison the loop would never end there.
    if (!folder.has_parent_path() || folder.parent_path() == folder) return "";
    folder = folder.parent_path();
  }
}

// Settings taken before a failing one stay applied, so after a non-empty result the caller must
// not go on with o, t or include.
std::string ApplyProjectSettings(const std::string& file, const CLI::App& command, ConvertOptions& o,
                                 TextureOptionValues& t, std::string& include) {
  toml::table table;
  try {
    table = toml::parse_file(file);
  } catch (const toml::parse_error& e) {
    return Where(file, e.source()) + std::string(e.description());
  }
  // CLI11's get_option throws for a name the command does not have, so each option named in
  // Appliers must be registered on the command passed in.
  auto given = [&](const char* name) { return command.get_option(name)->count() > 0; };
  const auto settings = Appliers(file, o, t, include);
  for (auto&& [key, node] : table) {
    const std::string name(key.str());
    Setting s{node, {}};
    // Excluded globs are added to those already in o instead of giving way to the command line, so
    // they are handled apart from the map.
    if (name == "exclude") {
      const toml::array* a = node.as_array();
      if (!a) return Where(file, node.source()) + "exclude must be a list of globs";
      for (const toml::node& glob : *a) {
        const auto v = glob.value<std::string>();
        if (!v) return Where(file, glob.source()) + "exclude must be a list of globs";
        o.exclude.push_back(*v);
      }
      continue;
    }
    const auto it = settings.find(name);
    if (it == settings.end()) return Where(file, node.source()) + "unknown setting \"" + name + "\"";
    // Skipped before the value is looked at, so a wrong value goes unreported when its option is
    // given on the command line.
    if (given(it->second.first)) continue;  // the command line wins
    if (!it->second.second(s)) return Where(file, node.source()) + name + " " + s.problem;
  }
  return "";
}

}  // namespace pelmor::cli
