// PelmorUI's entry: COM for the user-interface thread, the start, then the window's loop.

#include <windows.h>
#include <ole2.h>

#include "conversion/RuntimeError.h"
#include "conversion/Start.h"
#include "window/MainForm.h"
#include "window/ProgramIdentity.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // A single-threaded apartment with OLE: drag and drop and the folder picker need it.
  if (FAILED(OleInitialize(nullptr))) return 1;
  int exitCode = 0;
  try {
    pelmorui::MainForm form;
    form.SetEndsProgram(true);
    if (pelmorui::Start::Main(form, pelmorui::Start::ArgumentsOf(GetCommandLineW()))) {
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (form.IsLoaded() && IsDialogMessageW(form.hwnd(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      exitCode = static_cast<int>(msg.wParam);
    }
  } catch (const pelmorui::RuntimeError& error) {
    // The window could not be made: say why instead of vanishing.
    MessageBoxW(nullptr, error.Description().c_str(), pelmorui::kAppTitle, MB_OK | MB_ICONERROR);
    exitCode = 1;
  }
  OleUninitialize();
  return exitCode;
}
