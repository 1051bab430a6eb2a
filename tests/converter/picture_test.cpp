// The command's picture decoders (every PSD mode, TGA, BMP) against pictures written by
// other programs and read by other readers (tests/fixtures/pictures, made by
// make-pictures there), and against damaged and lying files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "PictureFiles.h"
#include "PsdWriter.h"
#include "TestFiles.h"
#include "formats/Bmp.h"
#include "formats/Picture.h"
#include "formats/psd/PsdPicture.h"
#include "formats/Tga.h"

using namespace pelmor_test;
using pelmor::Image;
using pelmor::PictureKind;

namespace {

// Joins a fixture's name to the folder given at build time.
std::string PicturePath(const std::string& name) {
  const std::string dir = PELMOR_PICTURE_DIR;
#if defined(_WIN32)
  if (!dir.empty() && dir[0] == '/') return "Z:" + dir + "/" + name;  // Wine's drive Z: is the root
#endif
  return dir + "/" + name;
}

// One entry of expected.txt: the fixture's file name, the result its decoding must give, and how
// far any channel may lie from the reference.
struct Expected {
  std::string name;
  ConvertResult result;
  int tolerance;
};

// The list of fixtures and their readers' results; a missing or short list is a failure, so
// that no test passes by looping over nothing.
std::vector<Expected> ExpectedPictures() {
  std::vector<Expected> out;
  const auto text = ReadBytes(PicturePath("expected.txt"));
  if (!text) {
    ADD_FAILURE() << "missing fixture list " << PicturePath("expected.txt");
    return out;
  }
  // Fields are split at white space, so a fixture's name can't hold a space. Reading stops at the
  // first entry that doesn't parse, and a list broken early on then shows up as short below.
  std::istringstream lines(TextOf(*text));
  Expected e;
  while (lines >> e.name >> e.result >> e.tolerance) out.push_back(e);
  if (out.size() <= 50) ADD_FAILURE() << "fixture list short: " << out.size() << " pictures";
  return out;
}

// Goes through DecodePicture, which finds the kind from the bytes, so these tests cover detection
// and decoding together.
ConvertResult Decode(const Bytes& file, Image& image) { return pelmor::DecodePicture(file.data(), file.size(), image); }

// The kind a fixture's name promises, to hold against what its content says. A name without a dot
// is compared whole, because npos + 1 wraps to 0, and ends as Unknown.
PictureKind KindOfName(const std::string& name) {
  const std::string ext = name.substr(name.rfind('.') + 1);
  if (ext == "psd") return PictureKind::Psd;
  if (ext == "psb") return PictureKind::Psb;
  if (ext == "tga") return PictureKind::Tga;
  if (ext == "bmp") return PictureKind::Bmp;
  return PictureKind::Unknown;
}

}  // namespace

TEST(Pictures, EveryFixtureAsItsReaderSeesIt) {
  for (const Expected& e : ExpectedPictures()) {
    SCOPED_TRACE(e.name);
    const auto file = ReadBytes(PicturePath(e.name));
    ASSERT_TRUE(file) << "missing fixture";
    EXPECT_EQ(pelmor::DetectPictureKind(file->data(), file->size()), KindOfName(e.name));
    Image image;
    ASSERT_EQ(Decode(*file, image), e.result);
    // A fixture that must be refused has no picture to compare, so its result is the whole check.
    if (e.result != 0) continue;
    // The reference is bare RGBA bytes, top row first, with no header; its size is therefore width
    // * height * 4.
    const auto reference = ReadBytes(PicturePath(e.name + ".rgba"));
    ASSERT_TRUE(reference) << "missing fixture " << e.name << ".rgba";
    const Bytes decoded = TopDownRgba(image);
    // The sizes must agree before the loop, which indexes both buffers by the length of the
    // decoded one.
    ASSERT_EQ(decoded.size(), reference->size());
    EXPECT_FALSE(image.matted);
    // Only the largest difference and its place are kept, so a wrong picture gives one message and
    // not one per byte. Byte 10, for instance, is reported as texel 2, channel 2, which is blue.
    int worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
      const int d = std::abs(int{decoded[i]} - int{(*reference)[i]});
      if (d > worst) worst = d, at = i;
    }
    EXPECT_LE(worst, e.tolerance) << "texel " << at / 4 << " channel " << at % 4;
  }
}

