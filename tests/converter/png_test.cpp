// DecodePng against Pillow's and ImageMagick's readings of files they wrote, and on
// files cut short or lying about themselves.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "PictureFiles.h"
#include "formats/Png.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

using namespace pelmor_test;
using pelmor::DecodePng;
using pelmor::Image;

namespace {

// Calls the PNG decoder itself, so a bad signature has to be refused by it and not by the
// detection of kinds.
ConvertResult Decode(const Bytes& file, Image& image) { return DecodePng(file.data(), file.size(), image); }

// PNG numbers are stored high byte first.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
// Reads four bytes without a check, so at + 4 must lie within the buffer.
uint32_t Get32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// A chunk's CRC made right again after its data was changed.
void FixCrc(Bytes& png, size_t chunk) {
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC. The stored length is
  // used to find the CRC, so it must be true when this is called.
  const uint32_t length = Get32(png, chunk);
  // The CRC covers the type and the data but not the length. For an IHDR at 8, with 13 bytes of
  // data, it covers 17 bytes from 12 and is stored at 29.
  Put32(png, chunk + 8 + length, uint32_t(crc32(0, png.data() + chunk + 4, uInt(length + 4))));
}

// Where each chunk begins.
std::vector<size_t> Chunks(const Bytes& png) {
  std::vector<size_t> at;
  // Starts after the 8-byte signature and steps by the data's length plus the 12 bytes around it.
  // The lengths are believed, so this is for whole files only.
  for (size_t p = 8; p + 12 <= png.size(); p += 12 + Get32(png, p)) at.push_back(p);
  return at;
}

Bytes Chunk(const char* type, const Bytes& data) {
  Bytes c(12 + data.size());
  Put32(c, 0, uint32_t(data.size()));
  std::memcpy(c.data() + 4, type, 4);
  // An empty vector may give a null pointer, which memcpy must not get even for 0 bytes; IEND
  // takes this path.
  if (!data.empty()) std::memcpy(c.data() + 8, data.data(), data.size());
  // Has to come last, since it reads the length, type and data set above.
  FixCrc(c, 0);
  return c;
}

// A grey PNG of the given sides and depth whose rows are all 0, compressed by zlib.
Bytes BlankGreyPng(uint32_t width, uint32_t height, uint8_t depth) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The bytes left at 0 choose grey, the standard compression and filter methods and no
  // interlacing.
  Bytes ihdr(13);
  Put32(ihdr, 0, width);
  Put32(ihdr, 4, height);
  ihdr[8] = depth;
  const Bytes header = Chunk("IHDR", ihdr);
  png.insert(png.end(), header.begin(), header.end());
  // Each row is one filter byte, here 0 for none, and its texels rounded up to whole bytes. At one
  // bit, 32768 texels take 4097 bytes and 32769 take 4098.
  const Bytes raw(size_t{height} * ((size_t{width} * depth + 7) / 8 + 1), 0);
  // Goes in as the room in the buffer and comes back from compress2 as the bytes used, to which
  // idat is then cut.
  uLongf packed = compressBound(uLong(raw.size()));
  Bytes idat(packed);
  EXPECT_EQ(compress2(idat.data(), &packed, raw.data(), uLong(raw.size()), 9), Z_OK);
  idat.resize(packed);
  const Bytes data = Chunk("IDAT", idat), end = Chunk("IEND", {});
  png.insert(png.end(), data.begin(), data.end());
  png.insert(png.end(), end.begin(), end.end());
  return png;
}

// Each name stands for two fixtures, the .png and the .rgba it must decode to, so a new entry
// needs both.
const char* const kPictures[] = {
    "pillow-grey-1",
    "imagemagick-grey-1",
    "imagemagick-grey-1-interlaced",
    "imagemagick-grey-2",
    "imagemagick-grey-2-interlaced",
    "imagemagick-grey-4",
    "imagemagick-grey-4-interlaced",
    "pillow-grey-8",
    "pillow-grey-8-trns",
    "pillow-grey-16",
    "imagemagick-grey-16",
    "imagemagick-grey-16-interlaced",
    "imagemagick-grey-16-trns",
    "pillow-greyalpha-8",
    "imagemagick-greyalpha-16",
    "imagemagick-greyalpha-16-interlaced",
    "pillow-rgb-8",
    "pillow-rgb-8-trns",
    "imagemagick-rgb-16",
    "imagemagick-rgb-16-interlaced",
    "imagemagick-rgb-16-trns",
    "pillow-rgba-8",
    "pillow-rgba-8-gamma",  // gAMA, cHRM and iCCP, all ignored
    "pillow-rgba-8-32x16",
    "imagemagick-rgba-8-interlaced",
    "imagemagick-rgba-16",
    "imagemagick-rgba-16-interlaced",
    "pillow-palette-1",
    "pillow-palette-1-trns",
    "pillow-palette-2",
    "pillow-palette-2-trns",
    "pillow-palette-4",
    "pillow-palette-4-trns",
    "pillow-palette-8",
    "pillow-palette-8-trns",
    "imagemagick-palette-trns",
    "imagemagick-palette-trns-interlaced",
};

}  // namespace

