/*
 * Derives names by cutting strings, with '\' and '/' both separators on every platform; only
 * CreateTemporaryFile touches the disk.
 */
#include "pipeline/TexturePaths.h"

#include <initializer_list>

namespace pelmor {

TexturePaths MakeTexturePaths(const char* documentPath) {
  TexturePaths p;
  const std::string path(documentPath);
  const size_t separator = path.find_last_of("\\/");
  const size_t dot = path.find_last_of('.');
  // The last dot counts only after the last separator: "art.v2/stone" stays whole, while
  // "art/stone.v2.psd" gives "art/stone.v2".
  const bool dotInName = dot != std::string::npos && (separator == std::string::npos || dot > separator);
  p.base = dotInName ? path.substr(0, dot) : path;
  p.folder = FolderOf(path);
  p.raw = p.base + ".raw";
  p.gas = p.base + ".gas";
  return p;
}

std::string FolderOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string TextureName(const std::string& basePath) {
  const size_t separator = basePath.find_last_of("\\/");
  // A document "art/.psd" has the base "art/", which is returned whole rather than as an empty
  // name.
  if (separator == std::string::npos || separator + 1 == basePath.size()) return basePath;
  return basePath.substr(separator + 1);
}

std::string TemporaryTexturePath(const std::string& folder, uint32_t processId, uint32_t threadId,
                                 unsigned attempt) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = folder + "~pelmor";
  for (const uint32_t id : {processId, threadId}) {
    name += '-';
    // Eight digits, highest first, zeros kept: 0x1A2C becomes "00001a2c".
    for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(id >> shift) & 0xF];
  }
  return name + "-" + std::to_string(attempt) + ".tmp";
}

platform::SystemError CreateTemporaryFile(const std::string& folder, platform::OutputFile& out, std::string& path) {
  // Starting at kFileExists lets the loop begin. Only a taken name is retried, with the next
  // attempt number; another error ends it at once, and 100 taken names return kFileExists.
  platform::SystemError created = platform::kFileExists;
  for (unsigned attempt = 0; attempt < 100 && created == platform::kFileExists; ++attempt) {
    path = TemporaryTexturePath(folder, platform::ProcessId(), platform::ThreadId(), attempt);
    created = out.CreateNew(path);
  }
  return created;
}

}  // namespace pelmor
