// A texture reached through a symbolic link, converted by the Windows build (under Wine in
// CI): the file at the end of the links is replaced from beside it, and the links stay.
// Wine makes no links of its own (its CreateSymbolicLinkW makes nothing and says it did),
// so CTest makes them on the Unix side (link-scenes, PELMOR_LINK_SCENES); Wine shows such a
// link as the file it leads to. A link that leads to no file yet is nothing to Wine at all,
// so that case is the native suite's only.
#include "support/Psd.h"
#include "support/WinFiles.h"

#include <pelmor/pelmor.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>

namespace reliability {
namespace {

std::wstring Scenes() {
  const char* unix = std::getenv("PELMOR_LINK_SCENES");
  if (!unix || !*unix) return {};
  std::wstring path = L"Z:";  // Wine's drive Z: is the root
  for (const char* p = unix; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  return path;
}

// The file the system reaches through path, as the system names it.
std::wstring Reached(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return L"<none>";
  wchar_t name[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleW(h, name, MAX_PATH * 4, FILE_NAME_NORMALIZED);
  CloseHandle(h);
  return n > 0 && n < MAX_PATH * 4 ? std::wstring(name, n) : L"<unnamed>";
}

TEST(Links, TextureLinkedElsewhereIsReplacedWhereItLeads) {
  const std::wstring scenes = Scenes();
  ASSERT_FALSE(scenes.empty()) << "PELMOR_LINK_SCENES names no folder (ctest makes it)";
  const std::string old = "old texture";
  for (const wchar_t* scene : {L"relative", L"absolute", L"chain"}) {
    SCOPED_TRACE(std::string(scene, scene + wcslen(scene)));
    const std::wstring art = scenes + L"\\" + scene + L"\\art", game = scenes + L"\\" + scene + L"\\game";
    for (const std::wstring& n : List(game)) RemoveTree(game + L"\\" + n);
    RemoveTree(art + L"\\wall.psd");
    RemoveTree(art + L"\\wall.gas");
    Write(art + L"\\wall.psd", RawPsd(4, 4, 4));
    Write(game + L"\\wall.raw", old);
    const std::wstring target = Reached(game + L"\\wall.raw");
    ASSERT_EQ(Reached(art + L"\\wall.raw"), target) << "the scene's link does not lead to its texture";

    EXPECT_EQ(ConvertPelmor(Ansi(art + L"\\wall.psd").c_str(), 0), 0);

    EXPECT_EQ(Reached(art + L"\\wall.raw"), target) << "the link was replaced by a file";
    EXPECT_EQ(SizeOf(game + L"\\wall.raw"), static_cast<int64_t>(TextureSize(4, 4)));
    EXPECT_EQ(List(game), std::set<std::wstring>{L"wall.raw"});
    std::set<std::wstring> names{L"wall.gas", L"wall.psd", L"wall.raw"};
    if (std::wstring(scene) == L"chain") names.insert(L"step.raw");
    EXPECT_EQ(List(art), names);
  }
}

}  // namespace
}  // namespace reliability
