// The layer compositor: every blend mode against psd-tools' compositing, and the tree's
// rules (groups, clipping, masks, fill opacity, the colour overlay) on small documents
// whose outcome is worked out by hand.
#include "formats/psd/Compositor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace pelmor::psd {
namespace {

using Texel = std::array<float, 4>;  // straight R, G, B, A

// One row of the reference table: a mode's four-byte key, the opacity and the two alphas as codes
// from 0 to 255, and the outcome for a row of colour pairs.
struct BlendCase {
  const char* key;
  int opacity;
  int sourceAlpha;
  int backdropAlpha;
  // First index the colour pair, second R, G, B, A, straight. The test runs its loop to the size
  // of kPairs and uses that index here, so the pairs may not outnumber the six rows.
  float expected[6][4];
};

#include "compositor_blend_table.inc"

// The type picked here decides how the compositor scales the plane: the tests below expect uint8_t
// to be divided by 255, uint16_t by 65535, and float to be taken as it is.
template <class T>
Samples Uniform(int64_t count, T value) {
  return SampleVector<T>(static_cast<size_t>(count), value);
}

// Takes left, top, right, bottom and reorders them for Rect, which is filled as top, left, bottom,
// right. Right and bottom are exclusive: Box(0, 0, 1, 1) is a single texel.
Rect Box(int32_t left, int32_t top, int32_t right, int32_t bottom) { return {top, left, bottom, right}; }

// The number of samples a plane over the rectangle must hold; CheckLayerTree refuses a plane with
// fewer or more.
int64_t Area(const Rect& r) { return r.Width() * r.Height(); }

// A layer of one colour with 8-bit planes. With an alpha of 255 no transparency plane is made at
// all, and its absence means opaque, so both ways of describing a layer are exercised.
Node Layer(const Rect& r, std::array<uint8_t, 3> colour, uint8_t alpha = 255, BlendMode mode = BlendMode::Normal) {
  Node n;
  n.name = "layer";
  n.rect = r;
  for (uint8_t c : colour) n.colour.push_back(Uniform<uint8_t>(Area(r), c));
  if (alpha != 255) n.transparency = Uniform<uint8_t>(Area(r), alpha);
  n.mode = mode;
  return n;
}

// Has neither planes nor a rectangle: the fill covers the document and only its masks give it a
// shape.
Node Fill(std::array<float, 3> colour, BlendMode mode = BlendMode::Normal) {
  Node n;
  n.name = "fill";
  n.solidFill = colour;
  n.mode = mode;
  return n;
}

// Children are listed like the nodes of a tree, the lowest first.
Node Group(BlendMode mode, std::vector<Node> children) {
  Node n;
  n.kind = NodeKind::Group;
  n.name = "group";
  n.mode = mode;
  n.children = std::move(children);
  return n;
}

// inside is an 8-bit code, while outside is already a weight from 0 to 1, used for the texels
// beyond r.
Mask Uniform8Mask(const Rect& r, uint8_t inside, float outside) {
  Mask m;
  m.rect = r;
  m.samples = Uniform<uint8_t>(Area(r), inside);
  m.outside = outside;
  return m;
}

// Nodes run from the bottom up. Depth, colour mode and seed keep the defaults of LayerTree unless
// a test sets them afterwards.
LayerTree Tree(uint32_t width, uint32_t height, std::vector<Node> nodes) {
  LayerTree t;
  t.width = width;
  t.height = height;
  t.nodes = std::move(nodes);
  return t;
}

// Uses EXPECT because a GoogleTest ASSERT can only stand in a function returning void; after a
// failure the test goes on with whatever is in out.
Composite Render(const LayerTree& tree) {
  Composite out;
  EXPECT_EQ(Compose(tree, out), PELMOR_OK);
  return out;
}

// Rows of a Composite are counted from the top, unlike those of Image, which start at the bottom.
Texel At(const Composite& c, uint32_t x, uint32_t y) {
  Texel t;
  std::memcpy(t.data(), c.Row(y) + 4 * x, sizeof t);
  return t;
}

// Colour is compared only where there is alpha to carry it.
void ExpectTexel(const Texel& got, const Texel& want, float tolerance = 2e-4f) {
  // The tolerance of 2e-4 is about a twentieth of one 8-bit step (1/255 is 0.0039), so an error of
  // a whole code in any input would show.
  EXPECT_NEAR(got[3], want[3], tolerance);
  if (want[3] <= 1e-3f) return;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << "channel " << c;
}

Texel Rgb(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }

// Source-over of the normal mode, written from its definition.
Texel Over(const Texel& b, const Texel& s) {
  // With a source alpha of 0.5 over a backdrop alpha of 0.8 this gives 0.5 + 0.8 * 0.5 = 0.9.
  const float a = s[3] + b[3] * (1 - s[3]);
  Texel r{0, 0, 0, a};
  // The sum is premultiplied, and dividing by the resulting alpha makes it straight again. Where
  // both alphas are 0 there is nothing to divide by, so the colour is set to 0.
  for (int c = 0; c < 3; ++c) r[c] = a > 0 ? (s[c] * s[3] + b[c] * b[3] * (1 - s[3])) / a : 0;
  return r;
}

// ---- blend modes ----

TEST(BlendModes, EveryKeyOfTheFileNamesItsMode) {
  // Listed in the order of the BlendMode enumerators, because the loop compares each index with
  // the enumerator's value. A mode added to the enum needs its key at the same place here.
  const char* keys[] = {"norm", "diss", "dark", "mul ", "idiv", "lbrn", "dkCl", "lite", "scrn", "div ",
                        "lddg", "lgCl", "over", "sLit", "hLit", "vLit", "lLit", "pLit", "hMix", "diff",
                        "smud", "fsub", "fdiv", "hue ", "sat ", "colr", "lum ", "pass"};
  // Must hold before the loop, which reads keys up to kBlendModeCount.
  ASSERT_EQ(std::size(keys), kBlendModeCount);
  std::set<std::string> names;
  for (size_t i = 0; i < kBlendModeCount; ++i) {
    const auto mode = BlendModeFromKey(keys[i]);
    ASSERT_TRUE(mode) << keys[i];
    EXPECT_EQ(static_cast<size_t>(*mode), i);
    EXPECT_EQ(std::memcmp(BlendModeKey(*mode), keys[i], 4), 0);
    names.insert(BlendModeName(*mode));
  }
  // A set drops duplicates, so a name shared by two modes would make it smaller than the count.
  EXPECT_EQ(names.size(), kBlendModeCount);
  EXPECT_FALSE(BlendModeFromKey("Nrml"));
  // The fourth byte counts too: a zero in place of the blank of "mul " is not a key.
  EXPECT_FALSE(BlendModeFromKey("mul\0"));
}

// A row of six pairs: the backdrop layer below, the source layer in the mode above.
TEST(BlendModes, CompositeAsPsdToolsDoesAtEveryOpacityAndAlpha) {
  constexpr uint32_t kCount = std::size(kPairs);
  for (const BlendCase& c : kBlendCases) {
    SCOPED_TRACE(std::string(c.key) + " opacity " + std::to_string(c.opacity) + " source alpha " +
                 std::to_string(c.sourceAlpha) + " backdrop alpha " + std::to_string(c.backdropAlpha));
    Node backdrop, source;
    // Both layers share one rectangle a single texel high, so pair i is blended at x = i and one
    // rendering covers the pairs of a case.
    backdrop.rect = source.rect = Box(0, 0, kCount, 1);
    for (int ch = 0; ch < 3; ++ch) {
      SampleVector<uint8_t> b(kCount), s(kCount);
      for (uint32_t i = 0; i < kCount; ++i) {
        b[i] = kPairs[i][0][ch];
        s[i] = kPairs[i][1][ch];
      }
      backdrop.colour.push_back(std::move(b));
      source.colour.push_back(std::move(s));
    }
    backdrop.transparency = Uniform<uint8_t>(kCount, static_cast<uint8_t>(c.backdropAlpha));
    source.transparency = Uniform<uint8_t>(kCount, static_cast<uint8_t>(c.sourceAlpha));
    source.opacity = static_cast<uint8_t>(c.opacity);
    // The result is dereferenced without a test, so the table may only hold keys that
    // BlendModeFromKey knows.
    source.mode = *BlendModeFromKey(c.key);
    if (source.mode == BlendMode::Dissolve) continue;  // its pattern is tested below
    LayerTree tree = Tree(kCount, 1, {});
    // The backdrop goes in first, since earlier nodes lie below later ones.
    tree.nodes.push_back(std::move(backdrop));
    tree.nodes.push_back(std::move(source));
    const Composite out = Render(tree);
    for (uint32_t i = 0; i < kCount; ++i) {
      SCOPED_TRACE(i);
      ExpectTexel(At(out, i, 0), {c.expected[i][0], c.expected[i][1], c.expected[i][2], c.expected[i][3]});
    }
  }
}

// Where these modes jump, what Photoshop's flattened images show (compositor_corpus.py).
TEST(BlendModes, TheEndsOfTheModesThatJump) {
  struct Case {
    BlendMode mode;
    float b, s, want;
  };
  // With a source of 1 soft light yields its own curve. At 0.05 that is ((16 * 0.05 - 12) * 0.05 +
  // 4) * 0.05 = 0.172, and at 0.64 it is the root, 0.8. One row on each side of a quarter tells
  // the two branches apart.
  const Case cases[] = {
      {BlendMode::ColorBurn, 1.0f, 0.0f, 1.0f},   // a white backdrop stays
      {BlendMode::ColorDodge, 0.0f, 1.0f, 0.0f},  // a black one too
      {BlendMode::VividLight, 1.0f, 0.0f, 0.0f},  // but here the source wins
      {BlendMode::VividLight, 0.0f, 1.0f, 1.0f},
      {BlendMode::VividLight, 0.7f, 0.5f, 0.7f},  // half grey leaves the backdrop
      {BlendMode::HardMix, 0.4f, 0.6f, 0.0f},     // on the line b + s = 1: 0
      {BlendMode::HardMix, 1.0f, 0.0f, 1.0f},     // unless the backdrop is white
      {BlendMode::HardMix, 0.4f, 0.61f, 1.0f},
      {BlendMode::Divide, 0.0f, 0.0f, 0.0f},
      {BlendMode::Divide, 0.3f, 0.0f, 1.0f},
      {BlendMode::SoftLight, 0.05f, 1.0f, 0.172f},  // the cubic below a quarter (a root: 0.224)
      {BlendMode::SoftLight, 0.64f, 1.0f, 0.8f},    // the square root above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(BlendModeName(c.mode)) + " b " + std::to_string(c.b) + " s " + std::to_string(c.s));
    // The formula is called directly, without alpha or opacity. All three channels are equal, so
    // checking the first one is enough.
    const float b[3] = {c.b, c.b, c.b}, s[3] = {c.s, c.s, c.s};
    float out[3];
    BlendColour(c.mode, b, s, out);
    EXPECT_NEAR(out[0], c.want, 1e-4f);
  }
}

// Dissolve shows or hides whole texels by a pattern drawn from the tree's seed, so the test checks
// repeatability, share and dependence on the seed rather than single colours.
TEST(BlendModes, DissolveIsAStablePatternOfWholeTexels) {
  constexpr uint32_t kSide = 128;
  auto render = [](uint32_t seed) {
    LayerTree tree = Tree(kSide, kSide, {});
    tree.seed = seed;
    tree.nodes.push_back(Layer(Box(0, 0, kSide, kSide), {0, 0, 255}));
    tree.nodes.push_back(Layer(Box(0, 0, kSide, kSide), {255, 0, 0}, 255, BlendMode::Dissolve));
    // Applies to the node pushed last, the red one: 64 / 255, so about a quarter of the texels
    // should be red.
    tree.nodes.back().opacity = 64;
    return Render(tree);
  };
  const Composite first = render(7), again = render(7), other = render(8);
  // Compared bit by bit: the same seed must repeat the picture exactly, not just closely.
  EXPECT_EQ(std::memcmp(first.rgba.data(), again.rgba.data(), first.rgba.size() * sizeof(float)), 0);
  size_t shown = 0, differ = 0;
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      const Texel t = At(first, x, y);
      EXPECT_TRUE(t == Rgb(1, 0, 0) || t == Rgb(0, 0, 1)) << x << "," << y;  // never a mix
      shown += t[0] == 1.0f;
      differ += At(other, x, y) != t;
    }
  // Over 16384 independent texels a share of 0.251 has a standard deviation of about 0.0034, so
  // 0.02 leaves roughly six of them as room.
  EXPECT_NEAR(static_cast<double>(shown) / (kSide * kSide), 64.0 / 255, 0.02);
  // Two unrelated patterns with a share p of 0.251 differ in 2p(1 - p) = 0.376 of the texels,
  // about 6160 of 16384. The bound of 4096 lies well below that, yet far above what a pattern that
  // ignores the seed gives, which is 0.
  EXPECT_GT(differ, kSide * kSide / 4);  // another document, another pattern
}

