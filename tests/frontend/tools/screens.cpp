// Puts the main window through a folder batch and a drop and holds it after each, so that
// scripts/screenshot-main can take its pictures.
//   pelmorui_screens MARKER_FOLDER BATCH_FOLDER DROPPED_FILE...
// After each step it writes MARKER_FOLDER\<step>.ready holding the window's rectangle on the
// screen ("left top width height") and waits up to a minute for MARKER_FOLDER\<step>.done.

#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/FrontendTest.h"
#include "window/MainForm.h"

namespace {

bool Hold(pelmorui::MainForm& form, const std::wstring& markers, const wchar_t* step) {
  fetest::PumpMessages(300);
  RECT r{};
  GetWindowRect(form.hwnd(), &r);
  std::wstring ready = markers + L"\\" + step + L".ready";
  std::wstring done = markers + L"\\" + step + L".done";
  if (FILE* f = _wfopen(ready.c_str(), L"w")) {
    std::fprintf(f, "%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    std::fclose(f);
  }
  for (int i = 0; i < 1200; ++i) {
    if (GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    fetest::PumpMessages(50);
  }
  return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: pelmorui_screens MARKER_FOLDER BATCH_FOLDER DROPPED_FILE...\n");
    return 2;
  }
  OleInitialize(nullptr);
  std::wstring markers = argv[1];
  std::wstring batch = argv[2];
  std::vector<std::wstring> dropped(argv + 3, argv + argc);

  pelmorui::MainForm form;
  form.Show();
  SetForegroundWindow(form.hwnd());
  HWND combo = form.Control(pelmorui::MainForm::kLstFolders);
  SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(batch.c_str()));
  fetest::SelectEntry(combo, 0);
  fetest::Click(form.Control(pelmorui::MainForm::kBtnConvert));
  if (!Hold(form, markers, L"batch")) return 1;

  IDataObject* data = fetest::NewFileListData(dropped);
  fetest::DragAndDrop(form.hwnd(), data, DROPEFFECT_COPY);
  data->Release();
  SetCursorPos(0, 0);
  if (!Hold(form, markers, L"drop")) return 1;
  form.Unload();
  OleUninitialize();
  return 0;
}
