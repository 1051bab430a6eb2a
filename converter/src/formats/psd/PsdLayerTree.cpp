/*
 * Turns the raw layer records of a document into the tree of nodes that the compositor draws.
 * ReadLayerTree checks mode and depth, fetches the records, loads the palette of an indexed
 * document and passes it all to a TreeReader, whose Build keeps a stack of open groups while it
 * walks the records. A record becomes a node through Group or Layer, which share the helpers for
 * common fields and masks. What cannot be rendered is noted in the skipped list and the read goes
 * on, while malformed structure ends it with an error code. The tree is built in a local and moved
 * out last, so a failed read leaves the caller an empty one.
 */
#include "formats/psd/PsdLayerTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "formats/psd/CompositeRows.h"
#include "formats/psd/PathCoverage.h"
#include "formats/psd/PsdChannelSamples.h"
#include "formats/psd/PsdDescriptor.h"
#include "formats/psd/PsdLayerRecords.h"
#include "formats/psd/PsdLayers.h"
#include "formats/psd/PsdPalette.h"
#include "formats/psd/VectorPath.h"
#include "raw/RawFormat.h"

namespace pelmor {
namespace {

using namespace psd;

constexpr ConvertResult kInvalid = PELMOR_ERROR_INVALID_DATA;

bool AnyOf(const PsdLayerRecord& r, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (r.Find(k)) return true;
  return false;
}

// A match on one key is enough, and Layer then leaves the record out of the tree. Keys are four
// characters long, so the space in 'hue ' belongs to the key.
bool IsAdjustment(const PsdLayerRecord& r) {
  return AnyOf(r, {"levl", "curv", "brit", "blnc", "hue ", "hue2", "selc", "mixr", "grdm", "phfl", "expA", "vibA",
                   "thrs", "nvrt", "post", "clrL", "blwh", "CgEd"});
}

// The path may sit under either key; 'vmsk' wins when a record holds both.
const PsdTaggedBlock* VectorBlock(const PsdLayerRecord& r) {
  const PsdTaggedBlock* b = r.Find("vmsk");
  return b ? b : r.Find("vsms");
}

// The first match wins, so the order of the tests matters: a record with both 'SoCo' and 'TySh' is
// named as a fill or a shape, not as type. The text ends up as the node's what, or as the kind in
// the skipped list.
const char* WhatItIs(const PsdLayerRecord& r) {
  if (IsAdjustment(r)) return "adjustment layer";
  if (r.Find("GdFl")) return "gradient fill";
  if (r.Find("PtFl")) return "pattern fill";
  if (r.Find("SoCo")) return VectorBlock(r) ? "shape layer" : "solid colour fill";
  if (AnyOf(r, {"TySh", "tySh"})) return "type layer";
  if (AnyOf(r, {"SoLd", "SoLE", "PlLd"})) return "smart object";
  return "pixel layer";
}

// The Unicode name is preferred; the record's own name serves when that block is absent or cannot
// be read.
std::string NameOf(const PsdLayerRecord& r) {
  if (const PsdTaggedBlock* b = r.Find("luni")) {
    std::string name;
    size_t used = 0;
    if (ReadUnicodeString(b->data.data, b->data.size, name, used)) return name;
  }
  return r.name;
}

// 'lsct' / 'lsdk': 0 a layer, 1 or 2 a group's top, 3 a group's bottom; and the group's
// mode when the block names one.
int DividerType(const PsdLayerRecord& r, char key[4]) {
  const PsdTaggedBlock* b = r.Find("lsct");
  if (!b) b = r.Find("lsdk");
  if (!b || b->data.size < 4) return 0;
  const uint8_t* p = b->data.data;
  const uint32_t type = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  // The layout is type (bytes 0 to 3), '8BIM' (4 to 7), mode (8 to 11). A shorter block leaves key
  // untouched, so the caller must fill it with the record's own mode beforehand.
  if (b->data.size >= 12 && std::memcmp(p + 4, "8BIM", 4) == 0) std::memcpy(key, p + 8, 4);
  // A type above 3 is treated as an ordinary layer.
  return type <= 3 ? static_cast<int>(type) : 0;
}

// An absent block and an empty one both give the default.
uint8_t ByteBlock(const PsdLayerRecord& r, const char* key, uint8_t otherwise) {
  const PsdTaggedBlock* b = r.Find(key);
  return b && b->data.size >= 1 ? b->data.data[0] : otherwise;
}

float Unit(double v) { return static_cast<float>(v >= 0.0 ? (v <= 1.0 ? v : 1.0) : 0.0); }  // NaN -> 0

// Returns false, with out untouched, for a colour class other than these two or for a missing
// component.
bool ColourOf(const DescriptorValue& clr, bool grey, std::array<float, 3>& out) {
  const auto number = [&](const char* key, const char* otherKey, double scale, double& v) {
    const DescriptorValue* d = clr.Find(key);
    if (!d && otherKey) {
      d = clr.Find(otherKey);
      // The float keys already run from 0 to 1, so they are not scaled: 'Rd  ' of 51 gives 51 /
      // 255 = 0.2, the same as a redFloat of 0.2.
      scale = 1.0;
    }
    if (!d) return false;
    v = d->number / scale;
    return true;
  };
  double r = 0, g = 0, b = 0;
  if (clr.classId == "RGBC") {
    if (!number("Rd  ", "redFloat", 255.0, r) || !number("Grn ", "greenFloat", 255.0, g) ||
        !number("Bl  ", "blueFloat", 255.0, b))
      return false;
  } else if (clr.classId == "Grsc") {
    if (!number("Gry ", nullptr, 100.0, g)) return false;
    // 'Gry ' is a percentage of ink, not of light: 25 gives 1 - 0.25 = 0.75.
    r = g = b = 1.0 - g;
  } else {
    return false;
  }
  // The weights add up to 1, so a neutral colour keeps its value, while pure red becomes 0.3.
  if (grey) r = g = b = 0.3 * r + 0.59 * g + 0.11 * b;
  out = {Unit(r), Unit(g), Unit(b)};
  return true;
}

// These are the names a descriptor uses, some of them longer than four characters, not the keys of
// a layer record, which go through BlendModeFromKey. A name not in the table gives nullopt, and
// Overlay then leaves the effect out.
std::optional<BlendMode> ModeFromEnum(const std::string& e) {
  static const std::pair<const char*, BlendMode> kModes[] = {
      {"Nrml", BlendMode::Normal},         {"Dslv", BlendMode::Dissolve},
      {"Drkn", BlendMode::Darken},         {"Mltp", BlendMode::Multiply},
      {"CBrn", BlendMode::ColorBurn},      {"linearBurn", BlendMode::LinearBurn},
      {"darkerColor", BlendMode::DarkerColor}, {"Lghn", BlendMode::Lighten},
      {"Scrn", BlendMode::Screen},         {"CDdg", BlendMode::ColorDodge},
      {"linearDodge", BlendMode::LinearDodge}, {"lighterColor", BlendMode::LighterColor},
      {"Ovrl", BlendMode::Overlay},        {"SftL", BlendMode::SoftLight},
      {"HrdL", BlendMode::HardLight},      {"vividLight", BlendMode::VividLight},
      {"linearLight", BlendMode::LinearLight}, {"pinLight", BlendMode::PinLight},
      {"hardMix", BlendMode::HardMix},     {"Dfrn", BlendMode::Difference},
      {"Xclu", BlendMode::Exclusion},      {"blendSubtraction", BlendMode::Subtract},
      {"blendDivide", BlendMode::Divide},  {"H   ", BlendMode::Hue},
      {"Strt", BlendMode::Saturation},     {"Clr ", BlendMode::Color},
      {"Lmns", BlendMode::Luminosity}};
  for (const auto& [key, mode] : kModes)
    if (e == key) return mode;
  return std::nullopt;
}

// A density d makes each value m into 1 - d (1 - m), the default value too.
template <class T>
SampleVector<float> WithDensity(const SampleVector<T>& v, float d, float scale) {
  SampleVector<float> out(v.size());
  // At d = 0.5 a sample of 0 becomes 0.5 and a sample of 1 stays 1: a lower density lets more
  // through where the mask hides and changes nothing where it shows. Dividing by scale brings
  // integers to 0..1 first.
  for (size_t i = 0; i < v.size(); ++i) out[i] = 1.0f - d * (1.0f - Unit(static_cast<double>(v[i]) / scale));
  return out;
}

// Works the density into the mask itself, so that nothing later has to know of it. At 255 the
// samples stay in their stored type; at a lower density they become floats. The value outside the
// rectangle is folded by the same formula, otherwise a step would appear along the mask's edge.
void FoldDensity(Mask& m, uint8_t density) {
  if (density == 255) return;
  const float d = density / 255.0f;
  m.outside = 1.0f - d * (1.0f - m.outside);
  SampleVector<float> folded = std::visit(
      [&](const auto& v) {
        // An encoded plane has no elements to index, so it is decoded whole first; LoadSamples
        // gives values in 0..1, hence the scale of 1.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, EncodedPlane>) {
          SampleVector<float> values(v.size());
          LoadSamples(m.samples, 0, values.size(), 1, values.data());
          return WithDensity(values, d, 1.0f);
        } else {
          using T = typename std::decay_t<decltype(v)>::value_type;
          const float scale = sizeof(T) == 1 ? 255.0f : sizeof(T) == 2 ? 65535.0f : 1.0f;
          return WithDensity(v, d, scale);
        }
      },
      m.samples);
  // Assigned only after the visit, because the visitor is still reading the vector that this
  // replaces.
  m.samples = std::move(folded);
}

// Holds the tree by reference and the palette by pointer, so both must outlive it. The tree's
// width and height must be set before Build, since vector masks are clipped to them. With pixels_
// false the nodes, rectangles and size checks are the same, but no samples are decoded and no path
// is rasterised.
class TreeReader {
 public:
  TreeReader(const PsdHeader& h, const Palette* palette, bool pixels, LayerTree& tree)
      : depth_(h.Depth()), large_(h.Large()), grey_(h.Mode() == 1), palette_(palette), pixels_(pixels), tree_(tree) {}

