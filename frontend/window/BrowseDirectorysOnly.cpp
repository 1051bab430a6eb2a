/*
 * Opens the shell's folder dialog and turns the chosen item into a path. BrowseForFolder stores
 * the start folder in InitialFolder before the dialog opens; the shell then calls
 * BrowseCallbackProc, which reads it once the dialog is initialized and later sends the path of
 * each newly selected folder as status text.
 */
#include "window/BrowseDirectorysOnly.h"

#include <shlobj.h>

namespace pelmorui::BrowseDirectorysOnly {

std::wstring InitialFolder;

namespace {
// BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_STATUSTEXT | BIF_NEWDIALOGSTYLE |
// BIF_NONEWFOLDERBUTTON
constexpr UINT kFlags = 0x247;

std::wstring PathOf(PCIDLIST_ABSOLUTE item, bool* ok) {
  wchar_t buffer[MAX_PATH];
  buffer[0] = L'\0';
  *ok = SHGetPathFromIDListW(item, buffer) != FALSE;
  buffer[MAX_PATH - 1] = L'\0';
  return buffer;
}
}  // namespace

int CALLBACK BrowseCallbackProc(HWND dialog, UINT message, LPARAM lParam, LPARAM) {
  if (message == BFFM_INITIALIZED) {
    // TRUE tells the dialog that the last argument is a path string, not an item list.
    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(InitialFolder.c_str()));
  } else if (message == BFFM_SELCHANGED) {
    bool ok = false;
    std::wstring path = PathOf(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), &ok);
    if (ok) SendMessageW(dialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(path.c_str()));
  }
  return 0;
}

std::wstring BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& initialFolder) {
  InitialFolder = initialFolder;
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;
  info.pszDisplayName = nullptr;
  info.lpszTitle = title.c_str();
  info.ulFlags = kFlags;
  info.lpfn = &BrowseCallbackProc;
  info.lParam = 0;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (chosen == nullptr) return L"";
  bool ok = false;
  std::wstring path = PathOf(chosen, &ok);
  // The item list belongs to the caller, so it is freed, but only after its path is read.
  CoTaskMemFree(chosen);
  return path;
}

}  // namespace pelmorui::BrowseDirectorysOnly
