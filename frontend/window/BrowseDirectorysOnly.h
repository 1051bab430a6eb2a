#pragma once
// The shell's folder picker: file-system folders only, opened on an initial folder, the
// highlighted folder's path shown as its status text.

#include <windows.h>

#include <string>

namespace pelmorui::BrowseDirectorysOnly {

// The folder the picker opens on; set by every call of BrowseForFolder, kept afterwards.
extern std::wstring InitialFolder;

// The chosen folder's full path, or "" when the user cancels. The thread must be a COM
// single-threaded apartment.
std::wstring BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& initialFolder);

int CALLBACK BrowseCallbackProc(HWND dialog, UINT message, LPARAM lParam, LPARAM data);

}  // namespace pelmorui::BrowseDirectorysOnly
