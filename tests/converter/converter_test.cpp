// The converter through its one export, and its decoding and texture steps.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "ConversionOptions.h"
#include "OptionsEntry.h"
#include "formats/psd/PackBits.h"
#include "formats/psd/PsdHeader.h"
#include "PictureFiles.h"
#include "PsdWriter.h"
#include "pipeline/Decision.h"
#include "pipeline/Streamed.h"
#include "pipeline/TexturePaths.h"
#include "pipeline/WholeImage.h"
#include "raw/RawFormat.h"
#include "TestFiles.h"
#include "platform/FileAccess.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#endif

using namespace pelmor_test;

namespace {

// Version, depth and colour mode stay at the defaults of Psd, which describe a document the
// converter accepts, so a test changes just the field it is about. Compression 0 is raw, 1
// PackBits, 2 ZIP and 3 ZIP with prediction.
Psd Image(uint32_t w, uint32_t h, uint16_t channels, uint16_t compression = 0, uint32_t seed = 1) {
  Psd psd;
  psd.width = w;
  psd.height = h;
  psd.channels = channels;
  psd.compression = compression;
  psd.planes = PatternPlanes(w, h, channels, seed);
  return psd;
}

// The first list is taken by value and grown, so calls can be nested and a caller's own buffer
// stays unchanged.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The expected texture is worked out from the planes alone. Compression, version and section
// contents play no part, so documents encoded differently can be held to the same bytes.
Bytes Expected(const Psd& psd) { return ExpectedRaw(psd.width, psd.height, psd.channels, psd.planes); }

// One conversion of image.psd in a fresh folder, optionally beside an existing texture
// and descriptor; what the folder holds afterwards (the input is removed by then).
struct Outcome {
  ConvertResult result = 0;
  std::vector<std::string> files;
  // An empty optional stands for a file that isn't there, which keeps it apart from a file of no
  // bytes.
  std::optional<Bytes> raw, gas;
};

// The caller owns the folder, so it can put an old texture there first and look at the folder
// again afterwards. The listing is taken after the conversion and therefore also shows leftovers
// such as a half-written file.
Outcome ConvertIn(const TempDir& dir, const Bytes& psd, uint32_t reserved = 0) {
  WriteBytes(dir / "image.psd", psd);
  Outcome o;
  o.result = ConvertAndRelease(dir / "image.psd", reserved);
  o.files = ListDir(dir.Path());
  o.raw = ReadBytes(dir / "image.raw");
  o.gas = ReadBytes(dir / "image.gas");
  return o;
}

Outcome Convert(const Bytes& psd, uint32_t reserved = 0) {
  TempDir dir;
  return ConvertIn(dir, psd, reserved);
}

const std::vector<std::string> kNothing;
// Compared element by element with what ListDir returns, so the order matters: .gas before .raw.
const std::vector<std::string> kBoth = {"image.gas", "image.raw"};
// Shares no prefix with a real texture, which starts with "ipaR", so a partial overwrite can't
// pass for the old file.
const Bytes kOldTexture = {'o', 'l', 'd', ' ', 't', 'e', 'x', 't', 'u', 'r', 'e'};

// The name goes in twice, in the head line and as layer1texture1. The rest is 108 bytes with CRLF
// line ends, so "wall" gives 108 + 2 * 4 = 116 bytes, the size the Descriptor test checks.
std::string DescriptorFor(const std::string& name) {
  return "[t:tsd,n:" + name + "]\r\n{\r\n  b dither = true;\r\n  b hasalpha = true;\r\n    layer1texture1 = " + name +
         ";\r\n  i texturedetail = 0;\r\n}\r\n";
}

}  // namespace