  ConvertResult Build(const std::vector<PsdLayerRecord>& records) {
    // open[0] is the root and the last entry is the innermost open group. For the records bottom
    // divider, A, B, group G, C: the divider opens a level, A and B land in it, G takes them as
    // children and joins the root, and C follows G there.
    std::vector<std::vector<Node>> open(1);
    for (const PsdLayerRecord& r : records) {
      char key[4] = {};
      // The record's own mode is the starting value; DividerType replaces it when the divider
      // block names the group's mode.
      std::memcpy(key, r.blendKey, 4);
      const int divider = DividerType(r, key);
      if (divider == 3) {
        // The root counts as a level, so a size above kMaxGroupDepth means that many groups are
        // already open. The limit also bounds recursion over the finished tree, such as that of
        // HasRenderableLayer.
        if (open.size() > static_cast<size_t>(kMaxGroupDepth)) return kInvalid;
        open.emplace_back();
        continue;
      }
      Node node;
      if (const ConvertResult rc = divider ? Group(r, key, node) : Layer(r, node); rc != PELMOR_OK) return rc;
      // A group top with no open level below it stays a group without children, and the root is
      // never popped.
      if (divider && open.size() > 1) {
        node.children = std::move(open.back());
        open.pop_back();
      }
      // Layer leaves what empty for a record it drops. Group always sets it, so the children just
      // moved into a group cannot be lost here.
      if (node.what.empty()) continue;  // skipped
      open.back().push_back(std::move(node));
    }
    // Groups the file never closes give their layers to the level around them.
    while (open.size() > 1) {
      // The level is moved out and popped first, so that open.back() is the surrounding level.
      // Appending keeps the order from bottom to top, as the unclosed group began above what that
      // level already held.
      std::vector<Node> inner = std::move(open.back());
      open.pop_back();
      for (Node& n : inner) open.back().push_back(std::move(n));
    }
    tree_.nodes = std::move(open.front());
    return PELMOR_OK;
  }

