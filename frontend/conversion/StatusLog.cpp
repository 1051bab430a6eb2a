#include "conversion/StatusLog.h"

#include "conversion/Text.h"
#include "window/MainForm.h"

namespace pelmorui {

std::wstring ExpandLogMessage(const std::wstring& message) {
  std::wstring out;
  out.reserve(message.size() + 8);
  size_t pos = 0;
  const size_t n = message.size();
  while (pos < n) {
    size_t e = FindIgnoreCase(message, L"\\n", pos);
    if (e != std::wstring::npos) {
      out.append(message, pos, e - pos).append(L"\r\n");
      pos = e + 2;
      continue;
    }
    size_t f = message.find(L'\n', pos);
    if (f != std::wstring::npos) {
      out.append(message, pos, f - pos).append(L"\r\n");
      pos = f + 1;
      continue;
    }
    out.append(message, pos, std::wstring::npos);
    break;
  }
  return out;
}

size_t LogTrimLength(const std::wstring& log) {
  if (log.size() <= kLogTrimThreshold) return 0;
  size_t p = log.find(L"\r\n", kLogCutPoint);
  return p == std::wstring::npos ? 0 : p + 2;
}

void MainForm::txtStatus_AddLine(const std::wstring& message) {
  LogPiece piece = Say(message);
  AppendPieces(&piece, &piece + 1);
}

void MainForm::txtStatus_AddLine(std::initializer_list<LogPiece> pieces) {
  AppendPieces(pieces.begin(), pieces.end());
}

void MainForm::txtStatus_AddLine(const std::vector<LogPiece>& pieces) {
  AppendPieces(pieces.data(), pieces.data() + pieces.size());
}

void MainForm::AppendPieces(const LogPiece* first, const LogPiece* last) {
  // Writing to the log brings the window into existence, as any use of its controls does.
  Load();
  HWND log = Control(kTxtStatus);
  if (log == nullptr) throw RuntimeError(91, L"The status log does not exist");

  // The whole text is only read once it may need trimming.
  auto length = static_cast<size_t>(GetWindowTextLengthW(log));
  if (length > kLogTrimThreshold) {
    std::wstring text(length + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(log, text.data(), static_cast<int>(text.size()))));
    size_t cut = LogTrimLength(text);
    if (cut != 0) {
      SendMessageW(log, EM_SETSEL, 0, static_cast<LPARAM>(cut));
      SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    }
  }

  std::wstring added;
  for (const LogPiece* piece = first; piece != last; ++piece)
    added += piece->verbatim ? piece->text : ExpandLogMessage(piece->text);
  if (added.empty()) return;
  auto end = static_cast<WPARAM>(GetWindowTextLengthW(log));
  SendMessageW(log, EM_SETSEL, end, static_cast<LPARAM>(end));
  SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
  // A batch's messages scroll the log once per turn (AppendBatchLog); the window paints it
  // in its own time.
  if (!appendingBatch_) SendMessageW(log, EM_SCROLLCARET, 0, 0);
}

}  // namespace pelmorui