// Some cases break two rules at once to pin the order. 16 bits per channel at 300 x 300 gives -2,
// so the format is judged before the sides. 65536 is a power of two and passes the -3 check, but
// doesn't fit the two bytes a side has in the texture's header, and is refused as invalid data.
TEST(Header, ChecksRunInOrderAndRefuseWithoutWriting) {
  struct Case {
    const char* what;
    // Runs after the planes were made for 4 x 4 and doesn't remake them. A case that changes the
    // sides must therefore be settled by the header, since the pixel data no longer matches it.
    std::function<void(Psd&)> change;
    ConvertResult expected;
  };
  const Case cases[] = {
      {"16 bits per channel, 300 x 300", [](Psd& p) { p.depth = 16; p.width = p.height = 300; }, -2},
      {"greyscale", [](Psd& p) { p.mode = 1; }, -2},
      {"CMYK", [](Psd& p) { p.mode = 4; }, -2},
      {"5 channels", [](Psd& p) { p.channels = 5; }, -2},
      {"2 channels", [](Psd& p) { p.channels = 2; }, -2},
      {"300 x 256", [](Psd& p) { p.width = 300; p.height = 256; }, -3},
      {"256 x 0", [](Psd& p) { p.width = 256; p.height = 0; }, -3},
      {"width 2^31", [](Psd& p) { p.width = 0x80000000u; }, -3},
      {"width 65536", [](Psd& p) { p.width = 65536; }, PELMOR_ERROR_INVALID_DATA},
      {"height 65536", [](Psd& p) { p.height = 65536; }, PELMOR_ERROR_INVALID_DATA},
      {"version 7 is not looked at", [](Psd& p) { p.version = 7; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Psd psd = Image(4, 4, 4);
    c.change(psd);
    const Outcome o = Convert(EncodePsd(psd));
    EXPECT_EQ(o.result, c.expected);
    EXPECT_EQ(o.files, c.expected == 0 ? kBoth : kNothing);
  }

  Bytes junkReserved = EncodePsd(Image(2, 2, 3));
  // Bytes 6 to 11 are the reserved part of the PSD header. Junk there must not refuse the
  // document.
  for (size_t i = 6; i < 12; ++i) junkReserved[i] = 0xA5;
  EXPECT_EQ(Convert(junkReserved).result, 0);
  Bytes notPsd = EncodePsd(Image(2, 2, 3));
  // Turns the signature "8BPS" into "8BPD", so its last byte has to be compared too.
  notPsd[3] = 'D';
  EXPECT_EQ(Convert(notPsd).result, -1);

  const Bytes full = EncodePsd(Image(2, 2, 4));
  struct Short {
    const char* what;
    Bytes bytes;
    ConvertResult expected;
  };
  // Six bytes of GIF give -1 although they are far too few for a header, so a wrong signature is
  // reported before a short file. Two bytes can't hold a signature, and 25 are one less than the
  // 26 of a PSD header; both give invalid data.
  const Short shorts[] = {
      {"GIF header", {'G', 'I', 'F', '8', '9', 'a'}, -1},
      {"2 bytes", {'8', 'B'}, PELMOR_ERROR_INVALID_DATA},
      {"25 bytes", Bytes(full.begin(), full.begin() + 25), PELMOR_ERROR_INVALID_DATA},
  };
  for (const Short& s : shorts) {
    SCOPED_TRACE(s.what);
    const Outcome o = Convert(s.bytes);
    EXPECT_EQ(o.result, s.expected);
    EXPECT_EQ(o.files, kNothing);
  }
}

TEST(Header, IsPowerOfTwo) {
  for (int32_t v : {1, 2, 4, 1024, 1 << 30}) EXPECT_TRUE(pelmor::IsPowerOfTwo(v)) << v;
  // INT32_MIN has a single bit set, so a test that just counts bits would accept it. A width of
  // 2^31 is the same bit pattern, and the header test expects -3 for it.
  for (int32_t v : {0, 3, 6, 300, -2, INT32_MIN}) EXPECT_FALSE(pelmor::IsPowerOfTwo(v)) << v;
}

// The sections get different lengths, 3, 5 and 7 bytes, so each cut or patched length lands in one
// known field. With the 26-byte header and three 4-byte lengths the compression word is at 26 + 7
// + 9 + 11 = 53.
TEST(Layout, ShortOrLyingDocumentsAreRefusedAndTheOldTextureKept) {
  Psd packed = Image(8, 4, 4, 1);
  packed.colourMode = Bytes(3, 1);
  packed.resources = Bytes(5, 2);
  packed.layers = Bytes(7, 3);
  const Bytes good = EncodePsd(packed);
  const size_t image = ImageDataOffset(packed);  // the compression word
  // Two bytes of compression word, then a 2-byte count for each of 4 rows in each of 4 channels:
  // 53 + 2 + 32 = 87.
  const size_t rows = image + 2 + 2 * 4 * 4;     // after the counts table

  auto cut = [](Bytes b, size_t size) { b.resize(size); return b; };
  // PSD numbers are big-endian, so the highest byte goes first: i = 0 shifts by 24, i = 3 by 0.
  auto put32 = [](Bytes b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    return b;
  };
  // The image is set up as raw and just the word is changed before encoding, so the same 8 x 4 RGB
  // picture serves for valid and for unknown compression words.
  auto withCompression = [](uint16_t word) {
    Psd p = Image(8, 4, 3, 0);
    p.compression = word;
    return EncodePsd(p);
  };
  Psd zip = Image(8, 4, 3, 2);
  const Bytes zipped = EncodePsd(zip);
  const size_t zipData = ImageDataOffset(zip) + 2;
  Bytes zipBroken = zipped;
  // The first two bytes, the zlib header, are left alone, so the damage is met while inflating and
  // not at the first look at the stream.
  for (size_t i = zipData + 2; i < zipped.size(); ++i) zipBroken[i] ^= 0x5A;
  Psd zipShort = zip;
  // The stream itself is complete and ends properly, but inflates to 95 bytes where 8 x 4 x 3
  // needs 96. The decoder has to compare the amount, not just the stream's own end.
  zipShort.planes.back().pop_back();  // one byte less than the image holds
  Psd wideLayers = Image(4, 4, 3, 1);
  wideLayers.version = 2;
  Bytes psbHuge = EncodePsd(wideLayers);
  // Version 2 stores the layer length in 8 bytes, and as this document has no layer data they sit
  // right before the compression word. A 1 in the high half makes the length 2^32; a reader that
  // kept the low 32 bits would see 0 and accept it.
  psbHuge = put32(psbHuge, ImageDataOffset(wideLayers) - 8, 1);  // high half of the 8-byte length
  Bytes countTooLong = good;
  // The last byte of the table is the low byte of the last big-endian count. One more makes that
  // row end one byte past the file.
  countTooLong[rows - 1] = static_cast<uint8_t>(countTooLong[rows - 1] + 1);  // last row claims one more

  struct Case {
    const char* what;
    Bytes bytes;
  };
  // The cut sizes follow the layout above: 28 leaves two of the four length bytes at 26, and 26 +
  // 4 + 2 leaves two of the three colour mode bytes.
  const Case cases[] = {
      {"ends in the colour mode length", cut(good, 28)},
      {"ends in the colour mode data", cut(good, 26 + 4 + 2)},
      {"ends in the resources length", cut(good, 26 + 4 + 3 + 2)},
      {"ends in the layer section", cut(good, image - 1)},
      {"ends in the compression word", cut(good, image + 1)},
      {"ends in the counts table", cut(good, image + 2 + 7)},
      {"ends in the last row", cut(good, good.size() - 1)},
      {"colour mode length past the end", put32(good, 26, 0xFFFFFFFFu)},
      {"resources length past the end", put32(good, 26 + 4 + 3, 1000)},
      {"layer length past the end", put32(good, 26 + 4 + 3 + 4 + 5, 0x7FFFFFFFu)},
      {"version 2 layer length above 4 GiB", psbHuge},
      {"row counts past the end", countTooLong},
      {"raw data one byte short", cut(withCompression(0), withCompression(0).size() - 1)},
      {"compression 4", withCompression(4)},
      {"compression 0x0105", withCompression(0x0105)},
      {"ZIP without data", cut(zipped, zipData)},
      {"ZIP stream damaged", zipBroken},
      {"ZIP stream cut short", cut(zipped, zipped.size() - 6)},
      {"ZIP stream one byte short of the image", EncodePsd(zipShort)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteBytes(dir / "image.raw", kOldTexture);
    const Outcome o = ConvertIn(dir, c.bytes);
    EXPECT_EQ(o.result, PELMOR_ERROR_INVALID_DATA);
    // No image.gas either: these documents are refused before the descriptor step, unlike a failed
    // write, which still leaves a descriptor.
    EXPECT_EQ(o.files, std::vector<std::string>{"image.raw"});
    EXPECT_EQ(o.raw, kOldTexture);
  }
}

#if !defined(_WIN32)
// An editor saving in place may shorten the document after it was opened. Its rows are
// read only as they are decoded, so rows the file no longer holds must refuse the
// texture, never leave it made of whatever the buffer held. (A Windows mapping keeps the
// file from being shortened.)
TEST(Layout, DocumentShortenedWhileReadIsRefused) {
  // Any options with work to do will serve here; they send the last case through
  // ConvertWholeImage, which must notice lost rows just as the streamed path does.
  pelmor::ConversionOptions stages;
  stages.unmatte = stages.bleed = true;
  struct Case {
    const char* what;
    Psd psd;
    const pelmor::ConversionOptions* options;  // nullptr: the library's own path
  };
  const Case cases[] = {
      {"PackBits rows made ahead", Image(1024, 1024, 4, 1, 3), nullptr},
      {"raw rows", Image(64, 32, 3, 0, 4), nullptr},
      {"ZIP stream", Image(64, 32, 4, 2, 5), nullptr},
      {"PackBits through the stages", Image(256, 256, 4, 1, 6), &stages},
  };
  for (const Case& c : cases) {
    const Bytes bytes = EncodePsd(c.psd);
    const size_t data = ImageDataOffset(c.psd) + 2;
    // 0 is a control run without shortening. The other two cut the image data in half and take off
    // its last byte; both keep the header and the sections, so the loss shows up in the rows.
    for (const size_t keep : {size_t{0}, data + (bytes.size() - data) / 2, bytes.size() - 1}) {
      SCOPED_TRACE(std::string(c.what) + ", shortened to " + std::to_string(keep) + " bytes");
      TempDir dir;
      const std::string path = dir / "image.psd";
      WriteBytes(path, bytes);
      WriteBytes(dir / "image.raw", kOldTexture);
      pelmor::platform::MappedInput input;
      ASSERT_EQ(input.Open(path.c_str(), true), 0u);
      // ReadPsdHeader reads straight from Data(), so the header's bytes are asked for first, while
      // the file still has its full length.
      input.Need(input.Data(), pelmor::kPsdHeaderSize);
      if (keep) {
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(keep)), 0);
      }
      const pelmor::PsdHeader header = pelmor::ReadPsdHeader(input.Data());
      pelmor::ConversionReport report;
      // The pipelines are called directly and not through the export, because the file has to
      // shrink between opening and converting.
      const ConvertResult r = c.options ? pelmor::ConvertWholeImage(path.c_str(), input, header, *c.options, report)
                                        : pelmor::ConvertImage(path.c_str(), input, header, false, report);
      if (keep == 0) {  // as it was: the texture is made
        EXPECT_EQ(r, PELMOR_OK);
        // The stages may change the colours, so the bytes are compared just for the plain path.
        if (!c.options) {
          EXPECT_EQ(ReadBytes(dir / "image.raw"), Expected(c.psd));
        }
        continue;
      }
      EXPECT_EQ(r, PELMOR_ERROR_INVALID_DATA);
      // The document is still listed because nothing here removes it; ConvertAndRelease, which
      // does, isn't used.
      EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"image.psd", "image.raw"}));
      EXPECT_EQ(ReadBytes(dir / "image.raw"), kOldTexture);
    }
  }
}
#endif

