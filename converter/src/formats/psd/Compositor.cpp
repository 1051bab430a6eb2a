#include "formats/psd/Compositor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "formats/psd/CompositeRows.h"
#include "threads/Parallel.h"
#include "SrgbCurve.h"

namespace pelmor::psd {
namespace {

// Buffers of one size, given back after use, so that a band after the first allocates
// nothing.
class BufferPool {
 public:
  explicit BufferPool(size_t floats) : floats_(floats) {}

  float* Take() {
    if (free_.empty()) {
      owned_.emplace_back(new float[floats_]);
      return owned_.back().get();
    }
    float* p = free_.back();
    free_.pop_back();
    return p;
  }
  void Give(float* p) { free_.push_back(p); }
  size_t Floats() const { return floats_; }

 private:
  size_t floats_;
  std::vector<std::unique_ptr<float[]>> owned_;
  std::vector<float*> free_;
};

// A buffer of the pool for one scope, cleared or not.
class Lease {
 public:
  Lease(BufferPool& pool, bool cleared) : pool_(pool), p_(pool.Take()) {
    if (cleared) std::fill(p_, p_ + pool.Floats(), 0.0f);
  }
  ~Lease() { pool_.Give(p_); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  float* get() const { return p_; }

 private:
  BufferPool& pool_;
  float* p_;
};

// How a node is painted onto a backdrop: the mode and opacity (a clip group composited
// apart paints its base as normal and opaque), and planes of the band that take the union
// of what was painted and the node's own shape (alpha and masks by opacity).
struct Paint {
  BlendMode mode = BlendMode::Normal;
  float opacity = 1.0f;
  float* own = nullptr;
  float* shape = nullptr;
};

// What of a node shapes its content: its active masks, fill opacity and colour overlay.
struct Look {
  const Mask* masks[2] = {nullptr, nullptr};
  float fill = 1.0f;
  const ColourOverlay* overlay = nullptr;
  bool interiorAsGroup = false;

  static Look Of(const Node& node) {
    Look look;
    int n = 0;
    if (Active(node.layerMask)) look.masks[n++] = &*node.layerMask;
    if (Active(node.vectorMask)) look.masks[n++] = &*node.vectorMask;
    look.fill = node.fillOpacity / 255.0f;
    look.overlay = node.overlay && node.overlay->enabled ? &*node.overlay : nullptr;
    look.interiorAsGroup = node.blendInteriorAsGroup;
    return look;
  }
};

Rect Meet(const Rect& a, const Rect& b) {
  return {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom), std::min(a.right, b.right)};
}

Rect Join(const Rect& a, const Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom), std::max(a.right, b.right)};
}

// What is painted: a layer's planes, a fill's colour or a composited band, and where.
struct Source {
  const Node* layer = nullptr;    // its planes, or
  const float* colour = nullptr;  // a fill's colour, or
  const float* buffer = nullptr;  // a band of composited texels
  Rect reach;
};

}  // namespace

class Band {
 public:
  Band(const LayerTree& tree, int32_t rows)
      : tree_(tree),
        width_(static_cast<int32_t>(tree.width)),
        texels_(size_t{tree.width} * static_cast<size_t>(rows) * 4),
        plane_(size_t{tree.width} * static_cast<size_t>(rows)),
        source_(size_t{tree.width} * 4),
        overlay_(size_t{tree.width} * 4),
        unit_(size_t{tree.width} * 4),
        weight_(tree.width) {}

  BufferPool& Texels() { return texels_; }

  // Rows [top, top + count) of the document into out, from transparent. Float rounding can
  // take a value a step past 0 or 1, which the picture's promise of [0, 1] takes back.
  void Run(int32_t top, int32_t count, float* out) {
    top_ = top;
    count_ = count;
    float* end = out + size_t{tree_.width} * static_cast<size_t>(count) * 4;
    std::fill(out, end, 0.0f);
    List(tree_.nodes, out, nullptr);
    for (float* v = out; v != end; ++v) *v = *v > 0.0f ? (*v < 1.0f ? *v : 1.0f) : 0.0f;
  }