// A file cut anywhere is refused, or (when only bytes after the picture are gone) gives
// the same picture; never a different one.
TEST(Pictures, CutAtEveryByte) {
  for (const Expected& e : ExpectedPictures()) {
    if (e.result != 0) continue;
    SCOPED_TRACE(e.name);
    const auto file = ReadBytes(PicturePath(e.name));
    ASSERT_TRUE(file) << "missing fixture";
    Image whole;
    ASSERT_EQ(Decode(*file, whole), 0);
    // Starts with the empty file and stops one byte short of the whole one. Each cut is decoded
    // from its own copy, so the cost grows with the square of the file's size; fixtures have to
    // stay small.
    for (size_t n = 0; n < file->size(); ++n) {
      const Bytes cut(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(n));
      Image image;
      const ConvertResult r = Decode(cut, image);
      if (r == 0) {
        ASSERT_EQ(image.texels, whole.texels) << "cut at " << n;
      } else {
        // Both codes count as a refusal, since a cut may take away the bytes that tell the kind.
        // Any other code, running out of memory among them, fails the test.
        ASSERT_TRUE(r == PELMOR_ERROR_INVALID_DATA || r == PELMOR_NOT_PSD) << "cut at " << n << ": " << r;
      }
    }
  }
}

namespace {

// Put16 and Put32 write the high byte first, as PSD stores its numbers. They overwrite bytes in
// place and don't check the size, so the caller must know that the field is there.
void Put16(Bytes& b, size_t at, uint16_t v) { b[at] = static_cast<uint8_t>(v >> 8), b[at + 1] = static_cast<uint8_t>(v); }
// The shifts are 24, 16, 8 and 0: 32769 becomes 00 00 80 01.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
// The Le pair writes the low byte first, for TGA and BMP.
void PutLe16(Bytes& b, size_t at, uint16_t v) { b[at] = static_cast<uint8_t>(v), b[at + 1] = static_cast<uint8_t>(v >> 8); }
// Here 32769 becomes 01 80 00 00.
void PutLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Gives an empty buffer when the file can't be read, after noting the failure. The test goes on,
// so a caller that edits bytes by offset must check for empty first.
Bytes Fixture(const char* name) {
  auto bytes = ReadBytes(PicturePath(name));
  if (!bytes) ADD_FAILURE() << "missing fixture " << name;
  return bytes.value_or(Bytes{});
}

}  // namespace

