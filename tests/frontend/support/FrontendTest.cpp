/*
 * Gives tests the means to drive a Windows program from outside and look at the result: scratch
 * folders, registry settings, window texts, simulated input and OLE drops. Modal windows are dealt
 * with on a helper thread that polls the desktop, hands each new dialog to a callback and counts
 * it, while the test thread carries on or waits for that count. Handler results cross between the
 * threads through atomics and a mutex. Drops pair a reference-counted data object with a drop
 * source that decides by itself when to let go. DragAndDrop does not set up OLE, so EnsureOle must
 * have run on the same thread first.
 */
#include "support/FrontendTest.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "PsdWriter.h"

namespace fetest {

namespace {
// Visual Basic's SaveSetting and GetSetting use this per-user branch. Single values are read and
// written here, while cleaning deletes the parent key below with its whole subtree.
constexpr wchar_t kSettingsKey[] = L"Software\\VB and VBA Program Settings\\PelmorUI\\Settings";
constexpr wchar_t kProgramKey[] = L"Software\\VB and VBA Program Settings\\PelmorUI";
}  // namespace

void EnsureOle() {
  // The flag is per thread because OLE is initialized per thread; a process-wide flag would leave
  // a second thread without it.
  static thread_local bool done = false;
  if (!done) {
    OleInitialize(nullptr);
    done = true;
  }
}

void PumpMessages(DWORD milliseconds) {
  DWORD start = GetTickCount();
  // Testing the time at the end gives at least one round of messages even for 0 milliseconds. The
  // unsigned subtraction stays right when the tick count wraps.
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  } while (GetTickCount() - start < milliseconds);
}

// ---- files

namespace {
// GetTempPathW ends its result with a backslash, and the constructor relies on that: it appends
// the folder name directly, so a base passed by a caller must end with one too.
std::wstring TempBase() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  return base;
}
}  // namespace

TempDir::TempDir() : TempDir(TempBase()) {}

TempDir::TempDir(const std::wstring& base) {
  // Shared by all instances in the process, so two folders never try the same number; the process
  // id keeps parallel test runs apart. A name left over from an earlier run makes CreateDirectoryW
  // fail, and the next number is tried.
  static std::atomic<int> counter{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::wstring candidate = base + L"pelmorui-test-" + std::to_wstring(GetCurrentProcessId()) +
                             L"-" + std::to_wstring(counter++);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  // An empty path means no folder was created. RemoveTree must not run then, since it would search
  // "\*", the root of the current drive.
  if (!path_.empty()) RemoveTree(path_);
}

std::wstring TempDir::MakeFolder(const std::wstring& relative) const {
  std::wstring full = *this / relative;
  SHCreateDirectoryExW(nullptr, full.c_str(), nullptr);
  return full;
}

std::wstring TempDir::WriteFile(const std::wstring& relative, const std::vector<uint8_t>& bytes) const {
  std::wstring full = *this / relative;
  // A backslash is always found, because operator/ puts one between the folder and the relative
  // name.
  auto slash = full.rfind(L'\\');
  SHCreateDirectoryExW(nullptr, full.substr(0, slash).c_str(), nullptr);
  HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    // The leading :: selects the Win32 function; without it the name would resolve to this member
    // function.
    if (!bytes.empty()) ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  return full;
}

std::wstring TempDir::WriteText(const std::wstring& relative, const std::string& text) const {
  return WriteFile(relative, std::vector<uint8_t>(text.begin(), text.end()));
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Works depth first, because RemoveDirectoryW only removes an empty folder. A path that does not
// exist falls through without effect.
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        // DeleteFileW refuses a read-only file, so the attributes are reset first.
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &data));
    // The search handle has to be closed before the folder is removed, as an open one keeps the
    // folder in use.
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