 private:
  void Skip(const std::string& name, const char* kind) { tree_.skipped.push_back({name, kind}); }

  // Runs first in both Group and Layer, because later entries in the skipped list use n.name.
  void Common(const PsdLayerRecord& r, Node& n) {
    n.name = NameOf(r);
    n.opacity = r.opacity;
    // Bit 1 of the flags means hidden, so visible is its inverse.
    n.visible = (r.flags & 2) == 0;
    n.clipping = r.clipping != 0;
    // A record without these blocks gets full fill opacity, clipped layers blended as a group, and
    // interior effects not blended as one.
    n.fillOpacity = ByteBlock(r, "iOpa", 255);
    n.blendClippedAsGroup = ByteBlock(r, "clbl", 1) != 0;
    n.blendInteriorAsGroup = ByteBlock(r, "infx", 0) != 0;
    if (r.blendIfUsed) Skip(n.name, "blend if ranges");
  }

  // Takes the mode from key rather than r.blendKey, since the divider block may have overridden
  // it.
  ConvertResult Group(const PsdLayerRecord& r, const char key[4], Node& n) {
    Common(r, n);
    n.kind = NodeKind::Group;
    n.what = "group";
    if (std::memcmp(key, "pass", 4) == 0) {
      n.mode = BlendMode::PassThrough;
    } else {
      const std::optional<BlendMode> mode = BlendModeFromKey(key);
      // An unknown mode falls back to Normal without a skipped entry, unlike in Layer.
      n.mode = mode ? *mode : BlendMode::Normal;
    }
    if (const ConvertResult rc = LayerMask(r, n); rc != PELMOR_OK) return rc;
    // The artboard's rectangle is stored as the layer mask, so it is used only when the group has
    // no mask of its own. An artboard's vector mask is then not read.
    if (!n.layerMask && AnyOf(r, {"artb", "artd", "abdd"})) return Artboard(r, n);
    return VectorMask(r, n, false);
  }

