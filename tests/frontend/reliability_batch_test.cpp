// The window's folder batch when the tree changes under it, and under load. The batch
// binds ReliabilityHook.dll in place of Pelmor.dll: each conversion first runs a hook of
// this test with the call's number (to remove a folder, or take the process's handle
// count and memory, at an exact point), then the real library.
//
// PELMOR_LOAD_FILES sets the size of the load tree (default 2000; scripts/load-test runs
// 10000). The figures are printed as "load: ..." lines.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../reliability/support/Psd.h"
#include "conversion/ConverterLibrary.h"
#include "window/MainForm.h"

using pelmorui::ConverterLibrary;
using pelmorui::MainForm;

namespace {

using HookFn = void (*)(unsigned call, const char* path);
std::function<void(unsigned)> g_onCall;
void OnCall(unsigned call, const char*) {
  if (g_onCall) g_onCall(call);
}

void SetHook(std::function<void(unsigned)> fn) {
  g_onCall = std::move(fn);
  HMODULE hook = LoadLibraryA("ReliabilityHook.dll");
  ASSERT_NE(hook, nullptr) << "ReliabilityHook.dll is built with the reliability tests";
  auto set = reinterpret_cast<void (*)(HookFn)>(reinterpret_cast<void*>(GetProcAddress(hook, "ReliabilityHook_Set")));
  ASSERT_NE(set, nullptr);
  set(&OnCall);
}

void Write(const std::wstring& path, const reliability::Bytes& b) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  WriteFile(h, b.data(), static_cast<DWORD>(b.size()), &written, nullptr);
  CloseHandle(h);
  ASSERT_EQ(written, b.size());
}

void RemoveTree(const std::wstring& path) {
  const DWORD attr = GetFileAttributesW(path.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return;
  if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileW(path.c_str());
    return;
  }
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &f);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (wcscmp(f.cFileName, L".") && wcscmp(f.cFileName, L"..")) RemoveTree(path + L"\\" + f.cFileName);
    } while (FindNextFileW(h, &f));
    FindClose(h);
  }
  RemoveDirectoryW(path.c_str());
}

class TempTree {
 public:
  TempTree() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    root_ = std::wstring(base) + L"pelmor-batch-" + std::to_wstring(GetCurrentProcessId());
    RemoveTree(root_);
    CreateDirectoryW(root_.c_str(), nullptr);
  }
  ~TempTree() { RemoveTree(root_); }
  const std::wstring& root() const { return root_; }
  std::wstring operator/(const std::wstring& rel) const { return root_ + L"\\" + rel; }
  void Folder(const std::wstring& rel) const { CreateDirectoryW((*this / rel).c_str(), nullptr); }

 private:
  std::wstring root_;
};