 private:
  Rect Document() const { return {0, 0, static_cast<int32_t>(tree_.height), width_}; }
  size_t At(int32_t r, int32_t x) const {
    return static_cast<size_t>(r) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }

  Rect Reach(const Node& node) const;
  // f(index) for every texel of the band inside r.
  template <class F>
  void ForEachTexel(const Rect& r, F f) const {
    for (int32_t row = 0; row < count_; ++row)
      if (HasRow(r, top_ + row))
        for (int32_t x = r.left; x < r.right; ++x) f(At(row, x));
  }
  void List(const std::vector<Node>& nodes, float* target, float* own);
  void ClipGroup(const Node& base, const Node* first, const Node* last, float* target, float* own);
  void ClipGroupApart(const Node& base, const Node* first, const Node* last, float* target, float* own);
  void NodeOnto(const Node& node, float* target, const Paint& paint);
  void PassThrough(const Node& group, float* target, const Paint& paint);
  void PaintSource(const Source& source, const Look& look, const Paint& paint, float* target);
  void LoadSource(const Source& source, int32_t r, int32_t y, Span span, float* row) const;
  void PaintRow(const Look& look, const Paint& paint, BlendRow blend, int32_t r, Span span, float* target);
  void OverlayRow(const ColourOverlay& overlay, bool intoContent, size_t n);
  void BlendInto(const ColourOverlay& overlay, RowPlace place, size_t n);

  const LayerTree& tree_;
  int32_t width_;
  int32_t top_ = 0;
  int32_t count_ = 0;
  BufferPool texels_;                                    // a band of texels
  BufferPool plane_;                                     // a band of single values
  std::vector<float> source_, overlay_, unit_, weight_;  // one row each
};

// Where a node can paint at all: its rectangle (a fill's is the document's) or its
// children's, cut by the masks that are 0 outside theirs.
Rect Band::Reach(const Node& node) const {
  Rect r;
  if (node.kind == NodeKind::Group) {
    for (const Node& child : node.children)
      if (child.visible) r = Join(r, Reach(child));
  } else {
    r = node.solidFill ? Document() : node.rect;
  }
  for (const std::optional<Mask>* m : {&node.layerMask, &node.vectorMask})
    if (Active(*m) && !((*m)->outside > 0.0f)) r = Meet(r, (*m)->rect);
  return Meet(r, Document());
}

// One group's nodes, bottom to top. A visible unclipped node takes the clipped nodes right
// above it along; a clipped node with none below it stands alone.
void Band::List(const std::vector<Node>& nodes, float* target, float* own) {
  for (size_t i = 0; i < nodes.size();) {
    const Node& base = nodes[i];
    size_t end = i + 1;
    if (!base.clipping)
      while (end < nodes.size() && nodes[end].clipping) ++end;
    if (base.visible) {
      if (end == i + 1)
        NodeOnto(base, target, {base.mode, base.opacity / 255.0f, own, nullptr});
      else
        ClipGroup(base, &nodes[i + 1], nodes.data() + end, target, own);
    }
    i = end;
  }
}

// A base and the clipped nodes above it, which are cut to its shape S (content alpha and
// masks, opacity included; not its fill opacity). Inside S the base counts as covering
// its texels: the clipped nodes are composited onto the base as it would look at full
// coverage, and the outcome is then faded by S. So a clipped node replaces the base's
// colour rather than adding alpha to its edges, as Photoshop's flattened images show.
// With 'clbl' (as Photoshop sets it) a base in a mode of its own blends the whole in that
// mode; without, each clipped node keeps its own mode against the backdrop.
void Band::ClipGroup(const Node& base, const Node* first, const Node* last, float* target, float* own) {
  const bool apart = base.blendClippedAsGroup && base.mode != BlendMode::Normal && base.mode != BlendMode::PassThrough;
  if (apart) return ClipGroupApart(base, first, last, target, own);
  Lease shape(plane_, true), before(texels_, false);
  const Rect reach = Reach(base);
  const size_t band = size_t{tree_.width} * static_cast<size_t>(count_) * 4;
  std::memcpy(before.get(), target, band * sizeof(float));
  NodeOnto(base, target, {base.mode, base.opacity / 255.0f, own, shape.get()});
  const float* s = shape.get();
  float* b = before.get();
  ForEachTexel(reach, [&](size_t at) { AtFullCoverage(b + 4 * at, s[at], target + 4 * at); });
  // Where the clipped nodes reach beyond the base, S is 0 and the backdrop comes back.
  Rect touched = reach;
  for (const Node* c = first; c != last; ++c)
    if (c->visible) {
      NodeOnto(*c, target, {c->mode, c->opacity / 255.0f, nullptr, nullptr});
      touched = Join(touched, Reach(*c));
    }
  for (int32_t r = 0; r < count_; ++r) {
    if (!HasRow(touched, top_ + r)) continue;
    const size_t at = At(r, touched.left), n = static_cast<size_t>(touched.Width());
    MixTowards(b + 4 * at, target + 4 * at, s + at, n);
    std::memcpy(target + 4 * at, b + 4 * at, n * 4 * sizeof(float));
  }
}