// ---- groups ----

TEST(Groups, PassThroughChildrenBlendWithTheBackdropIsolatedOnesWithEachOther) {
  for (const BlendMode groupMode : {BlendMode::PassThrough, BlendMode::Normal}) {
    // Built anew on each turn, because the vector is moved into the group below.
    std::vector<Node> children;
    children.push_back(Layer(Box(0, 0, 1, 1), {128, 128, 128}, 255, BlendMode::Multiply));
    LayerTree tree = Tree(1, 1, {});
    tree.nodes.push_back(Layer(Box(0, 0, 1, 1), {255, 0, 0}));
    tree.nodes.push_back(Group(groupMode, std::move(children)));
    const float grey = 128 / 255.0f;
    // Isolated, the multiply has nothing below it and shows its own colour.
    ExpectTexel(At(Render(tree), 0, 0), groupMode == BlendMode::PassThrough ? Rgb(grey, 0, 0) : Rgb(grey, grey, grey));
  }
}

// A pass-through group's opacity and mask fade between the backdrop before and after it.
TEST(Groups, OpacityAndMaskFadeAPassThroughGroupAsAWhole) {
  std::vector<Node> children;
  children.push_back(Layer(Box(0, 0, 2, 1), {255, 255, 255}, 255, BlendMode::Difference));
  children.push_back(Layer(Box(0, 0, 2, 1), {0, 255, 0}, 128));
  Node group = Group(BlendMode::PassThrough, std::move(children));
  // 153 / 255 = 0.6, the weight w of the fade further down.
  group.opacity = 153;
  group.layerMask = Uniform8Mask(Box(0, 0, 1, 1), 255, 0.0f);  // the left texel only
  LayerTree tree = Tree(2, 1, {});
  tree.nodes.push_back(Layer(Box(0, 0, 2, 1), {0, 0, 255}, 204));
  tree.nodes.push_back(std::move(group));
  // Difference with white over blue at 0.8: (1, 1, 0) where the blue is, white elsewhere.
  const Texel before = Rgb(0, 0, 1, 0.8f);
  // The difference layer is opaque, so it covers 0.8 of the texel with (1, 1, 0) and 0.2 with
  // white, which makes (1, 1, 0.2) at alpha 1. The green layer then goes over that at 128 / 255.
  const Texel after = Over(Rgb(1, 1, 0.2f), Rgb(0, 1, 0, 128 / 255.0f));
  const float w = 0.6f;
  // Both states are mixed premultiplied, because straight colours of different alphas cannot be
  // averaged directly. Alpha goes from 0.8 to 1, so at 0.6 it is 0.8 + 0.6 * 0.2 = 0.92, and the
  // colour sum is divided by that.
  Texel faded{0, 0, 0, before[3] + w * (after[3] - before[3])};
  for (int c = 0; c < 3; ++c)
    faded[c] = (before[3] * before[c] + w * (after[3] * after[c] - before[3] * before[c])) / faded[3];
  const Composite out = Render(tree);
  ExpectTexel(At(out, 0, 0), faded);
  // Beyond the mask the weight is 0, so the group must leave the backdrop there as it was, alpha
  // included.
  ExpectTexel(At(out, 1, 0), before);
}