std::vector<uint8_t> Psd(uint32_t width, uint32_t height, uint16_t channels) {
  pelmor_test::Psd psd;
  psd.width = width;
  psd.height = height;
  psd.channels = channels;
  // Each byte is its index times 37, cut to 8 bits: index 7 gives 259, stored as 3. As 37 is odd,
  // 256 consecutive indexes give 256 different bytes, so shifted or swapped data shows up.
  psd.planes = pelmor_test::CountedPlanes(width, height, channels, [](size_t i) { return static_cast<uint8_t>(i * 37); });
  return pelmor_test::EncodePsd(psd);
}

// ---- settings

void CleanSettings() { RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey); }

// Gives nullopt when the value is missing and also when it does not fit the buffer.
std::optional<std::wstring> StoredSetting(const std::wstring& key) {
  wchar_t buffer[2048];
  DWORD size = sizeof buffer;
  DWORD type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, key.c_str(), RRF_RT_ANY, &type, buffer, &size) != ERROR_SUCCESS)
    return std::nullopt;
  // Any type is accepted above so that a value stored with the wrong type yields this marker,
  // distinct from a missing one.
  if (type != REG_SZ) return L"<not REG_SZ>";
  return std::wstring(buffer);
}

void StoreSetting(const std::wstring& key, const std::wstring& value) {
  // The size is in bytes and includes the terminator: "True" is stored as 5 characters, 10 bytes.
  RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, key.c_str(), REG_SZ, value.c_str(),
                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::vector<std::wstring> StoredSettingNames() {
  std::vector<std::wstring> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // RegEnumValueW takes the buffer size here and returns the name's length without its
    // terminator, so it must be reset for each value.
    DWORD length = 256;
    if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(key);
  // The registry promises no order, so sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// ---- windows

std::wstring TextOf(HWND hwnd) {
  // A plain SendMessageW could block forever on a hung window of another process; here a failure
  // or timeout gives an empty text.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return L"";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           2000, &copied))
    return L"";
  // Drops the room for the terminator. The text may have changed between the two messages, so the
  // smaller of the two lengths counts.
  text.resize(std::min<size_t>(copied, length));
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[128] = {};
  GetClassNameW(hwnd, name, 128);
  return name;
}

namespace {
BOOL CALLBACK CollectChild(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

// Carries one scan's input and results through the EnumWindows callback: dialogs are collected by
// handle, other visible windows only counted.
struct Search {
  DWORD pid;
  std::vector<HWND> found;
  int others = 0;
};

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // Returning TRUE continues the enumeration; FALSE would end it at the first foreign or hidden
  // window.
  if (pid != s->pid || !IsWindowVisible(hwnd)) return TRUE;
  if (ClassOf(hwnd) == L"#32770") s->found.push_back(hwnd);
  else ++s->others;
  return TRUE;
}
}  // namespace

// EnumChildWindows also descends into children of children, so the list holds nested controls as
// well.
std::vector<HWND> ChildrenOf(HWND hwnd) {
  std::vector<HWND> children;
  EnumChildWindows(hwnd, &CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// Members are initialized in the order the class declares them, and thread_ comes last there, so
// the flags and seen_ exist before Run starts using them. Keep it last.
ModalWatcher::ModalWatcher(Handler handler, DWORD processId)
    : handler_(std::move(handler)), processId_(processId), thread_([this] { Run(); }) {}

ModalWatcher::~ModalWatcher() {
  stop_ = true;
  // A handler that is already running is finished first, so whatever it captured must outlive the
  // watcher.
  thread_.join();
}

bool ModalWatcher::WaitFor(int count, DWORD milliseconds) const {
  DWORD start = GetTickCount();
  // Messages are pumped during the wait because the dialogs may belong to the calling thread,
  // which must stay responsive for the helper to read and answer them. A count of 0 returns true
  // at once.
  while (handled_.load() < count) {
    if (GetTickCount() - start > milliseconds) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
  return true;
}

void ModalWatcher::Run() {
  while (!stop_.load()) {
    Search search{processId_, {}, 0};
    EnumWindows(&CollectTopLevel, reinterpret_cast<LPARAM>(&search));
    // Goes up by one per scan that saw such a window, however many there were, so the total tells
    // whether any appeared and not how many.
    if (search.others > 0) others_.fetch_add(1);
    for (HWND dialog : search.found) {
      // A dialog stays visible for a while after its answer is posted; remembering it keeps the
      // next scans from handling it twice. Only this thread touches seen_, so it needs no lock.
      if (std::find(seen_.begin(), seen_.end(), dialog) != seen_.end()) continue;
      seen_.push_back(dialog);
      Sleep(100);  // let it finish opening
      handler_(dialog);
      // Counted after the handler returns, so a successful WaitFor means its results are already
      // recorded.
      handled_.fetch_add(1);
    }
    // A window handle can be reused once its dialog has gone.
    seen_.erase(std::remove_if(seen_.begin(), seen_.end(), [](HWND h) { return !IsWindow(h); }), seen_.end());
    Sleep(20);
  }
}

// The lambda runs on the watcher's thread and uses mutex_ and boxes_. The class declares watcher_
// after both, so they exist before the thread starts and are destroyed only after it has been
// joined.
BoxAnswerer::BoxAnswerer(DWORD processId)
    : watcher_(
          [this](HWND box) {
            SeenBox seen;
            seen.caption = TextOf(box);
            for (HWND child : ChildrenOf(box)) {
              std::wstring cls = ClassOf(child);
              LONG style = GetWindowLongW(child, GWL_STYLE);
              if (cls == L"Button") ++seen.buttons;
              if (cls == L"Static") {
                // The static's kind is a number in the low style bits, so it is masked and
                // compared whole instead of tested as a flag.
                if ((style & SS_TYPEMASK) == SS_ICON) {
                  DWORD_PTR icon = 0;
                  if (SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &icon) && icon != 0 &&
                      IsWindowVisible(child))
                    seen.hasIcon = true;
                } else if (GetDlgCtrlID(child) == 0xFFFF) {
                  seen.text = TextOf(child);
                }
              }
            }
            {
              // The box is recorded before it is answered, so its entry exists by the time it
              // closes. The inner scope releases the lock before the button is pressed.
              std::lock_guard<std::mutex> lock(mutex_);
              boxes_.push_back(seen);
            }
            PressDialogButton(box, IDOK);
          },
          processId) {}

std::vector<SeenBox> BoxAnswerer::Boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

void PressDialogButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  // Posted instead of sent, so the caller does not wait for whatever the dialog does in response.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void PressKeys(std::initializer_list<WORD> keys, bool alt) {
  auto key = [](WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
  };
  for (WORD vk : keys) {
    // One key's events go in a single SendInput call so that no other input gets between them.
    // With Alt the order is Alt down, key down, key up, Alt up.
    std::vector<INPUT> inputs;
    if (alt) inputs.push_back(key(VK_MENU, false));
    inputs.push_back(key(vk, false));
    inputs.push_back(key(vk, true));
    if (alt) inputs.push_back(key(VK_MENU, true));
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    // One key at a time: a menu or a dialog answers each before the next comes.
    Sleep(150);
  }
}

// Returns only when the click has been fully handled. If it opens a modal dialog, that means after
// the dialog closes, so a watcher must already be running to answer it.
void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

void MenuCommand(HWND window, UINT id) { SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

void SelectEntry(HWND combo, int index) {
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // CB_SETCURSEL does not notify the parent, so the message a user's choice would cause is sent by
  // hand.
  SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo));
}

void TypeInto(HWND combo, const std::wstring& text) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  GetComboBoxInfo(combo, &info);
  HWND edit = info.hwndItem;
  // Selecting everything and sending a backspace empties the box; the characters then go straight
  // to the inner edit control, which needs no keyboard focus for this.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, WM_CHAR, VK_BACK, 0);
  for (wchar_t c : text) SendMessageW(edit, WM_CHAR, c, 0);
}

std::vector<std::wstring> EntriesOf(HWND combo) {
  std::vector<std::wstring> entries;
  auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    auto length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    // The reported length leaves out the terminator that CB_GETLBTEXT writes, hence one extra
    // character, trimmed afterwards.
    std::wstring entry(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry.data()));
    entry.resize(static_cast<size_t>(length));
    entries.push_back(entry);
  }
  return entries;
}