// The clip group composited apart from the backdrop, then blended in the base's mode.
void Band::ClipGroupApart(const Node& base, const Node* first, const Node* last, float* target, float* own) {
  Lease shape(plane_, true), group(texels_, true);
  NodeOnto(base, group.get(), {BlendMode::Normal, 1.0f, nullptr, shape.get()});
  const Rect reach = Reach(base);
  float* g = group.get();
  const float* s = shape.get();
  ForEachTexel(reach, [&](size_t at) { g[4 * at + 3] = s[at] > 0.0f ? std::min(1.0f, g[4 * at + 3] / s[at]) : 0.0f; });
  for (const Node* c = first; c != last; ++c)
    if (c->visible) NodeOnto(*c, g, {c->mode, c->opacity / 255.0f, nullptr, nullptr});
  ForEachTexel(reach, [&](size_t at) { g[4 * at + 3] *= s[at]; });
  PaintSource({nullptr, nullptr, g, reach}, Look{}, {base.mode, base.opacity / 255.0f, own, nullptr}, target);
}

void Band::NodeOnto(const Node& node, float* target, const Paint& paint) {
  if (node.kind == NodeKind::Layer) {
    const Source source{node.solidFill ? nullptr : &node, node.solidFill ? node.solidFill->data() : nullptr, nullptr,
                        Reach(node)};
    PaintSource(source, Look::Of(node), paint, target);
  } else if (node.mode == BlendMode::PassThrough) {
    PassThrough(node, target, paint);
  } else {
    Lease group(texels_, true);
    List(node.children, group.get(), nullptr);
    PaintSource({nullptr, nullptr, group.get(), Reach(node)}, Look::Of(node), paint, target);
  }
}

// Children straight onto the backdrop; the group's opacity and masks then fade between the
// backdrop before and after.
void Band::PassThrough(const Node& group, float* target, const Paint& paint) {
  const Look look = Look::Of(group);
  const float strength = paint.opacity * look.fill;
  if (strength == 1.0f && !look.masks[0] && !look.overlay && !paint.shape) {
    List(group.children, target, paint.own);
    return;
  }
  const size_t band = size_t{tree_.width} * static_cast<size_t>(count_);
  Lease after(texels_, false), own(plane_, true);
  std::memcpy(after.get(), target, band * 4 * sizeof(float));
  List(group.children, after.get(), own.get());
  const Rect reach = Reach(group);
  const BlendRow blend = look.overlay ? BlendRowFor(look.overlay->mode) : nullptr;
  for (int32_t r = 0; r < count_; ++r) {
    const int32_t y = top_ + r;
    if (!HasRow(reach, y)) continue;
    const Span span = Columns(reach);
    const size_t n = span.Size();
    float* w = weight_.data();
    std::fill(w, w + n, 1.0f);
    for (const Mask* m : look.masks)
      if (m) ApplyMask(*m, y, span, 1, w);
    const size_t at = At(r, span.begin);
    const float* painted = own.get() + at;
    float* o = overlay_.data();
    for (size_t i = 0; i < n; ++i) {
      const float shown = painted[i] * w[i] * paint.opacity;
      if (paint.shape) paint.shape[at + i] = shown;
      if (paint.own) paint.own[at + i] += shown - paint.own[at + i] * shown;
      if (blend) {
        std::memcpy(o + 4 * i, look.overlay->colour.data(), 3 * sizeof(float));
        o[4 * i + 3] = shown * (look.overlay->opacity / 255.0f);
      }
      w[i] *= strength;
    }
    float* t = target + 4 * at;
    MixTowards(t, after.get() + 4 * at, w, n);
    if (blend) blend(t, o, n, {span.begin, y, tree_.seed});
  }
}

