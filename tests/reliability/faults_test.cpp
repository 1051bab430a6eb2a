// What the disk and the folder can do to a conversion: a full disk at each stage of the
// texture, read-only folders and files (as the unprivileged test user), and an input that
// changes between the listing and the conversion or while it is read. Every failure must
// leave an existing texture and descriptor byte for byte as they were, leave no other file
// behind, and be reported with its system code.
#include "support/Files.h"
#include "support/ReadGate.h"

#include <pelmor/pelmor.h>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>

namespace reliability {
namespace {

constexpr int32_t kAccessDenied = 5;      // ERROR_ACCESS_DENIED
constexpr int32_t kFileNotFound = 2;      // ERROR_FILE_NOT_FOUND
constexpr int32_t kInvalidData = 13;      // ERROR_INVALID_DATA
constexpr int32_t kDiskFull = 112;        // ERROR_DISK_FULL
constexpr int32_t kEmptyFile = 1006;      // ERROR_FILE_INVALID: an empty file cannot be mapped
constexpr off_t kPsdHeaderSize = 26;

const std::string kOldRaw = "the texture from last week, which must survive";
const std::string kOldGas = "[t:tsd,n:tex] hand-edited, never touched";

// A folder holding tex.psd and, with old, the tex.raw and tex.gas of an earlier run.
struct Scene {
  std::string dir;
  std::string psd() const { return dir + "/tex.psd"; }
  std::string raw() const { return dir + "/tex.raw"; }
  std::string gas() const { return dir + "/tex.gas"; }