// Headers that claim more than the file holds, or what no picture has.
TEST(Pictures, LyingHeaders) {
  // A lie is made by changing a few bytes of a good fixture, so the rest of the file stays valid
  // and the result can be laid to that one change.
  struct Case {
    const char* name;
    const char* fixture;
    std::function<void(Bytes&)> edit;
    ConvertResult expected;
  };
  // PSD keeps its channel count at byte 12, height at 14, width at 18, depth at 22, mode at 24 and
  // the first section's length at 26. TGA has the identifier's length at 0, type at 2, colour map
  // length at 5, width at 12, height at 14 and depth at 16. BMP has the data offset at 10, header
  // size at 14, width at 18, height at 22, bits at 28, compression at 30 and colours used at 46.
  // Among the PSD cases, -2 answers a mode, depth or channel count that isn't read, and 13 sizes,
  // sections or compression that don't hold.
  const Case cases[] = {
      // PSD: sides, modes, depths, channel counts, compression, sections.
      {"psd side above 32768", "pt-rgb16-rle.psd", [](Bytes& b) { Put32(b, 18, 32769); }, 13},
      {"psd height far beyond the data", "pt-grey8-raw.psd", [](Bytes& b) { Put32(b, 14, 30000); }, 13},
      {"psd width 0", "pt-grey8-raw.psd", [](Bytes& b) { Put32(b, 18, 0); }, 13},
      {"psd CMYK", "pt-grey8-raw.psd", [](Bytes& b) { Put16(b, 24, 4); }, -2},
      {"psd mode 5", "pt-grey8-raw.psd", [](Bytes& b) { Put16(b, 24, 5); }, -2},
      {"psd grey at 1 bit", "pt-grey8-raw.psd", [](Bytes& b) { Put16(b, 22, 1); }, -2},
      {"psd bitmap at 8 bits", "pt-bitmap-raw.psd", [](Bytes& b) { Put16(b, 22, 8); }, -2},
      {"psd indexed at 16 bits", "im-indexed-raw.psd", [](Bytes& b) { Put16(b, 22, 16); }, -2},
      {"psd RGB of 2 channels", "pt-rgb16-raw.psd", [](Bytes& b) { Put16(b, 12, 2); }, -2},
      {"psd depth 24", "pt-rgb16-raw.psd", [](Bytes& b) { Put16(b, 22, 24); }, -2},
      {"psd more channels than stored", "pt-rgb16-raw.psd", [](Bytes& b) { Put16(b, 12, 5); }, 13},
      {"psd 32-bit raw, one channel more", "pt-grey32-raw.psd", [](Bytes& b) { Put16(b, 12, 2); }, 13},
      {"psd ZIP stream, one channel more", "pt-rgba16-zip.psd", [](Bytes& b) { Put16(b, 12, 5); }, 13},
      {"psd ZIP stream, one channel fewer", "pt-rgba16-zippred.psd", [](Bytes& b) { Put16(b, 12, 3); }, 13},
      {"psd unknown compression", "pt-grey8-raw.psd",
       [](Bytes& b) {
         // The image data's word follows the three empty or short sections of psd-tools.
         size_t at = 26;
         // Each section is a 4-byte length and then that many bytes, so the walk adds 4 plus the
         // length three times. With three empty sections it ends at 26 + 12 = 38.
         for (int s = 0; s < 3; ++s)
           at += 4 + (uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3]);
         // The known compression words are 0 to 3, so 4 is the first unknown one.
         Put16(b, at, 4);
       },
       13},
      {"psd colour section past the end", "pt-grey8-raw.psd", [](Bytes& b) { Put32(b, 26, 0x7FFFFFF0); }, 13},
      {"psd indexed without its colours", "im-indexed-raw.psd", [](Bytes& b) { Put32(b, 26, 0); }, 13},
      // TGA
      {"tga width 0", "pil-rgb.tga", [](Bytes& b) { PutLe16(b, 12, 0); }, 13},
      {"tga height beyond the data", "pil-rgb.tga", [](Bytes& b) { PutLe16(b, 14, 60000); }, 13},
      {"tga RLE height beyond the data", "pil-rgb-rle.tga", [](Bytes& b) { PutLe16(b, 14, 60000); }, 13},
      {"tga colour map past the end", "pil-p.tga", [](Bytes& b) { PutLe16(b, 5, 60000); }, 13},
      {"tga index outside the map", "pil-p.tga", [](Bytes& b) { PutLe16(b, 5, 1); }, 13},
      {"tga identifier past the end", "pil-rgb.tga", [](Bytes& b) { b[0] = 255; }, 13},
      {"tga type 4", "pil-rgb.tga", [](Bytes& b) { b[2] = 4; }, -1},
      {"tga 24-bit grey", "pil-l.tga", [](Bytes& b) { b[16] = 24; }, -1},
      // BMP
      {"bmp side above 32768", "pil-rgb.bmp", [](Bytes& b) { PutLe32(b, 18, 32769); }, 13},
      {"bmp height beyond the data", "pil-rgb.bmp", [](Bytes& b) { PutLe32(b, 22, 20000); }, 13},
      {"bmp negative width", "pil-rgb.bmp", [](Bytes& b) { PutLe32(b, 18, 0xFFFFFFF0u); }, 13},
      {"bmp smallest height", "pil-rgb.bmp", [](Bytes& b) { PutLe32(b, 22, 0x80000000u); }, 13},
      {"bmp data offset past the end", "pil-rgb.bmp", [](Bytes& b) { PutLe32(b, 10, 0xFFFFFF00u); }, 13},
      {"bmp palette past the end", "pil-p.bmp", [](Bytes& b) { PutLe32(b, 46, 256); PutLe32(b, 2, 0); b.resize(54 + 300); }, 13},
      {"bmp unknown header size", "pil-rgb.bmp", [](Bytes& b) { PutLe32(b, 14, 41); }, 13},
      {"bmp 24 bits with bit fields", "pil-rgb.bmp", [](Bytes& b) { PutLe32(b, 30, 3); }, 13},
      {"bmp 7 bits", "pil-rgb.bmp", [](Bytes& b) { PutLe16(b, 28, 7); }, 13},
      {"bmp embedded JPEG", "pil-rgb.bmp", [](Bytes& b) { PutLe32(b, 30, 4); }, -2},
      {"bmp embedded PNG", "pil-rgb.bmp", [](Bytes& b) { PutLe32(b, 30, 5); }, -2},
      {"bmp RLE8 cut before its end", "im-rle8.bmp", [](Bytes& b) { b.resize(b.size() - 40); }, 13},
      {"bmp RLE8 run past the data", "im-rle8.bmp", [](Bytes& b) { b.resize(b.size() - 2); b.back() = 0xFF; }, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that edits don't add up.
    Bytes file = Fixture(c.fixture);
    // The edits index at fixed offsets, so an empty buffer has to stop the test here.
    ASSERT_FALSE(file.empty()) << c.fixture;
    c.edit(file);
    Image image;
    EXPECT_EQ(Decode(file, image), c.expected);
  }
}