void Band::LoadSource(const Source& source, int32_t r, int32_t y, Span span, float* row) const {
  const size_t n = span.Size();
  if (source.buffer) {
    std::memcpy(row, source.buffer + 4 * At(r, span.begin), n * 4 * sizeof(float));
    return;
  }
  if (source.colour) {
    for (size_t i = 0; i < n; ++i) {
      std::memcpy(row + 4 * i, source.colour, 3 * sizeof(float));
      row[4 * i + 3] = 1.0f;
    }
    return;
  }
  const Node& layer = *source.layer;
  const size_t first = static_cast<size_t>(y - layer.rect.top) * static_cast<size_t>(layer.rect.Width()) +
                       static_cast<size_t>(span.begin - layer.rect.left);
  const Samples* colour[3];
  for (size_t c = 0; c < 3; ++c) colour[c] = &layer.colour[std::min(c, layer.colour.size() - 1)];
  LoadTexels(colour, layer.transparency ? &*layer.transparency : nullptr, first, n, row);
}

void Band::PaintSource(const Source& source, const Look& look, const Paint& paint, float* target) {
  if (source.reach.Empty()) return;
  const BlendRow blend = BlendRowFor(paint.mode);
  for (int32_t r = 0; r < count_; ++r) {
    const int32_t y = top_ + r;
    if (!HasRow(source.reach, y)) continue;
    Span span = Columns(source.reach);
    for (const Mask* m : look.masks)
      if (m) span = MaskReach(*m, y, span);
    if (span.Empty()) continue;
    LoadSource(source, r, y, span, source_.data());
    PaintRow(look, paint, blend, r, span, target);
  }
}

// source_ holds the content of row r over span; the masks make its alpha the shape, then
// the fill and opacity are applied and it is blended, the overlay after it.
void Band::PaintRow(const Look& look, const Paint& paint, BlendRow blend, int32_t r, Span span, float* target) {
  const int32_t y = top_ + r;
  const size_t n = span.Size();
  float* s = source_.data();
  for (const Mask* m : look.masks)
    if (m) ApplyMask(*m, y, span, 4, s + 3);
  const size_t at = At(r, span.begin);
  if (paint.shape || paint.own) {
    for (size_t i = 0; i < n; ++i) {
      const float shown = s[4 * i + 3] * paint.opacity;
      if (paint.shape) paint.shape[at + i] = shown;
      if (paint.own) paint.own[at + i] += shown - paint.own[at + i] * shown;
    }
  }
  const RowPlace place{span.begin, y, tree_.seed};
  float* t = target + 4 * at;
  const ColourOverlay* overlay = look.overlay;
  if (overlay) {
    OverlayRow(*overlay, look.interiorAsGroup, n);
    if (look.interiorAsGroup) {
      BlendInto(*overlay, place, n);
      overlay = nullptr;
    }
  }
  // With an overlay, content and overlay make one result, which the opacity fades as a whole.
  const bool whole = overlay && paint.opacity < 1.0f;
  const float factor = look.fill * (whole ? 1.0f : paint.opacity);
  if (factor != 1.0f)
    for (size_t i = 0; i < n; ++i) s[4 * i + 3] *= factor;
  if (!overlay) return blend(t, s, n, place);
  float* u = unit_.data();
  if (whole) std::memcpy(u, t, n * 4 * sizeof(float));
  blend(whole ? u : t, s, n, place);
  BlendRowFor(overlay->mode)(whole ? u : t, overlay_.data(), n, place);
  if (!whole) return;
  std::fill(weight_.data(), weight_.data() + n, paint.opacity);
  MixTowards(t, u, weight_.data(), n);
}

