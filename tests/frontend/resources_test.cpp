// The program's own resources, read back from PelmorUI.exe with the Win32 resource functions:
// numbers, sizes and formats, and that the system loads each of them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::filesystem::path BesideTest(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).parent_path() / name;
}

// PelmorUI.exe, mapped as resources only.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file is mapped without running any of its code, yet the handle serves FindResourceW as
    // well as LoadImageW.
    module_ = LoadLibraryExW(BesideTest(L"PelmorUI.exe").c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "PelmorUI.exe beside the test, error " << GetLastError();
  }
  void TearDown() override {
    // TearDown runs even when the ASSERT in SetUp has failed, so the handle can be null here.
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // The bytes of one resource, empty when it is missing.
  std::string_view Data(LPCWSTR type, int id) const {
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    if (loaded == nullptr) return {};
    // The view points into the mapped module and nothing is copied: it is valid until TearDown
    // frees the library, and there is nothing to release.
    return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module_, found)};
  }

  HMODULE module_ = nullptr;
};

#pragma pack(push, 2)
// The header of a group resource, 6 bytes, followed directly by count entries. The type is 1 for
// icons and 2 for cursors.
struct GroupHeader {
  WORD reserved, type, count;
};
// Packed to two bytes the entry has 14 bytes, as stored in the resource. With default alignment it
// would grow to 16, and the second entry would be read at offset 22 instead of 20.
struct IconEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
// Also 14 bytes, but width and height are words here and there is no colour count.
struct CursorEntry {
  WORD width, height, planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

// Copies the value out, because data at such offsets need not be aligned for T. When it would
// reach past the end of the data the result is all zeros, so the expectations fail rather than
// read beyond the resource.
template <typename T>
T At(std::string_view data, size_t offset) {
  T value{};
  if (offset + sizeof value <= data.size()) std::memcpy(&value, data.data() + offset, sizeof value);
  return value;
}

TEST_F(Program, IconGroupOneHoldsSixteenAndThirtyTwoPixelImagesAtEightBits) {
  std::string_view group = Data(RT_GROUP_ICON, 1);
  ASSERT_GE(group.size(), sizeof(GroupHeader));
  auto header = At<GroupHeader>(group, 0);
  EXPECT_EQ(header.type, 1);
  ASSERT_EQ(header.count, 2);
  const struct {
    int size;
    WORD id;
  } expected[] = {{16, 30001}, {32, 30002}};
  for (int i = 0; i < 2; ++i) {
    auto entry = At<IconEntry>(group, sizeof(GroupHeader) + i * sizeof(IconEntry));
    EXPECT_EQ(entry.width, expected[i].size);
    EXPECT_EQ(entry.height, expected[i].size);
    EXPECT_EQ(entry.bits, 8);
    EXPECT_EQ(entry.id, expected[i].id);

    // The id in the group entry is the number of a separate RT_ICON resource that holds the
    // pixels; its real size must be the one the entry states.
    std::string_view image = Data(RT_ICON, expected[i].id);
    ASSERT_EQ(image.size(), entry.bytes) << "icon image " << expected[i].id;
    auto bmi = At<BITMAPINFOHEADER>(image, 0);
    EXPECT_EQ(bmi.biWidth, expected[i].size);
    EXPECT_EQ(bmi.biHeight, 2 * expected[i].size);  // colour image and mask
    EXPECT_EQ(bmi.biBitCount, 8);
    // The system picks the same images by size.
    int picked = LookupIconIdFromDirectoryEx(
        reinterpret_cast<PBYTE>(const_cast<char*>(group.data())), TRUE, expected[i].size,
        expected[i].size, LR_DEFAULTCOLOR);
    // The function reads the group directory from memory and returns the id of the best match, not
    // an index.
    EXPECT_EQ(picked, expected[i].id);
  }
}

TEST_F(Program, IconLoadsAtBothSizes) {
  for (int size : {16, 32}) {
    HICON icon = static_cast<HICON>(
        LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, size);
    EXPECT_EQ(colour.bmHeight, size);
    // GetIconInfo makes new copies of both bitmaps, which belong to the caller and are deleted
    // apart from the icon.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

TEST_F(Program, LogoBitmapIsRunLengthCodedWithTheLogoLeftAndPlainWhiteRight) {
  std::string_view data = Data(RT_BITMAP, 101);
  ASSERT_GE(data.size(), sizeof(BITMAPINFOHEADER));
  // A bitmap resource has no file header; its data starts with the BITMAPINFOHEADER.
  auto bmi = At<BITMAPINFOHEADER>(data, 0);
  EXPECT_EQ(bmi.biWidth, 498);
  EXPECT_EQ(bmi.biHeight, 249);
  EXPECT_EQ(bmi.biBitCount, 8);
  EXPECT_EQ(bmi.biCompression, static_cast<DWORD>(BI_RLE8));
  // Zero colours used means the full palette, which is 256 entries at 8 bits.
  EXPECT_TRUE(bmi.biClrUsed == 0 || bmi.biClrUsed == 256);

  // Decoded by the system: every pixel of the right half white, the left half not.
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageW(module_, MAKEINTRESOURCEW(101), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (bitmap == nullptr) bitmap = LoadBitmapW(module_, MAKEINTRESOURCEW(101));
  ASSERT_NE(bitmap, nullptr);
  BITMAPINFO want{};
  want.bmiHeader.biSize = sizeof want.bmiHeader;
  want.bmiHeader.biWidth = 498;
  // A negative height asks for the rows from top to bottom, so row y starts at y * 498. At 32 bits
  // a row needs no padding, and 498 * 249 elements hold the picture exactly.
  want.bmiHeader.biHeight = -249;
  want.bmiHeader.biPlanes = 1;
  want.bmiHeader.biBitCount = 32;
  std::vector<DWORD> pixels(498 * 249);
  HDC screen = GetDC(nullptr);
  int rows = GetDIBits(screen, bitmap, 0, 249, pixels.data(), &want, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(bitmap);
  ASSERT_EQ(rows, 249);
  size_t notWhiteRight = 0, notWhiteLeft = 0;
  for (int y = 0; y < 249; ++y) {
    for (int x = 0; x < 498; ++x) {
      // The top byte of a 32-bit pixel carries no colour and is masked out before the comparison.
      bool white = (pixels[static_cast<size_t>(y * 498 + x)] & 0xFFFFFF) == 0xFFFFFF;
      // The halves meet at 498 / 2 = 249: columns 0 to 248 count as left, 249 to 497 as right.
      if (!white) ++(x >= 249 ? notWhiteRight : notWhiteLeft);
    }
  }
  EXPECT_EQ(notWhiteRight, 0u);
  // The left half has 249 * 249 = 62,001 pixels; more than 1000 of them must be coloured, which an
  // empty or wrongly decoded white picture would not reach.
  EXPECT_GT(notWhiteLeft, 1000u);
}

TEST_F(Program, LinkCursorIsAMonochromeHandWithItsHotSpotAtTheFingertip) {
  std::string_view group = Data(RT_GROUP_CURSOR, 101);
  ASSERT_GE(group.size(), sizeof(GroupHeader) + sizeof(CursorEntry));
  auto header = At<GroupHeader>(group, 0);
  EXPECT_EQ(header.type, 2);
  ASSERT_EQ(header.count, 1);
  auto entry = At<CursorEntry>(group, sizeof(GroupHeader));
  EXPECT_EQ(entry.bits, 1);
  std::string_view image = Data(RT_CURSOR, entry.id);
  // Unlike an icon image, a cursor image starts with its hot spot in two words, so the bitmap
  // header follows at offset 4.
  ASSERT_GE(image.size(), 4 + sizeof(BITMAPINFOHEADER));
  EXPECT_EQ(At<WORD>(image, 0), 6);  // hot spot x
  EXPECT_EQ(At<WORD>(image, 2), 2);  // hot spot y
  auto bmi = At<BITMAPINFOHEADER>(image, 4);
  EXPECT_EQ(bmi.biWidth, 32);
  // Twice the 32 pixels of the cursor, because the AND mask and the XOR mask are stored one above
  // the other.
  EXPECT_EQ(bmi.biHeight, 64);
  EXPECT_EQ(bmi.biBitCount, 1);

  HCURSOR cursor = static_cast<HCURSOR>(
      LoadImageW(module_, MAKEINTRESOURCEW(101), IMAGE_CURSOR, 0, 0, LR_DEFAULTCOLOR));
  ASSERT_NE(cursor, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 6u);
  EXPECT_EQ(info.yHotspot, 2u);
  EXPECT_EQ(info.hbmColor, nullptr) << "monochrome: one mask bitmap, no colour bitmap";
  BITMAP mask{};
  GetObjectW(info.hbmMask, sizeof mask, &mask);
  EXPECT_EQ(mask.bmWidth, 32);
  // Without a colour bitmap the system keeps both masks in hbmMask, stacked, hence the double
  // height here too.
  EXPECT_EQ(mask.bmHeight, 64);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyCursor(cursor);
}

// version.dll is looked up at run time, so the test needs nothing linked beyond the window code.
struct VersionApi {
  using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
  // Members are initialised in the order they are declared, so the library must stay ahead of the
  // three pointers that are looked up in it.
  HMODULE dll = LoadLibraryW(L"version.dll");
  SizeFn size = reinterpret_cast<SizeFn>(reinterpret_cast<void*>(GetProcAddress(dll, "GetFileVersionInfoSizeW")));
  InfoFn info = reinterpret_cast<InfoFn>(reinterpret_cast<void*>(GetProcAddress(dll, "GetFileVersionInfoW")));
  QueryFn query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(dll, "VerQueryValueW")));
};

TEST(ProgramVersion, IsOneZeroZeroOneWithItsTextsAndNames) {
  VersionApi api;
  // A function that was not found leaves a null pointer, so all three are checked before the first
  // call.
  ASSERT_TRUE(api.size && api.info && api.query);
  std::wstring exe = BesideTest(L"PelmorUI.exe").wstring();
  DWORD handle = 0;
  DWORD size = api.size(exe.c_str(), &handle);
  ASSERT_GT(size, 0u);
  // The pointers that query hands out later, fixed and value, point into this block, so it has to
  // outlive them.
  std::vector<char> block(size);
  ASSERT_TRUE(api.info(exe.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The path "\\" names the root of the version block, which is the fixed, language-independent
  // part.
  ASSERT_TRUE(api.query(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);  // 1.0
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);  // .0.1
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);

  const struct {
    const wchar_t* name;
    const wchar_t* value;
  } strings[] = {
      {L"FileVersion", L"1.00.0001"},
      {L"ProductVersion", L"1.00.0001"},
      {L"ProductName", L"PelmorUI"},
      {L"FileDescription", L"PelmorUI"},
      {L"OriginalFilename", L"PelmorUI.exe"},
  };
  for (const auto& s : strings) {
    wchar_t* value = nullptr;
    // The key joins language 0409, US English, with code page 04B0, which is 1200 or Unicode.
    // Texts stored under another pair would not be found.
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + s.name;
    ASSERT_TRUE(api.query(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
        << std::string(path.begin(), path.end());
    EXPECT_EQ(std::wstring(value), s.value);
  }
}

TEST_F(Program, ManifestAsksForUtf8PerMonitorDpiCommonControlsSixAndNoElevation) {
  std::string_view manifest = Data(RT_MANIFEST, 1);
  ASSERT_FALSE(manifest.empty());
  for (const char* needle : {"activeCodePage>UTF-8</",
                             "PerMonitorV2, PerMonitor", "true/pm",
                             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                             "level=\"asInvoker\""}) {
    // Line breaks become spaces and a run of spaces shrinks to one, so a needle also matches where
    // the manifest spreads attributes over indented lines. Tabs are left as they are.
    std::string compact;
    for (char c : manifest) {
      if (c == '\n' || c == '\r') c = ' ';
      if (c == ' ' && !compact.empty() && compact.back() == ' ') continue;
      compact += c;
    }
    EXPECT_NE(compact.find(needle), std::string::npos) << needle;
  }
}

// This test carries the same manifest, so the system has applied it here too.
TEST(Manifest, TakesEffect) {
  // GetACP gives the code page of this process, which is UTF-8 only when the manifest or the
  // system setting makes it so.
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
  EXPECT_TRUE(IsProcessDPIAware());
}

}  // namespace
