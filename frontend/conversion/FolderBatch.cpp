#include <optional>

#include "conversion/BatchWorker.h"
#include "conversion/Counters.h"
#include "conversion/FileSystem.h"
#include "conversion/Text.h"
#include "window/MainForm.h"

namespace pelmorui {

namespace {
// Ends the walk at every level when the window is closed: the file under way is finished.
struct BatchStopped : std::exception {};
}  // namespace

// Every step stands on its own: a step that fails is passed over and the next one runs,
// so an error anywhere in the walk ends the walk and the summary is still written.
void MainForm::btnConvert_Click() {
  std::wstring text;
  try {
    HWND combo = Control(kLstFolders);
    int length = GetWindowTextLengthW(combo);
    text.resize(static_cast<size_t>(length) + 1);
    text.resize(static_cast<size_t>(GetWindowTextW(combo, text.data(), length + 1)));
  } catch (const std::exception&) {
    text.clear();
  }
  // The box is held off while the batch runs, so the walk reads its state once.
  batchRecurses_ = IsChecked(kChkRecursion);

  RunBatch([this, text] {
    std::optional<Folder> folder;
    std::wstring error;
    try {
      folder = Folder::Get(text);
    } catch (const RuntimeError& e) {
      error = e.Description();
    } catch (const std::exception&) {
      error = L"Out of memory";
    }

    ConvertedCount = 0;
    ErrorCount = 0;

    if (!folder) {
      try {
        Log({Say(L"Folder Error - "), Verbatim(error), Say(L"\\n\\n")});
      } catch (const std::exception&) {
      }
      return;
    }

    try {
      ProcessFolder(*folder, 0);
    } catch (const std::exception&) {
    }

    try {
      Log(L"Processing Complete: " + std::to_wstring(ConvertedCount) + L" converted, " +
          std::to_wstring(ErrorCount) + L" errors\\n\\n");
    } catch (const std::exception&) {
    }
  });
}

void MainForm::ProcessFolder(const Folder& folder, int16_t depth) {
  auto stopRequested = [this] { return batch_ && batch_->StopRequested(); };
  std::wstring indent(static_cast<size_t>(depth) * 2, L' ');
  bool headerWritten = false;
  for (const File& file : folder.Files()) {
    if (!ContainsIgnoreCase(file.Name(), L".psd")) continue;
    if (stopRequested()) throw BatchStopped();
    if (!headerWritten) {
      Log({Say(indent + L"["), Verbatim(folder.Path()), Say(L"]\\n")});
      headerWritten = true;
    }
    Log({Say(indent + L"  "), Verbatim(file.Name()), Say(L": ")});
    ConvertFile(file.Path(), false);
  }
  if (batchRecurses_) {
    int16_t next = depth < INT16_MAX ? static_cast<int16_t>(depth + 1) : depth;
    for (const Folder& sub : folder.SubFolders()) {
      if (stopRequested()) throw BatchStopped();
      ProcessFolder(sub, next);
    }
  }
}

}  // namespace pelmorui