TEST(Texture, SmallImagesByteForByte) {
  Psd red;  // 1 x 1, opaque pure red
  // Planes are in the order red, green, blue, alpha, while a texel is stored blue, green, red,
  // alpha.
  red.planes = {{255}, {0}, {0}, {255}};
  // The 16-byte header: "ipaR", "8888", two zero bytes, then level count, width and height as
  // 2-byte little-endian numbers, here all 1. The single texel follows.
  const Bytes redRaw = {'i', 'p', 'a', 'R', '8', '8', '8', '8', 0, 0, 1, 0, 1, 0, 1, 0, 0x00, 0x00, 0xFF, 0xFF};
  EXPECT_EQ(Convert(EncodePsd(red)).raw, redRaw);

  // 2 x 2 without alpha; rows top first: red 1 2 / 3 3, green 255 255 / 255 254.
  Psd rgb;
  rgb.width = rgb.height = 2;
  // Without an alpha plane every texel gets alpha 255, in the smaller level as well.
  rgb.channels = 3;
  rgb.planes = {{1, 2, 3, 3}, {255, 255, 255, 254}, {10, 20, 30, 40}};
  const Bytes rgbRaw = {
      'i', 'p', 'a', 'R', '8', '8', '8', '8', 0, 0, 2, 0, 2, 0, 2, 0,
      30, 255, 3, 255, 40, 254, 3, 255,  // bottom row: the first pixel is the bottom-left one
      10, 255, 1, 255, 20, 255, 2, 255,  // top row: the last pixel of level 0 is the top-right one
      25, 254, 2, 255,                   // means 100/4, 1019/4, 9/4 and 255, remainders dropped
  };
  for (uint16_t compression : {0, 1}) {
    rgb.compression = compression;
    EXPECT_EQ(Convert(EncodePsd(rgb)).raw, rgbRaw) << "compression " << compression;
  }
}

