// The 32-bit pelmor.exe with -j 8 over eight documents of 16384 x 16384: each conversion
// holds about 360 MiB, so all eight at once would not fit in the process's 2 GiB; jobs
// wait for room instead, and every document converts. The textures (1.4 GB each) are
// checked by size and their two ends, and removed at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Command.h"
#include "PsdWriter.h"
#include "TestFiles.h"

namespace {

using pelmor_cli_test::Lines;
using pelmor_cli_test::RunPelmor;
using namespace pelmor_test;

TEST(ConvertWithinMemory, EightLargeDocumentsAllConvertInA32BitProcess) {
  constexpr uint32_t kSide = 16384;
  constexpr int kDocuments = 8;
  TempDir dir;
  {
    Psd psd;
    psd.width = psd.height = kSide;
    psd.channels = 4;
    psd.compression = 1;
    const Bytes grey(kSide, 0x40);
    psd.rows.assign(size_t{kSide} * 4, PackBitsRow(grey.data(), grey.size()));
    const Bytes document = EncodePsd(psd);
    for (int i = 0; i < kDocuments; ++i) WriteBytes(dir / ("big" + std::to_string(i) + ".psd"), document);
  }

  const auto o = RunPelmor({"convert", "-j", "8", dir.Path()});

  uint64_t levels = 0;
  for (uint64_t side = kSide; side >= 1; side /= 2) levels += side * side * 4;
  std::string expected;
  for (int i = 0; i < kDocuments; ++i) {
    const std::string name = "big" + std::to_string(i);
    expected += dir / (name + ".psd") + ": Done\n";
    const std::string raw = dir / (name + ".raw");
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(raw, ec), 16 + levels) << raw;
    {
      std::ifstream in(raw, std::ios::binary);
      char head[16] = {}, last[4] = {};
      in.read(head, sizeof head);
      in.seekg(-4, std::ios::end);
      in.read(last, sizeof last);
      EXPECT_EQ(std::string(head, 8), std::string("ipaR8888", 8)) << raw;
      EXPECT_EQ(std::string(last, 4), std::string(4, '\x40')) << raw;  // the 1 x 1 level: every channel 0x40
    }
    std::filesystem::remove(raw, ec);
  }
  expected += "Processing Complete: 8 converted, 0 errors\n";
  EXPECT_EQ(pelmor_cli_test::Lines(o.out), pelmor_cli_test::Lines(expected));
  EXPECT_EQ(o.exitCode, 0);
}

}  // namespace
