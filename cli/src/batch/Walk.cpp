#include "batch/Walk.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "pipeline/TexturePaths.h"
#include "batch/Glob.h"
#include "batch/Names.h"
#include "batch/OutputTree.h"
#include "platform/FileSystem.h"

namespace pelmor::cli {
namespace {

struct WalkRules {
  bool recursive;
  const IncludeKinds& kinds;
  const std::vector<std::string>& exclude;
};

// relative is the folder's path below the folder given ("" for that one).
void WalkFolder(const std::string& folder, const std::string& relative, const WalkRules& rules,
                std::vector<WalkEntry>& out) {
  FolderListing listing = ListFolder(folder);
  if (!listing.ok) {
    out.push_back({folder, true, listing.error, {}, {}, {}});
    return;
  }
  SortNames(listing.files);
  for (const std::string& name : listing.files)
    if (IsIncludedName(name, rules.kinds) && !AnyGlobMatches(rules.exclude, JoinPath(relative, name)))
      out.push_back({JoinPath(folder, name), false, {}, {}, JoinPath(relative, name), {}});
  if (!rules.recursive) return;
  SortNames(listing.folders);
  for (const std::string& name : listing.folders)
    if (!AnyGlobMatches(rules.exclude, JoinPath(relative, name)))
      WalkFolder(JoinPath(folder, name), JoinPath(relative, name), rules, out);
}

// a.psd given beside its folder is one document: a second conversion would only write
// the same texture again and count it twice.
void DropRepeats(std::vector<WalkEntry>& entries) {
  std::set<std::string> seen;
  std::vector<WalkEntry> kept;
  for (WalkEntry& e : entries)
    if (e.folderError || seen.insert(PathKey(e.path)).second) kept.push_back(std::move(e));
  entries = std::move(kept);
}

// wall.psd and wall.png would make wall.raw twice, and which one won would depend on the
// order of work: each is skipped, naming the first other kind in walk order. Files of one
// kind (same.psd, same.psd2) are converted one after the other, in walk order.
void MarkStemClashes(std::vector<WalkEntry>& entries) {
  std::map<std::string, std::vector<size_t>> groups;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].folderError) groups[PathKey(entries[i].texture)].push_back(i);
  for (const auto& [key, members] : groups) {
    for (size_t i : members) {
      const std::string kind = NameKind(FileName(entries[i].path));
      for (size_t j : members)
        if (NameKind(FileName(entries[j].path)) != kind) {
          entries[i].alsoMadeFrom = FileName(entries[j].path);
          break;
        }
    }
  }
}

}  // namespace

void SortNames(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
      const auto cb = static_cast<unsigned char>(LowerAscii(b[i]));
      if (ca != cb) return ca < cb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });
}

std::vector<WalkEntry> CollectDocuments(const std::vector<std::string>& paths, bool recursive,
                                        const IncludeKinds& kinds, const std::vector<std::string>& exclude,
                                        const std::string& output) {
  std::vector<WalkEntry> out;
  const WalkRules rules{recursive, kinds, exclude};
  for (const std::string& path : paths) {
    if (KindOf(path) == PathKind::Folder)
      WalkFolder(path, "", rules, out);
    else
      out.push_back({path, false, {}, {}, FileName(path), {}});
  }
  for (WalkEntry& e : out)
    if (!e.folderError) e.texture = output.empty() ? TexturePath(e.path) : OutputTexturePath(output, e.relative);
  DropRepeats(out);
  MarkStemClashes(out);
  return out;
}

std::string TexturePath(const std::string& document) { return MakeTexturePaths(document.c_str()).raw; }

std::string TextureKey(const std::string& document) { return PathKey(TexturePath(document)); }

std::string PathKey(const std::string& path) {
  std::string key = path;
  try {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(key, ec);
    if (!ec) key = absolute.lexically_normal().string();
  } catch (const std::exception&) {
    // A name the library's path type cannot convert keeps its spelling as the key.
  }
  return NameKey(key);
}

}  // namespace pelmor::cli
