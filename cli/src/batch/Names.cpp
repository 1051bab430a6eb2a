/*
 * Splits, joins and folds paths as plain text; FileName and FolderOf both cut at the place
 * NameStart finds.
 */
#include "batch/Names.h"

#include "platform/FileSystem.h"

namespace pelmor::cli {
namespace {

// Where the file name begins: after the last separator.
size_t NameStart(const std::string& path) {
  // i is tested before it is lowered, so the body sees the last index down to 0 and the unsigned
  // count never wraps inside it.
  for (size_t i = path.size(); i-- > 0;)
    if (IsSeparator(path[i])) return i + 1;
  return 0;
}

}  // namespace

std::string FileName(const std::string& path) { return path.substr(NameStart(path)); }

std::string FolderOf(const std::string& path) {
  const size_t start = NameStart(path);
  return start == 0 ? std::string() : path.substr(0, start - 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || IsSeparator(folder.back())) return folder + name;
  return folder + PathSeparator() + name;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string text) {
  for (char& c : text) c = LowerAscii(c);
  return text;
}

}  // namespace pelmor::cli
