// The names a conversion gives its files, beside the document: the texture, its
// descriptor, the texture's name inside the descriptor, and the new file written first
// (also the rule of every other file the command makes).
#pragma once

#include <cstdint>
#include <string>

#include "platform/FileAccess.h"

namespace pelmor {

// The paths made from a document path. The stem ends at the last '.' of the file name;
// a '.' in a folder name never cuts it.
struct TexturePaths {
  std::string base;    // the document path without its extension
  std::string folder;  // the folder part of base, separator included ("" for none)
  std::string raw;
  std::string gas;
};
TexturePaths MakeTexturePaths(const char* documentPath);

// The part of the base path after its last '\' or '/'; the whole base path when there is
// no separator or nothing follows the last one.
std::string TextureName(const std::string& basePath);

// The folder part of path, separator included ("" for none).
std::string FolderOf(const std::string& path);

// A new file's name in the texture's folder, to be moved over the texture when complete.
std::string TemporaryTexturePath(const std::string& folder, uint32_t processId, uint32_t threadId,
                                 unsigned attempt);

// Creates out as a new file in folder ("" or ending in a separator) under a temporary name
// that no other conversion, in this process or another, reaches for; path is its name.
// 0, or why it could not be created.
platform::SystemError CreateTemporaryFile(const std::string& folder, platform::OutputFile& out, std::string& path);

}  // namespace pelmor
