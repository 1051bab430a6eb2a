// Composites a layer tree that compositor_corpus.py dumped from a document with psd-tools,
// for comparing with the document's own flattened image.
//   converter_compositor_tool TREE OUT          float R, G, B, A, rows top first
//   converter_compositor_tool --image TREE OUT  the converter's texels (B, G, R, A, bottom first)
//
// A tree (little-endian): "PLTD", width, height (u32), depth, mode (u8: 0 grey, 1 RGB),
// seed (u32), then the nodes. A node: kind (u8: 0 layer, 1 group, 255 ends a list), name
// (u16 length, bytes), mode key (4 bytes), opacity, fill opacity, visible, clipping,
// blend clipped as group, blend interior as group (u8 each), rectangle (4 i32: top, left,
// bottom, right), presence flags (u8: 1 fill, 2 overlay, 4 layer mask, 8 vector mask,
// 16 transparency), colour plane count (u8), the colour planes, the transparency plane,
// the fill (3 f32), the overlay (3 f32, mode key, opacity u8), each mask (rectangle,
// outside f32, disabled u8, plane); a group's children follow it up to its end mark. A
// plane: bits (u8: 8, 16, 32), sample count (u32), samples.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/psd/Compositor.h"

namespace {

using namespace pelmor::psd;

class Reader {
 public:
  explicit Reader(std::vector<char> bytes) : bytes_(std::move(bytes)) {}

  template <class T>
  T Get() {
    T v;
    Take(&v, sizeof v);
    return v;
  }
  void Take(void* out, size_t n) {
    if (n == 0) return;
    if (n > bytes_.size() - at_) throw std::runtime_error("tree ends early");
    std::memcpy(out, bytes_.data() + at_, n);
    at_ += n;
  }
  std::string Text(size_t n) {
    std::string s(n, '\0');
    Take(s.data(), n);
    return s;
  }

 private:
  std::vector<char> bytes_;
  size_t at_ = 0;
};

template <class T>
Samples Read(Reader& in, uint32_t count) {
  SampleVector<T> v(count);
  in.Take(v.data(), count * sizeof(T));
  return v;
}

Samples ReadPlane(Reader& in) {
  const uint8_t bits = in.Get<uint8_t>();
  const uint32_t count = in.Get<uint32_t>();
  if (bits == 8) return Read<uint8_t>(in, count);
  if (bits == 16) return Read<uint16_t>(in, count);
  return Read<float>(in, count);
}

Rect ReadRect(Reader& in) {
  Rect r;
  r.top = in.Get<int32_t>();
  r.left = in.Get<int32_t>();
  r.bottom = in.Get<int32_t>();
  r.right = in.Get<int32_t>();
  return r;
}

BlendMode ReadMode(Reader& in) {
  const std::string key = in.Text(4);
  const auto mode = BlendModeFromKey(key.c_str());
  if (!mode) throw std::runtime_error("unknown blend mode " + key);
  return *mode;
}

std::array<float, 3> ReadColour(Reader& in) { return {in.Get<float>(), in.Get<float>(), in.Get<float>()}; }

Mask ReadMask(Reader& in) {
  Mask m;
  m.rect = ReadRect(in);
  m.outside = in.Get<float>();
  m.disabled = in.Get<uint8_t>() != 0;
  m.samples = ReadPlane(in);
  return m;
}

std::vector<Node> ReadNodes(Reader& in);

Node ReadNode(Reader& in, uint8_t kind) {
  Node node;
  node.kind = kind == 1 ? NodeKind::Group : NodeKind::Layer;
  node.name = in.Text(in.Get<uint16_t>());
  node.mode = ReadMode(in);
  node.opacity = in.Get<uint8_t>();
  node.fillOpacity = in.Get<uint8_t>();
  node.visible = in.Get<uint8_t>() != 0;
  node.clipping = in.Get<uint8_t>() != 0;
  node.blendClippedAsGroup = in.Get<uint8_t>() != 0;
  node.blendInteriorAsGroup = in.Get<uint8_t>() != 0;
  node.rect = ReadRect(in);
  const uint8_t flags = in.Get<uint8_t>();
  const uint8_t planes = in.Get<uint8_t>();
  for (uint8_t i = 0; i < planes; ++i) node.colour.push_back(ReadPlane(in));
  if (flags & 16) node.transparency = ReadPlane(in);
  if (flags & 1) node.solidFill = ReadColour(in);
  if (flags & 2) {
    ColourOverlay overlay;
    overlay.colour = ReadColour(in);
    overlay.mode = ReadMode(in);
    overlay.opacity = in.Get<uint8_t>();
    node.overlay = overlay;
  }
  if (flags & 4) node.layerMask = ReadMask(in);
  if (flags & 8) node.vectorMask = ReadMask(in);
  if (node.kind == NodeKind::Group) node.children = ReadNodes(in);
  return node;
}

std::vector<Node> ReadNodes(Reader& in) {
  std::vector<Node> nodes;
  for (uint8_t kind; (kind = in.Get<uint8_t>()) != 255;) nodes.push_back(ReadNode(in, kind));
  return nodes;
}

LayerTree ReadTree(const char* path) {
  std::ifstream file(path, std::ios::binary);
  Reader in(std::vector<char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
  if (in.Text(4) != "PLTD") throw std::runtime_error("not a layer tree");
  LayerTree tree;
  tree.width = in.Get<uint32_t>();
  tree.height = in.Get<uint32_t>();
  tree.depth = in.Get<uint8_t>();
  tree.mode = in.Get<uint8_t>() == 0 ? ColourMode::Grey : ColourMode::Rgb;
  tree.seed = in.Get<uint32_t>();
  tree.nodes = ReadNodes(in);
  return tree;
}

bool Write(const char* path, const void* data, size_t n) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const bool image = argc == 4 && std::strcmp(argv[1], "--image") == 0;
  if (argc != 3 && !image) {
    std::fputs("usage: converter_compositor_tool [--image] TREE OUT\n", stderr);
    return 2;
  }
  try {
    const LayerTree tree = ReadTree(argv[argc - 2]);
    ConvertResult r;
    bool written;
    if (image) {
      pelmor::Image out;
      r = ComposeImage(tree, out);
      written = r == 0 && Write(argv[argc - 1], out.texels.data(), out.texels.size());
    } else {
      Composite out;
      r = Compose(tree, out);
      written = r == 0 && Write(argv[argc - 1], out.rgba.data(), out.rgba.size() * sizeof(float));
    }
    if (r != 0) std::fprintf(stderr, "compositing refused: %d\n", r);
    return written ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