TEST(Groups, IsolatedGroupBlendsAsOneLayerInItsModeOpacityAndMask) {
  std::vector<Node> children;
  children.push_back(Layer(Box(0, 0, 2, 1), {255, 255, 255}));
  children.push_back(Layer(Box(0, 0, 2, 1), {128, 0, 255}, 255, BlendMode::Multiply));
  Node group = Group(BlendMode::Screen, std::move(children));
  group.opacity = 128;
  // The other way round from the test above: 0 within the rectangle and 1 outside, so the left
  // texel gets its full weight from the default value alone.
  group.layerMask = Uniform8Mask(Box(1, 0, 2, 1), 0, 1.0f);  // hides the right texel
  LayerTree tree = Tree(2, 1, {});
  tree.nodes.push_back(Layer(Box(0, 0, 2, 1), {0, 128, 0}));
  tree.nodes.push_back(std::move(group));
  const float h = 128 / 255.0f, o = 128 / 255.0f;
  // Inside: white multiplied by (h, 0, 1) is (h, 0, 1); screened over (0, h, 0).
  const Texel screened = Rgb(h, h, 1);
  // The backdrop is opaque, so the opacity is a plain mix of (0, h, 0) and the screened colour. In
  // numbers: red 0.502 * 0.502 = 0.252, green 0.502 on both sides and therefore unchanged, blue
  // 0.502.
  const Texel want = Rgb((1 - o) * 0 + o * screened[0], (1 - o) * h + o * screened[1], o * screened[2]);
  const Composite out = Render(tree);
  ExpectTexel(At(out, 0, 0), want);
  ExpectTexel(At(out, 1, 0), Rgb(0, h, 0));
}

