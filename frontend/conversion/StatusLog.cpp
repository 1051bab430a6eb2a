#include "conversion/StatusLog.h"

#include "conversion/Text.h"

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

std::wstring LogText(const LogPiece* first, const LogPiece* last) {
  std::wstring added;
  for (const LogPiece* piece = first; piece != last; ++piece)
    added += piece->verbatim ? piece->text : ExpandLogMessage(piece->text);
  return added;
}

void AppendToLogBox(HWND box, const std::vector<std::wstring>& texts) {
  // Each replacement of the box's text costs the same whatever its length (about 10 ms under
  // Wine), so the messages between two trims go in as one.
  std::wstring pending;
  bool appended = false;
  auto flush = [&] {
    if (pending.empty()) return;
    appended = true;
    auto end = static_cast<WPARAM>(GetWindowTextLengthW(box));
    SendMessageW(box, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(pending.c_str()));
    pending.clear();
  };
  for (const std::wstring& added : texts) {
    // Before each message, as if each were appended on its own. The whole text is only read
    // once it may need trimming.
    if (static_cast<size_t>(GetWindowTextLengthW(box)) + pending.size() > kLogTrimThreshold) {
      flush();
      std::wstring text(static_cast<size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
      text.resize(static_cast<size_t>(GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
      size_t cut = LogTrimLength(text);
      if (cut != 0) {
        SendMessageW(box, EM_SETSEL, 0, static_cast<LPARAM>(cut));
        SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
      }
    }
    pending += added;
  }
  flush();
  if (appended) SendMessageW(box, EM_SCROLLCARET, 0, 0);
}

}  // namespace pelmorui
