// The Windows side of the reliability cases, through the real file functions (under
// Wine in CI): textures and inputs that another program holds open, names in the ANSI
// code page, paths beyond MAX_PATH, and a 32-bit process that cannot get the buffers
// of the largest image. (Read-only files need an unprivileged user: Wine run as root
// writes them, as root does natively; those cases are in the native suite.)
#include "support/Psd.h"
#include "support/WinFiles.h"

#include <pelmor/pelmor.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace reliability {
namespace {

constexpr int32_t kSharingViolation = 32;   // ERROR_SHARING_VIOLATION
constexpr int32_t kAccessDenied = 5;        // ERROR_ACCESS_DENIED
constexpr int32_t kNotEnoughMemory = 8;     // ERROR_NOT_ENOUGH_MEMORY

const std::string kOldRaw = "the texture from last week, which must survive";
const std::string kOldGas = "[t:tsd,n:tex] hand-edited, never touched";


std::string Read(const std::wstring& path) {
  HANDLE h = CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string out;
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  CloseHandle(h);
  return out;
}

class TempDir {
 public:
  TempDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    path_ = std::wstring(base) + L"pelmor-rel-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(counter_++);
    RemoveTree(path_);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempDir() { RemoveTree(path_); }
  const std::wstring& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::wstring path_;
};

struct Scene {
  std::wstring dir;
  std::wstring psd() const { return dir + L"\\tex.psd"; }
  std::wstring raw() const { return dir + L"\\tex.raw"; }
  std::wstring gas() const { return dir + L"\\tex.gas"; }
  void Make(const Bytes& input) const {
    Write(psd(), input);
    Write(raw(), kOldRaw);
    Write(gas(), kOldGas);
  }
  int32_t Convert() const { return ConvertPelmor(Ansi(psd()).c_str(), 0); }
};

// ---------------------------------------------------------------------------------------
// Another program holds a file open.

struct HeldCase {
  const char* name;
  const wchar_t* file;  // which of the scene's files is held
  DWORD access, share;
  int32_t expected;     // kDenied: sharing violation or access denied, as the system says
};
constexpr int32_t kDenied = -100;

class HeldOpen : public testing::TestWithParam<HeldCase> {};

TEST_P(HeldOpen, IsReportedAndLosesNothing) {
  const HeldCase& c = GetParam();
  TempDir dir;
  Scene scene{dir.path()};
  scene.Make(RawPsd(32, 32, 4, 5));
  const std::wstring held = dir.path() + L"\\" + c.file;
  HANDLE h = CreateFileW(held.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();

  const int32_t result = scene.Convert();
  CloseHandle(h);

  if (c.expected == kDenied) {
    EXPECT_TRUE(result == kSharingViolation || result == kAccessDenied) << result;
  } else {
    EXPECT_EQ(result, c.expected);
  }
  EXPECT_EQ(List(dir.path()), (std::set<std::wstring>{L"tex.gas", L"tex.psd", L"tex.raw"}));
  EXPECT_EQ(Read(scene.gas()), kOldGas);
  if (result != 0) {
    EXPECT_EQ(Read(scene.raw()), kOldRaw);
  } else {
    EXPECT_EQ(SizeOf(scene.raw()), static_cast<int64_t>(TextureSize(32, 32)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, HeldOpen,
    testing::Values(
        HeldCase{"TextureWithoutSharing", L"tex.raw", GENERIC_READ, 0, kSharingViolation},
        HeldCase{"TextureByAReader", L"tex.raw", GENERIC_READ, FILE_SHARE_READ, kSharingViolation},
        HeldCase{"TextureSharedExceptDelete", L"tex.raw", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, kDenied},
        HeldCase{"InputByAWriter", L"tex.psd", GENERIC_WRITE, FILE_SHARE_READ, kSharingViolation},
        HeldCase{"InputWithoutSharing", L"tex.psd", GENERIC_READ, 0, kSharingViolation},
        HeldCase{"DescriptorWithoutSharing", L"tex.gas", GENERIC_READ, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// A full disk, through WriteFile: a 256 KiB tmpfs that CTest mounts around this program
// (PELMOR_SMALL_DISK, a Linux path seen through Wine's Z: drive), filled up to a number of
// free pages. The 2048 x 2 image: header and level 0 end inside the fifth page, level 1
// needs a sixth.

std::wstring SmallDisk() {
  const char* unix = std::getenv("PELMOR_SMALL_DISK");
  if (!unix || !*unix) return {};
  std::wstring path = L"Z:";
  for (const char* p = unix; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  return path;
}

// Fills the disk, then frees exactly `pages` pages.
void LeaveFree(const std::wstring& disk, uint64_t pages) {
  HANDLE h = CreateFileW((disk + L"\\filler").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  std::vector<char> page(4096, 'f');
  int64_t full = 0;
  DWORD n = 0;
  while (WriteFile(h, page.data(), 4096, &n, nullptr) && n == 4096) full += 4096;
  LARGE_INTEGER end;
  end.QuadPart = full - static_cast<int64_t>(pages * 4096);
  // (Wine sets the same length by writing a byte past it, which a full disk refuses.)
  const bool cut = pages == 0 || (SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h));
  const DWORD error = GetLastError();
  CloseHandle(h);
  ASSERT_TRUE(cut) << error << " at " << full;
  ULARGE_INTEGER free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(disk.c_str(), &free, nullptr, nullptr));
  ASSERT_EQ(free.QuadPart, pages * 4096) << "the disk has other free space";
}

struct DiskFullCase {
  const char* name;
  uint64_t freePages;
  int32_t expected;
};

class DiskFull : public testing::TestWithParam<DiskFullCase> {};

TEST_P(DiskFull, LeavesOldOutputsAndNoTemporary) {
  const DiskFullCase& c = GetParam();
  const std::wstring disk = SmallDisk();
  ASSERT_FALSE(disk.empty()) << "PELMOR_SMALL_DISK names no disk (ctest mounts one, as root)";
  for (const std::wstring& n : List(disk)) RemoveTree(disk + L"\\" + n);
  Scene scene{disk};
  scene.Make(RawPsd(2048, 2, 4, 3));
  ASSERT_NO_FATAL_FAILURE(LeaveFree(disk, c.freePages));

  EXPECT_EQ(scene.Convert(), c.expected);

  EXPECT_EQ(List(disk), (std::set<std::wstring>{L"filler", L"tex.gas", L"tex.psd", L"tex.raw"}));
  EXPECT_EQ(Read(scene.gas()), kOldGas);
  if (c.expected == 0) {
    EXPECT_EQ(SizeOf(scene.raw()), static_cast<int64_t>(TextureSize(2048, 2)));
  } else {
    EXPECT_EQ(Read(scene.raw()), kOldRaw);
  }
  for (const std::wstring& n : List(disk)) RemoveTree(disk + L"\\" + n);
}

// The texture fits, its descriptor does not: none is better than a broken one that no
// later conversion would replace, and the conversion fails with the disk's code.
TEST(DiskFullDescriptor, ThatDoesNotFitIsNotLeftHalfWrittenAndIsReported) {
  const std::wstring disk = SmallDisk();
  ASSERT_FALSE(disk.empty()) << "PELMOR_SMALL_DISK names no disk (ctest mounts one, as root)";
  for (const std::wstring& n : List(disk)) RemoveTree(disk + L"\\" + n);
  Scene scene{disk};
  Write(scene.psd(), RawPsd(2048, 2, 4, 3));
  ASSERT_NO_FATAL_FAILURE(LeaveFree(disk, 6));
  EXPECT_EQ(scene.Convert(), 112);  // ERROR_DISK_FULL
  EXPECT_EQ(SizeOf(scene.raw()), static_cast<int64_t>(TextureSize(2048, 2)));
  EXPECT_EQ(List(disk), (std::set<std::wstring>{L"filler", L"tex.psd", L"tex.raw"}));
  for (const std::wstring& n : List(disk)) RemoveTree(disk + L"\\" + n);
}

INSTANTIATE_TEST_SUITE_P(Reliability, DiskFull,
                         testing::Values(DiskFullCase{"AtTheHeader", 0, 112}, DiskFullCase{"InTheMiddleOfLevel0", 2, 112},
                                         DiskFullCase{"AtTheLastLevel", 5, 112}, DiskFullCase{"JustEnoughRoom", 6, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Names.

TEST(Names, NonAsciiInTheAnsiCodePage) {
  // Letters of the usual Western code page, and Japanese where the code page is UTF-8.
  const std::wstring stem = GetACP() == CP_UTF8 ? L"t\u00EBxture_\u65E5\u672C" : L"t\u00EBxture_\u00C4rger";
  TempDir dir;
  const std::wstring folder = dir.path() + L"\\\u00FCber";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  Write(folder + L"\\" + stem + L".psd", RawPsd(4, 4, 3));
  const std::string ansi = Ansi(folder + L"\\" + stem + L".psd");
  ASSERT_FALSE(ansi.empty()) << "code page " << GetACP();
  EXPECT_EQ(ConvertPelmor(ansi.c_str(), 0), 0) << "code page " << GetACP();
  EXPECT_EQ(List(folder), (std::set<std::wstring>{stem + L".gas", stem + L".psd", stem + L".raw"}));
  EXPECT_EQ(SizeOf(folder + L"\\" + stem + L".raw"), static_cast<int64_t>(TextureSize(4, 4)));
}

// A path below MAX_PATH converts in full; beyond it the ANSI functions may refuse, and then
// nothing may be written anywhere.
class LongPaths : public testing::TestWithParam<size_t> {};

TEST_P(LongPaths, ConvertInFullOrAreRefused) {
  const size_t length = GetParam();
  TempDir top;
  std::wstring dir = top.path();
  ASSERT_GT(length, dir.size() + 41);
  // Folders of 100 characters until the file's name has 40 to 140 characters, longer than
  // the conversion's temporary name, so that the input's path is the longest it makes.
  while (length - dir.size() - 1 > 140) {
    dir += L"\\" + std::wstring(100, L'd');
    ASSERT_TRUE(CreateDirectoryW(Long(dir).c_str(), nullptr)) << GetLastError();
  }
  const std::wstring stem(length - dir.size() - 5, L'w');
  const std::wstring psd = dir + L"\\" + stem + L".psd";
  ASSERT_EQ(psd.size(), length);
  Write(psd, RawPsd(2, 2));

  const int32_t result = ConvertPelmor(Ansi(psd).c_str(), 0);
  if (length < MAX_PATH) {
    EXPECT_EQ(result, 0) << "a path of " << length << " characters, below MAX_PATH";
  }
  if (result == 0) {
    EXPECT_EQ(List(dir), (std::set<std::wstring>{stem + L".gas", stem + L".psd", stem + L".raw"}));
    EXPECT_EQ(SizeOf(dir + L"\\" + stem + L".raw"), static_cast<int64_t>(TextureSize(2, 2)));
  } else {
    EXPECT_GT(result, 0) << "a system code is expected";
    EXPECT_EQ(List(dir), std::set<std::wstring>{stem + L".psd"}) << "result " << result;
  }
  // Nothing may appear under a cut-off name higher up either.
  std::wstring up = dir;
  while (up.size() > top.path().size()) {
    const std::wstring parent = up.substr(0, up.rfind(L'\\'));
    EXPECT_EQ(List(parent).size(), 1u) << "in " << std::string(parent.begin(), parent.end());
    up = parent;
  }
  std::printf("path of %zu characters: result %d\n", length, result);
}

INSTANTIATE_TEST_SUITE_P(Reliability, LongPaths, testing::Values(150, 200, 259, 260, 261, 300, 511, 512, 513, 1000),
                         [](const auto& info) { return "Length" + std::to_string(info.param); });

// ---------------------------------------------------------------------------------------
// The largest accepted image in a 32-bit process whose address space has no room for
// its buffers: ERROR_NOT_ENOUGH_MEMORY, and the old outputs stay.

class AddressSpaceHog {
 public:
  // Reserves every free block of 64 MiB or more, then gives one back: room for the input's
  // mapping, none for a buffer of 256 MiB.
  AddressSpaceHog() {
    for (size_t chunk = size_t{256} << 20; chunk >= (size_t{64} << 20); chunk /= 2)
      while (void* p = VirtualAlloc(nullptr, chunk, MEM_RESERVE, PAGE_NOACCESS)) blocks_.push_back(p);
    if (!blocks_.empty()) {
      VirtualFree(blocks_.back(), 0, MEM_RELEASE);
      blocks_.pop_back();
    }
  }
  ~AddressSpaceHog() {
    for (void* p : blocks_) VirtualFree(p, 0, MEM_RELEASE);
  }
  size_t Blocks() const { return blocks_.size(); }

 private:
  std::vector<void*> blocks_;
};

TEST(Memory, LargestImageWithoutRoomReportsNotEnoughMemory) {
  static_assert(sizeof(void*) == 4, "the Windows build is 32-bit");
  TempDir dir;
  Scene scene{dir.path()};
  scene.Make(FlatPackBitsPsd(16384, 16384, 4));
  {
    AddressSpaceHog hog;
    ASSERT_GT(hog.Blocks(), 0u);
    EXPECT_EQ(scene.Convert(), kNotEnoughMemory);
  }
  EXPECT_EQ(Read(scene.raw()), kOldRaw);
  EXPECT_EQ(Read(scene.gas()), kOldGas);
  EXPECT_EQ(List(dir.path()), (std::set<std::wstring>{L"tex.gas", L"tex.psd", L"tex.raw"}));
}

}  // namespace
}  // namespace reliability
