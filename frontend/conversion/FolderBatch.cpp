#include "conversion/FolderBatch.h"

#include <cstdint>
#include <optional>

#include "conversion/ConvertFile.h"
#include "conversion/FileSystem.h"
#include "conversion/RuntimeError.h"

namespace pelmorui {

namespace {

// Ends the walk at every level when the window is closed: the file under way is finished.
struct BatchStopped : std::exception {};

void ProcessFolder(ConversionHost& host, const Folder& folder, int16_t depth, bool recurses,
                   const TextureOptions& options) {
  std::wstring indent(static_cast<size_t>(depth) * 2, L' ');
  bool headerWritten = false;
  for (const File& file : folder.Files()) {
    if (!TakesFile(file.Name(), options)) continue;
    if (host.StopRequested()) throw BatchStopped();
    if (!headerWritten) {
      host.Log({Say(indent + L"["), Verbatim(folder.Path()), Say(L"]\\n")});
      headerWritten = true;
    }
    host.Log({Say(indent + L"  "), Verbatim(file.Name()), Say(L": ")});
    ConvertFile(host, file.Path(), false, options);
  }
  if (recurses) {
    int16_t next = depth < INT16_MAX ? static_cast<int16_t>(depth + 1) : depth;
    for (const Folder& sub : folder.SubFolders()) {
      if (host.StopRequested()) throw BatchStopped();
      ProcessFolder(host, sub, next, recurses, options);
    }
  }
}

}  // namespace

// Every step stands on its own: a step that fails is passed over and the next one runs,
// so an error anywhere in the walk ends the walk and the summary is still written.
void ConvertFolder(ConversionHost& host, const std::wstring& text, bool recurses, const TextureOptions& options) {
  std::optional<Folder> folder;
  std::wstring error;
  try {
    folder = Folder::Get(text);
  } catch (const RuntimeError& e) {
    error = e.Description();
  } catch (const std::exception&) {
    error = L"Out of memory";
  }

  host.ConvertedCount = 0;
  host.ErrorCount = 0;

  if (!folder) {
    try {
      host.Log({Say(L"Folder Error - "), Verbatim(error), Say(L"\\n\\n")});
    } catch (const std::exception&) {
    }
    return;
  }

  try {
    ProcessFolder(host, *folder, 0, recurses, options);
  } catch (const std::exception&) {
  }

  try {
    host.Log(L"Processing Complete: " + std::to_wstring(host.ConvertedCount) + L" converted, " +
             std::to_wstring(host.ErrorCount) + L" errors\\n\\n");
  } catch (const std::exception&) {
  }
}

}  // namespace pelmorui
