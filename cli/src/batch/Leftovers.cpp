/*
 * Clears temporary files and work folders out of the texture folders, going by their names.
 * TextureFolders turns the jobs into a list of folders, and the two removers walk such a list
 * through RemoveWhere, each with its own rule for which process's files go. TemporaryFileProcess
 * reads the process number out of a name, and a name of any other form is left untouched.
 */
#include "batch/Leftovers.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>

#include "batch/Names.h"
#include "pipeline/TexturePaths.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"

namespace pelmor::cli {
namespace {

// Reads exactly eight lowercase hex digits from at on, so "0000002a" gives 42; a capital or a
// short text fails, and value may then hold a part of the number.
bool HexWord(const std::string& text, size_t at, uint32_t& value) {
  if (at + 8 > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + 8; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}

// Removes the temporary files of each folder whose process doom chooses; returns how many.
size_t RemoveWhere(const std::vector<std::string>& folders, const std::function<bool(uint32_t)>& doom) {
  size_t removed = 0;
  for (const std::string& folder : folders) {
    const FolderListing listing = ListFolder(folder);
    for (const std::string& name : listing.files) {
      uint32_t process = 0;
      if (TemporaryFileProcess(name, process) && doom(process) && std::remove(JoinPath(folder, name).c_str()) == 0)
        ++removed;
    }
    // The work folders of convert -o (batch/OutputTree.h), named the same way.
    for (const std::string& name : listing.folders) {
      uint32_t process = 0;
      std::error_code ec;
      if (TemporaryFileProcess(name, process) && doom(process) && std::filesystem::remove_all(JoinPath(folder, name), ec) > 0)
        ++removed;
    }
  }
  return removed;
}

}  // namespace

// "~pelmor-0000002a-00000001-3.tmp" gives process 42: the checks step from the prefix over both
// hex words to a last part of one or more decimal digits. process can be written even when the
// answer is false.
bool TemporaryFileProcess(const std::string& name, uint32_t& process) {
  static const std::string kPrefix = "~pelmor-";
  static const std::string kSuffix = ".tmp";
  uint32_t thread = 0;
  if (name.compare(0, kPrefix.size(), kPrefix) != 0 || !HexWord(name, kPrefix.size(), process)) return false;
  size_t at = kPrefix.size() + 8;
  if (at >= name.size() || name[at] != '-' || !HexWord(name, at + 1, thread)) return false;
  at += 9;
  if (at >= name.size() || name[at] != '-') return false;
  // Both hex words have passed by now, so name is longer than the suffix and the subtraction
  // cannot wrap.
  const size_t digits = name.size() - kSuffix.size();
  if (digits <= at + 1 || name.compare(digits, kSuffix.size(), kSuffix) != 0) return false;
  for (size_t i = at + 1; i < digits; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

std::vector<std::string> TextureFolders(const std::vector<Job>& jobs) {
  std::vector<std::string> folders;
  std::set<std::string> seen;
  for (const Job& job : jobs) {
    if (job.entry.folderError) continue;
    const std::string written = MakeTexturePaths(job.entry.texture.c_str()).folder;
    // An empty folder means the current one. Two spellings with the same NameKey count once, under
    // the first spelling met.
    const std::string folder = written.empty() ? std::string(1, '.') : written;
    if (seen.insert(NameKey(folder)).second) folders.push_back(folder);
  }
  return folders;
}

size_t RemoveLeftovers(const std::vector<std::string>& folders) {
  const uint32_t own = OwnProcessId();
  return RemoveWhere(folders, [own](uint32_t process) { return process != own && !ProcessRuns(process); });
}

void RemoveOwnTemporaryFiles(const std::vector<std::string>& folders) {
  const uint32_t own = OwnProcessId();
  RemoveWhere(folders, [own](uint32_t process) { return process == own; });
}

}  // namespace pelmor::cli
