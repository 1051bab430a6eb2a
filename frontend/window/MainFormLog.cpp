// The main window's status log box: what goes in, through the status log's rules.

#include "conversion/RuntimeError.h"
#include "window/MainForm.h"

namespace pelmorui {

void MainForm::txtStatus_AddLine(const std::wstring& message) { AppendToLog({ExpandLogMessage(message)}); }

void MainForm::txtStatus_AddLine(std::initializer_list<LogPiece> pieces) {
  AppendToLog({LogText(pieces.begin(), pieces.end())});
}

void MainForm::txtStatus_AddLine(const std::vector<LogPiece>& pieces) {
  AppendToLog({LogText(pieces.data(), pieces.data() + pieces.size())});
}

void MainForm::txtStatus_AddLines(const std::vector<std::vector<LogPiece>>& messages) {
  std::vector<std::wstring> added;
  added.reserve(messages.size());
  for (const auto& pieces : messages) added.push_back(LogText(pieces.data(), pieces.data() + pieces.size()));
  AppendToLog(added);
}

void MainForm::AppendToLog(const std::vector<std::wstring>& messages) {
  // Writing to the log brings the window into existence, as any use of its controls does.
  Load();
  HWND log = Control(kTxtStatus);
  if (log == nullptr) throw RuntimeError(91, L"The status log does not exist");
  AppendToLogBox(log, messages);
}

}  // namespace pelmorui