TEST(Groups, HiddenNodesAndEmptyOnesPaintNothing) {
  std::vector<Node> children;
  children.push_back(Layer(Box(0, 0, 1, 1), {255, 0, 0}));
  Node hiddenGroup = Group(BlendMode::PassThrough, std::move(children));
  hiddenGroup.visible = false;
  Node hiddenLayer = Layer(Box(0, 0, 1, 1), {0, 255, 0});
  hiddenLayer.visible = false;
  // Default-made, without planes, fill or children: it must pass the check and paint nothing.
  Node empty;
  LayerTree tree = Tree(1, 1, {});
  tree.nodes.push_back(Layer(Box(0, 0, 1, 1), {0, 0, 255}));
  tree.nodes.push_back(std::move(hiddenGroup));
  tree.nodes.push_back(std::move(hiddenLayer));
  tree.nodes.push_back(std::move(empty));
  tree.nodes.push_back(Group(BlendMode::Normal, {}));
  ExpectTexel(At(Render(tree), 0, 0), Rgb(0, 0, 1));
}

// ---- clipping ----

struct ClipCase {
  // One base layer and the colour wanted at texel 0, where the base and the clipped layer overlap.
  const char* name;
  uint8_t baseAlpha, baseOpacity, baseFill;
  BlendMode baseMode;
  // True in each row here; the test after this one compares both settings.
  bool asGroup;
  Texel want;
};

// White backdrop, a red base over it, a green clipped layer at half alpha above.
TEST(Clipping, ClippedLayersReplaceTheBaseWithinItsShape) {
  // a is 0.4 and h is 0.502. For the base at 40 % that gives red 0.6 + 0.4 * 0.498 = 0.799, green
  // 0.6 + 0.4 * 0.502 = 0.801 and blue 0.6.
  const float a = 102 / 255.0f, h = 128 / 255.0f;
  const ClipCase cases[] = {
      // The clipped green covers the base: half green, half red, where the base is.
      {"opaque base", 255, 255, 255, BlendMode::Normal, true, Rgb(1 - h, h, 0)},
      // A base at 40 %: the same mixture at 40 % over white, no more alpha than the base.
      {"partly transparent base", 102, 255, 255, BlendMode::Normal, true,
       Rgb(1 - a + a * (1 - h), 1 - a + a * h, 1 - a)},
      {"base at 40 % opacity", 255, 102, 255, BlendMode::Normal, true, Rgb(1 - a + a * (1 - h), 1 - a + a * h, 1 - a)},
      // A fill of 0 hides the base, not its shape: green over white at half.
      {"base filled at 0", 255, 255, 0, BlendMode::Normal, true, Rgb(1 - h, 1, 1 - h)},
      // Composited apart and multiplied onto the white.
      {"multiply base", 255, 255, 255, BlendMode::Multiply, true, Rgb(1 - h, h, 0)},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    Node base = Layer(Box(0, 0, 2, 1), {255, 0, 0}, c.baseAlpha, c.baseMode);
    base.opacity = c.baseOpacity;
    base.fillOpacity = c.baseFill;
    base.blendClippedAsGroup = c.asGroup;
    // One texel wider than the base, so that texel 2 has clipped content but no base under it and
    // must stay white.
    Node clipped = Layer(Box(0, 0, 3, 1), {0, 255, 0}, 128);
    // Ties the layer to the unclipped node below it, so it has to be pushed right after its base.
    clipped.clipping = true;
    LayerTree tree = Tree(3, 1, {});
    tree.nodes.push_back(Layer(Box(0, 0, 3, 1), {255, 255, 255}));
    tree.nodes.push_back(std::move(base));
    tree.nodes.push_back(std::move(clipped));
    const Composite out = Render(tree);
    ExpectTexel(At(out, 0, 0), c.want);
    ExpectTexel(At(out, 2, 0), Rgb(1, 1, 1));  // beyond the base, nothing
  }
}

TEST(Clipping, ModesMatterInsideTheClipGroupAndOnTheBackdrop) {
  // A multiply base blends the clip group as a whole: the clipped layer's own colour is
  // multiplied onto the backdrop with it. Without 'clbl', it is laid over normally.
  for (const bool asGroup : {true, false}) {
    SCOPED_TRACE(asGroup);
    // White changes nothing when multiplied, so the base itself is invisible and only the
    // treatment of the clipped green shows. The green channel tells the two apart: 0 as a group,
    // 0.502 without.
    Node base = Layer(Box(0, 0, 1, 1), {255, 255, 255}, 255, BlendMode::Multiply);
    base.blendClippedAsGroup = asGroup;
    Node clipped = Layer(Box(0, 0, 1, 1), {0, 255, 0}, 128);
    clipped.clipping = true;
    LayerTree tree = Tree(1, 1, {});
    tree.nodes.push_back(Layer(Box(0, 0, 1, 1), {255, 0, 255}));
    tree.nodes.push_back(std::move(base));
    tree.nodes.push_back(std::move(clipped));
    const float h = 128 / 255.0f;
    // Group: (white mixed with green at half) times magenta; apart: green at half over magenta.
    ExpectTexel(At(Render(tree), 0, 0), asGroup ? Rgb(1 - h, 0, 1 - h) : Rgb(1 - h, h, 1 - h));
  }
}

TEST(Clipping, AHiddenBaseHidesItsClippedNodesAndAClippedNodeWithoutBaseStandsAlone) {
  // The lowest node, so there is no base for it to clip to and it is drawn like an ordinary layer.
  Node orphan = Layer(Box(0, 0, 1, 1), {0, 255, 0});
  orphan.clipping = true;
  Node hiddenBase = Layer(Box(0, 0, 1, 1), {255, 0, 0});
  hiddenBase.visible = false;
  Node clipped = Layer(Box(0, 0, 1, 1), {0, 0, 255});
  clipped.clipping = true;
  LayerTree tree = Tree(1, 1, {});
  tree.nodes.push_back(std::move(orphan));
  tree.nodes.push_back(std::move(hiddenBase));
  // Blue has to vanish together with the hidden red; it must not fall through and clip to the
  // green below. Either mistake would change the single texel.
  tree.nodes.push_back(std::move(clipped));
  ExpectTexel(At(Render(tree), 0, 0), Rgb(0, 1, 0));
}

