#pragma once
// What the window tests share: COM on the test thread, a temporary folder, the settings
// key, answering modal windows from a helper thread, driving controls with messages, small
// PSD documents and OLE drags of file lists.

#include <windows.h>
#include <ole2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fetest {

// OLE on the calling thread (single-threaded apartment), once.
void EnsureOle();

// Runs the thread's messages for about the given time.
void PumpMessages(DWORD milliseconds);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  // Under base instead (the folder picker shows no hidden folder, and the temporary one is).
  explicit TempDir(const std::wstring& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::wstring& Path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }
  // Creates the folders on the way; relative to this folder.
  std::wstring MakeFolder(const std::wstring& relative) const;
  std::wstring WriteFile(const std::wstring& relative, const std::vector<uint8_t>& bytes) const;
  std::wstring WriteText(const std::wstring& relative, const std::string& text) const;

 private:
  std::wstring path_;
};

bool FileExists(const std::wstring& path);
void RemoveTree(const std::wstring& path);

// An 8-bit RGB (3 channels) or RGBA document with raw image data.
std::vector<uint8_t> Psd(uint32_t width, uint32_t height, uint16_t channels = 3);

// The program's settings key.
void CleanSettings();
std::optional<std::wstring> StoredSetting(const std::wstring& key);
void StoreSetting(const std::wstring& key, const std::wstring& value);
// Every value name in the settings key.
std::vector<std::wstring> StoredSettingNames();

// Texts of windows and controls, through WM_GETTEXT with a time limit.
std::wstring TextOf(HWND hwnd);
std::wstring ClassOf(HWND hwnd);
std::vector<HWND> ChildrenOf(HWND hwnd);

// Answers modal windows of one process (this one unless told otherwise) from a helper
// thread: every visible dialog window ("#32770") it finds is handed to the handler once;
// the handler answers it (clicks a button). Stops when destroyed.
class ModalWatcher {
 public:
  using Handler = std::function<void(HWND dialog)>;
  explicit ModalWatcher(Handler handler, DWORD processId = GetCurrentProcessId());
  ~ModalWatcher();
  ModalWatcher(const ModalWatcher&) = delete;
  ModalWatcher& operator=(const ModalWatcher&) = delete;
  int Handled() const { return handled_.load(); }
  // Waits until count dialogs were handled or the time is up; true when they were.
  bool WaitFor(int count, DWORD milliseconds) const;
  // Also reports every visible top-level window of the process that is not a dialog.
  int OtherVisibleWindows() const { return others_.load(); }

 private:
  void Run();
  Handler handler_;
  DWORD processId_;
  std::atomic<bool> stop_{false};
  std::atomic<int> handled_{0};
  std::atomic<int> others_{0};
  std::vector<HWND> seen_;
  std::thread thread_;
};

// A message box as it was seen, answered with its first button.
struct SeenBox {
  std::wstring caption;
  std::wstring text;
  int buttons = 0;
  bool hasIcon = false;
};

class BoxAnswerer {
 public:
  explicit BoxAnswerer(DWORD processId = GetCurrentProcessId());
  std::vector<SeenBox> Boxes() const;
  bool WaitFor(int count, DWORD milliseconds) const { return watcher_.WaitFor(count, milliseconds); }
  int OtherVisibleWindows() const { return watcher_.OtherVisibleWindows(); }

 private:
  mutable std::mutex mutex_;
  std::vector<SeenBox> boxes_;
  ModalWatcher watcher_;
};

// Presses a dialog's button (IDOK, IDCANCEL) the way a click does.
void PressDialogButton(HWND dialog, int id);

// Keys pressed and released in turn through the system's input, as a keyboard does: they go
// to the foreground window's focus. With alt, each is pressed with Alt held.
void PressKeys(std::initializer_list<WORD> keys, bool alt = false);

// Controls driven as a user would.
void Click(HWND button);
void MenuCommand(HWND window, UINT id);
void SelectEntry(HWND combo, int index);
void TypeInto(HWND combo, const std::wstring& text);  // replaces the box's text, key by key
std::vector<std::wstring> EntriesOf(HWND combo);
int SelectedIndexOf(HWND combo);

// A data object offering a file list (CF_HDROP), or, without paths, only plain text.
IDataObject* NewFileListData(const std::vector<std::wstring>& paths);
IDataObject* NewTextData(const std::wstring& text);

// Drags data from the screen position over window and drops it there through OLE: the
// window's registered drop target takes it. Returns the effect the drop reported.
DWORD DragAndDrop(HWND window, IDataObject* data, DWORD allowed);

// The log's lines (CR LF separated), without the last one when it is empty.
std::vector<std::wstring> LinesOf(const std::wstring& text);

}  // namespace fetest
