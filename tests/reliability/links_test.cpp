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

}  // namespace
}  // namespace reliability