TEST(Clipping, AGroupCanBeTheBase) {
  // A pass-through group whose child has an alpha of 0.4 at the left texel.
  std::vector<Node> children;
  children.push_back(Layer(Box(0, 0, 1, 1), {255, 0, 0}, 102));
  // Opaque and as wide as the document, so its alpha in the result can only come from the group.
  Node clipped = Layer(Box(0, 0, 2, 1), {0, 255, 0});
  clipped.clipping = true;
  LayerTree tree = Tree(2, 1, {});
  tree.nodes.push_back(Layer(Box(0, 0, 2, 1), {255, 255, 255}, 17));
  tree.nodes.push_back(Group(BlendMode::PassThrough, std::move(children)));
  tree.nodes.push_back(std::move(clipped));
  // b is 0.067 and a is 0.4, so alpha is 0.4 + 0.067 * 0.6 = 0.44. White adds 0.04 to each
  // channel, which leaves 0.04 / 0.44 = 0.091 in red and blue, while green is (0.4 + 0.04) / 0.44
  // = 1.
  const float b = 17 / 255.0f, a = 102 / 255.0f;
  // Green replaces the red within its alpha; the faint white shows through the rest.
  const float alpha = a + b * (1 - a);
  const Composite out = Render(tree);
  ExpectTexel(At(out, 0, 0), Rgb(b * (1 - a) / alpha, 1, b * (1 - a) / alpha, alpha));
  ExpectTexel(At(out, 1, 0), Rgb(1, 1, 1, b));
}

// ---- masks ----

