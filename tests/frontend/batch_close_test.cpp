// Closing the window while a folder batch runs: the file under way is finished, the summary
// written as it stands, the settings saved, and the window is gone within 2 s; PelmorUI.exe
// itself ends within 10 s. Exactly the documents logged Done have textures, each complete,
// and no temporary file remains.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/FrontendTest.h"
#include "window/MainForm.h"

using pelmorui::MainForm;

namespace {

constexpr unsigned kDocuments = 1500;
// A 4 x 4 texture: the header and the levels of 4 x 4, 2 x 2 and 1 x 1 pixels of 4 bytes.
constexpr uint64_t kTextureSize = 16 + (16 + 4 + 1) * 4;

std::wstring FileName(unsigned i) {
  wchar_t name[32];
  swprintf(name, 32, L"t%05u.psd", i);
  return name;
}

std::wstring Stem(unsigned i) {
  std::wstring name = FileName(i);
  return name.substr(0, name.size() - 4);
}

uint64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::vector<std::wstring> NamesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

// A folder of documents, each to be converted in turn.
struct Documents {
  Documents() {
    const std::vector<uint8_t> psd = fetest::Psd(4, 4);
    for (unsigned i = 0; i < kDocuments; ++i) dir.WriteFile(L"art\\" + FileName(i), psd);
  }
  std::wstring Folder() const { return dir / L"art"; }

  // The first `converted` documents have complete textures and descriptors, the others
  // neither, and the folder holds nothing else.
  void ExpectConvertedUpTo(unsigned converted) const {
    unsigned wrong = 0;
    for (unsigned i = 0; i < kDocuments; ++i) {
      std::wstring raw = Folder() + L"\\" + Stem(i) + L".raw";
      std::wstring gas = Folder() + L"\\" + Stem(i) + L".gas";
      bool want = i < converted;
      if (fetest::FileExists(raw) != want || fetest::FileExists(gas) != want ||
          (want && SizeOf(raw) != kTextureSize)) {
        if (++wrong <= 5) ADD_FAILURE() << "document " << i << (want ? " lacks a complete texture" : " has a texture");
      }
    }
    EXPECT_EQ(wrong, 0u);
    for (const std::wstring& name : NamesIn(Folder())) {
      bool ours = name.size() > 4 && (name.ends_with(L".psd") || name.ends_with(L".raw") || name.ends_with(L".gas"));
      EXPECT_TRUE(ours) << "left behind: " << std::string(name.begin(), name.end());
    }
  }
  fetest::TempDir dir;
};

// The log box's text as it was when the window went.
std::wstring g_lastLog;
WNDPROC g_logProc = nullptr;
LRESULT CALLBACK KeepLog(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    int length = GetWindowTextLengthW(hwnd);
    g_lastLog.assign(static_cast<size_t>(length) + 1, L'\0');
    g_lastLog.resize(static_cast<size_t>(GetWindowTextW(hwnd, g_lastLog.data(), length + 1)));
  }
  return CallWindowProcW(g_logProc, hwnd, msg, wParam, lParam);
}

struct CloseWay {
  const char* name;
  UINT msg;
  WPARAM wParam;
};

class CloseDuringBatch : public testing::TestWithParam<CloseWay> {};

