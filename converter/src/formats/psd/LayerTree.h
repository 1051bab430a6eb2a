// A layered document as the compositor takes it: what the layer records say, with every
// channel's samples decoded. The reader fills it; nothing in it is trusted until
// CheckLayerTree has accepted it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Image.h"
#include "formats/psd/BlendModes.h"
#include "pelmor/pelmor.h"

namespace pelmor::psd {

// Sides of a document the compositor renders.
inline constexpr uint32_t kMaxDocumentSide = 32768;

// Document coordinates, the file's order of fields; bottom and right lie outside.
struct Rect {
  int32_t top = 0;
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;

  int64_t Width() const { return right > left ? int64_t{right} - left : 0; }
  int64_t Height() const { return bottom > top ? int64_t{bottom} - top : 0; }
  bool Empty() const { return Width() == 0 || Height() == 0; }
};

// One channel's samples over a rectangle, rows top first, in the host's byte order, of the
// document's depth as a rule (a mask's coverage may be of any): 8 and 16 bits as the file
// codes them (0 to 255, 0 to 65535), 32 bits as the file's floats. Each stands for a value
// in [0, 1]: code / 255, code / 65535, the float itself (clamped; NaN is 0). Kept at the
// file's size, not widened to float: twenty full-sized layers would not fit otherwise.
template <class T>
using SampleVector = std::vector<T, UnclearedAllocator<T>>;

// A channel's rows left as the file holds them (raw or PackBits rows of big-endian samples
// of depth bits), decoded a row at a time as the compositor reaches them: twenty full-sized
// layers held decoded are gigabytes, whose pages cost more than the compositing. The
// file's bytes must outlive the tree. id tells planes apart in the rows' cache.
struct EncodedPlane {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t depth = 8;
  const uint8_t* raw = nullptr;      // raw rows; or
  // PackBits: where each row begins, then where the last ends (shared: planes are copied
  // with their trees)
  std::shared_ptr<const std::vector<const uint8_t*>> rows;
  uint64_t id = 0;

  // Out of line: g++ sees uninitialised members where a variant moves one inline.
  EncodedPlane();
  EncodedPlane(const EncodedPlane&);
  EncodedPlane(EncodedPlane&&) noexcept;
  EncodedPlane& operator=(const EncodedPlane&);
  EncodedPlane& operator=(EncodedPlane&&) noexcept;
  ~EncodedPlane();

  size_t size() const { return size_t{width} * height; }
};

using Samples = std::variant<SampleVector<uint8_t>, SampleVector<uint16_t>, SampleVector<float>, EncodedPlane>;

// A mask: a layer mask or a vector mask's coverage (as the path rasteriser makes it), of
// values in [0, 1]. Outside its rectangle a mask has its default value (a layer mask's
// default colour / 255; 0 for a path's coverage). A disabled mask is not applied. What the
// file says about a mask is the reader's to fold in: which channel is the user mask (-2,
// or the real one, -3, where Photoshop rendered -2 from the vector mask), and a density d,
// which makes a value m into 1 - d (1 - m), the default value too.
struct Mask {
  Rect rect;
  Samples samples;
  float outside = 0.0f;
  bool disabled = false;
};

// The colour overlay effect ('lfx2' / 'SoFi'): a fill of the layer's shape, applied over
// its content in its own mode; a disabled one is kept for telling, not rendered.
struct ColourOverlay {
  std::array<float, 3> colour{};  // R, G, B in [0, 1], as the layers' values are
  BlendMode mode = BlendMode::Normal;
  uint8_t opacity = 255;
  bool enabled = true;
};

enum class NodeKind : uint8_t { Layer, Group };

// A layer or a group (from the section dividers 'lsct' / 'lsdk'). Colours are R, G, B in
// [0, 1] (grey: the one value three times) in the document's own terms: coded values for
// 8 and 16 bits, linear light for 32 bits (where Photoshop takes a descriptor's colour
// values / 255 as linear light, as they are, not through the sRGB curve).
struct Node {
  NodeKind kind = NodeKind::Layer;
  std::string name;
  std::string what;  // for telling: "pixel layer", "type layer", "shape layer", "group", ...
  BlendMode mode = BlendMode::Normal;  // groups: PassThrough or a mode that isolates them
  uint8_t opacity = 255;
  uint8_t fillOpacity = 255;  // 'iOpa': the content's, not the effects'
  bool visible = true;
  bool clipping = false;  // clipped to the nearest unclipped node below it in its group
  // 'clbl' on a clipping base: its clipped nodes are composited with it first and the
  // whole blended in its mode; without, each is blended onto the backdrop in its own.
  bool blendClippedAsGroup = true;
  // 'infx': the colour overlay is blended into the content first, under the fill opacity
  // and the layer's mode; without, it is blended onto the backdrop in its own mode.
  bool blendInteriorAsGroup = false;
  std::optional<Mask> layerMask;
  std::optional<Mask> vectorMask;
  std::optional<ColourOverlay> overlay;

  // Layers: the content over rect, one plane per colour channel (1 for grey, 3 for RGB)
  // and the transparency plane, if any (none: opaque). A solid-colour fill ('SoCo') is its
  // colour everywhere instead; its planes, if any, are not read.
  Rect rect;
  std::vector<Samples> colour;
  std::optional<Samples> transparency;
  std::optional<std::array<float, 3>> solidFill;

  // Groups: the nodes inside, bottom to top.
  std::vector<Node> children;
};

enum class ColourMode : uint8_t { Grey, Rgb };

// What the reader met and the compositor cannot render ("Curves 1", "adjustment layer").
struct SkippedItem {
  std::string name;
  std::string kind;
};

struct LayerTree {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t depth = 8;  // 8, 16 or 32 bits a channel; the samples' type follows it
  ColourMode mode = ColourMode::Rgb;
  uint32_t seed = 0;        // dissolve's pattern: the same document gives the same texels
  std::vector<Node> nodes;  // bottom to top
  std::vector<SkippedItem> skipped;
};

// Groups nested deeper than this are refused.
inline constexpr int kMaxGroupDepth = 64;

// 0 when the tree can be composited: sides 1 to kMaxDocumentSide, a depth of 8, 16 or 32,
// every plane that is read of its rectangle's size, a layer other than a fill with as many
// colour planes as the mode has channels (or none, when its rectangle is empty), colours
// and masks' default values in [0, 1], no deeper nesting than kMaxGroupDepth; 13
// otherwise.
ConvertResult CheckLayerTree(const LayerTree& tree);

}  // namespace pelmor::psd