  // An artboard shows its content only inside its rectangle (its descriptor's
  // 'artboardRect'); one that does not say where is taken as it is.
  ConvertResult Artboard(const PsdLayerRecord& r, Node& n) {
    const PsdTaggedBlock* b = r.Find("artb");
    if (!b) b = r.Find("artd");
    if (!b) b = r.Find("abdd");
    DescriptorValue d;
    // The descriptor starts after the block's first four bytes. One that cannot be read leaves a
    // plain group and is not an error.
    if (b->data.size < 4 || !ReadDescriptor(b->data.data + 4, b->data.size - 4, d)) return PELMOR_OK;
    const DescriptorValue* rect = d.Find("artboardRect");
    const DescriptorValue *top = rect ? rect->Find("Top ") : nullptr, *left = rect ? rect->Find("Left") : nullptr,
                          *bottom = rect ? rect->Find("Btom") : nullptr, *right = rect ? rect->Find("Rght") : nullptr;
    if (!top || !left || !bottom || !right) return PELMOR_OK;
    const auto side = [](double v) {
      // The clamp has to come before the cast, because converting a double outside the range of
      // int32_t is undefined.
      return static_cast<int32_t>(std::clamp(std::round(v), -double(kMaxSide) * 4, double(kMaxSide) * 4));
    };
    Mask cut;
    cut.rect = {side(top->number), side(left->number), side(bottom->number), side(right->number)};
    if (cut.rect.Width() > kMaxSide || cut.rect.Height() > kMaxSide) return kInvalid;
    n.what = "artboard";
    // Its background (white, black or a colour; 3 is transparent) is not drawn.
    if (const DescriptorValue* bg = d.Find("artboardBackgroundType"); bg && bg->number != 3)
      tree_.skipped.push_back({n.name, "artboard background"});
    // Full coverage inside the rectangle; the value outside is left at Mask's default.
    if (pixels_) cut.samples = SampleVector<uint8_t>(static_cast<size_t>(cut.rect.Width() * cut.rect.Height()), 255);
    n.layerMask = std::move(cut);
    return PELMOR_OK;
  }