TEST(Masks, RectangleDefaultColourAndDisabledFlag) {
  struct Case {
    const char* name;
    uint8_t inside;
    float outside;
    bool disabled;
    float wantInside, wantOutside;  // the layer's alpha
  };
  const Case cases[] = {
      {"hides outside", 255, 0.0f, false, 1.0f, 0.0f},
      {"shows outside", 0, 1.0f, false, 0.0f, 1.0f},
      {"grey inside", 64, 0.0f, false, 64 / 255.0f, 0.0f},
      {"disabled", 0, 0.0f, true, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts three texels left of the document, so its planes have to be read from their own
    // corner and not from x = 0.
    Node layer = Layer(Box(-3, 0, 4, 1), {255, 0, 0});
    // Covers only column 1 and reaches past the document above and below: texel 1 is inside, while
    // texels 0 and 2 take the default value.
    layer.layerMask = Uniform8Mask(Box(1, -2, 2, 5), c.inside, c.outside);
    layer.layerMask->disabled = c.disabled;
    const Composite out = Render(Tree(3, 1, {layer}));
    ExpectTexel(At(out, 1, 0), Rgb(1, 0, 0, c.wantInside));
    ExpectTexel(At(out, 0, 0), Rgb(1, 0, 0, c.wantOutside));
    ExpectTexel(At(out, 2, 0), Rgb(1, 0, 0, c.wantOutside));
  }
}

TEST(Masks, VectorMaskCoverageMultipliesWithTheLayerMaskAtAnyDepth) {
  Node layer = Layer(Box(0, 0, 2, 1), {255, 0, 0});
  // One layer mixes three sample types: 8-bit colour, a 16-bit layer mask and a float vector mask.
  // Each must be scaled by its own range before they are multiplied.
  layer.layerMask = Mask{Box(0, 0, 2, 1), Uniform<uint16_t>(2, 32768), 0.0f, false};
  layer.vectorMask = Mask{Box(0, 0, 1, 1), Uniform<float>(1, 0.25f), 0.0f, false};
  const Composite out = Render(Tree(2, 1, {layer}));
  // 0.25 times 32768 / 65535, about 0.125.
  ExpectTexel(At(out, 0, 0), Rgb(1, 0, 0, 0.25f * 32768 / 65535));
  ExpectTexel(At(out, 1, 0), Rgb(1, 0, 0, 0));
  // A disabled mask drops out completely, its outside value included: the right texel goes from 0
  // back to the layer mask's half.
  layer.vectorMask->disabled = true;
  ExpectTexel(At(Render(Tree(2, 1, {layer})), 1, 0), Rgb(1, 0, 0, 32768.0f / 65535));
}

// ---- fill opacity, the colour overlay, solid fills ----

struct OverlayCase {
  const char* name;
  uint8_t opacity, fill, overlayOpacity;
  BlendMode overlayMode;
  bool interiorAsGroup;
  Texel want;
  // Last and with a default, so that only the row that switches the overlay off has to give it.
  bool enabled = true;
};

// A blue backdrop; a red layer with a green overlay.
TEST(Effects, FillOpacityFadesTheContentNotTheOverlay) {
  const float h = 128 / 255.0f;
  const OverlayCase cases[] = {
      {"overlay covers", 255, 255, 255, BlendMode::Normal, false, Rgb(0, 1, 0)},
      {"fill 0", 255, 0, 255, BlendMode::Normal, false, Rgb(0, 1, 0)},
      {"fill 0, overlay at half", 255, 0, 128, BlendMode::Normal, false, Rgb(0, h, 1 - h)},
      // The opacity fades content and overlay as one: blue shows, red does not.
      {"opacity at half", 128, 255, 255, BlendMode::Normal, false, Rgb(0, h, 1 - h)},
      // Fill 0 and a multiplying overlay: the backdrop is multiplied by green.
      {"fill 0, multiply", 255, 0, 255, BlendMode::Multiply, false, Rgb(0, 0, 0)},
      {"overlay at half over content", 255, 255, 128, BlendMode::Normal, false, Rgb(1 - h, h, 0)},
      // Blended into the content, the overlay goes with its fill.
      {"interior as group, fill 0", 255, 0, 255, BlendMode::Normal, true, Rgb(0, 0, 1)},
      {"interior as group, fill half", 255, 128, 255, BlendMode::Normal, true, Rgb(0, h, 1 - h)},
      {"disabled", 255, 255, 255, BlendMode::Normal, false, Rgb(1, 0, 0), false},
  };
  for (const OverlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    Node layer = Layer(Box(0, 0, 1, 1), {255, 0, 0});
    layer.opacity = c.opacity;
    layer.fillOpacity = c.fill;
    // Given as colour, mode, opacity and enabled. The overlay's opacity belongs to it alone: with
    // a fill of 0 and 128 here, the red is gone and green lies at 0.502 over the blue.
    layer.overlay = ColourOverlay{{0.0f, 1.0f, 0.0f}, c.overlayMode, c.overlayOpacity, c.enabled};
    layer.blendInteriorAsGroup = c.interiorAsGroup;
    LayerTree tree = Tree(1, 1, {});
    tree.nodes.push_back(Layer(Box(0, 0, 1, 1), {0, 0, 255}));
    tree.nodes.push_back(std::move(layer));
    ExpectTexel(At(Render(tree), 0, 0), c.want);
  }
}

TEST(Effects, ASolidFillIsItsColourEverywhereShapedByItsMasks) {
  Node fill = Fill({0.25f, 0.5f, 0.75f});
  fill.rect = Box(0, 0, 1, 1);  // the rectangle of a fill is not its extent
  fill.layerMask = Uniform8Mask(Box(2, 0, 4, 2), 255, 0.0f);
  const Composite out = Render(Tree(4, 2, {fill}));
  ExpectTexel(At(out, 0, 0), Rgb(0, 0, 0, 0));
  // This texel lies outside the rectangle set above, so it would be empty if the fill were cut to
  // it.
  ExpectTexel(At(out, 3, 1), Rgb(0.25f, 0.5f, 0.75f));
}

// ---- depths, modes and the converter's picture ----

TEST(Output, SixteenBitAndGreyPlanesAreScaledAndGreyIsCopiedToEveryChannel) {
  LayerTree tree = Tree(1, 1, {});
  tree.depth = 16;
  tree.mode = ColourMode::Grey;
  Node layer;
  layer.rect = Box(0, 0, 1, 1);
  // A grey layer carries a single colour plane. 13107 * 5 = 65535, so the sample is exactly 0.2.
  layer.colour.push_back(Uniform<uint16_t>(1, 13107));
  layer.transparency = Uniform<uint16_t>(1, 65535);
  tree.nodes.push_back(std::move(layer));
  // The tight tolerance pins the divisor: dividing by 65536 instead of 65535 would be off by about
  // 3e-6.
  ExpectTexel(At(Render(tree), 0, 0), Rgb(0.2f, 0.2f, 0.2f), 1e-6f);
}

TEST(Output, TheConvertersPictureHoldsRoundedCodesOrTheSrgbCurve) {
  for (const uint8_t depth : {uint8_t{8}, uint8_t{32}}) {
    SCOPED_TRACE(int{depth});
    LayerTree tree = Tree(2, 2, {});
    tree.depth = depth;
    Node top = Fill({0.5f, 0.2f, 1.0f});
    top.layerMask = Uniform8Mask(Box(0, 0, 2, 1), 255, 0.0f);  // the top row only
    tree.nodes.push_back(std::move(top));
    Node bottom;
    bottom.rect = Box(0, 1, 2, 2);
    // Red is below the range, green is NaN and blue is above it, so one texel covers the three
    // kinds of clamping.
    for (int c = 0; c < 3; ++c) bottom.colour.push_back(Uniform<float>(2, c == 0 ? -1.0f : c == 1 ? NAN : 7.0f));
    bottom.transparency = Uniform<float>(2, 0.5f);
    // Only the 32-bit document gets this row.
    if (depth == 32) tree.nodes.push_back(std::move(bottom));
    Image image;
    ASSERT_EQ(ComposeImage(tree, image), PELMOR_OK);
    ASSERT_EQ(image.width, 2u);
    ASSERT_EQ(image.height, 2u);
    const uint8_t* topRow = image.Row(1);  // the converter's rows run bottom first
    // At 8 bits the values are only rounded: 0.5 * 255 = 127.5 becomes 128, and 0.2 * 255 is 51.
    // At 32 bits they count as linear and pass through the sRGB curve first: 0.5 becomes 0.735,
    // stored as 188, and 0.2 becomes 0.485, stored as 124.
    EXPECT_EQ(topRow[kRed], depth == 32 ? 188 : 128);
    EXPECT_EQ(topRow[kGreen], depth == 32 ? 124 : 51);
    EXPECT_EQ(topRow[kBlue], 255);
    EXPECT_EQ(topRow[kAlpha], 255);
    if (depth == 32) {
      // Out of range and NaN are clamped; alpha is not curved.
      const uint8_t expected[4] = {255, 0, 0, 128};  // B, G, R, A
      // Red and NaN end at 0 and blue at 1. Alpha 0.5 becomes 128 by rounding alone, where the
      // curve would have given 188.
      EXPECT_EQ(std::memcmp(image.Row(0), expected, 4), 0);
    }
  }
}

// The same layers moved up by y, in a document one row high: row y of the whole must come
// out as that one row, however the whole is cut into bands and spread over threads.
LayerTree RowOf(const LayerTree& tree, int32_t y) {
  // Works on a copy, so the caller can take row after row from the same tree.
  LayerTree row = tree;
  row.height = 1;
  for (Node& n : row.nodes) {
    // Needs a layer mask on each node, as the caller's layers have. Vector masks and the children
    // of groups are not moved, so the tree must not contain them. For y = 10 a layer from 2 to 24
    // then runs from -8 to 14, and row 0 reads the ninth row of its planes.
    for (Rect* r : {&n.rect, &n.layerMask->rect}) {
      r->top -= y;
      r->bottom -= y;
    }
  }
  return row;
}

TEST(Output, BandsOnEveryCoreMakeThePictureOneRowAtATimeWould) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> code(0, 255);
  const uint32_t w = 2000, h = 37;
  LayerTree tree = Tree(w, h, {});
  for (int i = 0; i < 6; ++i) {
    // The rectangles step right and down and overlap. The first begins above and left of the
    // document and the last ends beyond its right and bottom edges, so clipping differs from row
    // to row.
    const Rect r = Box(-50 + 300 * i, -3 + 5 * i, 700 + 300 * i, 20 + 4 * i);
    Node layer = Layer(r, {0, 0, 0}, 255, i % 2 ? BlendMode::Multiply : BlendMode::Screen);
    // Random samples replace the uniform black, so that a row or column read from the wrong place
    // shows. std::get relies on Layer making 8-bit planes.
    for (Samples& plane : layer.colour)
      for (uint8_t& v : std::get<SampleVector<uint8_t>>(plane)) v = static_cast<uint8_t>(code(random));
    layer.transparency = Uniform<uint8_t>(Area(r), static_cast<uint8_t>(100 + 20 * i));
    layer.layerMask = Uniform8Mask(Box(100 * i, 2 * i, 100 * i + 900, 30), 200, 0.0f);
    tree.nodes.push_back(std::move(layer));
  }
  const Composite whole = Render(tree);
  Image image;
  ASSERT_EQ(ComposeImage(tree, image), PELMOR_OK);
  std::vector<uint8_t> stored(size_t{w} * 4);
  for (uint32_t y = 0; y < h; ++y) {
    SCOPED_TRACE(y);
    const Composite row = Render(RowOf(tree, static_cast<int32_t>(y)));
    // Bit for bit: a texel may not depend on the band in which it was computed.
    EXPECT_EQ(std::memcmp(row.Row(0), whole.Row(y), size_t{w} * 4 * sizeof(float)), 0);
    StoreRow(whole.Row(y), w, false, CompositeColours::Straight, stored.data());
    // Checks the second path as well: a row of the float picture, stored by itself, must equal the
    // row that ComposeImage wrote, counted from the other end.
    EXPECT_EQ(std::memcmp(stored.data(), image.Row(h - 1 - y), stored.size()), 0);
  }
}

