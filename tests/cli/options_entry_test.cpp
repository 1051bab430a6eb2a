// The library's options entry as another program meets it, loaded by name: every struct
// that asks for options gives the bytes pelmor convert gives with the same options, and a
// struct it does not know writes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Command.h"
#include "PsdWriter.h"
#include "TestFiles.h"
#include "pelmor/pelmor.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using pelmor_cli_test::RunPelmor;
using pelmor_test::Bytes;
using pelmor_test::TempDir;

#if defined(_WIN32)
using EntryFn = int32_t(__stdcall*)(const char*, const PelmorOptions*);
#else
using EntryFn = int32_t (*)(const char*, const PelmorOptions*);
#endif

// Loads the shared library at run time, finds its options entry and compares what that entry
// writes with what the command writes for the same input. Library owns the module handle and
// unloads it when it goes out of scope, so the function pointer is good only while its Library
// lives. A failed load or lookup leaves the pointer null, which is why each test asserts it before
// any call. The structs come from Options and the input files from Documents, and each case works
// in fresh temporary folders.
class Library {
 public:
  Library() {
#if defined(_WIN32)
    // Beside the program, as a host finds it.
    module_ = LoadLibraryA("Pelmor.dll");
#if defined(_WIN64)
    entry_ = Find("PelmorConvertWithOptions");
#else
    // In 32-bit Windows, __stdcall exports carry a leading underscore and the byte count of their
    // arguments: two pointers of 4 bytes make @8.
    entry_ = Find("_PelmorConvertWithOptions@8");
    // The undecorated alias is the same function.
    if (Find("PelmorConvertWithOptions") != entry_) entry_ = nullptr;
#endif
#else
    // RTLD_NOW resolves every symbol during the load, so a missing one fails here and not in the
    // middle of a conversion.
    module_ = dlopen(PELMOR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (module_) entry_ = reinterpret_cast<EntryFn>(dlsym(module_, "PelmorConvertWithOptions"));
#endif
  }
  ~Library() {
#if defined(_WIN32)
    if (module_) FreeLibrary(module_);
#else
    if (module_) dlclose(module_);
#endif
  }
  EntryFn entry() const { return entry_; }

 private:
#if defined(_WIN32)
  EntryFn Find(const char* name) const {
    return module_ ? reinterpret_cast<EntryFn>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
  }
  HMODULE module_ = nullptr;
#else
  void* module_ = nullptr;
#endif
  EntryFn entry_ = nullptr;
};

PelmorOptions Options(uint32_t flags, int32_t mipFilter = PELMOR_MIP_BOX, int32_t resize = PELMOR_RESIZE_NONE,
                      double alphaCoverage = 0.0) {
  PelmorOptions o{};
  // The entry refuses a struct whose size is off, so a test of any other field needs this set
  // right. Fields not assigned here stay zero from the braces above.
  o.size = sizeof o;
  o.flags = flags;
  o.mipFilter = mipFilter;
  o.resize = resize;
  o.alphaCoverage = alphaCoverage;
  return o;
}

// A cut-out of soft edges that every stage changes, and a picture of sides that are no
// powers of two.
std::vector<std::pair<std::string, Bytes>> Documents() {
  pelmor_test::Psd cutout;
  cutout.width = 64;
  cutout.height = 32;
  cutout.channels = 4;
  cutout.compression = 1;
  cutout.planes = pelmor_test::PatternPlanes(64, 32, 4, 5);
  // Columns 0 to 19 of each row get a ramp of alpha, 0, 12, 24 up to 19 * 12 = 228, which still
  // fits a byte. The 64 is the width and must change with it.
  for (size_t i = 0; i < cutout.planes[3].size(); ++i)
    if ((i % 64) < 20) cutout.planes[3][i] = static_cast<uint8_t>((i % 64) * 12);
  // Copied for its channels and compression; the planes must be replaced along with the sides,
  // since their size follows from them.
  pelmor_test::Psd odd = cutout;
  odd.width = 40;
  odd.height = 24;
  odd.planes = pelmor_test::PatternPlanes(40, 24, 4, 9);
  const auto png = pelmor_test::ReadBytes(std::string(PELMOR_FIXTURE_DIR) + "/png/pillow-rgba-8.png");
  std::vector<std::pair<std::string, Bytes>> files = {{"cutout.psd", EncodePsd(cutout)}, {"odd.psd", EncodePsd(odd)}};
  // A missing fixture only shortens the list. The first test asserts three documents; the second
  // uses just the first one and runs without it.
  if (png) files.emplace_back("picture.png", *png);
  return files;
}

TEST(OptionsEntry, EveryStructGivesTheCommandsBytes) {
  const Library library;
  ASSERT_NE(library.entry(), nullptr);
  struct Case {
    const char* name;
    const PelmorOptions* options;  // null: no options at all
    std::vector<std::string> flags;
  };
  const PelmorOptions zeroed = Options(0);
  const PelmorOptions unmatteBleed = Options(PELMOR_OPTION_UNMATTE | PELMOR_OPTION_BLEED);
  const PelmorOptions quality =
      Options(PELMOR_OPTION_UNMATTE | PELMOR_OPTION_BLEED | PELMOR_OPTION_LINEAR, PELMOR_MIP_KAISER);
  const PelmorOptions coverage = Options(PELMOR_OPTION_LINEAR, PELMOR_MIP_TRIANGLE, PELMOR_RESIZE_NONE, 0.5);
  const PelmorOptions resized = Options(PELMOR_OPTION_ALL_KINDS, PELMOR_MIP_BOX, PELMOR_RESIZE_NEAREST);
  const PelmorOptions down = Options(PELMOR_OPTION_ALL_KINDS | PELMOR_OPTION_BLEED, PELMOR_MIP_KAISER, PELMOR_RESIZE_DOWN, 0.3);
  // Each struct is paired with the flags that mean the same. A struct without
  // PELMOR_OPTION_ALL_KINDS matches --strict, one with it matches --include all.
  const std::vector<Case> cases = {
      {"null", nullptr, {"--strict"}},
      {"zeroed", &zeroed, {"--strict"}},
      {"unmatte and bleed", &unmatteBleed, {"--strict", "--unmatte", "--bleed"}},
      {"kaiser in linear light", &quality,
       {"--strict", "--unmatte", "--bleed", "--mip-filter", "kaiser", "--linear"}},
      {"alpha coverage", &coverage, {"--strict", "--mip-filter", "triangle", "--linear", "--alpha-coverage", "0.5"}},
      {"every kind, resized", &resized, {"--include", "all", "--resize", "nearest"}},
      {"every stage", &down,
       {"--include", "all", "--bleed", "--mip-filter", "kaiser", "--resize", "down", "--alpha-coverage", "0.3"}},
  };
  const auto documents = Documents();
  ASSERT_EQ(documents.size(), 3u) << "a fixture is missing";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir byEntry, byCommand;
    for (const auto& [name, bytes] : documents) {
      pelmor_test::WriteBytes(byEntry / name, bytes);
      pelmor_test::WriteBytes(byCommand / name, bytes);
    }
    std::vector<std::string> args = {"convert", "-q"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back(byCommand.Path());
    const auto o = RunPelmor(args);
    // Exit code 1 is let through, because some cases refuse a document: odd.psd is 40 x 24 and no
    // resize is asked for in most of them. Code 2 would mean the flags themselves were wrong.
    ASSERT_NE(o.exitCode, 2) << o.err;
    for (const auto& [name, bytes] : documents) {
      const std::string stem = name.substr(0, name.find_last_of('.'));
      const ConvertResult r = library.entry()((byEntry / name).c_str(), c.options);
      EXPECT_EQ(r == PELMOR_OK, pelmor_test::Exists(byCommand / (stem + ".raw"))) << name << ": " << r;
      // Two missing files compare equal, so a document refused by both sides passes, while a
      // texture written by one side alone fails.
      EXPECT_EQ(pelmor_test::ReadBytes(byEntry / (stem + ".raw")), pelmor_test::ReadBytes(byCommand / (stem + ".raw")))
          << name;
      EXPECT_EQ(pelmor_test::ReadBytes(byEntry / (stem + ".gas")), pelmor_test::ReadBytes(byCommand / (stem + ".gas")))
          << name;
    }
  }
}

TEST(OptionsEntry, StructsItDoesNotKnowWriteNothing) {
  const Library library;
  ASSERT_NE(library.entry(), nullptr);
  // Comparisons with NaN are false, so a range check that only asks whether the value is too low
  // or too high would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    PelmorOptions options;
  };
  PelmorOptions small = Options(0), large = Options(0), none = Options(0);
  small.size = sizeof(PelmorOptions) - 8;
  large.size = sizeof(PelmorOptions) + 8;
  none.size = 0;
  // Each entry spoils one field and leaves the rest as Options sets them, so a refusal can only
  // come from that field.
  const std::vector<Case> cases = {
      {"size 0", none},
      {"a smaller size", small},
      {"a larger size", large},
      {"an unknown flag", Options(1u << 4)},
      {"the highest flag", Options(0x80000000u)},
      {"mip filter -1", Options(0, -1)},
      {"mip filter 3", Options(0, 3)},
      {"resize -1", Options(0, PELMOR_MIP_BOX, -1)},
      {"resize 4", Options(0, PELMOR_MIP_BOX, 4)},
      {"alpha coverage below 0", Options(0, PELMOR_MIP_BOX, PELMOR_RESIZE_NONE, -0.25)},
      {"alpha coverage 1", Options(0, PELMOR_MIP_BOX, PELMOR_RESIZE_NONE, 1.0)},
      {"alpha coverage NaN", Options(0, PELMOR_MIP_BOX, PELMOR_RESIZE_NONE, nan)},
  };
  const auto documents = Documents();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    pelmor_test::WriteBytes(dir / documents[0].first, documents[0].second);
    EXPECT_EQ(library.entry()((dir / documents[0].first).c_str(), &c.options), PELMOR_ERROR_INVALID_PARAMETER);
    // The input must be the only file left: no texture, no descriptor and no temporary file.
    EXPECT_EQ(pelmor_test::ListDir(dir.Path()), std::vector<std::string>{documents[0].first});
  }
}

}  // namespace
