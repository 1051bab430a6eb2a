// The converter's fast paths against a plain, byte-at-a-time implementation of the format
// rules, on random documents of every accepted shape: 1 x 1, 1 x N, N x 1, square and
// oblong, 3 and 4 channels, raw and PackBits (well formed and arbitrary bytes).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "formats/psd/PackBits.h"
#include "PsdWriter.h"
#include "pelmor/pelmor.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ---- the reference, written straight from the rules ----

// One PackBits row with both counters signed 16-bit; bytes the data does not reach are 0.
void ReferencePackBitsRow(uint8_t* dst, const uint8_t* src, int32_t srcLength, int32_t width) {
  for (int32_t i = 0; i < width; ++i) dst[i] = 0;
  int16_t inLeft = static_cast<int16_t>(srcLength);
  int16_t rowLeft = static_cast<int16_t>(width);
  while (inLeft > 0 && rowLeft > 0) {
    const int n = static_cast<int8_t>(*src++);
    --inLeft;
    if (n == -128) continue;
    if (n >= 0) {
      int count = n + 1;
      if (count > rowLeft) count = rowLeft;
      if (count > inLeft) count = inLeft;
      for (int i = 0; i < count; ++i) *dst++ = *src++;
      inLeft = static_cast<int16_t>(inLeft - count);
      rowLeft = static_cast<int16_t>(rowLeft - count);
    } else {
      int count = 1 - n;
      if (count > rowLeft) count = rowLeft;
      if (inLeft == 0) break;
      const uint8_t value = *src++;
      for (int i = 0; i < count; ++i) *dst++ = value;
      --inLeft;
      rowLeft = static_cast<int16_t>(rowLeft - count);
    }
  }
}

struct Document {
  uint32_t width = 1, height = 1, channels = 4;
  bool packbits = false;
  Bytes planes;           // channels x height x width, as the file's planes decode
  std::vector<Bytes> rows;  // PackBits: each row's bytes in the file
};

// The whole Raw texture the rules describe for the decoded planes.
Bytes ReferenceTexture(const Document& d) {
  static const int offset[4] = {2, 1, 0, 3};
  const uint32_t w = d.width, h = d.height;
  Bytes level(size_t{w} * h * 4);
  for (uint32_t i = 0; i < 4; ++i)
    for (uint32_t j = 0; j < h; ++j)
      for (uint32_t k = 0; k < w; ++k)
        level[((size_t{h} - 1 - j) * w + k) * 4 + static_cast<size_t>(offset[i])] =
            i < d.channels ? d.planes[(size_t{i} * h + j) * w + k] : 255;

  uint16_t levels = 0;
  for (uint32_t lw = w, lh = h; lw >= 1 && lh >= 1; lw /= 2, lh /= 2) ++levels;
  Bytes out = {'i', 'p', 'a', 'R', '8', '8', '8', '8', 0, 0,
               static_cast<uint8_t>(levels), static_cast<uint8_t>(levels >> 8),
               static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
               static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8)};
  uint32_t lw = w, lh = h;
  while (lw >= 1 && lh >= 1) {
    out.insert(out.end(), level.begin(), level.begin() + static_cast<std::ptrdiff_t>(size_t{lw} * lh * 4));
    const uint32_t nw = lw / 2, nh = lh / 2;
    Bytes next(size_t{nw} * nh * 4);
    for (uint32_t y = 0; y < nh; ++y)
      for (uint32_t x = 0; x < nw; ++x)
        for (uint32_t c = 0; c < 4; ++c) {
          auto at = [&](uint32_t yy, uint32_t xx) { return unsigned{level[(size_t{yy} * lw + xx) * 4 + c]}; };
          next[(size_t{y} * nw + x) * 4 + c] =
              static_cast<uint8_t>((at(2 * y, 2 * x) + at(2 * y, 2 * x + 1) + at(2 * y + 1, 2 * x) + at(2 * y + 1, 2 * x + 1)) / 4);
        }
    level = std::move(next);
    lw = nw;
    lh = nh;
  }
  return out;
}