// What the kind is found from: the content alone.
TEST(Pictures, KindFromContent) {
  // The bytes are the beginning of a file at most, since detection must work without a whole
  // picture.
  struct Case {
    const char* name;
    Bytes bytes;
    PictureKind kind;
  };
  // The four letters are enough for a PSD, and a version of 2 after them makes it a PSB. The PNG
  // signature has to match past its letters: with CR LF turned into LF LF the kind is Unknown. TGA
  // has no signature at its start, so plain text and zeros check that such bytes aren't taken for
  // one. The empty case passes size 0 with a pointer that may be null.
  const Case cases[] = {
      {"psd", {'8', 'B', 'P', 'S', 0, 1}, PictureKind::Psd},
      {"psb", {'8', 'B', 'P', 'S', 0, 2}, PictureKind::Psb},
      {"psd, short", {'8', 'B', 'P', 'S'}, PictureKind::Psd},
      {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, PictureKind::Png},
      {"png, line ends changed", {0x89, 'P', 'N', 'G', '\n', '\n', 0x1A, '\n'}, PictureKind::Unknown},
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, PictureKind::Jpeg},
      {"empty", {}, PictureKind::Unknown},
      {"text", Bytes(40, 'a'), PictureKind::Unknown},
      {"zeros", Bytes(40, 0), PictureKind::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pelmor::DetectPictureKind(c.bytes.data(), c.bytes.size()), c.kind);
  }
  Image image;
  // Bytes of no known kind give PELMOR_NOT_PSD, not the code for invalid data.
  EXPECT_EQ(Decode(Bytes(40, 'a'), image), PELMOR_NOT_PSD);
}