TEST(Png, EveryKindReadsAsPillowOrImageMagickReadsIt) {
  for (const char* name : kPictures) {
    SCOPED_TRACE(name);
    const Bytes file = Fixture(std::string("png/") + name + ".png");
    const Bytes expected = Fixture(std::string("png/") + name + ".rgba");
    Image image;
    // No tolerance is given below: the texels must equal the other program's reading byte for
    // byte.
    ASSERT_EQ(Decode(file, image), PELMOR_OK);
    EXPECT_FALSE(image.matted);
    EXPECT_EQ(size_t{image.width} * image.height * 4, expected.size());
    EXPECT_EQ(image.texels.size(), size_t{image.width} * image.height * 4);
    // Compared as a bool, so a failure doesn't print both pictures.
    EXPECT_TRUE(TopDownRgba(image) == expected);
  }
}

// Every cut, at every byte: a chunk, its length, its CRC, the last IEND byte.
TEST(Png, CutAnywhereIsInvalidData) {
  ExpectEveryCutRefused(DecodePng, "png",
                        {"pillow-rgba-8", "imagemagick-rgb-16-interlaced", "pillow-palette-4-trns",
                         "imagemagick-rgba-16", "imagemagick-grey-2-interlaced"},
                        ".png");
}

TEST(Png, LyingOrDamagedFilesAreInvalidData) {
  const Bytes good = Fixture("png/pillow-rgb-8.png");
  ASSERT_FALSE(good.empty());
  // IHDR follows the 8-byte signature. The edits below take the second chunk to be IDAT, which the
  // next line makes sure of; a fixture with another chunk between them would send them to the
  // wrong bytes.
  const size_t ihdr = 8, idat = Chunks(good).at(1);
  ASSERT_EQ(std::memcmp(good.data() + idat + 4, "IDAT", 4), 0);
  // change gets the offsets at which the two chunks begin. It is a plain function pointer, so the
  // lambdas can't capture anything.
  struct Case {
    const char* what;
    void (*change)(Bytes&, size_t ihdr, size_t idat);
  };
  // Where a field is changed, the CRC is made right again, so that the refusal must come from the
  // field and not from the checksum. The fixture is 13 x 11, which takes 11 * 40 = 440 bytes of
  // rows; a width of 14 would need 473 and a height of 12 would need 480. The sides lie at 8 and
  // 12 from the chunk's start, depth at 16, colour type at 17, filter method at 19 and interlacing
  // at 20.
  const Case cases[] = {
      {"wider than its data", [](Bytes& b, size_t h, size_t) { Put32(b, h + 8, 14), FixCrc(b, h); }},
      {"taller than its data", [](Bytes& b, size_t h, size_t) { Put32(b, h + 12, 12), FixCrc(b, h); }},
      {"width 0", [](Bytes& b, size_t h, size_t) { Put32(b, h + 8, 0), FixCrc(b, h); }},
      {"height 0", [](Bytes& b, size_t h, size_t) { Put32(b, h + 12, 0), FixCrc(b, h); }},
      {"width above 32768", [](Bytes& b, size_t h, size_t) { Put32(b, h + 8, 32769), FixCrc(b, h); }},
      {"height above 32768", [](Bytes& b, size_t h, size_t) { Put32(b, h + 12, 32769), FixCrc(b, h); }},
      {"width 2^31", [](Bytes& b, size_t h, size_t) { Put32(b, h + 8, 0x80000000u), FixCrc(b, h); }},
      {"30000 x 30000 in a few hundred bytes",
       [](Bytes& b, size_t h, size_t) { Put32(b, h + 8, 30000), Put32(b, h + 12, 30000), FixCrc(b, h); }},
      {"bit depth 3", [](Bytes& b, size_t h, size_t) { b[h + 16] = 3, FixCrc(b, h); }},
      {"colour type 5", [](Bytes& b, size_t h, size_t) { b[h + 17] = 5, FixCrc(b, h); }},
      {"unknown filter method", [](Bytes& b, size_t h, size_t) { b[h + 19] = 1, FixCrc(b, h); }},
      {"interlace method 2", [](Bytes& b, size_t h, size_t) { b[h + 20] = 2, FixCrc(b, h); }},
      {"IHDR CRC wrong", [](Bytes& b, size_t h, size_t) { b[h + 8 + 13] ^= 1; }},
      {"IDAT CRC wrong", [](Bytes& b, size_t, size_t d) { b[d + 8 + Get32(b, d)] ^= 1; }},
      {"IDAT longer than the file", [](Bytes& b, size_t, size_t d) { Put32(b, d, Get32(b, d) + 100000); }},
      {"IDAT length 2^31", [](Bytes& b, size_t, size_t d) { Put32(b, d, 0x80000000u); }},
      {"zlib stream damaged", [](Bytes& b, size_t, size_t d) { b[d + 8] ^= 0xFF, FixCrc(b, d); }},
      {"a row filter of 5", [](Bytes& b, size_t, size_t d) {
         // An uncompressed stream whose first row's filter byte is 5.
         Bytes raw(11 * (13 * 3 + 1), 0);
         // Row filters go from 0 to 4, so 5 is the first unknown one. The size and the stream are
         // right, which leaves this byte as the only fault.
         raw[0] = 5;
         uLongf n = compressBound(uLong(raw.size()));
         Bytes z(n);
         compress2(z.data(), &n, raw.data(), uLong(raw.size()), 0);
         z.resize(n);
         const Bytes c = Chunk("IDAT", z);
         // Taken from the old chunk's length, before it is erased; the new chunk brings its own
         // length and CRC.
         const size_t end = d + 12 + Get32(b, d);
         b.erase(b.begin() + long(d), b.begin() + long(end));
         b.insert(b.begin() + long(d), c.begin(), c.end());
       }},
      {"signature wrong", [](Bytes& b, size_t, size_t) { b[1] = 'Q'; }},
      {"IDAT before IHDR", [](Bytes& b, size_t h, size_t) { std::memcpy(b.data() + h + 4, "IDAT", 4), FixCrc(b, h); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = good;
    c.change(file, ihdr, idat);
    // Starts from a known image, to show that a refusal leaves the caller's image as it was.
    Image image = Untouched();
    EXPECT_EQ(Decode(file, image), PELMOR_ERROR_INVALID_DATA);
    EXPECT_TRUE(IsUntouched(image));
  }
}

TEST(Png, LargestSidesAreReadAndLargerRefused) {
  // 32768 x 1 and 1 x 32768, one bit a texel: cheap to make, at the limit.
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{32768, 1}, {1, 32768}}) {
    Image image;
    ASSERT_EQ(Decode(BlankGreyPng(w, h, 1), image), PELMOR_OK);
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    // A grey of 0 with no transparency reads as opaque black.
    EXPECT_EQ(image.texels[0], 0);
    EXPECT_EQ(image.texels[3], 255);
  }
  Image image = Untouched();
  // The file really holds a row of 32769 texels, so only the limit on the sides can refuse it.
  EXPECT_EQ(Decode(BlankGreyPng(32769, 1, 1), image), PELMOR_ERROR_INVALID_DATA);
  EXPECT_TRUE(IsUntouched(image));
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// 16384 x 16384 texels need 1 GiB; a process allowed much less gets 8 when the file
// holds them, and 13, before any memory is sought, when the file is too small to.
TEST(Png, PictureThatCannotBeHeldIsOutOfMemory) {
  // Both files are made here, before the child limits its memory. The rows of the large one are
  // 16384 * 2049 bytes of zeros, about 32 MiB, which zlib packs very small.
  const Bytes large = BlankGreyPng(16384, 16384, 1);
  Bytes lying = BlankGreyPng(16, 16, 1);
  // The sides are at 16 and 20, as IHDR begins at 8. The data still holds only 16 rows of 3 bytes.
  Put32(lying, 16, 16384), Put32(lying, 20, 16384), FixCrc(lying, 8);
  const std::pair<const Bytes*, ConvertResult> cases[] = {{&large, PELMOR_ERROR_NOT_ENOUGH_MEMORY},
                                                          {&lying, PELMOR_ERROR_INVALID_DATA}};
  for (const auto& [file, expected] : cases) {
    // The limit is set in a child, so it doesn't stay with the tests that run afterwards.
    const int32_t result = RunInChild([&] {
      // 512 MiB of address space, half of what the texels need.
      const rlimit limit{512u << 20, 512u << 20};
      // -100 is neither expected result, so a limit that couldn't be set fails the test and
      // doesn't pass unnoticed.
      if (setrlimit(RLIMIT_AS, &limit) != 0) return int32_t{-100};
      Image image;
      return DecodePng(file->data(), file->size(), image);
    });
    EXPECT_EQ(result, expected);
  }
}
#endif