// Random trees of every kind of node, plane and flag, with rectangles that reach past the
// document on every side: whatever CheckLayerTree lets through composites into values in
// [0, 1] (NaN and infinite samples included), reading nothing beyond a plane (the
// sanitizer build watches).
class RandomTree {
 public:
  // Trees are drawn one after another from a single generator, so to repeat a failing one the
  // earlier ones must be made first. The standard does not fix what its distributions yield, so
  // another library can give other trees from the same seed.
  explicit RandomTree(uint32_t seed) : random_(seed) {}

  LayerTree Make() {
    LayerTree t = Tree(Pick(1, 40), Pick(1, 40), {});
    t.seed = random_();
    // Allows groups nested up to three deep.
    t.nodes = Nodes(t, 3);
    return t;
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  bool Chance(int percent) { return Pick(1, 100) <= percent; }
  // The sides may be 0 and the whole rectangle may lie outside the document; both are valid and
  // must simply paint nothing.
  Rect AnyRect(const LayerTree& t) {
    const int32_t left = Pick(-30, static_cast<int>(t.width) + 10), top = Pick(-30, static_cast<int>(t.height) + 10);
    return Box(left, top, left + Pick(0, 60), top + Pick(0, 60));
  }
  // The sample type is drawn for each plane separately, so one layer can mix 8-bit, 16-bit and
  // float planes.
  Samples Plane(int64_t count) {
    switch (Pick(0, 2)) {
      case 0: {
        SampleVector<uint8_t> v(static_cast<size_t>(count));
        for (auto& x : v) x = static_cast<uint8_t>(Pick(0, 255));
        return v;
      }
      case 1: {
        SampleVector<uint16_t> v(static_cast<size_t>(count));
        for (auto& x : v) x = static_cast<uint16_t>(Pick(0, 65535));
        return v;
      }
      default: {
        const float odd[] = {NAN, INFINITY, -INFINITY, -0.5f, 3.0f};
        SampleVector<float> v(static_cast<size_t>(count));
        // About one float sample in ten is NaN, infinite or out of range; the others lie in [0,
        // 1].
        for (auto& x : v) x = Chance(10) ? odd[Pick(0, 4)] : static_cast<float>(Pick(0, 1000)) / 1000;
        return v;
      }
    }
  }
  std::optional<Mask> AnyMask(const LayerTree& t) {
    if (!Chance(40)) return std::nullopt;
    Mask m;
    m.rect = AnyRect(t);
    m.samples = Plane(Area(m.rect));
    // Stays within [0, 1], because CheckLayerTree refuses other default values and the tree has to
    // pass it.
    m.outside = Chance(50) ? 0.0f : static_cast<float>(Pick(0, 255)) / 255;
    m.disabled = Chance(20);
    return m;
  }
  std::array<float, 3> Colour() { return {Pick(0, 255) / 255.0f, Pick(0, 255) / 255.0f, Pick(0, 255) / 255.0f}; }
  std::vector<Node> Nodes(const LayerTree& t, int depth) {
    std::vector<Node> nodes(static_cast<size_t>(Pick(0, 5)));
    for (Node& n : nodes) {
      // Drawn from the whole enum before the kind of node is known, so plain layers and fills can
      // get the pass-through mode too.
      n.mode = static_cast<BlendMode>(Pick(0, static_cast<int>(kBlendModeCount) - 1));
      n.opacity = static_cast<uint8_t>(Pick(0, 255));
      n.fillOpacity = Chance(70) ? 255 : static_cast<uint8_t>(Pick(0, 255));
      n.visible = Chance(90);
      n.clipping = Chance(30);
      n.blendClippedAsGroup = Chance(80);
      n.blendInteriorAsGroup = Chance(20);
      n.layerMask = AnyMask(t);
      n.vectorMask = AnyMask(t);
      // Overlay modes stop at 26, which leaves out the last one, pass-through.
      if (Chance(20))
        n.overlay = ColourOverlay{Colour(), static_cast<BlendMode>(Pick(0, 26)), static_cast<uint8_t>(Pick(0, 255))};
      if (depth > 0 && Chance(30)) {
        n.kind = NodeKind::Group;
        // Each level passes on one less, and at 0 no further group is made, which ends the
        // recursion.
        n.children = Nodes(t, depth - 1);
      } else if (Chance(20)) {
        n.solidFill = Colour();
      } else {
        n.rect = AnyRect(t);
        // A rectangle with an area needs its three colour planes to pass the check. An empty one
        // gets three empty planes half of the time and none otherwise, as both are allowed.
        if (Area(n.rect) > 0 || Chance(50))
          for (int c = 0; c < 3; ++c) n.colour.push_back(Plane(Area(n.rect)));
        if (!n.colour.empty() && Chance(60)) n.transparency = Plane(Area(n.rect));
      }
    }
    return nodes;
  }

  std::mt19937 random_;
};

TEST(Robustness, RandomTreesCompositeIntoValuesInRange) {
  RandomTree make(11);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const LayerTree tree = make.Make();
    // Confirms that the generator made a valid tree, so a failure after this point lies in the
    // compositing.
    ASSERT_EQ(CheckLayerTree(tree), PELMOR_OK);
    const Composite out = Render(tree);
    // Written as what must be true: comparisons with NaN are false, so a NaN fails as well.
    for (const float v : out.rgba) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
  }
}