// PSD rules on small documents of the project's own writer, where a fixture would hide them.
TEST(Pictures, PsdValueRules) {
  // Each case is a document of one texel, given as the bytes of its channels and the RGBA it must
  // decode to.
  struct Case {
    const char* name;
    // The modes used are 0 for bitmap, 1 for grey, 2 for indexed and 3 for RGB; the depth is in
    // bits and fixes how many bytes each plane has.
    uint16_t mode, depth;
    std::vector<Bytes> planes;  // one texel each
    // 0 is raw, 1 is RLE and 2 is ZIP; the cases vary it so that the value rules are met behind
    // different unpackers.
    uint16_t compression;
    Bytes resources, colourMode;
    uint8_t rgba[4];
  };
  // A float's bits, high byte first, as a 32-bit plane stores them: 2.0f is 40 00 00 00. The copy
  // through memcpy reads the bits without breaking the aliasing rules.
  auto be32 = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return Bytes{static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
                 static_cast<uint8_t>(u)};
  };
  // The palette is stored by channel: 256 reds, then 256 greens, then 256 blues. Index 7 therefore
  // has its parts at 7, 263 and 519.
  Bytes palette(768, 0);
  palette[7] = 10, palette[256 + 7] = 20, palette[512 + 7] = 30;
  // One image resource: the 8BIM mark, number 0x0417 for the transparent index, an empty name
  // padded to two bytes, a length of 2, and the index 7.
  const Bytes transparent7 = {'8', 'B', 'I', 'M', 0x04, 0x17, 0, 0, 0, 0, 0, 2, 0, 7};
  // 16-bit values are divided by 257 and rounded: 0x7FFF is 127.498 and gives 127, 0x8000 is
  // 127.502 and gives 128. 32-bit colour is clamped to 0..1 and then sRGB-encoded, so 0.5 gives
  // 188, while alpha stays linear and gives 128. On the curve's straight part 0.001 * 12.92 * 255
  // is 3.29, so 3. A bitmap's first texel is the top bit, so 0x7F is a 0 bit followed by padding.
  // In RGB the channels after the fourth don't reach the picture.
  const Case cases[] = {
      {"16-bit rounds to nearest", 3, 16, {{0x80, 0x80}, {0x00, 0x80}, {0xFF, 0xFF}}, 0, {}, {}, {128, 0, 255, 255}},
      {"16-bit 257 per step", 1, 16, {{0x01, 0x01}, {0x7F, 0xFF}}, 2, {}, {}, {1, 1, 1, 127}},
      {"32-bit clamped and sRGB-encoded", 3, 32, {be32(2.0f), be32(-1.0f), be32(0.5f), be32(0.5f)}, 2, {}, {},
       {255, 0, 188, 128}},
      {"32-bit NaN is 0", 1, 32, {be32(std::nanf("")), be32(1.5f)}, 0, {}, {}, {0, 0, 0, 255}},
      {"32-bit low values on the straight part", 1, 32, {be32(0.001f)}, 0, {}, {}, {3, 3, 3, 255}},
      {"bitmap 1 is black", 0, 1, {{0x80}}, 0, {}, {}, {0, 0, 0, 255}},
      {"bitmap 0 is white", 0, 1, {{0x7F}}, 1, {}, {}, {255, 255, 255, 255}},
      {"indexed colour", 2, 8, {{7}}, 0, {}, palette, {10, 20, 30, 255}},
      {"indexed transparent index", 2, 8, {{7}}, 1, transparent7, palette, {10, 20, 30, 0}},
      {"RGB, the fourth of six channels is alpha", 3, 16, {{0, 0}, {0, 0}, {0, 0}, {0x80, 0}, {0xFF, 0xFF}, {1, 1}},
       2, {}, {}, {0, 0, 0, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Psd psd;
    psd.width = psd.height = 1;
    psd.mode = c.mode;
    psd.depth = c.depth;
    // The count follows the planes, so a case gets an alpha channel simply by listing one plane
    // more than its mode's colours.
    psd.channels = static_cast<uint16_t>(c.planes.size());
    psd.planes = c.planes;
    psd.compression = c.compression;
    psd.resources = c.resources;
    psd.colourMode = c.colourMode;
    const Bytes file = EncodePsd(psd);
    Image image;
    ASSERT_EQ(Decode(file, image), 0);
    EXPECT_EQ(TopDownRgba(image), Bytes(c.rgba, c.rgba + 4));
  }
}

// RLE in BMP: deltas, ends of line and of bitmap leave the skipped texels at index 0.
TEST(Pictures, BmpRleSkips) {
  // 4 x 3, RLE8, palette 0 black, 1 red, 2 green.
  Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // A 40-byte header: width 4, height 3, one plane, 8 bits, compression 1 for RLE8. The height is
  // positive, so the rows are stored from the bottom up; the bytes not listed are 0.
  const uint8_t info[40] = {40, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0};
  file.insert(file.end(), info, info + 40);
  // Colours used, at 14 + 32 in the file. Without it an 8-bit BMP would be taken to have 256
  // palette entries, and the stream would be read as colours.
  PutLe32(file, 46, 3);
  // Entries are blue, green, red and a spare byte, so 0, 0, 255, 0 is red.
  const uint8_t palette[12] = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0};
  file.insert(file.end(), palette, palette + 12);
  // The texels begin where the file ends at this point: 14 + 40 + 12 = 66. It must be set before
  // the stream is added.
  PutLe32(file, 10, static_cast<uint32_t>(file.size()));
  // bottom row: 2 x red, end of line; middle row: delta (1, 1) -> top row x 1: 5 x green (cut at 3), end.
  const uint8_t stream[] = {2, 1, 0, 0, 0, 2, 1, 1, 5, 2, 0, 1};
  // In pairs: 2 1 is a run of two texels of index 1, 0 0 ends the row, 0 2 and then 1 1 is the
  // delta, 5 2 is the run of five, and 0 1 ends the bitmap.
  file.insert(file.end(), stream, stream + sizeof stream);
  Image image;
  ASSERT_EQ(Decode(file, image), 0);
  const Bytes k = {0, 0, 0, 255}, r = {255, 0, 0, 255}, g = {0, 255, 0, 255};
  Bytes want;
  // Listed from the top row down, the reverse of the stream. The texels no run touched are index
  // 0, which is opaque black in this palette.
  for (const Bytes* t : {&k, &g, &g, &g, &k, &k, &k, &k, &r, &r, &k, &k}) want.insert(want.end(), t->begin(), t->end());
  EXPECT_EQ(TopDownRgba(image), want);
}

