/*
 * Opens the modal options dialog and works it from a second thread, because the thread that opens
 * it is held in the dialog's loop until it closes. DriveTextureDialog starts the helper, waits for
 * the dialog with FindTextureDialog, calls the test's function and cancels what is left open,
 * while the calling thread keeps pumping messages. The other helpers reach a control by its row's
 * position in TextureOptionRows and its part.
 */
#include "support/TextureDialog.h"

#include <atomic>
#include <thread>

#include "support/FrontendTest.h"
#include "window/FormTextureOptions.h"
#include "window/TextureOptionRows.h"

using pelmorui::FormTextureOptions;
using pelmorui::TextureOptionRow;
using pelmorui::TextureOptions;
using Kind = TextureOptionRow::Kind;
using Part = FormTextureOptions::Part;

namespace fetest {

namespace {

// Returning FALSE ends EnumWindows at the first match. The Best quality button tells this dialog
// from other windows of class #32770.
BOOL CALLBACK FindDialogProc(HWND hwnd, LPARAM param) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // The dialog, not a message box over it that bears the same caption.
  if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd) && ClassOf(hwnd) == L"#32770" &&
      GetDlgItem(hwnd, FormTextureOptions::kBtnBestQuality) != nullptr) {
    *reinterpret_cast<HWND*>(param) = hwnd;
    return FALSE;
  }
  return TRUE;
}

bool Checked(HWND control) {
  DWORD_PTR state = 0;
  // The time limit keeps a dialog that hangs from blocking the helper thread for good.
  SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
  return state == BST_CHECKED;
}

size_t RowIndex(const std::wstring& setting) {
  const auto rows = pelmorui::TextureOptionRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (setting == rows[i].setting) return i;
  }
  // An unknown name gives the row count, one past the last valid index.
  return rows.size();
}

}  // namespace

HWND FindTextureDialog() {
  HWND found = nullptr;
  EnumWindows(&FindDialogProc, reinterpret_cast<LPARAM>(&found));
  return found;
}

bool WaitUntilClosed(HWND dialog, DWORD milliseconds) {
  DWORD start = GetTickCount();
  // Gone, not only hidden: the dialog's loop has returned.
  while (IsWindow(dialog)) {
    // The unsigned subtraction stays right when the tick count wraps to 0.
    if (GetTickCount() - start > milliseconds) return false;
    Sleep(20);
  }
  return true;
}

void DriveTextureDialog(pelmorui::MainForm& form, OpenBy how, const std::function<void(HWND)>& drive) {
  std::atomic<bool> done{false};
  HWND window = form.hwnd();
  SetForegroundWindow(window);
  SetFocus(window);
  PumpMessages(100);
  std::thread helper([&] {
    if (how == OpenBy::Keyboard) {
      PressKeys({VK_F10, VK_RIGHT, VK_DOWN, 'T'});
    } else {
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(pelmorui::MainForm::kMnuTextureOptions, 0), 0);
    }
    HWND dialog = nullptr;
    for (int i = 0; i < 500 && dialog == nullptr; ++i) {
      dialog = FindTextureDialog();
      if (dialog == nullptr) Sleep(20);
    }
    if (dialog != nullptr) Sleep(100);  // let it finish opening
    // An ASSERT that fails inside drive returns from drive alone, so the cancelling below still
    // runs.
    drive(dialog);
    for (int i = 0; i < 3 && (dialog = FindTextureDialog()) != nullptr; ++i) {
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      WaitUntilClosed(dialog);
    }
    // A menu left open by keys that went astray.
    PressKeys({VK_ESCAPE, VK_ESCAPE});
    done = true;
  });
  while (!done.load()) {
    // Wakes at least every 50 ms, so that done is noticed even when no message arrives.
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        // The message that opens the dialog is handled inside this call, which returns only after
        // the modal dialog has closed.
        DispatchMessageW(&msg);
      }
    }
  }
  helper.join();
  PumpMessages(50);
}

HWND RowControl(HWND dialog, const std::wstring& setting, int part) {
  return GetDlgItem(dialog, FormTextureOptions::ControlId(RowIndex(setting), static_cast<Part>(part)));
}

void SetTextureControls(HWND dialog, const TextureOptions& options) {
  const auto rows = pelmorui::TextureOptionRows();
  for (size_t row = 0; row < rows.size(); ++row) {
    const TextureOptionRow& r = rows[row];
    HWND main = GetDlgItem(dialog, FormTextureOptions::ControlId(row, Part::Main));
    HWND value = GetDlgItem(dialog, FormTextureOptions::ControlId(row, Part::Value));
    switch (r.kind) {
      case Kind::Flag:
        // A click toggles the box, so it is given only where the state differs.
        if (Checked(main) != ((options.flags & r.flag) != 0)) Click(main);
        break;
      case Kind::Choice:
        for (size_t i = 0; i < r.items.size(); ++i) {
          if (r.items[i].value != options.*r.choice) continue;
          SendMessageW(value, CB_SETCURSEL, i, 0);
          // CB_SETCURSEL does not make the list notify its parent, so the CBN_SELCHANGE that a
          // user's choice would cause is sent by hand.
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(value), CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(value));
        }
        break;
      case Kind::Reference: {
        bool on = options.*r.reference != 0.0;
        if (Checked(main) != on) Click(main);
        if (on) SendMessageW(value, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(pelmorui::ReferenceText(options.*r.reference).c_str()));
        break;
      }
    }
  }
}

TextureOptions ReadTextureControls(HWND dialog) {
  TextureOptions options;
  const auto rows = pelmorui::TextureOptionRows();
  for (size_t row = 0; row < rows.size(); ++row) {
    const TextureOptionRow& r = rows[row];
    HWND main = GetDlgItem(dialog, FormTextureOptions::ControlId(row, Part::Main));
    HWND value = GetDlgItem(dialog, FormTextureOptions::ControlId(row, Part::Value));
    switch (r.kind) {
      case Kind::Flag:
        if (Checked(main)) options.flags |= r.flag;
        break;
      case Kind::Choice: {
        auto index = SendMessageW(value, CB_GETCURSEL, 0, 0);
        // With nothing selected CB_GETCURSEL gives -1. The range check then keeps items from being
        // indexed with it and reports -1 as the choice.
        options.*r.choice = index >= 0 && static_cast<size_t>(index) < r.items.size()
                                ? r.items[static_cast<size_t>(index)].value
                                : -1;
        break;
      }
      case Kind::Reference:
        // An unchecked box leaves the reference at its default, whatever text its field still
        // holds.
        if (Checked(main)) options.*r.reference = pelmorui::ParseReference(TextOf(value)).value_or(-1.0);
        break;
    }
  }
  return options;
}

HWND FocusOf(HWND dialog) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // GetFocus would tell only of the calling thread's own focus, while the dialog belongs to
  // another thread.
  GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
  return info.hwndFocus;
}

}  // namespace fetest
