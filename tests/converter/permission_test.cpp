// Cases that need file permissions to hold: run as an unprivileged user (root ignores
// them), by tests/converter/run-as-test-user, natively and under Wine.
#include <gtest/gtest.h>

#include <cstdlib>

#include "PsdWriter.h"
#include "TestFiles.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace pelmor_test;

namespace {

Bytes Document() {
  Psd psd;
  psd.width = psd.height = 8;
  psd.channels = 4;
  psd.planes = PatternPlanes(8, 8, 4, 5);
  return EncodePsd(psd);
}

const Bytes kOldTexture = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};

// The folder the runner made unwritable for us, with image.psd in it.
std::string LockedFolder() {
  const char* dir = std::getenv("PELMOR_LOCKED_DIR");
  if (!dir) return {};
#if defined(_WIN32)
  if (dir[0] == '/') {  // under Wine the runner names a Unix folder: drive Z: holds it
    std::string path = std::string("Z:") + dir;
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
#endif
  return dir;
}

}  // namespace

TEST(Permissions, RunAsAnUnprivilegedUser) {
#if !defined(_WIN32)
  ASSERT_NE(geteuid(), 0u) << "run through tests/converter/run-as-test-user";
#endif
  ASSERT_FALSE(LockedFolder().empty()) << "PELMOR_LOCKED_DIR is not set";
}

TEST(Permissions, UnwritableFolder) {
  const std::string dir = LockedFolder();
  ASSERT_FALSE(dir.empty());
  const std::vector<std::string> before = ListDir(dir);
  ASSERT_EQ(before, std::vector<std::string>{"image.psd"});
  EXPECT_EQ(ConvertPelmor((dir + kSep + "image.psd").c_str(), 0), 5);
  EXPECT_EQ(ListDir(dir), before);
}

TEST(Permissions, ReadOnlyTexture) {
  TempDir dir;
  WriteBytes(dir / "image.psd", Document());
  WriteBytes(dir / "image.raw", kOldTexture);
#if defined(_WIN32)
  ASSERT_TRUE(SetFileAttributesA((dir / "image.raw").c_str(), FILE_ATTRIBUTE_READONLY));
#else
  ASSERT_EQ(chmod((dir / "image.raw").c_str(), 0444), 0);
#endif
  EXPECT_EQ(ConvertAndRelease(dir / "image.psd"), 5);
  EXPECT_EQ(ReadBytes(dir / "image.raw"), kOldTexture);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"image.raw"});
}

#if !defined(_WIN32)
TEST(Permissions, UnreadableDocument) {
  TempDir dir;
  WriteBytes(dir / "image.psd", Document());
  ASSERT_EQ(chmod((dir / "image.psd").c_str(), 0), 0);
  EXPECT_EQ(ConvertPelmor((dir / "image.psd").c_str(), 0), 5);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"image.psd"});
}
#endif
