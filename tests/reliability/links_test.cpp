// Links around a conversion: a texture that is the document through a link is refused,
// and a texture reached through a link is replaced where it lies.
#include "support/Files.h"

#include <pelmor/pelmor.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace reliability {
namespace {

// The texture's name is a link (symbolic or hard) to the document itself: converting
// would replace the document with its own texture.
TEST(Links, TextureThatIsTheDocumentIsRefused) {
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    TempDir dir;
    const Bytes document = RawPsd(4, 4, 4);
    WriteFile(dir / "wall.psd", document);
    if (symbolic)
      ASSERT_EQ(symlink("wall.psd", (dir / "wall.raw").c_str()), 0);
    else
      ASSERT_EQ(link((dir / "wall.psd").c_str(), (dir / "wall.raw").c_str()), 0);

    EXPECT_EQ(ConvertPelmor((dir / "wall.psd").c_str(), 0), PELMOR_ERROR_FILE_EXISTS);

    EXPECT_EQ(ReadFile(dir / "wall.psd"), std::string(document.begin(), document.end()));
    EXPECT_EQ(List(dir.path()), (std::set<std::string>{"wall.psd", "wall.raw"}));
  }
}

// A replaced texture keeps the permission bits it had.
TEST(Replace, KeepsThePermissionBits) {
  for (const mode_t mode : {0600, 0640, 0604}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    WriteFile(dir / "wall.psd", RawPsd(4, 4, 4));
    WriteFile(dir / "wall.raw", std::string("old texture"));
    ASSERT_EQ(chmod((dir / "wall.raw").c_str(), mode), 0);
    EXPECT_EQ(ConvertPelmor((dir / "wall.psd").c_str(), 0), 0);
    struct stat st {};
    ASSERT_EQ(stat((dir / "wall.raw").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(SizeOf(dir / "wall.raw"), static_cast<off_t>(TextureSize(4, 4)));
  }
}

// A texture that is a symbolic link stays one: the file it leads to (through a chain of
// links, relative or absolute, even one that does not exist yet) is replaced, and no
// temporary file is left in either folder.
TEST(Links, TextureLinkedElsewhereIsReplacedWhereItLeads) {
  struct Case {
    const char* name;
    bool exists;    // the file at the end of the links
    bool absolute;  // the link's own text
    bool chain;     // a link to a link
  };
  for (const Case& c : {Case{"relative", true, false, false}, Case{"absolute", true, true, false},
                        Case{"chain", true, false, true}, Case{"dangling", false, false, false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "art").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "game").c_str(), 0755), 0);
    WriteFile(dir / "art/wall.psd", RawPsd(4, 4, 4));
    if (c.exists) {
      WriteFile(dir / "game/wall.raw", std::string("old texture"));
      ASSERT_EQ(chmod((dir / "game/wall.raw").c_str(), 0600), 0);
    }
    const std::string target = c.absolute ? dir / "game/wall.raw" : "../game/wall.raw";
    if (c.chain) {
      ASSERT_EQ(symlink(target.c_str(), (dir / "art/step.raw").c_str()), 0);
      ASSERT_EQ(symlink("step.raw", (dir / "art/wall.raw").c_str()), 0);
    } else {
      ASSERT_EQ(symlink(target.c_str(), (dir / "art/wall.raw").c_str()), 0);
    }

    EXPECT_EQ(ConvertPelmor((dir / "art/wall.psd").c_str(), 0), 0);

    struct stat st {};
    ASSERT_EQ(lstat((dir / "art/wall.raw").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(SizeOf(dir / "game/wall.raw"), static_cast<off_t>(TextureSize(4, 4)));
    ASSERT_EQ(stat((dir / "game/wall.raw").c_str(), &st), 0);
    if (c.exists) {
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    EXPECT_EQ(List(dir / "game"), std::set<std::string>{"wall.raw"});
    std::set<std::string> art{"wall.gas", "wall.psd", "wall.raw"};
    if (c.chain) art.insert("step.raw");
    EXPECT_EQ(List(dir / "art"), art);
  }
}

}  // namespace
}  // namespace reliability
