// Documents converted from their layers: Photoshop's documents beside their twins saved
// without a flattened image, those Photoshop saved that way, and layer sections that lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "ConversionOptions.h"
#include "Image.h"
#include "PictureFiles.h"
#include "PsdWriter.h"
#include "TestFiles.h"
#include "formats/Picture.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdLayerComposite.h"
#include "formats/psd/PsdSections.h"
#include "pelmor/pelmor.h"
#include "pipeline/Probe.h"

namespace {

using pelmor_test::Bytes;
using pelmor_test::ReadBytes;
using pelmor_test::TempDir;
using pelmor_test::WriteBytes;

const std::string kPhotoshop = std::string(PELMOR_FIXTURE_DIR) + "/photoshop/";

uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Where a document's sections lie: the resources' blocks, the layer section's body, and
// the image data (its compression word).
struct Places {
  size_t resources, resourcesEnd, layers, layersEnd, imageData;
};

Places Find(const Bytes& b) {
  Places p{};
  size_t at = 26;
  at += 4 + U32(b, at);
  p.resources = at + 4;
  p.resourcesEnd = p.resources + U32(b, at);
  at = p.resourcesEnd;
  p.layers = at + 4;
  p.layersEnd = p.layers + U32(b, at);
  p.imageData = p.layersEnd;
  return p;
}

// The twin of a document saved without "Maximize compatibility": resource 0x0421 says it
// has no real merged image, and the image data is white (raw).
Bytes WithoutFlattenedImage(const Bytes& document) {
  Bytes b = document;
  const Places p = Find(b);
  for (size_t at = p.resources; at + 12 <= p.resourcesEnd;) {
    const unsigned id = b[at + 4] << 8 | b[at + 5];
    const size_t name = (size_t{b[at + 6]} + 2) / 2 * 2;
    const size_t size = U32(b, at + 6 + name);
    const size_t data = at + 10 + name;
    if (id == 0x0421) b[data + 4] = 0;
    at = data + (size + 1) / 2 * 2;
  }
  const size_t channels = size_t{b[12]} << 8 | b[13];
  const size_t height = U32(b, 14), width = U32(b, 18), depth = size_t{b[22]} << 8 | b[23];
  b.resize(p.imageData);
  b.push_back(0);
  b.push_back(0);
  b.insert(b.end(), channels * width * height * depth / 8, 0xFF);
  return b;
}

pelmor::ConversionOptions AllKinds(bool layers) {
  pelmor::ConversionOptions o;
  o.strict = false;
  o.resize = pelmor::ResizeRule::Up;
  o.layers = layers;
  return o;
}

bool AllWhite(const Bytes& raw) {
  for (size_t i = 16; i < raw.size(); ++i)
    if (raw[i] != 0xFF) return false;
  return true;
}

// The twin, taken as it comes, gives the texture --layers gives of the original: the
// layers' picture, never the white placeholder.
TEST(LayerDocuments, ATwinWithoutAFlattenedImageIsCompositedAsLayersComposesTheOriginal) {
  for (const char* name : {"clipping-mask4.psd", "hidden-groups.psd", "mask-disabled.psd", "opacity-fill.psd",
                           "passthrough_blendmodes1.psd", "transparency-group.psd", "16bit5x5.psd", "32bit5x5.psd",
                           "gray0.psd", "vivid-light.psd"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const Bytes original = *ReadBytes(kPhotoshop + name);
    WriteBytes(dir / "with.psd", original);
    WriteBytes(dir / "without.psd", WithoutFlattenedImage(original));
    ASSERT_EQ(pelmor::ConvertDocument((dir / "with.psd").c_str(), AllKinds(true)), PELMOR_OK);
    ASSERT_EQ(pelmor::ConvertDocument((dir / "without.psd").c_str(), AllKinds(false)), PELMOR_OK);
    const Bytes with = *ReadBytes(dir / "with.raw"), without = *ReadBytes(dir / "without.raw");
    EXPECT_EQ(with, without);
    EXPECT_FALSE(AllWhite(without));
  }
}

// One layer of each kind that stores pixels, saved by Photoshop with and without a flattened
// image: the two give the same texture, whatever the options, since the composite takes
// the white matte Photoshop gives a transparent flattened image (and loses it as that does).
TEST(LayerDocuments, PhotoshopsDocumentsSavedWithAndWithoutAFlattenedImageGiveOneTexture) {
  pelmor::ConversionOptions unmatte, quality;
  unmatte.unmatte = true;
  quality.unmatte = quality.bleed = quality.linear = quality.alphaWeighted = true;
  quality.mipFilter = pelmor::MipFilter::Kaiser;
  for (const char* kind : {"pixel-layer", "smartobject-layer", "type-layer", "solid-color-fill"}) {
    for (const auto& [options, name] : {std::pair{pelmor::ConversionOptions{}, "default"}, std::pair{unmatte, "unmatte"},
                                        std::pair{quality, "quality"}}) {
      SCOPED_TRACE(std::string(kind) + ", " + name);
      TempDir dir;
      WriteBytes(dir / "with.psd", *ReadBytes(kPhotoshop + "layers_" + kind + ".psd"));
      WriteBytes(dir / "without.psd", *ReadBytes(kPhotoshop + "no-flattened/layers-minimal_" + kind + ".psd"));
      ASSERT_EQ(pelmor::ConvertDocument((dir / "with.psd").c_str(), options), PELMOR_OK);
      ASSERT_EQ(pelmor::ConvertDocument((dir / "without.psd").c_str(), options), PELMOR_OK);
      const Bytes with = *ReadBytes(dir / "with.raw"), without = *ReadBytes(dir / "without.raw");
      ASSERT_EQ(with.size(), without.size());
      size_t apart = 0;
      for (size_t i = 0; i < with.size(); ++i) apart += std::abs(int{with[i]} - int{without[i]}) > 1;
      EXPECT_EQ(apart, 0u);
      EXPECT_FALSE(AllWhite(without));
    }
  }
}

// The library's own conversion (8-bit RGB, sides of powers of two) composites too.
TEST(LayerDocuments, ConvertPelmorCompositesADocumentWithoutAFlattenedImage) {
  TempDir dir;
  const Bytes twin = *ReadBytes(kPhotoshop + "no-flattened/layers-minimal_pixel-layer.psd");
  WriteBytes(dir / "a.psd", twin);
  ASSERT_EQ(ConvertPelmor((dir / "a.psd").c_str(), 0), PELMOR_OK);
  const Bytes raw = *ReadBytes(dir / "a.raw");
  EXPECT_FALSE(AllWhite(raw));
  // The same texture as the command's conversion of it.
  WriteBytes(dir / "b.psd", twin);
  pelmor::ConversionOptions o;
  o.strict = false;
  ASSERT_EQ(pelmor::ConvertDocument((dir / "b.psd").c_str(), o), PELMOR_OK);
  EXPECT_EQ(*ReadBytes(dir / "b.raw"), raw);
}

// With PELMOR_OPTION_LAYERS a document with a flattened image is composited as well.
TEST(LayerDocuments, TheLayersOptionCompositesThroughTheOptionsEntry) {
  TempDir dir;
  const Bytes original = *ReadBytes(kPhotoshop + "no-flattened/layers-minimal_pixel-layer.psd");
  WriteBytes(dir / "a.psd", original);
  PelmorOptions o{};
  o.size = sizeof o;
  o.flags = PELMOR_OPTION_LAYERS;
  ASSERT_EQ(PelmorConvertWithOptions((dir / "a.psd").c_str(), &o), PELMOR_OK);
  EXPECT_FALSE(AllWhite(*ReadBytes(dir / "a.raw")));
}

// An indexed document's layers hold palette indices: each is taken through the palette
// (its transparent index shown as nothing) and composited as RGB, as numpy does it, then
// matted with white as a saved flattened image is.
TEST(LayerDocuments, AnIndexedDocumentsLayersAreCompositedThroughItsPalette) {
  const Bytes file = *ReadBytes(std::string(PELMOR_FIXTURE_DIR) + "/indexed/indexed-layers.psd");
  const Bytes reference = *ReadBytes(std::string(PELMOR_FIXTURE_DIR) + "/indexed/indexed-layers.psd.rgba");
  pelmor::Image image;
  ASSERT_EQ(pelmor::DecodePicture(file.data(), file.size(), image), PELMOR_OK);
  const Bytes decoded = pelmor_test::TopDownRgba(image);
  ASSERT_EQ(decoded.size(), reference.size());
  EXPECT_TRUE(image.matted);
  int worst = 0;
  for (size_t i = 0; i < decoded.size(); ++i) {
    const int alpha = reference[i / 4 * 4 + 3];
    const int expected = i % 4 == 3 ? alpha : (reference[i] * alpha + 255 * (255 - alpha) + 127) / 255;
    worst = std::max(worst, std::abs(int{decoded[i]} - expected));
  }
  EXPECT_LE(worst, 1);
}

// Streamed, the texture's rows are composited band by band on several threads into a ring:
// the texture is the box chain of the composite held whole, row for row (four bands of 64
// rows at this width, each row unlike the one above it).
TEST(LayerDocuments, TheTextureStreamedBandByBandIsTheCompositeHeldWhole) {
  TempDir dir;
  const Bytes document = *ReadBytes(kPhotoshop + "transparency-group.psd");
  const pelmor::PsdHeader header = pelmor::ReadPsdHeader(document.data());
  pelmor::Image composite;
  ASSERT_EQ(pelmor::ComposeLayers(pelmor::FindSections(document.data(), document.size(), header), header, composite),
            PELMOR_OK);
  // The composite's texels (B, G, R, A, bottom row first) as planes, top row first.
  const uint32_t width = composite.width, height = composite.height;
  std::vector<Bytes> planes(4, Bytes(size_t{width} * height));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* texel = composite.Row(height - 1 - y) + size_t{x} * 4;
      const size_t rgba[4] = {pelmor::kRed, pelmor::kGreen, pelmor::kBlue, pelmor::kAlpha};
      for (size_t c = 0; c < 4; ++c) planes[c][size_t{y} * width + x] = texel[rgba[c]];
    }
  WriteBytes(dir / "a.psd", document);
  pelmor::ConversionOptions layers;
  layers.layers = true;
  ASSERT_EQ(pelmor::ConvertDocument((dir / "a.psd").c_str(), layers), PELMOR_OK);
  EXPECT_EQ(*ReadBytes(dir / "a.raw"), pelmor_test::ExpectedRaw(width, height, 4, planes));
}

// Asked to composite a document that has no layers (an exported one; an empty layer info, or
// none at all), convert and the probe take its flattened image: there is nothing else.
TEST(LayerDocuments, TheLayersOptionOnADocumentWithoutLayersTakesItsFlattenedImage) {
  pelmor::ConversionOptions layers;
  layers.layers = true;
  for (const Bytes& layerSection : {Bytes{}, Bytes{0, 0, 0, 0, 0, 0, 0, 0}, Bytes{0, 0, 0, 2, 0, 0, 0, 0, 0, 0}}) {
    SCOPED_TRACE(layerSection.size());
    pelmor_test::Psd psd;
    psd.width = 8;
    psd.height = 4;
    psd.layers = layerSection;
    psd.planes = pelmor_test::PatternPlanes(psd.width, psd.height, psd.channels, 7);
    TempDir dir;
    WriteBytes(dir / "a.psd", pelmor_test::EncodePsd(psd));
    EXPECT_EQ(pelmor::ProbeDocument((dir / "a.psd").c_str(), layers).result, PELMOR_OK);
    ASSERT_EQ(pelmor::ConvertDocument((dir / "a.psd").c_str(), layers), PELMOR_OK);
    EXPECT_EQ(*ReadBytes(dir / "a.raw"), pelmor_test::ExpectedRaw(psd.width, psd.height, psd.channels, psd.planes));
  }
}

// Nothing the compositor renders (a gradient fill alone): refused, nothing written.
TEST(LayerDocuments, NothingToCompositeIsRefusedWithThirteenAndNothingWritten) {
  for (const char* name : {"layers-minimal_gradient-fill.psd", "layers-minimal_pattern-fill.psd"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    WriteBytes(dir / "a.psd", *ReadBytes(kPhotoshop + "no-flattened/" + name));
    EXPECT_EQ(ConvertPelmor((dir / "a.psd").c_str(), 0), PELMOR_ERROR_INVALID_DATA);
    EXPECT_FALSE(pelmor_test::Exists(dir / "a.raw"));
    EXPECT_FALSE(pelmor_test::Exists(dir / "a.gas"));
  }
}

// A layer section that lies (a channel longer than the section, a rectangle beyond the
// largest side, a record count the section cannot hold) is refused, nothing written.
TEST(LayerDocuments, ALyingLayerSectionIsRefusedWithThirteen) {
  const Bytes original = *ReadBytes(kPhotoshop + "no-flattened/layers-minimal_pixel-layer.psd");
  const Places p = Find(original);
  // The layer info: its length, the count, then the first record's rectangle and channels.
  const size_t count = p.layers + 4, rect = count + 2, firstChannel = rect + 16 + 2;
  struct Case {
    const char* what;
    size_t at;
    Bytes bytes;
  };
  const Case cases[] = {
      {"channel length", firstChannel + 2, {0x7F, 0xFF, 0xFF, 0xFF}},
      {"rectangle", rect + 8, {0x00, 0x01, 0x00, 0x01}},
      {"rectangle below", rect, {0x80, 0x00, 0x00, 0x00}},
      {"record count", count, {0x7F, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes lying = original;
    std::memcpy(lying.data() + c.at, c.bytes.data(), c.bytes.size());
    TempDir dir;
    WriteBytes(dir / "a.psd", lying);
    EXPECT_EQ(ConvertPelmor((dir / "a.psd").c_str(), 0), PELMOR_ERROR_INVALID_DATA);
    EXPECT_FALSE(pelmor_test::Exists(dir / "a.raw"));
  }
}

}  // namespace