TEST_P(CloseDuringBatch, EndsAfterTheFileUnderWayAndSavesTheSettings) {
  fetest::EnsureOle();
  fetest::CleanSettings();
  Documents docs;
  MainForm form;
  form.Show();
  const HWND window = form.hwnd();
  const HWND log = form.Control(MainForm::kTxtStatus);
  HWND combo = form.Control(MainForm::kLstFolders);
  const std::wstring folder = docs.Folder();
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder.c_str()));
  fetest::SelectEntry(combo, 0);
  SetWindowTextW(log, L"");
  g_lastLog.clear();
  g_logProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(log, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&KeepLog)));

  std::atomic<DWORD> gone{0};
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    // Some way into the batch: a few hundred characters of log.
    DWORD start = GetTickCount();
    DWORD_PTR length = 0;
    while (GetTickCount() - start < 20000 &&
           (!SendMessageTimeoutW(log, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 2000, &length) || length < 400))
      Sleep(10);
    DWORD asked = GetTickCount();
    PostMessageW(window, GetParam().msg, GetParam().wParam, 0);
    closed = true;
    // Gone from the screen; destroying it takes Wine up to 2 s more without a window
    // manager, waiting for one to confirm the window's withdrawal.
    while (IsWindowVisible(window) && GetTickCount() - asked < 10000) Sleep(5);
    gone = GetTickCount() - asked;
  });

  fetest::Click(form.Control(MainForm::kBtnConvert));
  // The batch has ended; the window closes from this thread's loop.
  DWORD start = GetTickCount();
  while (form.IsLoaded() && GetTickCount() - start < 10000) fetest::PumpMessages(20);
  closer.join();

  ASSERT_TRUE(closed);
  EXPECT_FALSE(form.IsLoaded());
  EXPECT_LE(gone.load(), 2000u) << "the window is gone within 2 s";

  const unsigned converted = static_cast<unsigned>(form.ConvertedCount);
  EXPECT_GT(converted, 0u);
  EXPECT_LT(converted, kDocuments) << "the batch ended early";
  EXPECT_EQ(form.ErrorCount, 0);
  auto lines = fetest::LinesOf(g_lastLog);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], L"  " + FileName(converted - 1) + L": Done") << "the file under way";
  EXPECT_EQ(lines[lines.size() - 2], L"Processing Complete: " + std::to_wstring(converted) + L" converted, 0 errors");
  EXPECT_EQ(lines.back(), L"");
  docs.ExpectConvertedUpTo(converted);

  EXPECT_EQ(fetest::StoredSetting(L"Folder0"), folder);
  EXPECT_EQ(fetest::StoredSetting(L"Recurse"), L"1");
  EXPECT_EQ(fetest::StoredSetting(L"Shell"), L"False");
  fetest::CleanSettings();
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseDuringBatch,
                         testing::Values(CloseWay{"CloseMessage", WM_CLOSE, 0},
                                         CloseWay{"FileExit", WM_COMMAND, MainForm::kMnuFileExit},
                                         // What the close box and Alt+F4 send.
                                         CloseWay{"SystemClose", WM_SYSCOMMAND, SC_CLOSE}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program itself: closed during a batch, it is gone within 10 s.
TEST(CloseDuringBatchProgram, EndsWithinTenSeconds) {
  fetest::EnsureOle();
  fetest::CleanSettings();
  Documents docs;
  fetest::StoreSetting(L"Folder0", docs.Folder());

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring program = self;
  program = program.substr(0, program.rfind(L'\\')) + L"\\PelmorUI.exe";
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                             &pi));
  HWND window = nullptr;
  for (int i = 0; i < 600 && window == nullptr; ++i) {
    HWND candidate = FindWindowW(L"PelmorUI.MainForm", nullptr);
    DWORD pid = 0;
    if (candidate != nullptr) GetWindowThreadProcessId(candidate, &pid);
    if (pid == pi.dwProcessId && IsWindowVisible(candidate)) window = candidate;
    else Sleep(50);
  }
  ASSERT_NE(window, nullptr) << "no window";
  HWND convert = GetDlgItem(window, MainForm::kBtnConvert);
  HWND log = GetDlgItem(window, MainForm::kTxtStatus);
  ASSERT_TRUE(IsWindowEnabled(convert)) << "the stored folder is selected";
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(MainForm::kBtnConvert, BN_CLICKED), reinterpret_cast<LPARAM>(convert));

  DWORD start = GetTickCount();
  DWORD_PTR length = 0;
  while (GetTickCount() - start < 20000 &&
         (!SendMessageTimeoutW(log, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 2000, &length) || length < 400))
    Sleep(10);
  EXPECT_FALSE(IsWindowEnabled(convert)) << "the batch runs";
  DWORD asked = GetTickCount();
  PostMessageW(window, WM_CLOSE, 0, 0);
  while (IsWindowVisible(window) && GetTickCount() - asked < 10000) Sleep(5);
  DWORD gone = GetTickCount() - asked;
  while (IsWindow(window) && GetTickCount() - asked < 10000) Sleep(5);
  DWORD destroyed = GetTickCount() - asked;
  DWORD waited = WaitForSingleObject(pi.hProcess, 10000 - std::min<DWORD>(gone, 10000));
  DWORD ended = GetTickCount() - asked;
  if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);

  std::printf("close: window gone from the screen %lu ms, destroyed %lu ms, process ended %lu ms after WM_CLOSE\n",
              static_cast<unsigned long>(gone), static_cast<unsigned long>(destroyed), static_cast<unsigned long>(ended));
  EXPECT_LE(gone, 2000u);
  EXPECT_EQ(waited, WAIT_OBJECT_0);
  EXPECT_LE(ended, 10000u);

  // Converted in order up to the file under way, and nothing half-written.
  unsigned converted = 0;
  while (converted < kDocuments && fetest::FileExists(docs.Folder() + L"\\" + Stem(converted) + L".raw")) ++converted;
  EXPECT_GT(converted, 0u);
  EXPECT_LT(converted, kDocuments);
  docs.ExpectConvertedUpTo(converted);
  EXPECT_EQ(fetest::StoredSetting(L"Folder0"), docs.Folder());
  EXPECT_EQ(fetest::StoredSetting(L"Shell"), L"False") << "the settings were written";
  fetest::CleanSettings();
}

}  // namespace
