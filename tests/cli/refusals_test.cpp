// What convert refuses to do to the files it is given, and how it says so.
#include <gtest/gtest.h>

#include "Command.h"
#include "PsdWriter.h"
#include "TestFiles.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

using pelmor_cli_test::Lines;
using pelmor_cli_test::RunPelmor;
using pelmor_test::Bytes;
using pelmor_test::TempDir;

Bytes Document(uint32_t w, uint32_t h) {
  pelmor_test::Psd psd;
  psd.width = w;
  psd.height = h;
  psd.channels = 4;
  psd.planes = pelmor_test::PatternPlanes(w, h, 4, 1);
  return pelmor_test::EncodePsd(psd);
}

// cp wall.psd wall.raw; pelmor convert wall.raw: the document stays, nothing is written.
TEST(Refusals, DocumentNamedLikeItsTexture) {
  TempDir dir;
  const Bytes document = Document(4, 4);
  pelmor_test::WriteBytes(dir / "wall.raw", document);
  const auto o = RunPelmor({"convert", dir / "wall.raw"});
  EXPECT_EQ(o.exitCode, 1);
  ASSERT_FALSE(Lines(o.out).empty());
  EXPECT_EQ(Lines(o.out)[0],
            dir / "wall.raw" + ": its texture would be written over the document itself (rename the document)");
  EXPECT_EQ(pelmor_test::ReadBytes(dir / "wall.raw"), document);
  EXPECT_EQ(pelmor_test::ListDir(dir.Path()), std::vector<std::string>{"wall.raw"});
}

// A name that a .gas cannot hold is refused, naming the character, and nothing written.
TEST(Refusals, NameThatADescriptorCannotHold) {
  for (const std::string name : {"br[ck]et", "se;mi"}) {
    TempDir dir;
    pelmor_test::WriteBytes(dir / (name + ".psd"), Document(4, 4));
    const auto o = RunPelmor({"convert", dir / (name + ".psd")});
    EXPECT_EQ(o.exitCode, 1);
    ASSERT_FALSE(Lines(o.out).empty());
    const std::string c = name == "se;mi" ? "';'" : "'['";
    EXPECT_EQ(Lines(o.out)[0],
              dir / (name + ".psd") + ": the name holds " + c + ", which a .gas descriptor cannot hold; rename the document");
    EXPECT_EQ(pelmor_test::ListDir(dir.Path()), std::vector<std::string>{name + ".psd"});
  }
}

// A dry run asks the converter's own checks with the options given, so it promises only
// what the run does: a side that is not a power of two is refused, unless resized.
TEST(Refusals, DryRunAppliesTheTextureOptions) {
  TempDir dir;
  pelmor_test::WriteBytes(dir / "npot.psd", Document(6, 4));
  const auto refused = RunPelmor({"convert", "--dry-run", dir / "npot.psd"});
  EXPECT_EQ(refused.exitCode, 1);
  ASSERT_FALSE(Lines(refused.out).empty());
  EXPECT_EQ(Lines(refused.out)[0].rfind(dir / "npot.psd: would be refused: ", 0), 0u) << Lines(refused.out)[0];
  const auto resized = RunPelmor({"convert", "--dry-run", "--resize", "nearest", dir / "npot.psd"});
  EXPECT_EQ(resized.exitCode, 0);
  EXPECT_EQ(Lines(resized.out), (std::vector<std::string>{dir / "npot.psd", "Dry run: 1 to convert"}));
  EXPECT_EQ(pelmor_test::ListDir(dir.Path()), std::vector<std::string>{"npot.psd"});
}

#if !defined(_WIN32)
// A FIFO is refused at once by every subcommand that reads a file, never waited on.
TEST(Refusals, FifoIsNotARegularFile) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "f.psd").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir / "f.raw").c_str(), 0644), 0);
  const auto convert = RunPelmor({"convert", dir / "f.psd"});
  EXPECT_EQ(convert.exitCode, 1);
  EXPECT_EQ(Lines(convert.out).at(0), dir / "f.psd" + ": not a regular file");
  for (const std::string& file : {dir / "f.psd", dir / "f.raw"}) {
    const auto inspect = RunPelmor({"inspect", file});
    EXPECT_EQ(inspect.exitCode, 1);
    EXPECT_EQ(Lines(inspect.out), (std::vector<std::string>{file, "  cannot be read: not a regular file"}));
  }
}
#endif

}  // namespace
