// Names beyond ASCII through the real programs, whose manifests set the UTF-8 code page:
// PelmorUI.exe /c and pelmor.exe convert documents whose folders and names hold letters
// of any script, ".psd" inside folder names, and a path beyond MAX_PATH that the ANSI file
// functions refuse, which must be reported without a file written.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../reliability/support/Psd.h"
#include "../reliability/support/WinFiles.h"
#include "support/Programs.h"

namespace {

using reliability::List;
using reliability::Long;
using reliability::RemoveTree;

// An ASSERT here leaves only this helper: the failure is recorded, but the calling test runs on.
// The handle is closed before the count is compared, so a short write can't leave the file locked,
// and with share mode 0 no converter could open it until then.
void Write(const std::wstring& path, const reliability::Bytes& b) {
  HANDLE h = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  WriteFile(h, b.data(), static_cast<DWORD>(b.size()), &written, nullptr);
  CloseHandle(h);
  ASSERT_EQ(written, b.size());
}

// Returns the bytes unconverted, so a descriptor can be compared in its own code page. A file that
// can't be opened gives the marker text, which keeps it apart from an empty file.
std::string Read(const std::wstring& path) {
  HANDLE h = CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  CloseHandle(h);
  return out;
}

std::string Utf8(const std::wstring& w) {
  // With a length of -1 the count includes the closing NUL, which the resize drops: "wall" gives n
  // = 5 and a string of 4. A failed call gives 0 and an empty string.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
  return s;
}

class Tree {
 public:
  Tree() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // GetTempPathW ends its result with a backslash, so the name is appended directly. The process
    // id keeps concurrent runs apart; a tree left under a reused id is removed first.
    root_ = std::wstring(base) + L"pelmor-names-" + std::to_wstring(GetCurrentProcessId());
    RemoveTree(root_);
    CreateDirectoryW(root_.c_str(), nullptr);
  }
  ~Tree() { RemoveTree(root_); }
  std::wstring operator/(const std::wstring& rel) const { return root_ + L"\\" + rel; }
  const std::wstring& root() const { return root_; }

 private:
  std::wstring root_;
};

// Names a .gas descriptor holds (it is read as Windows-1252), and names it cannot hold,
// which are refused with nothing written.
const wchar_t* const kStems[] = {L"t\u00EBxture \u00C4rger", L"\u00E9t\u00E9 \u20AC5"};
const wchar_t* const kRefusedStems[] = {L"\u65E5\u672C\u306E\u58C1", L"\u0441\u0442\u0435\u043D\u0430",
                                        L"\U0001F9F1brick"};

