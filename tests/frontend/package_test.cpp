// What the package ships must run on a clean Windows: PelmorUI.exe and Pelmor.dll import
// nothing but DLLs that come with Windows, no compiler runtime. (The ZIP itself is unpacked
// into an empty folder and run by the package_zip test.)
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The folder of the running test program, without a trailing backslash; the files under test are
// looked for there.
std::wstring BinFolder() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L'\\'));
}

std::string Lower(std::string text) {
  // The cast to unsigned char matters because tolower is undefined for negative values. Import
  // tables spell names in varying case, such as KERNEL32.dll, while the allowed set is in lower
  // case.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The names of the DLLs a PE file imports, read from its import directory.
std::vector<std::string> ImportsOf(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto at = [&](size_t offset, size_t size) -> const char* {
    return offset + size <= file.size() ? file.data() + offset : nullptr;
  };
  std::vector<std::string> names;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(at(0, sizeof(IMAGE_DOS_HEADER)));
  // A missing file or one without the expected signatures gives an empty list, which the test
  // reports as a failure.
  if (dos == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE) return names;
  // This is the 32-bit header layout. In a 64-bit image the data directories lie 16 bytes further
  // on, so only 32-bit files can be read this way.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(
      at(static_cast<size_t>(dos->e_lfanew), sizeof(IMAGE_NT_HEADERS32)));
  if (nt == nullptr || nt->Signature != IMAGE_NT_SIGNATURE) return names;
  const auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
      at(static_cast<size_t>(dos->e_lfanew) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
             nt->FileHeader.SizeOfOptionalHeader,
         sizeof(IMAGE_SECTION_HEADER) * nt->FileHeader.NumberOfSections));
  if (sections == nullptr) return names;
  // The file is read as it lies on disk, not mapped, so addresses must be translated through the
  // section holding them. With a section at 0x2000 whose data starts at 0x800 in the file, address
  // 0x2010 becomes offset 0x810.
  auto fileOffset = [&](DWORD rva) -> size_t {
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const auto& s = sections[i];
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max(s.Misc.VirtualSize, s.SizeOfRawData)) {
        return rva - s.VirtualAddress + s.PointerToRawData;
      }
    }
    return SIZE_MAX;
  };
  DWORD importRva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  if (importRva == 0) return names;
  // The descriptors have no count; one with a zero Name ends them. Name is itself an image address
  // and needs the same translation.
  for (size_t offset = fileOffset(importRva);; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(offset, sizeof(IMAGE_IMPORT_DESCRIPTOR)));
    if (entry == nullptr || entry->Name == 0) break;
    const char* name = at(fileOffset(entry->Name), 1);
    if (name == nullptr) break;
    names.emplace_back(name, strnlen(name, file.data() + file.size() - name));
  }
  return names;
}

// Only direct imports are seen, not DLLs loaded at run time. msvcrt.dll is allowed because Windows
// itself carries it, unlike runtimes such as libstdc++-6.dll.
TEST(Package, ProgramAndLibraryNeedOnlyWhatWindowsBrings) {
  const std::set<std::string> system{
      "kernel32.dll", "user32.dll", "gdi32.dll",  "advapi32.dll", "shell32.dll", "shlwapi.dll",
      "ole32.dll",    "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "msvcrt.dll", "version.dll",
      "uxtheme.dll", "ws2_32.dll"};
  for (const wchar_t* file : {L"PelmorUI.exe", L"Pelmor.dll"}) {
    std::vector<std::string> imports = ImportsOf(BinFolder() + L"\\" + file);
    // Without this check an unreadable file would pass, as the loop below would have nothing to
    // test.
    EXPECT_FALSE(imports.empty()) << "no import table read from " << file;
    for (const std::string& dll : imports) {
      EXPECT_TRUE(system.count(Lower(dll))) << std::string(file, file + wcslen(file)) << " imports " << dll;
    }
  }
}

}  // namespace