// The chain ends with the level whose shorter side is 1. 256 x 64 halves down to 4 x 1, which is 7
// levels and 21844 texels, so 16 + 4 * 21844 = 87392 bytes. 1 x 8 starts with a side of 1 and has
// one level.
TEST(Texture, ChainLengths) {
  struct Case {
    uint32_t w, h;
    uint16_t levels;
    size_t size;
  };
  const Case cases[] = {
      {256, 64, 7, 87392},
      {1, 1, 1, 20},
      {1, 8, 1, 16 + 32},
      {512, 512, 10, 16 + 4 * (512 * 512 + 256 * 256 + 128 * 128 + 64 * 64 + 32 * 32 + 16 * 16 + 64 + 16 + 4 + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const Psd psd = Image(c.w, c.h, 4, 1);
    const Outcome o = Convert(EncodePsd(psd));
    ASSERT_EQ(o.result, 0);
    // The lines below read through the optional, so the test stops here if there is no texture.
    ASSERT_TRUE(o.raw);
    EXPECT_EQ(o.raw->size(), c.size);
    // The level count is little-endian at offset 10 of the texture.
    EXPECT_EQ((*o.raw)[10] | (*o.raw)[11] << 8, c.levels);
    EXPECT_EQ(*o.raw, Expected(psd));
  }
}

// Words 256 and 257 decode like 0 and 1, so the low byte picks the method; 0x0105, refused in the
// Layout test, has a low byte of 5.
TEST(Decoding, EveryEncodingGivesTheSameTexture) {
  struct Case {
    const char* what;
    uint16_t channels, compression, version;
    // Sizes in bytes of the filler put in the three sections before the image data. The converter
    // has to step over them, whatever their length.
    size_t colour, resources, layers;
    uint32_t w = 64, h = 16;
  };
  const Case cases[] = {
      {"raw RGBA", 4, 0, 1, 0, 0, 0},
      {"raw RGB with every section filled", 3, 0, 1, 768, 31, 9},
      {"PackBits RGBA", 4, 1, 1, 0, 12, 0},
      {"PackBits RGB", 3, 1, 1, 5, 0, 40},
      {"word 256 is raw", 4, 256, 1, 0, 0, 0},
      {"word 257 is PackBits", 3, 257, 1, 0, 0, 0},
      {"ZIP", 4, 2, 1, 0, 3, 0},
      {"ZIP with prediction", 3, 3, 1, 0, 0, 2},
      {"version 2 raw", 4, 0, 2, 0, 0, 11},
      {"version 2 PackBits, 4-byte row counts", 4, 1, 2, 2, 2, 6},
      {"version 2 ZIP with prediction", 4, 3, 2, 0, 0, 0},
      // Large enough to be written on a thread of its own, PackBits rows made on several
      // threads in any order.
      {"large raw RGBA", 4, 0, 1, 0, 0, 0, 1024, 512},
      {"large PackBits RGB", 3, 1, 1, 0, 0, 0, 512, 2048},
      {"large PackBits RGBA", 4, 1, 1, 0, 0, 0, 1024, 512},
      {"large version 2 PackBits RGBA", 4, 1, 2, 0, 0, 0, 2048, 1024},
      {"large ZIP RGBA", 4, 2, 1, 0, 0, 0, 1024, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Psd psd = Image(c.w, c.h, c.channels, c.compression, 7);
    psd.version = c.version;
    // Each section is filled with a value of its own, so image data read from a wrong offset would
    // give wrong texels.
    psd.colourMode = Bytes(c.colour, 0xC1);
    psd.resources = Bytes(c.resources, 0xC2);
    psd.layers = Bytes(c.layers, 0xC3);
    // The reserved argument has all bits set here and is 0 in the other tests; neither may change
    // the result.
    const Outcome o = Convert(EncodePsd(psd), 0xFFFFFFFFu);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.files, kBoth);
    EXPECT_EQ(o.raw, Expected(psd));
  }
}

// A header byte n of 0 to 127 copies the next n + 1 bytes, 129 to 255 repeats the next byte 257 -
// n times, and 0x80 does nothing. So 0xFE 7 means three sevens, of which a row of two takes two.
// Whatever the input doesn't fill must be 0, and neither buffer may be overrun.
TEST(Decoding, PackBitsRows) {
  struct Case {
    const char* what;
    Bytes src;
    Bytes row;
  };
  const Case cases[] = {
      {"0x80 writes nothing", {0x80, 0x01, 'a', 'b'}, {'a', 'b'}},
      {"literal longer than the row", {0x03, 1, 2, 3, 4}, {1, 2}},
      {"literal longer than the input", {0x05, 1, 2}, {1, 2, 0, 0}},
      {"repeat longer than the row", {0xFE, 7}, {7, 7}},
      {"repeat header as the last byte", {0x00, 9, 0xFD}, {9, 0, 0, 0}},
      {"no input", {}, {0, 0, 0}},
      {"repeat then literal", {0xFD, 5, 0x01, 6, 7}, {5, 5, 5, 5, 6, 7}},
      {"input left over", {0xFF, 3, 0x00, 4}, {3, 3}},
      {"short literal, then only 0x80", Cat({0x02, 1, 2, 3}, Bytes(14, 0x80)), Cat({1, 2, 3}, Bytes(17, 0))},
      {"short repeat, then only 0x80", Cat({0xFE, 7}, Bytes(15, 0x80)), Cat({7, 7, 7}, Bytes(17, 0))},
      {"runs across a long row", Cat(Cat({0x7F}, Bytes(128, 5)), {0x81, 6, 0x00, 7}), Cat(Cat(Bytes(128, 5), Bytes(128, 6)), {7, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with a value no case expects, so a byte the decoder leaves unwritten shows up instead
    // of passing for a 0.
    Bytes row(c.row.size(), 0xEE);
    pelmor::DecodePackBitsRow(row.data(), c.src.data(), c.src.size(), row.size());
    EXPECT_EQ(row, c.row);
  }

  // Each row starts where the counts table says, whatever the decoder used of the one
  // before; a row of count 0 stays 0.
  Psd psd;
  psd.width = psd.height = 2;
  psd.channels = 3;
  psd.compression = 1;
  // Three channels of two rows, plane by plane. The first row holds a literal of 4 for a row of 2,
  // so 3 and 4 are dropped and the next row still starts at its own 0xFF. The third row is the
  // empty one and gives the two zeros at the start of green.
  const Bytes rowData[6] = {{0x03, 1, 2, 3, 4}, {0xFF, 5}, {}, {0xFF, 6, 0x80, 0x80}, {0x01, 7, 8}, {0xFF, 9}};
  Bytes doc = EncodePsd(psd);  // header and sections, compression word last
  // All counts come before any row data. Each is 2 bytes big-endian, and the rows are so short
  // that the high byte is 0.
  for (const Bytes& r : rowData) doc.insert(doc.end(), {0, static_cast<uint8_t>(r.size())});
  for (const Bytes& r : rowData) doc.insert(doc.end(), r.begin(), r.end());
  // Set after encoding, since the rows were written by hand; these planes just feed Expected.
  psd.planes = {{1, 2, 5, 5}, {0, 0, 6, 6}, {7, 8, 9, 9}};
  EXPECT_EQ(Convert(doc).raw, Expected(psd));
}

TEST(Paths, StemAndTextureName) {
  struct PathCase {
    const char* input;
    const char* raw;
    const char* name;
  };
  // The extension is looked for at the end of the path, so "C:\x.psd\image" keeps its folder and
  // gets .raw added, and "c.tar.psd" loses just the last part. A file called just ".psd" has an
  // empty stem, and the name then falls back to the whole base path, folder included.
  const PathCase paths[] = {
      {"C:\\textures\\wall.psd", "C:\\textures\\wall.raw", "wall"},
      {"C:/textures/wall.psd", "C:/textures/wall.raw", "wall"},
      {"wall.psd", "wall.raw", "wall"},
      {"C:\\x.psd\\image", "C:\\x.psd\\image.raw", "image"},
      {"a.b/c.tar.psd", "a.b/c.tar.raw", "c.tar"},
      {"C:\\textures\\.psd", "C:\\textures\\.raw", "C:\\textures\\"},
  };
  for (const PathCase& c : paths) {
    SCOPED_TRACE(c.input);
    const pelmor::TexturePaths p = pelmor::MakeTexturePaths(c.input);
    EXPECT_EQ(p.raw, c.raw);
    EXPECT_EQ(pelmor::TextureName(p.base), c.name);
  }

  // Through the export, in real folders.
  const Bytes doc = EncodePsd(Image(4, 4, 3));
  TempDir dir;
  // A folder that itself ends in .psd, with a document without extension inside. Both outputs must
  // land in the folder and none beside it.
  MakeDir(dir / "x.psd");
  WriteBytes(dir / "x.psd" + kSep + "image", doc);
  EXPECT_EQ(ConvertAndRelease(dir / "x.psd" + kSep + "image"), 0);
  EXPECT_EQ(ListDir(dir / "x.psd"), kBoth);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"x.psd"});

  MakeDir(dir / "only");
  const std::string bare = dir / "only" + kSep + ".psd";
  WriteBytes(bare, doc);
  EXPECT_EQ(ConvertAndRelease(bare), 0);
  EXPECT_EQ(ListDir(dir / "only"), (std::vector<std::string>{".gas", ".raw"}));
  // value_or turns an absent descriptor into an empty one, so the comparison fails with a message
  // instead of throwing.
  EXPECT_EQ(ReadBytes(dir / "only" + kSep + ".gas").value_or(Bytes()), [&] {
    const std::string d = DescriptorFor(dir / "only" + kSep);
    return Bytes(d.begin(), d.end());
  }());
}

TEST(Descriptor, WrittenOnceAndNeverTouched) {
  TempDir dir;
  WriteBytes(dir / "wall.psd", EncodePsd(Image(8, 8, 4)));
  ASSERT_EQ(ConvertAndRelease(dir / "wall.psd"), 0);
  const auto gas = ReadBytes(dir / "wall.gas");
  ASSERT_TRUE(gas);
  EXPECT_EQ(gas->size(), 116u);
  EXPECT_EQ(TextOf(*gas), DescriptorFor("wall"));

  // An existing descriptor, even an empty one, stays as it is; the texture is rewritten.
  WriteBytes(dir / "wall.gas", {});
  WriteBytes(dir / "wall.raw", kOldTexture);
  // Another seed and another compression, so the texture expected now differs from that of the
  // first conversion.
  const Psd next = Image(8, 8, 4, 1, 99);
  WriteBytes(dir / "wall.psd", EncodePsd(next));
  ASSERT_EQ(ConvertAndRelease(dir / "wall.psd"), 0);
  // The optional equals Bytes() when the file exists and is empty; a deleted descriptor would fail
  // here.
  EXPECT_EQ(ReadBytes(dir / "wall.gas"), Bytes());
  EXPECT_EQ(ReadBytes(dir / "wall.raw"), Expected(next));
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"wall.gas", "wall.raw"}));
}

