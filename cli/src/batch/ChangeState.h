// What --changed knows beyond times. Each folder of textures that a --changed run wrote
// to holds a small file, .pelmor-state.json, naming for each texture the texture options
// and the converter version it was made with, and the texture's size and time then: a
// texture replaced since (by a run without --changed, or by hand) no longer matches its
// record and counts as changed. A texture without a record counts as made with the
// default options by this version, as a run without --changed makes it. A damaged file
// is ignored and replaced.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <string>

#include "ConversionOptions.h"

namespace pelmor::cli {

inline constexpr char kChangeStateName[] = ".pelmor-state.json";

class ChangeState {
 public:
  // options: the texture options of this run.
  explicit ChangeState(const ConversionOptions& options);

  // Whether texture was made with this run's options by this version.
  bool MadeAlike(const std::string& texture);
  // Records a texture this run made.
  void Record(const std::string& texture);
  // Writes each folder's file that changed, atomically; a folder it cannot be written to
  // keeps its old one.
  void Save();

 private:
  struct Folder {
    nlohmann::json textures = nlohmann::json::object();
    bool changed = false;
  };
  Folder& Load(const std::string& folder);

  const nlohmann::json options_;
  const bool defaultOptions_;
  std::mutex mutex_;
  std::map<std::string, Folder> folders_;  // by the folder's path as the textures spell it
};

}  // namespace pelmor::cli