std::wstring Text(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::string Narrow(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
  return s;
}

// A loaded, hidden main window set to walk `folder` with sub-folders, through the hook.
struct Batch {
  explicit Batch(const std::wstring& folder) : library("ReliabilityHook.dll") {
    form.Load();
    form.SetConverter(&library);
    SetWindowTextW(form.Control(MainForm::kLstFolders), folder.c_str());
    SendMessageW(form.Control(MainForm::kChkRecursion), BM_SETCHECK, BST_CHECKED, 0);
  }
  ~Batch() { g_onCall = nullptr; }
  std::wstring Run() {
    form.btnConvert_Click();
    return Text(form.Control(MainForm::kTxtStatus));
  }
  ConverterLibrary library;
  MainForm form;
};

// ---------------------------------------------------------------------------------------

struct ChangeCase {
  const char* name;
  unsigned at;                                  // the conversion before which the tree changes
  std::function<void(const TempTree&)> change;
  int converted, errors;
  std::vector<std::wstring> present, absent;    // texts of the log
};

class TreeChanges : public testing::TestWithParam<ChangeCase> {};

HANDLE g_held = nullptr;

TEST_P(TreeChanges, EndTheWalkCleanlyWithTheSummary) {
  const ChangeCase& c = GetParam();
  TempTree tree;
  for (const wchar_t* f : {L"a", L"b", L"b\\deep", L"c"}) tree.Folder(f);
  for (const wchar_t* f : {L"a\\1.psd", L"a\\2.psd", L"b\\3.psd", L"b\\deep\\4.psd", L"c\\5.psd"})
    Write(tree / f, reliability::RawPsd(4, 4));
  Batch batch(tree.root());
  SetHook([&](unsigned call) {
    if (call == c.at) c.change(tree);
  });

  const std::wstring log = batch.Run();
  if (g_held) {
    CloseHandle(g_held);
    g_held = nullptr;
  }

  EXPECT_EQ(batch.form.ConvertedCount, c.converted) << Narrow(log);
  EXPECT_EQ(batch.form.ErrorCount, c.errors);
  const std::wstring summary = L"Processing Complete: " + std::to_wstring(c.converted) + L" converted, " +
                               std::to_wstring(c.errors) + L" errors\r\n\r\n";
  ASSERT_GE(log.size(), summary.size()) << Narrow(log);
  EXPECT_EQ(log.substr(log.size() - summary.size()), summary) << Narrow(log);
  for (const std::wstring& s : c.present) EXPECT_NE(log.find(s), std::wstring::npos) << Narrow(s) << " in\n" << Narrow(log);
  for (const std::wstring& s : c.absent) EXPECT_EQ(log.find(s), std::wstring::npos) << Narrow(s) << " in\n" << Narrow(log);
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, TreeChanges,
    testing::Values(
        // b is listed among the root's sub-folders, then goes: the walk ends there.
        ChangeCase{"LaterFolderRemoved", 1, [](const TempTree& t) { RemoveTree(t / L"b"); }, 2, 0,
                   {L"  1.psd: Done", L"  2.psd: Done"}, {L"3.psd", L"4.psd", L"5.psd"}},
        ChangeCase{"LaterFolderReplacedByAFile", 1,
                   [](const TempTree& t) {
                     RemoveTree(t / L"b");
                     Write(t / L"b", reliability::RawPsd(2, 2));
                   },
                   2, 0, {L"  2.psd: Done"}, {L"3.psd", L"5.psd"}},
        // The folder being converted goes: its listed files fail one by one, then its
        // sub-folders cannot be listed.
        ChangeCase{"CurrentFolderRemoved", 1, [](const TempTree& t) { RemoveTree(t / L"a"); }, 0, 2,
                   {L"  1.psd: unknown result = 3", L"  2.psd: unknown result = 3"}, {L"3.psd", L"5.psd"}},
        // A file already listed changes before its turn: its own line says so, the walk goes on.
        ChangeCase{"ListedFileRemoved", 1, [](const TempTree& t) { DeleteFileW((t / L"a\\2.psd").c_str()); }, 4, 1,
                   {L"  2.psd: file not found", L"    4.psd: Done", L"  5.psd: Done"}, {}},
        ChangeCase{"ListedFileEmptied", 1, [](const TempTree& t) { Write(t / L"a\\2.psd", {}); }, 4, 1,
                   {L"  2.psd: unknown result = 1006", L"  5.psd: Done"}, {}},
        ChangeCase{"ListedFileReplacedByText", 1,
                   [](const TempTree& t) { Write(t / L"a\\2.psd", {'t', 'e', 'x', 't'}); }, 4, 1,
                   {L"  2.psd: not a PSD file", L"  5.psd: Done"}, {}},
        ChangeCase{"ListedFileHeldByAnotherProgram", 1,
                   [](const TempTree& t) {
                     // Held without sharing until the walk has ended.
                     g_held = CreateFileW((t / L"a\\2.psd").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                   },
                   4, 1, {L"  2.psd: unknown result = 32", L"  5.psd: Done"}, {}},
        // c goes while b is walked: b and the folder below it are done, then the walk ends.
        ChangeCase{"LastFolderRemovedWhileAnotherIsWalked", 3, [](const TempTree& t) { RemoveTree(t / L"c"); }, 4, 0,
                   {L"  3.psd: Done", L"    4.psd: Done"}, {L"5.psd"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Load: a tree of many small documents, one in 50 refused. Handles and memory are taken
// at the 1000th conversion and at the last; they must not grow in between.

// What cannot be read is empty: Wine 8 answers GetProcessHandleCount with 0, and only Wine
// shows the process's Linux descriptors.
struct Sample {
  std::optional<DWORD> handleCount;  // GetProcessHandleCount
  unsigned handles = 0;              // handle values the system still knows, counted one by one
  std::optional<unsigned> unixFds;   // under Wine: the process's Linux descriptors, through Z:\proc
  SIZE_T workingSet = 0, pagefile = 0;
};

// Every open handle of the process: the values the system answers GetHandleInformation for.
unsigned CountHandles() {
  unsigned n = 0;
  for (uintptr_t v = 4; v < 0x40000; v += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(v), &flags)) ++n;
  }
  return n;
}

std::optional<unsigned> CountUnixFds() {
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW(L"Z:\\proc\\self\\fd\\*", &f);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  unsigned n = 0;
  do {
    if (wcscmp(f.cFileName, L".") && wcscmp(f.cFileName, L"..")) ++n;
  } while (FindNextFileW(h, &f));
  FindClose(h);
  if (n == 0) return std::nullopt;
  return n - 1;  // less the listing's own
}

Sample Take() {
  Sample s;
  // A running process holds handles: a count of 0 is no answer.
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) s.handleCount = count;
  s.handles = CountHandles();
  s.unixFds = CountUnixFds();
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  s.workingSet = pmc.WorkingSetSize;
  s.pagefile = pmc.PagefileUsage;
  return s;
}

template <typename Count>
std::string Shown(const std::optional<Count>& value) {
  return value ? std::to_string(*value) : std::string("not readable here");
}

TEST(Load, ManyFilesHoldNoMoreHandlesOrMemoryAtTheEnd) {
  unsigned files = 2000;
  if (const char* n = std::getenv("PELMOR_LOAD_FILES")) files = static_cast<unsigned>(std::strtoul(n, nullptr, 10));
  ASSERT_GE(files, 1000u);
  TempTree tree;
  const reliability::Bytes good = reliability::RawPsd(8, 8, 4), bad = {'G', 'I', 'F', '8', '9', 'a'};
  unsigned refused = 0;
  for (unsigned i = 0; i < files; ++i) {
    const std::wstring folder = L"f" + std::to_wstring(i / 500);
    if (i % 500 == 0) tree.Folder(folder);
    wchar_t name[32];
    swprintf(name, 32, L"\\t%05u.psd", i);
    const bool refuse = i % 50 == 49;
    refused += refuse;
    Write(tree / (folder + name), refuse ? bad : good);
  }

  Batch batch(tree.root());
  Sample first, last;
  SetHook([&](unsigned call) {
    if (call == 1000) first = Take();
    if (call == files) last = Take();
  });
  const DWORD start = GetTickCount();
  const std::wstring log = batch.Run();
  const DWORD ms = GetTickCount() - start;

  std::printf("load: %u files in %lu ms\n", files, static_cast<unsigned long>(ms));
  for (const auto& [at, s] : {std::pair{1000u, first}, std::pair{files, last}})
    std::printf("load: at %u: %u handles open (GetProcessHandleCount %s), Unix descriptors %s, "
                "working set %lu KiB, committed %lu KiB\n",
                at, s.handles, Shown(s.handleCount).c_str(), Shown(s.unixFds).c_str(),
                static_cast<unsigned long>(s.workingSet / 1024), static_cast<unsigned long>(s.pagefile / 1024));
  std::printf("load: log %zu characters\n", log.size());

  // The counts that can be read here are compared; each that cannot is said so above.
  EXPECT_GT(first.handles, 0u);
  EXPECT_LE(last.handles, first.handles);
  EXPECT_EQ(first.handleCount.has_value(), last.handleCount.has_value());
  if (first.handleCount && last.handleCount) {
    EXPECT_LE(*last.handleCount, *first.handleCount);
  }
  EXPECT_EQ(first.unixFds.has_value(), last.unixFds.has_value());
  if (first.unixFds && last.unixFds) {
    EXPECT_LE(*last.unixFds, *first.unixFds);
  }
  EXPECT_LE(last.pagefile, first.pagefile + (size_t{1} << 20));
  EXPECT_LE(last.workingSet, first.workingSet + (size_t{2} << 20));
  EXPECT_EQ(batch.form.ConvertedCount, static_cast<int16_t>(files - refused));
  EXPECT_EQ(batch.form.ErrorCount, static_cast<int16_t>(refused));
  const std::wstring summary = L"Processing Complete: " + std::to_wstring(files - refused) + L" converted, " +
                               std::to_wstring(refused) + L" errors\r\n\r\n";
  EXPECT_LE(log.size(), 30000 + summary.size());
  ASSERT_GE(log.size(), summary.size());
  EXPECT_EQ(log.substr(log.size() - summary.size()), summary);
}

}  // namespace