// With no folder in the path, the outputs and the name in the descriptor must come from "wall"
// alone.
TEST(Descriptor, RelativeInputLandsInTheCurrentFolder) {
  TempDir dir;
#if defined(_WIN32)
  char previous[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
#else
  char previous[PATH_MAX];
  ASSERT_TRUE(getcwd(previous, sizeof previous));
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
#endif
  WriteBytes("wall.psd", EncodePsd(Image(2, 2, 3)));
  const ConvertResult r = ConvertAndRelease("wall.psd");
  // Read while the folder is still current, because the path is relative. The current folder
  // belongs to the whole process, so it is put back before the results are checked.
  const auto gas = ReadBytes("wall.gas");
#if defined(_WIN32)
  SetCurrentDirectoryA(previous);
#else
  EXPECT_EQ(chdir(previous), 0);
#endif
  EXPECT_EQ(r, 0);
  EXPECT_EQ(TextOf(gas.value_or(Bytes())), DescriptorFor("wall"));
}

TEST(Replace, ExistingTextureIsReplacedWhole) {
  TempDir dir;
  // The new texture has 16 + 4 * (256 + 64 + 16 + 4 + 1) = 1380 bytes. Writing over the old file
  // without cutting it would leave a tail of 0x77.
  WriteBytes(dir / "image.raw", Bytes(200000, 0x77));  // longer than the new one
  const Psd psd = Image(16, 16, 4, 1);
  const Outcome o = ConvertIn(dir, EncodePsd(psd));
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.files, kBoth);
  EXPECT_EQ(o.raw, Expected(psd));
}