// Gives -1 (CB_ERR) when nothing is selected.
int SelectedIndexOf(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

// Empty lines in the middle are kept: "a", CR LF, CR LF, "b", CR LF gives "a", "" and "b". An
// empty text gives no lines.
std::vector<std::wstring> LinesOf(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// ---- drag and drop

namespace {

// Offers one global memory block in one clipboard format. It takes ownership of the block, starts
// with one reference held by the creator, and can only be destroyed through Release, as the
// destructor is private.
class Data : public IDataObject {
 public:
  Data(UINT format, HGLOBAL payload) : format_(format), payload_(payload) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
      *out = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    SIZE_T size = GlobalSize(payload_);
    // The receiver gets its own copy because a null pUnkForRelease makes it free the memory;
    // handing out payload_ would break later calls and the destructor.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(copy), GlobalLock(payload_), size);
    GlobalUnlock(copy);
    GlobalUnlock(payload_);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    // tymed is a set of flags: a caller may accept several media, and global memory only has to be
    // among them.
    return (format != nullptr && format->cfFormat == format_ && (format->tymed & TYMED_HGLOBAL)) ? S_OK
                                                                                                  : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    // COM requires this pointer to be null even when the call is not implemented.
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    FORMATETC format{static_cast<CLIPFORMAT>(format_), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return SHCreateStdEnumFmtEtc(1, &format, out);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  virtual ~Data() { GlobalFree(payload_); }
  LONG refs_ = 1;
  UINT format_;
  HGLOBAL payload_;
};

// Lives on the stack of DragAndDrop, so the reference counts are constants and nothing deletes it.
class Source : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropSource)) {
      *out = static_cast<IDropSource*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Hovers a few rounds so the target sees the drag, then drops.
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override {
    // Ignores the real mouse buttons and Escape: the first three calls continue the drag and the
    // fourth drops.
    return ++rounds_ < 4 ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  int rounds_ = 0;
};

}  // namespace

IDataObject* NewFileListData(const std::vector<std::wstring>& paths) {
  // Each path needs its terminator, and one more null ends the list: paths of 4 and 5 characters
  // take 1 + 5 + 6 = 12. GMEM_ZEROINIT supplies that last null.
  size_t chars = 1;
  for (const auto& p : paths) chars += p.size() + 1;
  HGLOBAL payload = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(payload));
  // The byte offset from the start of the structure to the first path, which follows it directly.
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  auto* out = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(drop) + sizeof(DROPFILES));
  for (const auto& p : paths) {
    std::memcpy(out, p.c_str(), (p.size() + 1) * sizeof(wchar_t));
    out += p.size() + 1;
  }
  GlobalUnlock(payload);
  // The block now belongs to the object, and the caller must Release the object.
  return new Data(CF_HDROP, payload);
}

IDataObject* NewTextData(const std::wstring& text) {
  HGLOBAL payload = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(payload), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(payload);
  return new Data(CF_UNICODETEXT, payload);
}

DWORD DragAndDrop(HWND window, IDataObject* data, DWORD allowed) {
  RECT r{};
  GetWindowRect(window, &r);
  SetForegroundWindow(window);
  // OLE finds the drop target under the cursor, so the cursor goes to the window's centre and the
  // window to the front before the drag starts.
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  PumpMessages(50);
  Source source;
  DWORD effect = DROPEFFECT_NONE;
  HRESULT hr = DoDragDrop(data, &source, allowed, &effect);
  // The effect counts only if the drag ended in a drop; a cancelled or failed one reports none.
  return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

}  // namespace fetest
