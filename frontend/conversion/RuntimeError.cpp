/*
 * Turns Windows error codes into text and into RuntimeErrors. SystemError keeps the code as the
 * error's number and takes its description from SystemMessage, which never returns an empty text.
 */
#include "conversion/RuntimeError.h"

#include <cwchar>

namespace pelmorui {

std::wstring SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence the
  // cast; LocalFree gives it back.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length != 0 && buffer != nullptr) text.assign(buffer, length);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  if (text.empty()) {
    wchar_t fallback[48];
    std::swprintf(fallback, sizeof fallback / sizeof fallback[0], L"System error %lu",
                  static_cast<unsigned long>(code));
    text = fallback;
  }
  return text;
}

RuntimeError SystemError(DWORD code) { return RuntimeError(static_cast<int32_t>(code), SystemMessage(code)); }

}  // namespace pelmorui