// A document whose name ends in .raw is its own texture's path: converting it would put
// the texture in its place. Refused with 80 by every pipeline, and nothing written.
TEST(Replace, DocumentThatIsItsOwnTextureIsRefused) {
  Psd grey = Image(4, 4, 1);
  // Mode 1 is greyscale, which the default conversion refuses with -2. It needs the all-kinds flag
  // to get as far as the check on the output path.
  grey.mode = 1;
  PelmorOptions allKinds{};
  allKinds.size = sizeof allKinds;
  allKinds.flags = PELMOR_OPTION_ALL_KINDS;
  PelmorOptions unmatte = allKinds;
  unmatte.flags |= PELMOR_OPTION_UNMATTE;
  struct Case {
    const char* name;
    Psd psd;
    const PelmorOptions* options;
  };
  // The same kind of document takes the streamed path without options and the whole-image path
  // with unmatte, so the check is tried once for each pipeline.
  for (const Case& c : {Case{"streamed", Image(4, 4, 4), nullptr}, Case{"whole image", Image(4, 4, 4), &unmatte},
                        Case{"picture", grey, &allKinds}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Bytes document = EncodePsd(c.psd);
    WriteBytes(dir / "wall.raw", document);
    EXPECT_EQ(PelmorConvertWithOptions((dir / "wall.raw").c_str(), c.options), PELMOR_ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadBytes(dir / "wall.raw"), document);
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"wall.raw"});
  }
}

#if !defined(_WIN32)
TEST(Replace, FailedWriteKeepsTheOldTexture) {
  // A small texture is written as it is made; a larger one from a thread of its own,
  // which may fail at the first write or while later strips are being made.
  struct Case {
    uint32_t side;
    rlim_t fileLimit;
  };
  // Each texture is larger than its limit: side 64 makes 21860 bytes, side 1024 about 5.6 million
  // against 4096 or 2097152. The descriptor is far below 4096 bytes and can still be written.
  for (const Case c : {Case{64, 4096}, Case{1024, 4096}, Case{1024, 2 << 20}}) {
    SCOPED_TRACE(std::to_string(c.side) + " with files up to " + std::to_string(c.fileLimit));
    TempDir dir;
    WriteBytes(dir / "image.raw", kOldTexture);
    WriteBytes(dir / "image.psd", EncodePsd(Image(c.side, c.side, 4, 1)));
    const std::string input = dir / "image.psd";
    // File limits and signal handling apply to the whole process, and a lowered hard limit can't
    // normally be raised again, so this runs in a child.
    const int32_t r = RunInChild([&] {
      // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that
      // the converter can report.
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{c.fileLimit, c.fileLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      return ConvertPelmor(input.c_str(), 0);
    });
    EXPECT_EQ(r, 223);  // ERROR_FILE_TOO_LARGE
    EXPECT_EQ(ReadBytes(dir / "image.raw"), kOldTexture);
    // The descriptor step runs after a failed write as after a good one.
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"image.gas", "image.psd", "image.raw"}));
  }
}
#endif