  // Returning PELMOR_OK with n.what still empty is how a layer is dropped, so what is set only
  // once the content has been accepted.
  ConvertResult Layer(const PsdLayerRecord& r, Node& n) {
    Common(r, n);
    const char* what = WhatItIs(r);
    if (IsAdjustment(r) || r.Find("GdFl") || r.Find("PtFl")) {
      Skip(n.name, what);
      return PELMOR_OK;
    }
    // An unknown mode does not drop the layer: it is drawn as Normal and the list says so. Pass
    // through is reserved for groups here and becomes Normal as well.
    const std::optional<BlendMode> mode = BlendModeFromKey(r.blendKey);
    if (!mode) Skip(n.name, "unknown blend mode");
    n.mode = mode ? *mode : BlendMode::Normal;
    if (n.mode == BlendMode::PassThrough) n.mode = BlendMode::Normal;
    n.rect = r.rect;
    // A fill's stored pixels are the fill already cut to its path: they are taken where
    // they are there, the colour and the path only where they are not.
    const bool pixels = HasPixels(r);
    const PsdTaggedBlock* fill = pixels ? nullptr : r.Find("SoCo");
    if (fill) {
      DescriptorValue d;
      const DescriptorValue* clr = nullptr;
      std::array<float, 3> colour{};
      // clr points into d, so the colour has to be copied out before d goes out of scope. A fill
      // whose colour cannot be read is dropped, as drawing it would need a made-up colour.
      if (fill->data.size < 4 || !ReadDescriptor(fill->data.data + 4, fill->data.size - 4, d) ||
          !(clr = d.Find("Clr ")) || !ColourOf(*clr, grey_, colour)) {
        Skip(n.name, "fill colour");
        return PELMOR_OK;
      }
      n.solidFill = colour;
    } else {
      // Content can succeed and still reject the layer, which is why skipped is reported apart
      // from the result code.
      bool skipped = false;
      if (const ConvertResult rc = Content(r, n, skipped); rc != PELMOR_OK || skipped) return rc;
    }
    n.what = what;
    if (const ConvertResult rc = LayerMask(r, n); rc != PELMOR_OK) return rc;
    // Stored fill pixels already carry the path's edge. Applying the path again would count it
    // twice: an edge pixel at 0.5 coverage would end up at 0.25.
    if (!(pixels && AnyOf(r, {"SoCo", "GdFl", "PtFl", "vscg"}))) {
      // A solid fill has no pixels to bound it, so its path is rasterised over the whole canvas
      // instead of the record's rectangle.
      if (const ConvertResult rc = VectorMask(r, n, n.solidFill.has_value()); rc != PELMOR_OK) return rc;
    }
    if (ByteBlock(r, "knko", 0)) Skip(n.name, "knockout");
    Effects(r, n);
    return PELMOR_OK;
  }

  // Whether a colour channel holds any data beyond its compression word.
  bool HasPixels(const PsdLayerRecord& r) const {
    if (r.rect.Empty()) return false;
    for (const PsdChannel& c : r.channels)
      if (c.id >= 0 && c.id < Planes() && c.data.size > 2) return true;
    return false;
  }

  // Ids from 0 up are colour planes, -1 is transparency, and -2 and -3 are masks. The pointer
  // leads into the record, and the first channel with the id is taken.
  const PsdChannel* ChannelOf(const PsdLayerRecord& r, int16_t id) const {
    for (const PsdChannel& c : r.channels)
      if (c.id == id) return &c;
    return nullptr;
  }

  // The size limit is tested before pixels_, so a read of the records alone refuses the same
  // oversized rectangles. In that kind of read out stays as it was.
  ConvertResult Samples(const PsdChannel& c, const Rect& rect, psd::Samples& out) const {
    if (rect.Width() > kMaxSide || rect.Height() > kMaxSide) return kInvalid;
    if (!pixels_) return PELMOR_OK;
    return ReadChannelSamples(c.data, static_cast<uint32_t>(rect.Width()), static_cast<uint32_t>(rect.Height()),
                              depth_, large_, out);
  }

  // The colour channels a layer record holds: the grey, the index or R, G, B.
  int16_t Planes() const { return grey_ || palette_ ? 1 : 3; }

  // The colour channels are all looked up before one is read, so a layer is never left with some
  // planes missing, and the dereference in the second loop relies on that. An empty rectangle is
  // accepted: the layer stays in the tree without planes.
  ConvertResult Content(const PsdLayerRecord& r, Node& n, bool& skipped) {
    const int16_t planes = Planes();
    if (r.rect.Width() > kMaxSide || r.rect.Height() > kMaxSide) return kInvalid;
    for (int16_t c = 0; c < planes; ++c) {
      if (!ChannelOf(r, c) && !r.rect.Empty()) {
        Skip(n.name, "layer without colour channels");
        skipped = true;
        return PELMOR_OK;
      }
    }
    if (r.rect.Empty()) return PELMOR_OK;
    for (int16_t c = 0; c < planes; ++c) {
      n.colour.emplace_back();
      if (const ConvertResult rc = Samples(*ChannelOf(r, c), r.rect, n.colour.back()); rc != PELMOR_OK) return rc;
    }
    // Without this channel transparency stays unset, which Unindex reads as opaque.
    if (const PsdChannel* a = ChannelOf(r, -1)) {
      n.transparency.emplace();
      if (const ConvertResult rc = Samples(*a, r.rect, *n.transparency); rc != PELMOR_OK) return rc;
    }
    if (palette_ && pixels_) Unindex(n);
    return PELMOR_OK;
  }

