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

// A channel's image data as a layer stores it: the compression word, then the rows, as the
// merged image of a one-channel document holds them.
Bytes ChannelData(const Bytes& plane, uint32_t side, uint16_t compression) {
  Psd one;
  one.width = one.height = side;
  one.channels = 1;
  one.compression = compression;
  one.planes = {plane};
  const Bytes doc = EncodePsd(one);
  return Bytes(doc.begin() + static_cast<ptrdiff_t>(ImageDataOffset(one)), doc.end());
}

void Put(Bytes& b, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A side x side RGBA document of four full-size layers in groups nested two deep, their
// channels stored with compression; flattened false: resource 0x0421 says the merged
// image is no real one, so the layers are composited.
Bytes LayeredDocument(uint32_t side, uint16_t compression, bool flattened) {
  Psd psd;
  psd.width = psd.height = side;
  psd.planes = PatternPlanes(side, side, 4, 3);
  static const uint8_t kNoRealMergedImage[] = {'8', 'B', 'I', 'M', 0x04, 0x21, 0, 0, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0};
  if (!flattened) psd.resources.assign(std::begin(kNoRealMergedImage), std::end(kNoRealMergedImage));
  const std::vector<Bytes> content = PatternPlanes(side, side, 4, 9);
  const Bytes data[4] = {ChannelData(content[0], side, compression), ChannelData(content[1], side, compression),
                         ChannelData(content[2], side, compression), ChannelData(content[3], side, compression)};
  // Bottom to top: two dividers that open the groups, the layers, the two groups.
  enum Kind { kLayer, kOpens, kGroup };
  const Kind kRecords[] = {kOpens, kOpens, kLayer, kLayer, kLayer, kLayer, kGroup, kGroup};
  Bytes info;
  Put(info, static_cast<uint32_t>(std::size(kRecords)), 2);
  for (const Kind kind : kRecords) {
    const uint32_t extent = kind == kLayer ? side : 0;
    for (uint32_t v : {0u, 0u, extent, extent}) Put(info, v, 4);
    Put(info, 4, 2);
    for (const int id : {-1, 0, 1, 2}) {
      Put(info, static_cast<uint16_t>(id), 2);
      Put(info, kind == kLayer ? static_cast<uint32_t>(data[id + 1].size()) : 2, 4);
    }
    static const uint8_t kNormal[] = {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0};
    info.insert(info.end(), std::begin(kNormal), std::end(kNormal));
    Bytes extra(12, 0);  // no mask, no ranges, no name
    if (kind != kLayer) {
      static const uint8_t kDivider[] = {'8', 'B', 'I', 'M', 'l', 's', 'c', 't', 0, 0, 0, 4, 0, 0, 0};
      extra.insert(extra.end(), std::begin(kDivider), std::end(kDivider));
      extra.push_back(kind == kOpens ? 3 : 1);
    }
    Put(info, static_cast<uint32_t>(extra.size()), 4);
    info.insert(info.end(), extra.begin(), extra.end());
  }
  for (const Kind kind : kRecords)
    for (const Bytes& d : data) {
      if (kind == kLayer)
        info.insert(info.end(), d.begin(), d.end());
      else
        info.resize(info.size() + 2, 0);
    }
  if (info.size() % 2) info.push_back(0);
  Put(psd.layers, static_cast<uint32_t>(info.size()), 4);
  psd.layers.insert(psd.layers.end(), info.begin(), info.end());
  Put(psd.layers, 0, 4);  // no global layer mask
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

// A composited document counts the layers' samples held decoded (ZIP channels only; raw
// and PackBits rows stay in the file) and the compositor's bands, whether the layers option
// asks for it or the document has no real merged image.
TEST(MemoryEstimate, CompositingCountsTheLayersDecodedWholeAndTheBands) {
  TempDir dir;
  constexpr uint32_t kSide = 1024;
  const uint64_t planes = uint64_t{16} * kSide * kSide;  // four layers of four channels
  pelmor::ConversionOptions layers;
  layers.layers = true;
  uint64_t extra[3] = {};  // what compositing adds
  for (uint16_t c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    const std::string with = dir / ("with" + std::to_string(c) + ".psd");
    const std::string without = dir / ("without" + std::to_string(c) + ".psd");
    WriteBytes(with, LayeredDocument(kSide, c, true));
    WriteBytes(without, LayeredDocument(kSide, c, false));
    const uint64_t saved = pelmor::EstimateConversionMemory(with.c_str());
    const uint64_t composited = pelmor::EstimateConversionMemory(with.c_str(), layers);
    EXPECT_GT(composited, saved);
    EXPECT_EQ(pelmor::EstimateConversionMemory(without.c_str()), composited);
    extra[c] = composited - saved;
    // Read whole, as the command's stages take it, the picture is composited as well.
    pelmor::ConversionOptions staged;
    staged.mipFilter = pelmor::MipFilter::Kaiser;
    pelmor::ConversionOptions stagedLayers = staged;
    stagedLayers.layers = true;
    EXPECT_GT(pelmor::EstimateConversionMemory(with.c_str(), stagedLayers),
              pelmor::EstimateConversionMemory(with.c_str(), staged));
  }
  EXPECT_GE(extra[1], extra[0]);
  EXPECT_LT(extra[1] - extra[0], planes / 16);  // where each row begins
  EXPECT_GE(extra[2], extra[0] + planes);
  EXPECT_LT(extra[2], extra[0] + planes + planes / 4);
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

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS").
uint64_t StatusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1));
  return 0;
}

// The resident memory a conversion adds at its peak, in KiB, measured in a child whose
// peak is reset first; -1 when it fails.
int32_t PeakKiB(const std::string& path) {
  return RunInChild([&] {
    std::ofstream("/proc/self/clear_refs") << "5";
    const uint64_t before = StatusKiB("VmRSS");
    if (ConvertPelmor(path.c_str(), 0) != PELMOR_OK) return -1;
    return static_cast<int32_t>(StatusKiB("VmHWM") - before);
  });
}

// A composite's threads take address space the limit above would count (stacks, arenas):
// its estimate is held against the resident peak instead, which it must cover without
// going far beyond.
TEST(MemoryEstimate, CoversTheResidentPeakOfACompositedConversion) {
  TempDir dir;
  for (uint16_t compression = 0; compression < 3; ++compression) {
    SCOPED_TRACE(compression);
    const std::string path = dir / ("layers" + std::to_string(compression) + ".psd");
    ASSERT_EQ(RunInChild([&] {
                WriteBytes(path, LayeredDocument(1024, compression, false));
                return 0;
              }),
              0);
    const int32_t peak = PeakKiB(path);
    ASSERT_GT(peak, 0);
    const uint64_t estimate = pelmor::EstimateConversionMemory(path.c_str());
    EXPECT_GE(estimate, uint64_t{static_cast<uint32_t>(peak)} * 1024);
    EXPECT_LT(estimate, uint64_t{static_cast<uint32_t>(peak)} * 1024 * 2 + (32 << 20));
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
