// End to end: PelmorUI.exe, started with the option on, registers the Explorer verb; the
// shell's "Convert To DS Raw" on a PSD then starts it in command-line mode and the texture
// appears beside the document.
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/FrontendTest.h"

namespace {

constexpr wchar_t kCommandKey[] = L"Photoshop.Image.6\\shell\\Convert To DS Raw\\Command";

std::wstring BinFolder() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L'\\'));
}

std::optional<std::wstring> DefaultOf(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  wchar_t value[1024] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(value);
}

void SetDefault(HKEY root, const std::wstring& path, const std::wstring& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

template <typename Pred>
bool WaitFor(Pred pred, DWORD milliseconds) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < milliseconds) {
    if (pred()) return true;
    Sleep(50);
  }
  return pred();
}

struct WindowOf {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK FindVisibleWindowOf(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<WindowOf*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == search->pid && IsWindowVisible(hwnd)) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND VisibleWindowOf(DWORD pid) {
  WindowOf search{pid, nullptr};
  EnumWindows(&FindVisibleWindowOf, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits for a process to end, ending it when it does not; true when it ended by itself.
bool Ends(HANDLE process, DWORD milliseconds) {
  if (WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0) return true;
  TerminateProcess(process, 99);
  WaitForSingleObject(process, 5000);
  return false;
}

class ShellVerbEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPsd_ = DefaultOf(HKEY_CLASSES_ROOT, L".psd");
    SHDeleteKeyW(HKEY_CLASSES_ROOT, L"Photoshop.Image.6\\shell\\Convert To DS Raw");
    fetest::CleanSettings();
  }
  void TearDown() override {
    SHDeleteKeyW(HKEY_CLASSES_ROOT, L"Photoshop.Image.6\\shell\\Convert To DS Raw");
    if (savedPsd_) {
      SetDefault(HKEY_CLASSES_ROOT, L".psd", *savedPsd_);
    } else {
      SHDeleteKeyW(HKEY_CLASSES_ROOT, L".psd");
    }
    fetest::CleanSettings();
  }
  std::optional<std::wstring> savedPsd_;
};

TEST_F(ShellVerbEndToEnd, TheVerbStartsTheProgramInCommandLineModeAndTheTextureAppears) {
  const std::wstring program = BinFolder() + L"\\PelmorUI.exe";
  SetDefault(HKEY_CLASSES_ROOT, L".psd", L"Photoshop.Image.6");
  fetest::StoreSetting(L"Shell", L"True");

  // The program registers the verb itself when it starts with the option on.
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring line = L"\"" + program + L"\"";
  ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &si, &pi))
      << GetLastError();
  const std::wstring expected = L"\"" + program + L"\" /c %1";
  bool registered = WaitFor([&] { return DefaultOf(HKEY_CLASSES_ROOT, kCommandKey) == expected; }, 20000);
  HWND window = nullptr;
  WaitFor([&] { return (window = VisibleWindowOf(pi.dwProcessId)) != nullptr; }, 20000);
  if (window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(pi.hProcess, 20000)) << "the program did not close";
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(registered) << "verb: " << (DefaultOf(HKEY_CLASSES_ROOT, kCommandKey) ? "other command" : "none");

  // A document in a folder and with a name that hold spaces.
  fetest::TempDir dir;
  std::wstring folder = dir.MakeFolder(L"my textures");
  std::wstring psd = dir.WriteFile(L"my textures\\stone wall.psd", fetest::Psd(16, 8));
  std::wstring raw = folder + L"\\stone wall.raw";
  std::wstring gas = folder + L"\\stone wall.gas";

  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"Convert To DS Raw";
  info.lpFile = psd.c_str();
  info.nShow = SW_SHOWNORMAL;
  ASSERT_TRUE(ShellExecuteExW(&info)) << GetLastError();
  ASSERT_NE(info.hProcess, nullptr);
  // A message box would mean the conversion failed: answer it, so nothing waits forever.
  fetest::BoxAnswerer boxes(GetProcessId(info.hProcess));
  EXPECT_TRUE(Ends(info.hProcess, 30000)) << "the conversion did not end";
  DWORD code = 99;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(boxes.Boxes().size(), 0u) << "no message box in command-line mode for a good file";
  EXPECT_TRUE(fetest::FileExists(raw));
  EXPECT_TRUE(fetest::FileExists(gas));
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  ASSERT_TRUE(GetFileAttributesExW(raw.c_str(), GetFileExInfoStandard, &attributes));
  // At least the header and the full-size level at 32 bits a pixel.
  EXPECT_GT(attributes.nFileSizeLow, 16u + 4u * 16 * 8);
}

}  // namespace