// The codes are the Windows ones on every platform: 2 file not found, 3 path not found, 1006 for a
// file of no bytes, 5 access denied for a folder.
TEST(SystemErrors, ReportedWithTheirCodesAndNothingWritten) {
  TempDir dir;
  EXPECT_EQ(ConvertAndRelease(dir / "missing.psd"), 2);
  EXPECT_EQ(ConvertAndRelease(dir / "no folder" + kSep + "image.psd"), 3);
  WriteBytes(dir / "empty.psd", {});
  EXPECT_EQ(ConvertAndRelease(dir / "empty.psd"), 1006);
  MakeDir(dir / "folder.psd");
  EXPECT_EQ(ConvertPelmor((dir / "folder.psd").c_str(), 0), 5);
  // The two failed lookups left nothing behind, and empty.psd was removed by the helper after its
  // conversion.
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"folder.psd"});
  EXPECT_EQ(ListDir(dir / "folder.psd"), kNothing);
}

#if !defined(_WIN32)
// Only regular files are read or replaced: a FIFO or a device in place of the document or
// of its texture is refused at once with 222, and nothing written.
TEST(SystemErrors, FilesThatAreNotRegularAreRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe.psd").c_str(), 0644), 0);
  EXPECT_EQ(ConvertPelmor((dir / "pipe.psd").c_str(), 0), 222);
  EXPECT_EQ(ConvertPelmor("/dev/zero", 0), 222);
  WriteBytes(dir / "wall.psd", EncodePsd(Image(4, 4, 4)));
  ASSERT_EQ(mkfifo((dir / "wall.raw").c_str(), 0644), 0);
  EXPECT_EQ(ConvertPelmor((dir / "wall.psd").c_str(), 0), 222);
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"pipe.psd", "wall.psd", "wall.raw"}));
}
#endif

#if defined(_WIN32)
// A share mode of 0 shuts out every other open, and 32 is the sharing violation. The texture is
// held first, then the document, each in a scope that closes its handle before the next step.
TEST(SystemErrors, FilesHeldWithoutSharing) {
  TempDir dir;
  const std::string input = dir / "image.psd";
  WriteBytes(input, EncodePsd(Image(4, 4, 4)));
  WriteBytes(dir / "image.raw", kOldTexture);
  {
    HANDLE h = CreateFileA((dir / "image.raw").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ConvertPelmor(input.c_str(), 0), 32);
    CloseHandle(h);
  }
  {
    HANDLE h = CreateFileA(input.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ConvertPelmor(input.c_str(), 0), 32);
    CloseHandle(h);
  }
  EXPECT_EQ(ReadBytes(dir / "image.raw"), kOldTexture);
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"image.psd", "image.raw"}));
  // With both handles closed the same document converts, so the two refusals came from the locks
  // and not from its contents.
  EXPECT_EQ(ConvertAndRelease(input), 0);
}
#endif

// A PackBits document of side x side pixels whose rows are all empty: tiny on disk, but
// its texture needs side x side x 4 bytes.
static Bytes EmptyRows(uint32_t side) {
  Psd psd;
  psd.width = psd.height = side;
  psd.channels = 4;
  psd.compression = 1;
  Bytes doc = EncodePsd(psd);
  // One 2-byte count of 0 for each row of the four channels, and no row data after them. Side 8192
  // takes 65536 bytes of counts for a level 0 of 256 MiB.
  doc.resize(doc.size() + size_t{4} * side * 2, 0);
  return doc;
}

TEST(Memory, BufferThatCannotBeHadIsReported) {
#if defined(_WIN64)
  GTEST_SKIP() << "a 64-bit process has room for the largest image";
#endif
  TempDir dir;
  const std::string input = dir / "image.psd";
#if defined(_WIN32)
  WriteBytes(input, EmptyRows(32768));  // 1.3 GiB for the levels below level 0: more than a 32-bit process has
  const int32_t r = ConvertPelmor(input.c_str(), 0);
#elif defined(__SANITIZE_ADDRESS__)
  WriteBytes(input, EmptyRows(16384));  // 341 MiB for the levels below level 0, above this build's allocation limit
  const int32_t r = ConvertPelmor(input.c_str(), 0);
#else
  WriteBytes(input, EmptyRows(8192));
  // The address space limit stays for the life of the process, so it is set in a child.
  const int32_t r = RunInChild([&] {
    // 64 MiB more address space than the process has now, for 85 MiB of levels below level 0.
    // Heap that earlier tests freed goes back first: the conversion's own frees would
    // otherwise give it back and make room beyond the limit.
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    // The first number in statm is the size of the whole address space in pages, which is what
    // RLIMIT_AS limits.
    statm >> pages;
    const rlim_t bytes = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{64} << 20);
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
    return ConvertPelmor(input.c_str(), 0);
  });
#endif
  EXPECT_EQ(r, PELMOR_ERROR_NOT_ENOUGH_MEMORY);
  // Neither a descriptor nor a partly written texture may remain, and the document stays.
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"image.psd"});
}

// Pictures whose header declares 20000 x 20000 over a file of 1.5 MB: refused as not
// powers of two from the header, within 100 MiB, never decoded.
Bytes Chunk(const char* type, const Bytes& data) {
  // A PNG chunk: data length big-endian, four letters of type, the data, then a CRC-32.
  Bytes c = {static_cast<uint8_t>(data.size() >> 24), static_cast<uint8_t>(data.size() >> 16),
             static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFFu;
  // The CRC covers type and data but not the length, so it starts at byte 4.
  for (size_t i = 4; i < c.size(); ++i) {
    crc ^= c[i];
    // One step of the bitwise CRC: 0 - (crc & 1) is all ones when the low bit is set and 0
    // otherwise, so the polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  return Cat(c, {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
                 static_cast<uint8_t>(crc)});
}