// The overlay's row: its colour, over the content's shape (or, blended into the content,
// everywhere) at its opacity.
void Band::OverlayRow(const ColourOverlay& overlay, bool intoContent, size_t n) {
  const float strength = overlay.opacity / 255.0f;
  const float* s = source_.data();
  float* o = overlay_.data();
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(o + 4 * i, overlay.colour.data(), 3 * sizeof(float));
    o[4 * i + 3] = intoContent ? strength : s[4 * i + 3] * strength;
  }
}

// The overlay blended into the content's colour as onto an opaque backdrop: the content
// keeps its alpha.
void Band::BlendInto(const ColourOverlay& overlay, RowPlace place, size_t n) {
  float* s = source_.data();
  float* u = unit_.data();
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(u + 4 * i, s + 4 * i, 3 * sizeof(float));
    u[4 * i + 3] = 1.0f;
  }
  BlendRowFor(overlay.mode)(u, overlay_.data(), n, place);
  for (size_t i = 0; i < n; ++i) std::memcpy(s + 4 * i, u + 4 * i, 3 * sizeof(float));
}

namespace {

// Storage for count values of a picture, when it can be had.
template <class Vector>
bool Allocate(Vector& v, uint64_t count) {
  if (count > PTRDIFF_MAX / sizeof(typename Vector::value_type) || count > v.max_size()) return false;
  try {
    v.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

size_t NodeCount(const std::vector<Node>& nodes) {
  size_t count = 0;
  for (const Node& n : nodes) count += 1 + NodeCount(n.children);
  return count;
}

// Bands [first, last) of rows rows each go to each(first, last) on the cores there are.
template <class Each>
void ForEachBand(const LayerTree& tree, int32_t rows, Each each) {
  const size_t bands = (tree.height + static_cast<uint32_t>(rows) - 1) / static_cast<uint32_t>(rows);
  ParallelFor(bands, TexelRows::BandCost(tree), each);
}

uint8_t Code(float v) { return static_cast<uint8_t>(v > 0.0f ? (v < 1.0f ? v * 255.0f + 0.5f : 255.0f) : 0.0f); }

}  // namespace

// About 256 KiB of texels, at most 64 rows.
int32_t TexelRows::BandRows(uint32_t width) {
  return static_cast<int32_t>(std::clamp<uint32_t>(16384 / width, 1, 64));
}

size_t TexelRows::BandCost(const LayerTree& tree) {
  return size_t{tree.width} * static_cast<size_t>(BandRows(tree.width)) * (1 + NodeCount(tree.nodes)) * 16;
}

uint64_t TexelRows::Bytes(uint32_t width, uint32_t groupDepth, bool clipping) {
  // Make's band; at each level of groups a group's band and plane, and a clip group's as
  // well; the rows of one texel each, and the decoded rows' cache (of 32-bit samples).
  const uint64_t band = uint64_t{width} * static_cast<uint64_t>(BandRows(width));
  const uint64_t leases = groupDepth + (clipping ? 1 + uint64_t{groupDepth} : 0);
  return 16 * band * (1 + leases) + 4 * band * leases + (52 + 8 * 4) * uint64_t{width};
}

TexelRows::TexelRows(const LayerTree& tree, CompositeColours colours)
    : tree_(tree), colours_(colours), band_(std::make_unique<Band>(tree, BandRows(tree.width))) {}

TexelRows::~TexelRows() = default;

void TexelRows::Make(int32_t top, int32_t count, uint8_t* first, ptrdiff_t step) {
  // The rows of encoded planes decoded last: a band reads each plane's row in pieces.
  EncodedRowCache decodedRows;
  const int32_t rows = BandRows(tree_.width);
  const size_t width = tree_.width;
  const bool linear = tree_.depth == 32;
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(rows, count - done);
    Lease texels(band_->Texels(), false);
    band_->Run(top + done, n, texels.get());
    for (int32_t i = 0; i < n; ++i, ++done)
      transparent_ |= StoreRow(texels.get() + width * static_cast<size_t>(i) * 4, width, linear, colours_,
                               first + done * step);
  }
}

ConvertResult Compose(const LayerTree& tree, Composite& out) {
  if (const ConvertResult r = CheckLayerTree(tree)) return r;
  Composite picture;
  if (!Allocate(picture.rgba, uint64_t{tree.width} * tree.height * 4)) return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  picture.width = tree.width;
  picture.height = tree.height;
  const int32_t rows = TexelRows::BandRows(tree.width);
  try {
    ForEachBand(tree, rows, [&](size_t first, size_t last) {
      EncodedRowCache decodedRows;
      Band band(tree, rows);
      for (size_t b = first; b < last; ++b) {
        const int32_t top = static_cast<int32_t>(b) * rows;
        band.Run(top, std::min(rows, static_cast<int32_t>(tree.height) - top),
                 picture.rgba.data() + static_cast<size_t>(top) * tree.width * 4);
      }
    });
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
  out = std::move(picture);
  return PELMOR_OK;
}

bool ComposeTexels(const LayerTree& tree, uint8_t* texels, RowStage finishRow, CompositeColours colours) {
  const size_t rowBytes = size_t{tree.width} * 4;
  const auto step = -static_cast<ptrdiff_t>(rowBytes);
  const int32_t rows = TexelRows::BandRows(tree.width);
  std::atomic<bool> transparent{false};
  ForEachBand(tree, rows, [&](size_t first, size_t last) {
    TexelRows made(tree, colours);
    // One call for the whole range: the texels lie in one block, row after row.
    const int32_t top = static_cast<int32_t>(first) * rows;
    const int32_t count = std::min(static_cast<int32_t>(last - first) * rows, static_cast<int32_t>(tree.height) - top);
    uint8_t* row = texels + (tree.height - 1 - static_cast<uint32_t>(top)) * rowBytes;
    made.Make(top, count, row, step);
    if (finishRow)
      for (int32_t i = 0; i < count; ++i) finishRow(row + i * step, tree.width);
    if (made.SawTransparency()) transparent.store(true, std::memory_order_relaxed);
  });
  return transparent.load();
}

ConvertResult ComposeImage(const LayerTree& tree, Image& out, CompositeColours colours) {
  if (const ConvertResult r = CheckLayerTree(tree)) return r;
  Image image;
  if (!Allocate(image.texels, uint64_t{tree.width} * tree.height * 4)) return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  image.width = tree.width;
  image.height = tree.height;
  bool transparent = false;
  try {
    transparent = ComposeTexels(tree, image.texels.data(), nullptr, colours);
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
  image.matted = colours == CompositeColours::MattedAsSaved && transparent;
  out = std::move(image);
  return PELMOR_OK;
}

bool StoreRow(const float* rgba, size_t n, bool linear, CompositeColours colours, uint8_t* texels) {
  const SrgbEncoder& encode = SrgbEncoder::Get();
  const bool matte = colours == CompositeColours::MattedAsSaved;
  uint8_t alphas = 255;
  for (size_t i = 0; i < n; ++i, rgba += 4, texels += 4) {
    const uint8_t alpha = Code(rgba[3]);
    texels[kAlpha] = alpha;
    alphas &= alpha;
    uint8_t* colour[3] = {texels + kRed, texels + kGreen, texels + kBlue};
    for (int c = 0; c < 3; ++c) {
      if (colours == CompositeColours::UnmattedAsSaved && !(rgba[3] > 0.0f)) {
        *colour[c] = 255;
        continue;
      }
      if (!matte || alpha == 255) {
        *colour[c] = linear ? encode(rgba[c]) : Code(rgba[c]);
        continue;
      }
      // Photoshop blends in the document's own terms: linear light for 32 bits.
      const float a = alpha / 255.0f;
      const float matted = rgba[c] * a + (1.0f - a);
      *colour[c] = linear ? encode(matted) : Code(matted);
    }
  }
  return alphas != 255;
}

}  // namespace pelmor::psd