// ---- random documents ----

// Image content with the runs of real art: flat stretches, slow ramps and noise.
Bytes RandomPlane(std::mt19937& rng, size_t n) {
  Bytes p(n);
  size_t i = 0;
  while (i < n) {
    const size_t len = std::min<size_t>(n - i, 1 + rng() % 300);
    const uint8_t base = static_cast<uint8_t>(rng());
    switch (rng() % 3) {
      case 0: for (size_t k = 0; k < len; ++k) p[i + k] = base; break;
      case 1: for (size_t k = 0; k < len; ++k) p[i + k] = static_cast<uint8_t>(base + k / 3); break;
      default: for (size_t k = 0; k < len; ++k) p[i + k] = static_cast<uint8_t>(rng()); break;
    }
    i += len;
  }
  return p;
}

// An encoder that mixes every form a writer may use: runs of 2 to 128, literals of 1 to
// 128, and no-op 0x80 headers.
Bytes PackRow(std::mt19937& rng, const uint8_t* row, size_t width) {
  Bytes out;
  size_t i = 0;
  while (i < width) {
    if (rng() % 16 == 0) out.push_back(0x80);
    size_t run = 1;
    while (i + run < width && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    const size_t len = std::min<size_t>({width - i, 1 + rng() % 128});
    out.push_back(static_cast<uint8_t>(len - 1));
    out.insert(out.end(), row + i, row + i + len);
    i += len;
  }
  return out;
}

// Arbitrary bytes as a row: literals and runs that overrun the row or the data, repeat
// headers as the last byte, empty rows. The planes are whatever the rules make of them.
Bytes GarbageRow(std::mt19937& rng, size_t width) {
  const size_t n = rng() % 5 == 0 ? 0 : rng() % (width + 40);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

Document RandomDocument(std::mt19937& rng, uint32_t w, uint32_t h, uint32_t channels, int kind) {
  Document d;
  d.width = w;
  d.height = h;
  d.channels = channels;
  d.packbits = kind != 0;
  d.planes.resize(size_t{channels} * w * h);
  for (uint32_t c = 0; c < channels; ++c) {
    Bytes plane = RandomPlane(rng, size_t{w} * h);
    std::copy(plane.begin(), plane.end(), d.planes.begin() + static_cast<std::ptrdiff_t>(size_t{c} * w * h));
  }
  if (d.packbits) {
    for (size_t r = 0; r < size_t{channels} * h; ++r) {
      uint8_t* row = d.planes.data() + r * w;
      if (kind == 1) {
        d.rows.push_back(PackRow(rng, row, w));
      } else {
        d.rows.push_back(GarbageRow(rng, w));
        ReferencePackBitsRow(row, d.rows.back().data(), static_cast<int32_t>(d.rows.back().size()),
                             static_cast<int32_t>(w));
      }
    }
  }
  return d;
}

Bytes PsdBytes(const Document& d, std::mt19937& rng) {
  pelmor_test::Psd psd;
  psd.width = d.width;
  psd.height = d.height;
  psd.channels = static_cast<uint16_t>(d.channels);
  // Sections of varied length in front of the image move it to any alignment.
  for (Bytes* section : {&psd.colourMode, &psd.resources, &psd.layers}) {
    const uint32_t len = rng() % 4 == 0 ? 0 : rng() % 23;
    for (uint32_t i = 0; i < len; ++i) section->push_back(static_cast<uint8_t>(rng()));
  }
  psd.compression = d.packbits ? 1 : 0;
  if (d.packbits)
    psd.rows = d.rows;
  else
    psd.planes = pelmor_test::CountedPlanes(d.width, d.height, psd.channels, [&d](size_t i) { return d.planes[i]; });
  return pelmor_test::EncodePsd(psd);
}

Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ReferenceCompare : public ::testing::Test {
 protected:
  void SetUp() override {
    // A name of its own: other runs of this suite may share the temporary folder.
    std::string name = "pelmor-reference-";
    name += ::testing::UnitTest::GetInstance()->current_test_info()->name();
    name += '-';
    name += std::to_string(std::random_device{}());
    dir_ = fs::temp_directory_path() / name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Converts d and compares the whole texture with the reference; false on a mismatch.
  void Check(const Document& d, std::mt19937& rng, const std::string& what) {
    const fs::path psd = dir_ / "doc.psd";
    {
      const Bytes bytes = PsdBytes(d, rng);
      std::ofstream out(psd, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_EQ(ConvertPelmor(psd.string().c_str(), 0), 0) << what;
    const Bytes got = ReadAll(dir_ / "doc.raw");
    const Bytes want = ReferenceTexture(d);
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(unsigned{got[i]}, unsigned{want[i]}) << what << ": first difference at byte " << i;
  }

  fs::path dir_;
};

struct Shape {
  uint32_t width, height;
};

const Shape kShapes[] = {{1, 1},  {1, 2},   {2, 1},   {1, 64},  {64, 1},  {1, 256}, {256, 1},
                         {2, 2},  {4, 4},   {8, 2},   {2, 8},   {16, 16}, {32, 8},  {8, 32},
                         {64, 64}, {128, 32}, {32, 128}, {256, 64}, {128, 128}, {512, 4}, {4, 512}};

TEST_F(ReferenceCompare, EveryShapeChannelCountAndCompression) {
  std::mt19937 rng(1234567);
  const char* kinds[] = {"raw", "PackBits", "arbitrary PackBits bytes"};
  for (const Shape& s : kShapes)
    for (uint32_t channels : {3u, 4u})
      for (int kind = 0; kind < 3; ++kind) {
        const Document d = RandomDocument(rng, s.width, s.height, channels, kind);
        Check(d, rng, std::to_string(s.width) + "x" + std::to_string(s.height) + ", " + std::to_string(channels) +
                          " channels, " + kinds[kind]);
        if (HasFatalFailure()) return;
      }
}

TEST_F(ReferenceCompare, LargeWidthsAcrossTheVectorLoops) {
  // Widths around and well past any block size a fast loop works in.
  std::mt19937 rng(7654321);
  for (const Shape& s : {Shape{2048, 2}, Shape{4096, 1}, Shape{1, 4096}, Shape{1024, 16}})
    for (uint32_t channels : {3u, 4u})
      for (int kind = 0; kind < 3; ++kind) {
        Check(RandomDocument(rng, s.width, s.height, channels, kind), rng,
              std::to_string(s.width) + "x" + std::to_string(s.height) + ", " + std::to_string(channels) +
                  " channels, kind " + std::to_string(kind));
        if (HasFatalFailure()) return;
      }
}

TEST(ReferencePackBits, RowDecoderMatchesTheRulesOnArbitraryBytes) {
  // Row by row, with the destination surrounded by guard bytes that must stay untouched.
  std::mt19937 rng(42);
  for (int iteration = 0; iteration < 20000; ++iteration) {
    const size_t width = iteration % 3 == 0 ? 1 + rng() % 8 : 1 + rng() % 700;
    Bytes src = iteration % 2 ? GarbageRow(rng, width) : PackRow(rng, RandomPlane(rng, width).data(), width);
    if (iteration % 7 == 0 && !src.empty()) src.resize(rng() % src.size());  // cut short anywhere
    Bytes want(width);
    ReferencePackBitsRow(want.data(), src.data(), static_cast<int32_t>(src.size()), static_cast<int32_t>(width));
    Bytes got(width + 64, 0xCD);
    pelmor::DecodePackBitsRow(got.data() + 32, src.data(), src.size(), width);
    for (size_t i = 0; i < 32; ++i) {
      ASSERT_EQ(got[i], 0xCD) << "wrote before the row, iteration " << iteration;
      ASSERT_EQ(got[32 + width + i], 0xCD) << "wrote past the row, iteration " << iteration;
    }
    ASSERT_EQ(Bytes(got.begin() + 32, got.begin() + 32 + static_cast<std::ptrdiff_t>(width)), want)
        << "iteration " << iteration << ", width " << width << ", " << src.size() << " bytes";
  }
}

}  // namespace
