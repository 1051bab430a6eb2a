// The shared library as a host program meets it: loaded by name, its exports looked up.
#include <gtest/gtest.h>

#include <cstdint>

#include "PsdWriter.h"
#include "TestFiles.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace pelmor_test;

namespace {

#if defined(_WIN32)
using ConvertFn = int32_t(__stdcall*)(const char*, uint32_t);
#else
using ConvertFn = int32_t (*)(const char*, uint32_t);
#endif

}  // namespace

TEST(Library, ExportConvertsByItsName) {
#if defined(_WIN32)
  // The program's own folder comes first in the search order, as for PelmorUI.
  HMODULE lib = LoadLibraryA("Pelmor.dll");
  ASSERT_NE(lib, nullptr) << GetLastError();
#if defined(_WIN64)
  // x64 has one calling convention and no decoration.
  auto convert = reinterpret_cast<ConvertFn>(reinterpret_cast<void*>(GetProcAddress(lib, "ConvertPelmor")));
  EXPECT_EQ(GetProcAddress(lib, "_ConvertPelmor@8"), nullptr);
#else
  auto convert = reinterpret_cast<ConvertFn>(reinterpret_cast<void*>(GetProcAddress(lib, "_ConvertPelmor@8")));
  EXPECT_EQ(GetProcAddress(lib, "ConvertPelmor"), nullptr);
#endif
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(lib, MAKEINTRESOURCEA(1))), reinterpret_cast<void*>(convert));
  // After it only the options entry: ordinal 2, and on x86 its undecorated alias at 3.
#if defined(_WIN64)
  const char* const entryNames[] = {"PelmorConvertWithOptions"};
#else
  const char* const entryNames[] = {"_PelmorConvertWithOptions@8", "PelmorConvertWithOptions"};
#endif
  WORD ordinal = 2;
  for (const char* name : entryNames) {
    EXPECT_NE(GetProcAddress(lib, name), nullptr) << name;
    EXPECT_EQ(GetProcAddress(lib, MAKEINTRESOURCEA(ordinal)), GetProcAddress(lib, name)) << name;
    ++ordinal;
  }
  EXPECT_EQ(GetProcAddress(lib, MAKEINTRESOURCEA(ordinal)), nullptr);
#else
  void* lib = dlopen(PELMOR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto convert = reinterpret_cast<ConvertFn>(dlsym(lib, "ConvertPelmor"));
#endif
  ASSERT_NE(convert, nullptr);

  TempDir dir;
  Psd psd;
  psd.width = 16;
  psd.height = 8;
  psd.channels = 4;
  psd.compression = 1;
  psd.planes = PatternPlanes(16, 8, 4, 3);
  WriteBytes(dir / "wall.psd", EncodePsd(psd));
  EXPECT_EQ(convert((dir / "wall.psd").c_str(), 0), 0);
  EXPECT_EQ(ReadBytes(dir / "wall.raw"), ExpectedRaw(16, 8, 4, psd.planes));
  EXPECT_TRUE(Exists(dir / "wall.gas"));
  EXPECT_EQ(convert((dir / "missing.psd").c_str(), 0), 2);

#if defined(_WIN32)
  EXPECT_TRUE(FreeLibrary(lib));
#else
  EXPECT_EQ(dlclose(lib), 0);
#endif
}
