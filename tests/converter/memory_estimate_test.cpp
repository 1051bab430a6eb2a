// The memory a conversion is estimated to take before it starts: enough for what the
// conversion holds, for every way the image data is stored, and not grossly more.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/ConversionMemory.h"
#include "PsdWriter.h"
#include "TestFiles.h"
#include "formats/Picture.h"
#include "pelmor/pelmor.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#endif

namespace {

using namespace pelmor_test;

Bytes Document(uint32_t side, uint16_t compression, uint16_t version = 1) {
  Psd psd;
  psd.width = side;
  psd.height = side;
  psd.channels = 4;
  psd.version = version;
  psd.compression = compression;
  psd.planes.assign(4, Bytes(size_t{side} * side, 0x5A));  // what they hold does not matter here
  return EncodePsd(psd);
}

// The input's own size and its rounding: nothing else is allocated for it.
void ExpectInputOnly(const std::string& path, size_t size) {
  const uint64_t estimate = pelmor::EstimateConversionMemory(path.c_str());
  EXPECT_GE(estimate, size) << path;
  EXPECT_LT(estimate, size + (1 << 20)) << path;
}

TEST(MemoryEstimate, WhatCannotBeConvertedCountsItsInputOnly) {
  TempDir dir;
  EXPECT_EQ(pelmor::EstimateConversionMemory((dir / "missing.psd").c_str()), 0u);
  const Bytes notPsd(5000, 'x');
  WriteBytes(dir / "text.psd", notPsd);
  ExpectInputOnly(dir / "text.psd", notPsd.size());
  Psd wide;
  wide.width = 300;  // not a power of two: refused from the header
  wide.height = 256;
  wide.planes = PatternPlanes(300, 256, 4, 1);
  const Bytes refused = EncodePsd(wide);
  WriteBytes(dir / "wide.psd", refused);
  ExpectInputOnly(dir / "wide.psd", refused.size());
  Bytes cut = Document(64, 1);
  cut.resize(30);  // the header, then the file ends within the section lengths
  WriteBytes(dir / "cut.psd", cut);
  ExpectInputOnly(dir / "cut.psd", cut.size());
}

TEST(MemoryEstimate, InflatedPlanesCountOnlyForZip) {
  TempDir dir;
  constexpr uint32_t kSide = 2048;
  const uint64_t planes = uint64_t{4} * kSide * kSide;
  uint64_t estimate[4] = {};
  uint64_t size[4] = {};
  for (uint16_t c = 0; c < 4; ++c) {
    const Bytes doc = Document(kSide, c);
    std::string name = std::to_string(c);
    name += ".psd";
    const std::string path = dir / name;
    WriteBytes(path, doc);
    size[c] = doc.size();
    estimate[c] = pelmor::EstimateConversionMemory(path.c_str());
    SCOPED_TRACE(c);
    EXPECT_GE(estimate[c], size[c] + planes / 3);  // the levels below level 0 at least
  }
  // Raw and PackBits data are read a row at a time; ZIP data is inflated whole first.
  EXPECT_LT(estimate[0] - size[0], planes);
  EXPECT_LT(estimate[1] - size[1], planes);
  EXPECT_GE(estimate[2] - size[2], planes + planes / 3);
  EXPECT_GE(estimate[3] - size[3], planes + planes / 3);
  // The large document layout (PSB) is read as well.
  const Bytes psb = Document(kSide, 2, 2);
  WriteBytes(dir / "large.psb", psb);
  EXPECT_GE(pelmor::EstimateConversionMemory((dir / "large.psb").c_str()), psb.size() + planes + planes / 3);
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// With exactly the estimate in address space beyond what the process holds, the conversion
// succeeds. Large blocks are mapped afresh, so that each counts.
int32_t ConvertWithAddressSpace(const std::string& path, uint64_t extra) {
  return RunInChild([&] {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t bytes = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra;
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
    return ConvertPelmor(path.c_str(), 0);
  });
}

TEST(MemoryEstimate, IsEnoughForTheConversion) {
  TempDir dir;
  const struct {
    const char* name;
    uint16_t compression;
    uint16_t version;
  } kCases[] = {{"raw", 0, 1}, {"packbits", 1, 1}, {"zip", 2, 1}, {"zip-predicted", 3, 1}, {"psb-packbits", 1, 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    name += ".psd";
    const std::string path = dir / name;
    // Made in a child, so that this process holds no freed room the conversion could reuse.
    ASSERT_EQ(RunInChild([&] {
                WriteBytes(path, Document(2048, c.compression, c.version));
                return 0;
              }),
              0);
    const uint64_t estimate = pelmor::EstimateConversionMemory(path.c_str());
    EXPECT_EQ(ConvertWithAddressSpace(path, estimate), PELMOR_OK);
  }
}
#endif

}  // namespace

// Pictures the command reads whole: the estimate holds at least the input, the decoded
// picture and its levels, found from the picture's own header for every kind.
TEST(MemoryEstimate, PicturesDecodedWholeCountThePictureAndItsLevels) {
  pelmor::ConversionOptions command;
  command.strict = false;
  pelmor::ConversionOptions kaiser = command;
  kaiser.mipFilter = pelmor::MipFilter::Kaiser;
  size_t checked = 0;
  for (const char* folder : {"png", "jpeg", "pictures"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(PELMOR_FIXTURE_DIR) + "/" + folder)) {
      const std::string path = entry.path().string();
      const std::string ext = entry.path().extension().string();
      if (ext == ".rgba" || ext == ".txt" || ext == ".rgb") continue;
      const std::optional<Bytes> file = ReadBytes(path);
      ASSERT_TRUE(file) << path;
      pelmor::Image image;
      if (pelmor::DecodePicture(file->data(), file->size(), image) != PELMOR_OK) continue;
      const uint64_t level0 = uint64_t{image.width} * image.height * 4;
      const uint64_t box = pelmor::EstimateConversionMemory(path.c_str(), command);
      EXPECT_GE(box, file->size() + level0 + level0 / 3) << path;
      EXPECT_GT(pelmor::EstimateConversionMemory(path.c_str(), kaiser), box) << path;
      ++checked;
    }
  }
  EXPECT_GT(checked, 50u);
}