  // An index plane into R, G, B planes through the palette; the transparent index, as in
  // the flattened image, is transparent. Read in pieces: the planes made are all it holds.
  void Unindex(Node& n) const {
    const size_t count = static_cast<size_t>(n.rect.Width()) * static_cast<size_t>(n.rect.Height());
    // Taken out before the assign below, which replaces the plane it came from.
    const psd::Samples index = std::move(n.colour[0]);
    n.colour.assign(3, SampleVector<uint8_t>(count));
    // An index outside 0..255 means that the palette has no transparent entry.
    const bool cut = palette_->transparent >= 0 && palette_->transparent < 256;
    SampleVector<uint8_t> shown(cut ? count : 0);
    EncodedRowCache rows;
    constexpr size_t kPiece = 4096;
    float at[kPiece], alpha[kPiece];
    for (size_t first = 0; first < count; first += kPiece) {
      const size_t piece = std::min(kPiece, count - first);
      LoadSamples(index, first, piece, 1, at);
      if (cut && n.transparency) LoadSamples(*n.transparency, first, piece, 1, alpha);
      for (size_t i = 0; i < piece; ++i) {
        // LoadSamples gives 0..1, so multiplying by 255 and rounding restores the index: 37 is
        // loaded as about 0.1451 and comes back as 37.
        const auto k = static_cast<size_t>(std::lround(at[i] * 255.0f));
        // The palette is planar, 256 reds, then the greens, then the blues: the green of index 10
        // is at 266.
        for (size_t c = 0; c < 3; ++c)
          std::get<SampleVector<uint8_t>>(n.colour[c])[first + i] = palette_->colours[256 * c + k];
        // The transparent index gives 0 whatever the layer's own transparency says; other indices
        // keep that transparency, or 255 when there is none.
        if (cut)
          shown[first + i] = static_cast<int>(k) == palette_->transparent ? 0
                             : n.transparency ? static_cast<uint8_t>(std::lround(alpha[i] * 255.0f)) : 255;
      }
    }
    // With no transparent index, the transparency read from the channel stays as it is.
    if (cut) n.transparency = std::move(shown);
  }

  // The user mask: channel -2 over the mask's rectangle, or, where the flags say that -2
  // was rendered from other data (the vector mask), the real one (-3), if there is one.
  ConvertResult LayerMask(const PsdLayerRecord& r, Node& n) {
    const PsdLayerMaskData& m = r.mask;
    if (!m.present) return PELMOR_OK;
    const bool real = (m.flags & 8) != 0;
    // The flags say -2 was rendered from other data and no real mask exists, so there is no user
    // mask to read.
    if (real && !m.hasReal) return PELMOR_OK;
    const PsdChannel* c = ChannelOf(r, real ? -3 : -2);
    if (!c) return PELMOR_OK;
    Mask mask;
    mask.rect = real ? m.realRect : m.rect;
    mask.outside = (real ? m.realColour : m.colour) / 255.0f;
    // A disabled mask is still read and kept with its flag, whereas VectorMask drops a disabled
    // path altogether.
    mask.disabled = ((real ? m.realFlags : m.flags) & 2) != 0;
    if (const ConvertResult rc = Samples(*c, mask.rect, mask.samples); rc != PELMOR_OK) return rc;
    if (m.userFeather > 0) Skip(n.name, "mask feather");
    if (pixels_) FoldDensity(mask, m.userDensity);
    n.layerMask = std::move(mask);
    return PELMOR_OK;
  }

