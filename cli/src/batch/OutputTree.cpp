#include "batch/OutputTree.h"

#include <filesystem>
#include <system_error>

#include "batch/Names.h"
#include "pipeline/TexturePaths.h"
#include "platform/FileAccess.h"
#include "platform/FileSystem.h"

namespace pelmor::cli {
namespace {

namespace fs = std::filesystem;
namespace platform = pelmor::platform;

constexpr int32_t kCannotMake = 82;  // ERROR_CANNOT_MAKE

// A new folder in folder, named as the converter names its temporary files, so that the
// run after a killed one finds it (batch/Leftovers.h).
bool MakeTemporaryFolder(const std::string& folder, std::string& made) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    made = TemporaryTexturePath(folder, platform::ProcessId(), platform::ThreadId(), attempt);
    std::error_code ec;
    if (fs::create_directory(made, ec) && !ec) return true;
    if (KindOf(made) == PathKind::Missing) return false;
  }
  return false;
}

// Places document at stand-in: a hard link, else a symbolic one, else a copy.
bool PlaceStandIn(const std::string& document, const std::string& standIn) {
  std::error_code ec;
  fs::create_hard_link(document, standIn, ec);
  if (!ec) return true;
  fs::create_symlink(fs::absolute(document, ec), standIn, ec);
  if (!ec) return true;
  return fs::copy_file(document, standIn, ec) && !ec;
}

}  // namespace

std::string OutputTexturePath(const std::string& output, const std::string& relative) {
  return JoinPath(output, MakeTexturePaths(relative.c_str()).raw);
}

int32_t ConvertInto(MemoryBudget& budget, const std::string& document, const std::string& texture,
                    const ConversionOptions& options, ConversionReport* report) {
  if (KindOf(document) == PathKind::Missing) return 2;  // as the converter says it
  const TexturePaths target = MakeTexturePaths(texture.c_str());
  const std::string folder = target.folder.empty() ? std::string(1, '.') : target.folder;
  std::error_code ec;
  if (KindOf(folder) != PathKind::Folder) {
    // Another job may make it at the same moment: what counts is that it is there.
    fs::create_directories(folder, ec);
    if (KindOf(folder) != PathKind::Folder) return kCannotMake;
  }
  // A texture that cannot be replaced is reported before any work, as the converter does.
  if (const platform::SystemError e = platform::CheckReplaceable(target.raw); e != platform::kOk)
    return static_cast<int32_t>(e);
  // A texture that is a link stays one: the file it leads to is replaced, from beside it.
  std::string raw;
  if (const platform::SystemError e = platform::LinkTarget(target.raw, raw); e != platform::kOk)
    return static_cast<int32_t>(e);
  std::string work;
  if (!MakeTemporaryFolder(MakeTexturePaths(raw.c_str()).folder, work)) return kCannotMake;
  // The stand-in bears the texture's stem, so that the .gas names the texture.
  const std::string name = FileName(document);
  const size_t dot = name.find_last_of('.');
  const std::string standIn =
      JoinPath(work, FileName(target.base) + (dot == std::string::npos || dot == 0 ? "" : name.substr(dot)));
  int32_t result = kCannotMake;
  if (PlaceStandIn(document, standIn)) {
    result = ConvertWithin(budget, standIn, options, report);
    if (result == 0) {
      const TexturePaths made = MakeTexturePaths(standIn.c_str());
      result = static_cast<int32_t>(platform::ReplaceWith(made.raw, raw));
      // The .gas someone wrote by hand stays: a new one goes only where none is (copied
      // where the link led to another file system).
      if (result == 0 && KindOf(target.gas) == PathKind::Missing &&
          platform::MoveToNew(made.gas, target.gas) != platform::kOk)
        fs::copy_file(made.gas, target.gas, fs::copy_options::skip_existing, ec);
    }
  }
  fs::remove_all(work, ec);
  return result;
}

}  // namespace pelmor::cli