// ---- refusals ----

TEST(Refusals, ATreeThatDoesNotHoldWhatItSaysIsRefusedWithThirteen) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas below capture nothing.
    void (*spoil)(LayerTree&);
  };
  // Each case breaks one thing in a valid 2 x 2 tree, whose planes hold 4 samples: 3 are too few
  // and 5 too many. The rectangle over the full int32 range has sides of 2^32 - 1, whose product
  // does not fit into a signed 64-bit number.
  const Case cases[] = {
      {"no width", [](LayerTree& t) { t.width = 0; }},
      {"side above 32768", [](LayerTree& t) { t.height = 32769; }},
      {"depth of 12", [](LayerTree& t) { t.depth = 12; }},
      {"plane too short", [](LayerTree& t) { t.nodes[0].colour[1] = Uniform<uint8_t>(3, 0); }},
      {"transparency too long", [](LayerTree& t) { t.nodes[0].transparency = Uniform<uint8_t>(5, 0); }},
      {"two colour planes", [](LayerTree& t) { t.nodes[0].colour.pop_back(); }},
      {"a rectangle of 2^32 by 2^32",
       [](LayerTree& t) { t.nodes[0].rect = Box(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX); }},
      {"a mask's plane too short",
       [](LayerTree& t) {
         // 9 * 9 = 81 samples would be needed, one more than given.
         t.nodes[0].layerMask = Mask{Box(0, 0, 9, 9), Uniform<uint8_t>(80, 0)};
       }},
      {"a mask's default value of 2",
       [](LayerTree& t) { t.nodes[0].layerMask = Uniform8Mask(Box(0, 0, 1, 1), 9, 2.0f); }},
      {"a fill of NaN",
       [](LayerTree& t) {
         t.nodes.push_back(Fill({0.5f, NAN, 0.5f}));
       }},
      {"an overlay colour below 0",
       [](LayerTree& t) {
         t.nodes[0].overlay = ColourOverlay{{-0.1f, 0.0f, 0.0f}};
       }},
      {"a group's layer spoilt",
       [](LayerTree& t) {
         Node layer = Layer(Box(0, 0, 2, 2), {1, 2, 3});
         // Only the child is broken, so the check has to descend into groups to find it.
         layer.colour[0] = Uniform<uint8_t>(1, 0);
         t.nodes.push_back(Group(BlendMode::Normal, {layer}));
       }},
      {"groups 65 deep",
       [](LayerTree& t) {
         Node inner = Layer(Box(0, 0, 2, 2), {1, 2, 3});
         // Puts kMaxGroupDepth groups around the layer, one more than the last test in this file,
         // which must still be accepted.
         for (int i = 0; i < kMaxGroupDepth; ++i) inner = Group(BlendMode::PassThrough, {inner});
         t.nodes.push_back(std::move(inner));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerTree tree = Tree(2, 2, {Layer(Box(0, 0, 2, 2), {1, 2, 3})});
    // Shows that the tree is good before it is spoilt, so the refusal comes from that one change.
    ASSERT_EQ(CheckLayerTree(tree), PELMOR_OK);
    c.spoil(tree);
    EXPECT_EQ(CheckLayerTree(tree), PELMOR_ERROR_INVALID_DATA);
    Composite out;
    // A marker that a refused tree must leave in place: Compose may not touch its output when it
    // fails.
    out.width = 5;
    EXPECT_EQ(Compose(tree, out), PELMOR_ERROR_INVALID_DATA);
    EXPECT_EQ(out.width, 5u);
    Image image;
    EXPECT_EQ(ComposeImage(tree, image), PELMOR_ERROR_INVALID_DATA);
  }
}

TEST(Refusals, TheDeepestNestingAllowedIsComposited) {
  Node inner = Layer(Box(0, 0, 1, 1), {0, 255, 0});
  // Starts at 1 and so makes kMaxGroupDepth - 1 groups, the most that pass with a layer inside.
  // Pass-through and isolated groups alternate, so both kinds are nested to the limit, and opaque
  // green must come through unchanged.
  for (int i = 1; i < kMaxGroupDepth; ++i) inner = Group(i % 2 ? BlendMode::PassThrough : BlendMode::Normal, {inner});
  ExpectTexel(At(Render(Tree(1, 1, {inner})), 0, 0), Rgb(0, 1, 0));
}

}  // namespace
}  // namespace pelmor::psd