  void Make(const Bytes& input, bool old) const {
    WriteFile(psd(), input);
    if (old) {
      WriteFile(raw(), kOldRaw);
      WriteFile(gas(), kOldGas);
    }
  }
  void ExpectOldIntact() const {
    EXPECT_EQ(ReadFile(raw()), kOldRaw);
    EXPECT_EQ(ReadFile(gas()), kOldGas);
  }
};

// ---------------------------------------------------------------------------------------
// A full disk: a small tmpfs mounted for the test and filled up to a chosen number of free
// pages. The 2048 x 2 image has two levels: 16 header bytes and 16384 bytes of level 0
// end inside the fifth page, and the 4096 bytes of level 1 need a sixth.

class SmallDisk {
 public:
  SmallDisk() {
    if (mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755") != 0)
      throw std::runtime_error(std::string("cannot mount a tmpfs (run the tests as root): ") +
                               std::strerror(errno));
  }
  ~SmallDisk() { umount2(dir_.path().c_str(), MNT_DETACH); }
  const std::string& path() const { return dir_.path(); }

  // Fills the disk, then frees exactly `pages` pages.
  void LeaveFree(uint64_t pages) {
    const std::string filler = dir_ / "filler";
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> page(4096, 'f');
    off_t full = 0;
    while (write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) full += 4096;
    ASSERT_EQ(errno, ENOSPC);
    ASSERT_EQ(ftruncate(fd, full - static_cast<off_t>(pages * 4096)), 0);
    close(fd);
    struct statvfs vfs;
    ASSERT_EQ(statvfs(path().c_str(), &vfs), 0);
    ASSERT_EQ(uint64_t{vfs.f_bavail} * vfs.f_frsize, pages * 4096) << "the disk has other free space";
  }

 private:
  TempDir dir_;
};

struct DiskFullCase {
  const char* name;
  uint64_t free_pages;
  bool old;
  int32_t expected;
};

class DiskFull : public testing::TestWithParam<DiskFullCase> {};

TEST_P(DiskFull, LeavesOldOutputsAndNoTemporary) {
  const DiskFullCase& c = GetParam();
  SmallDisk disk;
  Scene scene{disk.path()};
  scene.Make(RawPsd(2048, 2, 4, 3), c.old);
  ASSERT_NO_FATAL_FAILURE(disk.LeaveFree(c.free_pages));
  const std::set<std::string> before = List(disk.path());

  EXPECT_EQ(ConvertPelmor(scene.psd().c_str(), 0), c.expected);

  if (c.expected == 0) {
    EXPECT_EQ(SizeOf(scene.raw()), static_cast<off_t>(TextureSize(2048, 2)));
    EXPECT_EQ(ReadFile(scene.gas()), kOldGas);
    EXPECT_EQ(List(disk.path()), before);
  } else if (c.old) {
    scene.ExpectOldIntact();
    EXPECT_EQ(List(disk.path()), before);
  } else {
    EXPECT_FALSE(Exists(scene.raw())) << "a partial texture was left";
    std::set<std::string> after = List(disk.path());
    after.erase("tex.gas");  // the descriptor step runs after a failed write, if it fits
    EXPECT_EQ(after, before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, DiskFull,
    testing::Values(DiskFullCase{"AtTheHeader", 0, true, kDiskFull},
                    DiskFullCase{"InTheMiddleOfLevel0", 2, true, kDiskFull},
                    DiskFullCase{"AtTheLastLevel", 5, true, kDiskFull},
                    DiskFullCase{"InLevel0WithNoOldTexture", 2, false, kDiskFull},
                    DiskFullCase{"JustEnoughRoom", 6, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The texture fits and the descriptor does not: a descriptor is never rewritten once it
// exists, so a half-written one would stay broken for good. It must be absent instead,
// and the conversion a failure with the disk's code (the complete texture stays).
TEST(DiskFullDescriptor, ThatDoesNotFitIsNotLeftHalfWrittenAndIsReported) {
  SmallDisk disk;
  Scene scene{disk.path()};
  scene.Make(RawPsd(2048, 2, 4, 3), false);
  ASSERT_NO_FATAL_FAILURE(disk.LeaveFree(6));

  EXPECT_EQ(ConvertPelmor(scene.psd().c_str(), 0), kDiskFull);

  EXPECT_EQ(SizeOf(scene.raw()), static_cast<off_t>(TextureSize(2048, 2)));
  EXPECT_FALSE(Exists(scene.gas())) << "a descriptor of " << SizeOf(scene.gas()) << " bytes was left";
  EXPECT_EQ(List(disk.path()), (std::set<std::string>{"filler", "tex.psd", "tex.raw"}));
}

// ---------------------------------------------------------------------------------------
// Permissions, as the unprivileged test user (root would be let through).

struct PermissionCase {
  const char* name;
  bool old;
  mode_t folder, input, texture;
  int32_t expected;
};

class Permissions : public testing::TestWithParam<PermissionCase> {};

TEST_P(Permissions, AreReportedBeforeAnythingIsWritten) {
  const PermissionCase& c = GetParam();
  TempDir top;
  ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
  Scene scene{top / "textures"};
  ASSERT_EQ(mkdir(scene.dir.c_str(), 0755), 0);
  scene.Make(RawPsd(16, 16), c.old);
  GiveToTestUser(scene.dir);
  ASSERT_EQ(chmod(scene.psd().c_str(), c.input), 0);
  if (c.old) {
    ASSERT_EQ(chmod(scene.raw().c_str(), c.texture), 0);
  }
  ASSERT_EQ(chmod(scene.dir.c_str(), c.folder), 0);
  const std::set<std::string> before = List(scene.dir);

  const std::string psd = scene.psd();
  EXPECT_EQ(InChild([&] { return ConvertPelmor(psd.c_str(), 0); }, true), c.expected);

  ASSERT_EQ(chmod(scene.dir.c_str(), 0755), 0);
  EXPECT_EQ(List(scene.dir), before);
  if (c.old) scene.ExpectOldIntact();
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, Permissions,
    testing::Values(PermissionCase{"FolderReadOnly", true, 0555, 0644, 0644, kAccessDenied},
                    PermissionCase{"FolderReadOnlyNoOldTexture", false, 0555, 0644, 0644, kAccessDenied},
                    PermissionCase{"TextureReadOnly", true, 0755, 0644, 0444, kAccessDenied},
                    PermissionCase{"InputUnreadable", true, 0755, 0000, 0644, kAccessDenied}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Permissions, ReadOnlyDescriptorIsLeftAndTheTextureWritten) {
  TempDir top;
  ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
  Scene scene{top / "textures"};
  ASSERT_EQ(mkdir(scene.dir.c_str(), 0755), 0);
  scene.Make(RawPsd(16, 16), true);
  GiveToTestUser(scene.dir);
  ASSERT_EQ(chmod(scene.gas().c_str(), 0444), 0);
  const std::string psd = scene.psd();
  EXPECT_EQ(InChild([&] { return ConvertPelmor(psd.c_str(), 0); }, true), 0);
  EXPECT_EQ(SizeOf(scene.raw()), static_cast<off_t>(TextureSize(16, 16)));
  EXPECT_EQ(ReadFile(scene.gas()), kOldGas);
  EXPECT_EQ(List(scene.dir), (std::set<std::string>{"tex.gas", "tex.psd", "tex.raw"}));
}

// ---------------------------------------------------------------------------------------
// The input changes after a batch has listed it and before the conversion reaches it.

struct ChangeCase {
  const char* name;
  std::function<void(const Scene&)> change;
  int32_t expected;  // kAnyFailure: any non-zero code will do
};
constexpr int32_t kAnyFailure = INT32_MIN;

class InputChanged : public testing::TestWithParam<ChangeCase> {};

TEST_P(InputChanged, IsRefusedWithoutTouchingTheOutputs) {
  const ChangeCase& c = GetParam();
  TempDir dir;
  Scene scene{dir.path()};
  scene.Make(RawPsd(64, 64, 4, 9), true);
  c.change(scene);
  std::set<std::string> before = List(dir.path());

  // In a child: a hang or a crash fails the case instead of the whole suite.
  const std::string psd = scene.psd();
  const int32_t result = InChild([&] { return ConvertPelmor(psd.c_str(), 0); }, false, 20);
  if (c.expected == kAnyFailure)
    EXPECT_NE(result, 0);
  else
    EXPECT_EQ(result, c.expected);
  scene.ExpectOldIntact();
  EXPECT_EQ(List(dir.path()), before);
}

void Truncate(const Scene& s, off_t size) { ASSERT_EQ(truncate(s.psd().c_str(), size), 0); }

INSTANTIATE_TEST_SUITE_P(
    Reliability, InputChanged,
    testing::Values(
        ChangeCase{"Removed", [](const Scene& s) { unlink(s.psd().c_str()); }, kFileNotFound},
        ChangeCase{"TruncatedToEmpty", [](const Scene& s) { Truncate(s, 0); }, kEmptyFile},
        ChangeCase{"TruncatedInsideTheHeader", [](const Scene& s) { Truncate(s, 20); }, kInvalidData},
        ChangeCase{"TruncatedInsideTheSections", [](const Scene& s) { Truncate(s, 30); }, kInvalidData},
        ChangeCase{"TruncatedInsideTheImage", [](const Scene& s) { Truncate(s, 40 + 64 * 64 * 3); },
                   kInvalidData},
        ChangeCase{"ReplacedByText",
                   [](const Scene& s) { WriteFile(s.psd(), std::string("not an image at all")); },
                   -1},
        ChangeCase{"ReplacedByAFolder",
                   [](const Scene& s) {
                     unlink(s.psd().c_str());
                     ASSERT_EQ(mkdir(s.psd().c_str(), 0755), 0);
                   },
                   kAccessDenied},
        ChangeCase{"ReplacedByAPipe",
                   [](const Scene& s) {
                     unlink(s.psd().c_str());
                     ASSERT_EQ(mkfifo(s.psd().c_str(), 0644), 0);
                   },
                   kAnyFailure},
        ChangeCase{"ReplacedByADanglingLink",
                   [](const Scene& s) {
                     unlink(s.psd().c_str());
                     ASSERT_EQ(symlink("gone.psd", s.psd().c_str()), 0);
                   },
                   kFileNotFound}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputChanged, ReplacedByAnotherImageConvertsTheNewOne) {
  TempDir dir;
  Scene scene{dir.path()};
  scene.Make(RawPsd(64, 64, 4, 9), true);
  WriteFile(scene.psd(), RawPsd(8, 4, 3, 1));
  EXPECT_EQ(ConvertPelmor(scene.psd().c_str(), 0), 0);
  EXPECT_EQ(SizeOf(scene.raw()), static_cast<off_t>(TextureSize(8, 4)));
  EXPECT_EQ(ReadFile(scene.gas()), kOldGas);
  EXPECT_EQ(List(dir.path()), (std::set<std::string>{"tex.gas", "tex.psd", "tex.raw"}));
}

// Names taken by something other than a file: a folder where the texture goes is refused
// like a locked texture; one where the descriptor goes is left alone.
TEST(OutputsInTheWay, TextureNameTakenByAFolder) {
  TempDir dir;
  Scene scene{dir.path()};
  WriteFile(scene.psd(), RawPsd(4, 4));
  ASSERT_EQ(mkdir(scene.raw().c_str(), 0755), 0);
  WriteFile(scene.raw() + "/keep", kOldRaw);
  EXPECT_EQ(ConvertPelmor(scene.psd().c_str(), 0), kAccessDenied);
  EXPECT_EQ(ReadFile(scene.raw() + "/keep"), kOldRaw);
  EXPECT_EQ(List(dir.path()), (std::set<std::string>{"tex.psd", "tex.raw"}));
}

TEST(OutputsInTheWay, DescriptorNameTakenByAFolder) {
  TempDir dir;
  Scene scene{dir.path()};
  WriteFile(scene.psd(), RawPsd(4, 4));
  ASSERT_EQ(mkdir(scene.gas().c_str(), 0755), 0);
  EXPECT_EQ(ConvertPelmor(scene.psd().c_str(), 0), 0);
  EXPECT_EQ(SizeOf(scene.raw()), static_cast<off_t>(TextureSize(4, 4)));
  EXPECT_EQ(List(scene.gas()), std::set<std::string>{});
  EXPECT_EQ(List(dir.path()), (std::set<std::string>{"tex.gas", "tex.psd", "tex.raw"}));
}

// An editor that saves in place can shorten the document while it is being converted:
// cut to its header before each of the conversion's reads in turn, the document is
// refused with 13 and the old outputs stay; only when every read came before the cut does
// it convert, in full.
TEST(InputChanged, ShortenedBetweenTwoReadsOfTheConversion) {
  TempDir dir;
  Scene scene{dir.path()};
  const std::set<std::string> outputs{"tex.gas", "tex.psd", "tex.raw"};
  for (unsigned at = 1;; ++at) {
    ASSERT_LT(at, 1000u) << "the gate never let the conversion finish";
    SCOPED_TRACE("cut before read " + std::to_string(at));
    scene.Make(RawPsd(512, 512, 4, 9), true);
    const std::string psd = scene.psd();
    int32_t result = 0;
    bool reached = false;
    {
      ReadGate gate(psd, at, kPsdHeaderSize);
      result = InChild([&] { return ConvertPelmor(psd.c_str(), 0); }, false);
      reached = gate.Reached();
      ASSERT_EQ(gate.Cut(), reached) << "the file could not be cut";
    }
    if (!reached) {
      ASSERT_GT(at, 2u) << "the conversion read the document in fewer than two pieces";
      EXPECT_EQ(result, 0);
      EXPECT_EQ(SizeOf(scene.raw()), static_cast<off_t>(TextureSize(512, 512)));
      EXPECT_EQ(ReadFile(scene.gas()), kOldGas);
      EXPECT_EQ(List(dir.path()), outputs);
      std::printf("the conversion read the document in %u pieces\n", at - 1);
      break;
    }
    EXPECT_EQ(result, kInvalidData);
    // The size first: a texture written in place of the old one is not worth printing.
    EXPECT_EQ(SizeOf(scene.raw()), static_cast<off_t>(kOldRaw.size())) << "the old texture was replaced";
    if (SizeOf(scene.raw()) == static_cast<off_t>(kOldRaw.size())) scene.ExpectOldIntact();
    EXPECT_EQ(List(dir.path()), outputs);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace reliability
