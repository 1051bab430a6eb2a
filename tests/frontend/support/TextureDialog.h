#pragma once
// The Texture Options dialog driven from outside: opened from the main window's menu (by
// keyboard or by its command), found, set and read through its controls from a helper
// thread while this thread runs the dialog.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "conversion/TextureOptions.h"
#include "window/MainForm.h"

namespace fetest {

// The open Texture Options dialog of this process, or null.
HWND FindTextureDialog();

enum class OpenBy {
  Keyboard,  // F10, Right, Down (the Options menu open), T
  Command,   // the menu's command, posted to the window
};

// Opens the dialog from form's menu and runs drive with it on a helper thread, while this
// thread runs the window's and the dialog's messages. drive gets null when no dialog came.
// A dialog still open afterwards is cancelled, so no test hangs.
void DriveTextureDialog(pelmorui::MainForm& form, OpenBy how, const std::function<void(HWND dialog)>& drive);

// Sets the dialog's controls to show options, as a user would: clicks on the check boxes
// that differ, a selection in each list, the reference typed into its box.
void SetTextureControls(HWND dialog, const pelmorui::TextureOptions& options);

// The options the dialog's controls show; a checked reference box is read as its number
// (-1 where its text is none).
pelmorui::TextureOptions ReadTextureControls(HWND dialog);

// The control of a row (by its settings name) and part.
HWND RowControl(HWND dialog, const std::wstring& setting, int part);

// Waits until the dialog has been destroyed (true) or the time is up.
bool WaitUntilClosed(HWND dialog, DWORD milliseconds = 5000);

// The focused control of the dialog's thread.
HWND FocusOf(HWND dialog);

}  // namespace fetest
