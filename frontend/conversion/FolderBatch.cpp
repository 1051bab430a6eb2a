#include <optional>

#include "conversion/Counters.h"
#include "conversion/FileSystem.h"
#include "conversion/Text.h"
#include "window/MainForm.h"

namespace pelmorui {

// Every step stands on its own: a step that fails is passed over and the next one runs,
// so an error anywhere in the walk ends the walk and the summary is still written.
void MainForm::btnConvert_Click() {
  std::optional<Folder> folder;
  std::wstring error;
  try {
    std::wstring text;
    HWND combo = Control(kLstFolders);
    int length = GetWindowTextLengthW(combo);
    text.resize(static_cast<size_t>(length) + 1);
    text.resize(static_cast<size_t>(GetWindowTextW(combo, text.data(), length + 1)));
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
      txtStatus_AddLine({Say(L"Folder Error - "), Verbatim(error), Say(L"\\n\\n")});
    } catch (const std::exception&) {
    }
    return;
  }

  try {
    ProcessFolder(*folder, 0);
  } catch (const std::exception&) {
  }

  try {
    txtStatus_AddLine(L"Processing Complete: " + std::to_wstring(ConvertedCount) + L" converted, " +
                      std::to_wstring(ErrorCount) + L" errors\\n\\n");
  } catch (const std::exception&) {
  }
}

void MainForm::ProcessFolder(const Folder& folder, int16_t depth) {
  std::wstring indent(static_cast<size_t>(depth) * 2, L' ');
  bool headerWritten = false;
  for (const File& file : folder.Files()) {
    if (!ContainsIgnoreCase(file.Name(), L".psd")) continue;
    if (!headerWritten) {
      txtStatus_AddLine({Say(indent + L"["), Verbatim(folder.Path()), Say(L"]\\n")});
      headerWritten = true;
    }
    txtStatus_AddLine({Say(indent + L"  "), Verbatim(file.Name()), Say(L": ")});
    ConvertFile(file.Path(), false);
  }
  if (SendMessageW(Control(kChkRecursion), BM_GETCHECK, 0, 0) != BST_UNCHECKED) {
    int16_t next = depth < INT16_MAX ? static_cast<int16_t>(depth + 1) : depth;
    for (const Folder& sub : folder.SubFolders()) ProcessFolder(sub, next);
  }
}

}  // namespace pelmorui