// The budget of texels a caller gives is kept before any memory is had.
TEST(Pictures, TexelBudget) {
  const Bytes tga = Fixture("pil-rgb.tga"), bmp = Fixture("pil-rgb.bmp"), psd = Fixture("pt-rgb16-zip.psd");
  Image image;
  // The decoders are called directly, because the budget is an argument of theirs. The limit is
  // inclusive: the same TGA is refused at 127 texels and read at 128.
  EXPECT_EQ(pelmor::DecodeTga(tga.data(), tga.size(), image, 127), PELMOR_ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(pelmor::DecodeBmp(bmp.data(), bmp.size(), image, 127), PELMOR_ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(pelmor::DecodePsd(psd.data(), psd.size(), image, 127), PELMOR_ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(pelmor::DecodeTga(tga.data(), tga.size(), image, 128), 0);
}

namespace {

// The document-mode fuzz target's seeds and findings, decoded as the target decodes them;
// the sanitizer builds fail on any undefined step.
TEST(Pictures, DocumentFuzzInputsDecode) {
  const std::string corpus = std::string(PELMOR_FUZZ_DIR) + "/corpus-psdmodes";
  const std::vector<std::string> names = pelmor_test::ListDir(corpus);
  // An empty folder must fail, or the loop would pass without decoding anything.
  ASSERT_FALSE(names.empty()) << corpus;
  for (const std::string& name : names) {
    const auto input = pelmor_test::ReadBytes(corpus + "/" + name);
    ASSERT_TRUE(input) << name;
    pelmor::Image image;
    // The budget of 262144 texels is 1 MiB at four bytes each, which bounds what an input with
    // huge sides can ask for.
    const int result = pelmor::DecodePsd(input->data(), input->size(), image, uint64_t{1} << 18);
    // A refusal with any code is fine here. Only a success has something to check: four bytes for
    // each texel, with the product widened to size_t before it is formed.
    if (result == 0) {
      EXPECT_EQ(image.texels.size(), size_t{image.width} * image.height * 4) << name;
    }
  }
}

}  // namespace