TEST(Memory, PictureSidesAreDecidedFromTheHeader) {
  // 0x4E20 is 20000. PNG stores the sides big-endian; the TGA header below has the same two bytes
  // the other way round.
  const Bytes ihdr = {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 6, 0, 0, 0};  // 20000 x 20000 RGBA
  const Bytes png = Cat(Cat(Cat({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, Chunk("IHDR", ihdr)),
                            Chunk("IDAT", Bytes(1500000, 0x78))),
                        Chunk("IEND", {}));
  Bytes tga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x4E, 0x20, 0x4E, 32, 8};  // RLE, 20000 x 20000
  // 0xFF starts a run of 128 pixels of the one that follows. 300000 packets of 5 bytes make 1.5 MB
  // and cover 38.4 of the 400 million pixels.
  for (int packet = 0; packet < 300000; ++packet) tga.insert(tga.end(), {0xFF, 1, 2, 3, 4});
  for (const auto& [name, bytes] : {std::pair{"png", png}, std::pair{"tga", tga}}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string input = dir / (std::string("huge.") + name);
    WriteBytes(input, bytes);
    // Shared by the direct call and the child below, so both convert in exactly the same way.
    const auto convert = [&] {
      PelmorOptions options{};
      options.size = sizeof options;
      options.flags = PELMOR_OPTION_ALL_KINDS;
      return PelmorConvertWithOptions(input.c_str(), &options);
    };
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__)
    const int32_t r = convert();
#else
    const int32_t r = RunInChild([&] {
#if defined(__GLIBC__)
      malloc_trim(0);
#endif
      std::ifstream statm("/proc/self/statm");
      unsigned long pages = 0;
      statm >> pages;
      // Decoding to 4 bytes a pixel would take 1.6 GB, far beyond the 100 MiB allowed here, so an
      // attempt would end in another result than the one expected.
      const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{100} << 20);
      rlimit as{limit, limit};
      setrlimit(RLIMIT_AS, &as);
      return convert();
    });
#endif
    EXPECT_EQ(r, PELMOR_NOT_POWER_OF_TWO);
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{std::string("huge.") + name});
  }
}

// The header's rules in the order the decoders apply them: a mode refused before sides.
TEST(Memory, ModeIsDecidedBeforeSides) {
  const auto cmyk = ReadBytes(FixtureFile("jpeg/imagemagick-cmyk.jpg"));
  ASSERT_TRUE(cmyk);
  pelmor::ConversionOptions options;
  options.strict = false;
  const pelmor::Decision d = pelmor::DecideFromHeader(cmyk->data(), cmyk->size(), options);
  EXPECT_EQ(d.result, PELMOR_UNSUPPORTED_FORMAT);
  // The kind is filled in even when the picture is refused.
  EXPECT_EQ(d.kind, pelmor::PictureKind::Jpeg);
}

// A 16-bit TGA whose alpha bit is 0 in every texel converts by the format's rule, invisible,
// and says so; with the opaque option every alpha is 255 and the colours stay.
TEST(Opaque, InvisiblePictureIsToldAndCanBeMadeOpaque) {
  // An 18-byte TGA header: type 2 is uncompressed true colour, the sides are 4 and 4, a pixel has
  // 16 bits, and the 1 in the last byte says that one of them is alpha.
  Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 16, 0x01};  // 4 x 4, one alpha bit
  // 0x7C00 little-endian: the five red bits all set, which must widen from 31 to 255, and the top
  // bit, alpha, clear.
  for (int i = 0; i < 16; ++i) tga.insert(tga.end(), {0x00, 0x7C});      // red, alpha bit 0
  for (const bool opaque : {false, true}) {
    SCOPED_TRACE(opaque ? "opaque" : "as stored");
    TempDir dir;
    WriteBytes(dir / "red.tga", tga);
    pelmor::ConversionOptions options;
    options.strict = false;
    options.opaque = opaque;
    pelmor::ConversionReport report;
    ASSERT_EQ(pelmor::ConvertDocument((dir / "red.tga").c_str(), options, &report), PELMOR_OK);
    const auto raw = ReadBytes(dir / "red.raw");
    ASSERT_TRUE(raw);
    // 64 bytes are the 16 texels of level 0, the part the loop reads; the smaller levels follow
    // and aren't looked at.
    ASSERT_GE(raw->size(), pelmor::raw::kHeaderSize + 64);
    for (size_t t = 0; t < 16; ++t) {
      const uint8_t* texel = raw->data() + pelmor::raw::kHeaderSize + t * 4;
      EXPECT_EQ(texel[pelmor::kAlpha], opaque ? 255 : 0) << t;
      EXPECT_EQ(texel[pelmor::kRed], 255) << t;
    }
    EXPECT_EQ(report.warnings.size(), opaque ? 0u : 1u);
    // EXPECT_EQ doesn't stop the test, so the list is checked again before its first entry is
    // read.
    if (!opaque && !report.warnings.empty()) {
      EXPECT_NE(report.warnings[0].find("alpha is 0 everywhere"), std::string::npos);
    }
  }
  // The conversions above set the internal option directly. This part checks that the public flag
  // arrives in the same field.
  PelmorOptions entry{};
  entry.size = sizeof entry;
  entry.flags = PELMOR_OPTION_ALL_KINDS | PELMOR_OPTION_OPAQUE;
  pelmor::ConversionOptions read;
  EXPECT_EQ(pelmor::ReadPublicOptions(&entry, read), PELMOR_OK);
  EXPECT_TRUE(read.opaque);
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer calls this at startup. An allocation above 128 MB then returns null instead of
// ending the process, which lets the 341 MiB request of the Memory test fail as it would on a
// machine short of memory. The limit holds for every test in this program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=128"; }
#endif