// Gives the bytes expected inside a descriptor: the euro sign becomes the single byte 0x80, where
// UTF-8 takes three.
std::string Windows1252(const std::wstring& w) {
  int n = WideCharToMultiByte(1252, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(1252, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
  return s;
}

// The name appears twice, in the header and as the texture. The same text is expected whether
// RawPsd was last given 3 or 4.
std::string Descriptor(const std::wstring& stem) {
  const std::string name = Windows1252(stem);
  return "[t:tsd,n:" + name + "]\r\n{\r\n  b dither = true;\r\n  b hasalpha = true;\r\n    layer1texture1 = " + name +
         ";\r\n  i texturedetail = 0;\r\n}\r\n";
}

TEST(Names, CommandLineModeOfTheWindowProgram) {
  Tree tree;
  // Katakana has no place in Windows-1252, yet these conversions must succeed: the descriptor
  // holds only the stem, so the folder's letters don't matter.
  const std::wstring folder = tree / L"\u00FCber \u30C6\u30AF\u30B9\u30C1\u30E3";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  for (const wchar_t* stem : kStems) {
    const std::wstring psd = folder + L"\\" + stem + L".psd";
    Write(psd, reliability::RawPsd(4, 4, 3));
    // The path holds spaces and goes unquoted, so everything after "/c " has to be taken as one
    // path.
    const fetest::ProgramRun run = fetest::RunProgram(L"PelmorUI.exe", L"/c " + psd);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(Read(folder + L"\\" + stem + L".raw").size(), reliability::TextureSize(4, 4)) << Utf8(stem);
    EXPECT_EQ(Read(folder + L"\\" + stem + L".gas"), Descriptor(stem));
  }
  // Each stem leaves its .psd, .raw and .gas: 6 names for 2 stems, and a stray file would fail the
  // count.
  EXPECT_EQ(List(folder).size(), 3 * std::size(kStems));
}

TEST(Names, PsdInsideAFolderName) {
  Tree tree;
  ASSERT_TRUE(CreateDirectoryW((tree / L"maps.psd").c_str(), nullptr));
  // The document itself has no extension, so ".psd" occurs only in the folder part. The outputs
  // must be named after "wall" and land beside it, with nothing new next to the folder.
  Write(tree / L"maps.psd\\wall", reliability::RawPsd(2, 2, 3));
  EXPECT_EQ(fetest::RunProgram(L"PelmorUI.exe", L"/c " + (tree / L"maps.psd\\wall")).exitCode, 0u);
  EXPECT_EQ(List(tree.root()), std::set<std::wstring>{L"maps.psd"});
  EXPECT_EQ(List(tree / L"maps.psd"), (std::set<std::wstring>{L"wall", L"wall.gas", L"wall.raw"}));
}

TEST(Names, CommandOverATreeWithALongPath) {
  Tree tree;
  std::wstring deep = tree / L"tief";
  ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  // Each turn adds 61 characters, so the loop ends between 250 and 310. The file name adds 45
  // more, at least 295 in all, while every single component stays below the 255 a name may have.
  while (deep.size() < 250) {
    deep += L"\\" + std::wstring(60, L'\u00E4');
    ASSERT_TRUE(CreateDirectoryW(Long(deep).c_str(), nullptr));
  }
  const std::wstring tooLong = deep + L"\\" + std::wstring(40, L'x') + L".psd";
  ASSERT_GT(tooLong.size(), 260u);
  Write(tooLong, reliability::RawPsd(2, 2, 3));
  for (const wchar_t* stem : kStems) Write(tree / (std::wstring(stem) + L".psd"), reliability::RawPsd(4, 4, 4));
  for (const wchar_t* stem : kRefusedStems)
    Write(tree / (std::wstring(stem) + L".psd"), reliability::RawPsd(4, 4, 4));

  const fetest::ProgramRun run = fetest::RunProgram(L"pelmor.exe", L"convert -r -j 1 \"" + tree.root() + L"\"");

  const size_t n = std::size(kStems);
  EXPECT_EQ(run.exitCode, 1u) << run.output;  // the long path and the names a .gas cannot hold failed
  // With 2 accepted and 3 refused stems this reads "2 converted, 4 errors", the long path being
  // the fourth.
  EXPECT_NE(run.output.find("Processing Complete: " + std::to_string(n) + " converted, " +
                         std::to_string(1 + std::size(kRefusedStems)) + " errors"),
            std::string::npos)
      << run.output;
  for (const wchar_t* stem : kStems) {
    EXPECT_NE(run.output.find(Utf8(stem) + ".psd: Done"), std::string::npos) << run.output;
    EXPECT_EQ(Read(tree / (std::wstring(stem) + L".gas")), Descriptor(stem));
  }
  for (const wchar_t* stem : kRefusedStems) {
    EXPECT_NE(run.output.find(Utf8(stem) + ".psd: the name holds U+"), std::string::npos) << run.output;
    EXPECT_EQ(Read(tree / (std::wstring(stem) + L".raw")), "<missing>");
  }
  // The innermost folder still holds just the document, so the failed long path left no partial
  // output.
  EXPECT_EQ(List(deep), std::set<std::wstring>{std::wstring(40, L'x') + L".psd"});
}

}  // namespace