  ConvertResult VectorMask(const PsdLayerRecord& r, Node& n, bool everywhere) {
    const PsdTaggedBlock* b = VectorBlock(r);
    if (!b) return PELMOR_OK;
    VectorPath path;
    if (const ConvertResult rc = ReadVectorPath(b->data.data, b->data.size, path); rc != PELMOR_OK) return rc;
    if (path.disabled) return PELMOR_OK;
    // Rect runs top, left, bottom, right, so the height comes before the width.
    Rect area{0, 0, static_cast<int32_t>(tree_.height), static_cast<int32_t>(tree_.width)};
    if (!everywhere) {
      area.top = std::max(area.top, r.rect.top);
      area.left = std::max(area.left, r.rect.left);
      area.bottom = std::min(area.bottom, r.rect.bottom);
      area.right = std::min(area.right, r.rect.right);
      // Rectangles that do not meet leave the bottom above the top or the right before the left.
      // Zeroing them makes the width, the height and so the coverage's size 0.
      if (area.Empty()) area = {};
    }
    Mask mask;
    mask.rect = area;
    const bool filled = path.subpaths.empty() && path.startsFilled;
    // A path without subpaths that starts filled covers everything. Outside is 1 when exactly one
    // of invert and filled holds: an ordinary path gives 0, an inverted one 1, and an inverted
    // filled one 0 again.
    mask.outside = path.invert != filled ? 1.0f : 0.0f;
    if (r.mask.vectorFeather > 0) Skip(n.name, "vector mask feather");
    if (pixels_) {
      SampleVector<float> coverage(static_cast<size_t>(area.Width() * area.Height()));
      const TexelArea texels{area.left, area.top, static_cast<uint32_t>(area.Width()),
                             static_cast<uint32_t>(area.Height())};
      if (!area.Empty()) {
        if (const ConvertResult rc = RasterisePath(path, tree_.width, tree_.height, texels, coverage.data());
            rc != PELMOR_OK)
          return rc;
      }
      // The samples must be in place before FoldDensity, which converts them together with the
      // outside value.
      mask.samples = std::move(coverage);
      FoldDensity(mask, r.mask.vectorDensity);
    }
    n.vectorMask = std::move(mask);
    return PELMOR_OK;
  }

  // 'lfx2' (or 'lmfx'): the colour overlay is rendered; any other effect that is on is
  // named as skipped.
  void Effects(const PsdLayerRecord& r, Node& n) {
    const PsdTaggedBlock* b = r.Find("lfx2");
    if (!b) b = r.Find("lmfx");
    if (!b) {
      if (r.Find("lrFX")) Skip(n.name, "layer effects");
      return;
    }
    DescriptorValue d;
    // Eight bytes come before the descriptor here, not four as in the fill and artboard blocks.
    if (b->data.size < 8 || !ReadDescriptor(b->data.data + 8, b->data.size - 8, d)) {
      Skip(n.name, "layer effects");
      return;
    }
    const DescriptorValue* master = d.Find("masterFXSwitch");
    // With the master switch off no effect shows, so nothing is read and nothing is reported as
    // skipped.
    if (master && !master->flag) return;
    bool others = false;
    for (const DescriptorValue& value : d.items) {
      const std::string& key = value.key;
      // An effect may be a single object or a list of them; a list counts as on when one of its
      // items is on.
      const bool on = [&v = value] {
        if (const DescriptorValue* e = v.Find("enab")) return e->flag;
        for (const DescriptorValue& item : v.list)
          if (const DescriptorValue* e = item.Find("enab"); e && e->flag) return true;
        return false;
      }();
      if (key == "SoFi") {
        // Called even for an overlay that is off, since Overlay stores the enabled state itself.
        Overlay(value, n);
      } else if (on && key != "masterFXSwitch" && key != "Scl ") {
        others = true;
      }
    }
    // One entry stands for all the other effects, however many are on.
    if (others) Skip(n.name, "layer effects");
  }

  void Overlay(const DescriptorValue& fx, Node& n) {
    ColourOverlay o;
    const DescriptorValue* enab = fx.Find("enab");
    const DescriptorValue* clr = fx.Find("Clr ");
    const DescriptorValue* md = fx.Find("Md  ");
    const DescriptorValue* opct = fx.Find("Opct");
    // A missing 'enab' counts as on here, while the test in Effects takes it as off.
    o.enabled = !enab || enab->flag;
    std::optional<BlendMode> mode = md ? ModeFromEnum(md->enumValue) : BlendMode::Normal;
    // An overlay with an unreadable colour or an unknown mode is left out, and is named only if it
    // would have shown. A missing mode is not unknown: it means Normal.
    if (!clr || !ColourOf(*clr, grey_, o.colour) || !mode) {
      if (o.enabled) Skip(n.name, "colour overlay");
      return;
    }
    o.mode = *mode;
    // A percentage becomes a byte: 50 gives 127.5, rounded to 128. Values above 100 are held at
    // 255, and a missing opacity means opaque.
    o.opacity = opct ? static_cast<uint8_t>(std::lround(Unit(opct->number / 100.0) * 255.0)) : 255;
    n.overlay = o;
  }

