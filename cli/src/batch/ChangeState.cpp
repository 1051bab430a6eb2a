/*
 * Remembers, in one JSON file per folder, the options and version each texture was made with, so
 * that a later run can tell whether it would be made alike. A folder's file is read on first use
 * and kept in memory. MadeAlike compares against it, Record updates it, and only Save writes the
 * changes back to disk. The public methods share one mutex.
 */
#include "batch/ChangeState.h"

#include <fstream>
#include <iterator>

#include "batch/Messages.h"
#include "batch/Names.h"
#include "batch/Report.h"
#include "pelmor_version.h"
#include "pipeline/TexturePaths.h"
#include "platform/FileAccess.h"
#include "platform/FileSystem.h"

namespace pelmor::cli {
namespace {

namespace platform = pelmor::platform;

// The texture as it is now: its size and time, or null when it cannot be examined.
nlohmann::json Fingerprint(const std::string& texture) {
  uint64_t size = 0;
  int64_t time = 0;
  if (!FileSize(texture, size) || !ModificationTime(texture, time)) return nullptr;
  return {{"size", size}, {"time", time}};
}

std::string FolderPart(const std::string& texture) {
  const std::string folder = MakeTexturePaths(texture.c_str()).folder;
  return folder.empty() ? std::string(1, '.') : folder;
}

}  // namespace

ChangeState::ChangeState(const ConversionOptions& options)
    : options_(TextureOptionsJson(options)), defaultOptions_(options_ == TextureOptionsJson(ConversionOptions{})) {}

// Call with mutex_ held. A missing or malformed file leaves the folder without entries, and it is
// not read again.
ChangeState::Folder& ChangeState::Load(const std::string& folder) {
  const auto [it, added] = folders_.try_emplace(folder);
  if (!added) return it->second;
  std::ifstream in(JoinPath(folder, kChangeStateName), std::ios::binary);
  if (!in) return it->second;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The false turns exceptions off: bad text gives a discarded value, which is no object and fails
  // the test below.
  const nlohmann::json state = nlohmann::json::parse(text, nullptr, false);
  if (state.is_object() && state.contains("textures") && state["textures"].is_object())
    it->second.textures = state["textures"];
  return it->second;
}

bool ChangeState::MadeAlike(const std::string& texture) {
  std::lock_guard lock(mutex_);
  const Folder& folder = Load(FolderPart(texture));
  const auto entry = folder.textures.find(FileName(texture));
  // A texture without a record is taken to be made with the default options, so it counts as alike
  // only when this run uses them too.
  if (entry == folder.textures.end() || !entry->is_object()) return defaultOptions_;
  // Replaced since it was recorded: made with what, nobody knows.
  if (!entry->contains("made") || (*entry)["made"] != Fingerprint(texture)) return false;
  return entry->value("options", nlohmann::json()) == options_ &&
         entry->value("version", std::string()) == PELMOR_VERSION_STRING;
}

// Call once the texture is in place, since its size and time are taken now and a later change to
// either makes MadeAlike return false.
void ChangeState::Record(const std::string& texture) {
  std::lock_guard lock(mutex_);
  Folder& folder = Load(FolderPart(texture));
  folder.textures[FileName(texture)] = {
      {"options", options_}, {"version", PELMOR_VERSION_STRING}, {"made", Fingerprint(texture)}};
  folder.changed = true;
}

void ChangeState::Save() {
  std::lock_guard lock(mutex_);
  for (auto& [path, folder] : folders_) {
    if (!folder.changed) continue;
    const std::string text = nlohmann::json{{"textures", folder.textures}}.dump(1) + "\n";
    const std::string folderPath = path == "." ? std::string() : path;
    platform::OutputFile out;
    std::string temporary;
    // On failure the folder stays marked as changed, so another Save would try it again.
    if (CreateTemporaryFile(folderPath, out, temporary) != platform::kOk) continue;
    platform::SystemError e = out.Write(text.data(), text.size());
    if (const platform::SystemError closed = out.Close(); e == platform::kOk) e = closed;
    // Replaced in one move, so a failed write leaves the previous state file as it was.
    if (e == platform::kOk) e = platform::ReplaceWith(temporary, JoinPath(path, kChangeStateName));
    if (e != platform::kOk) platform::RemoveFile(temporary);
    folder.changed = false;
  }
}

}  // namespace pelmor::cli