  unsigned depth_;
  bool large_;
  bool grey_;
  const Palette* palette_;  // an indexed document's
  bool pixels_;
  LayerTree& tree_;
};

// The records of the document's depth: an 8-bit document's in the layer info, a 16- or
// 32-bit one's in its 'Lr16' / 'Lr32' block when the layer info holds none.
ConvertResult RecordsOf(const PsdSections& sections, const PsdHeader& h, std::vector<PsdLayerRecord>& records) {
  PsdLayerSection section;
  // An empty section is a document without layers, as exported pictures are.
  if (!ReadLayerSection(sections, h, section))
    return sections.Holds(PsdReach::Layers) && sections.layers.size > 0 ? kInvalid : PELMOR_OK;
  if (const ConvertResult rc = ReadLayerRecords(section.layerInfo, h.Large(), records); rc != PELMOR_OK) return rc;
  if (!records.empty() || h.Depth() == 8) return PELMOR_OK;
  std::vector<PsdTaggedBlock> blocks;
  if (!ReadTaggedBlocks(section.taggedBlocks, h.Large(), 4, blocks)) return kInvalid;
  for (const PsdTaggedBlock& b : blocks) {
    // The first block of the document's depth decides. If there is none, records stays empty and
    // the document counts as having no layers.
    if (std::memcmp(b.key, h.Depth() == 16 ? "Lr16" : "Lr32", 4) == 0)
      return ReadLayerRecords(b.data, h.Large(), records);
  }
  return PELMOR_OK;
}

}  // namespace

ConvertResult ReadLayerTree(const PsdSections& sections, const PsdHeader& h, LayerTree& out, bool pixels) {
  out = {};
  const bool indexed = h.Mode() == 2;
  if (h.Mode() != 1 && h.Mode() != 3 && !indexed) return PELMOR_UNSUPPORTED_FORMAT;
  // Indexed documents are accepted at 8 bits only, grey and RGB at 8, 16 or 32.
  if (h.Depth() != 8 && (indexed || (h.Depth() != 16 && h.Depth() != 32))) return PELMOR_UNSUPPORTED_FORMAT;
  try {
    std::vector<PsdLayerRecord> records;
    if (const ConvertResult rc = RecordsOf(sections, h, records); rc != PELMOR_OK) return rc;
    LayerTree tree;
    tree.width = h.width;
    tree.height = h.height;
    tree.depth = static_cast<uint8_t>(h.Depth());
    tree.mode = h.Mode() == 1 ? ColourMode::Grey : ColourMode::Rgb;
    // Depends on nothing but the size and the number of records, so reading a document again gives
    // the same seed.
    tree.seed = (h.width * 0x9E3779B1u) ^ (h.height * 0x85EBCA77u) ^ (static_cast<uint32_t>(records.size()) * 0xC2B2AE3Du);
    Palette palette;
    if (indexed) {
      if (const ConvertResult rc = ReadPalette(sections, palette); rc != PELMOR_OK) return rc;
    }
    TreeReader reader(h, indexed ? &palette : nullptr, pixels, tree);
    if (const ConvertResult rc = reader.Build(records); rc != PELMOR_OK) return rc;
    out = std::move(tree);
    return PELMOR_OK;
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::length_error&) {
    // A vector asked for more than its max_size throws length_error instead of bad_alloc; callers
    // get one answer for both.
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
}

bool HasRenderableLayer(const LayerTree& tree) {
  // The lambda receives itself as an argument because it cannot name itself in its own body.
  const auto any = [](const auto& self, const std::vector<Node>& nodes) -> bool {
    for (const Node& n : nodes) {
      // A hidden group is passed over with all its children, even visible ones. Opacity and masks
      // are not considered, so a layer at opacity 0 still counts.
      if (!n.visible) continue;
      if (n.kind == NodeKind::Group ? self(self, n.children) : (n.solidFill || !n.rect.Empty())) return true;
    }
    return false;
  };
  return any(any, tree.nodes);
}

ConvertResult ReadDepthRecords(const PsdSections& sections, const PsdHeader& h, std::vector<PsdLayerRecord>& records) {
  return RecordsOf(sections, h, records);
}

// For callers that need only the type; the mode key is discarded.
int DividerType(const PsdLayerRecord& record) {
  char key[4] = {};
  return DividerType(record, key);
}

}  // namespace pelmor
