// layers_bench: compositing a document's layers against converting its flattened image.
//   layers_bench [RUNS] [DIR] [keep]
// Writes a 4096 x 4096 RGBA document of 20 full-size pixel layers, each with a layer mask
// and its own blend mode, beside a flattened image (PackBits, runs of 64 texels), then
// converts it RUNS times (default 5) each way through ConvertDocument: as saved, and with
// the layers option. Prints the median times and their ratio. keep leaves the document (and
// its texture) in DIR, for comparing the textures of two builds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ConversionOptions.h"

namespace {

constexpr uint32_t kSide = 4096;
constexpr int kLayers = 20;

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A channel's rows as PackBits: runs of 64 equal bytes whose values move with x, y and seed.
void PutPackBitsChannel(Bytes& b, uint32_t seed, bool withCompression) {
  if (withCompression) Put16(b, 1);
  for (uint32_t y = 0; y < kSide; ++y) Put16(b, kSide / 64 * 2);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; x += 64) {
      b.push_back(static_cast<uint8_t>(257 - 64));
      b.push_back(static_cast<uint8_t>((x / 64) * 13 + (y / 64) * 7 + seed * 29));
    }
  }
}

constexpr size_t kChannelBytes = 2 + kSide * 2 + kSide * (kSide / 64 * 2);

Bytes MakeDocument() {
  static const char* kModes[] = {"norm", "mul ", "scrn", "over", "sLit", "dark", "lite", "diff", "lddg", "hLit"};
  Bytes b = {'8', 'B', 'P', 'S'};
  Put16(b, 1);
  b.insert(b.end(), 6, 0);
  Put16(b, 4);
  Put32(b, kSide);
  Put32(b, kSide);
  Put16(b, 8);
  Put16(b, 3);
  Put32(b, 0);  // colour mode data
  Put32(b, 0);  // resources: no 0x0421, so the flattened image is real
  const size_t sectionLength = b.size();
  Put32(b, 0);
  const size_t infoLength = b.size();
  Put32(b, 0);
  Put16(b, kLayers);
  static const int16_t kIds[] = {-1, 0, 1, 2, -2};
  for (int l = 0; l < kLayers; ++l) {
    for (uint32_t v : {0u, 0u, kSide, kSide}) Put32(b, v);
    Put16(b, 5);
    for (int16_t id : kIds) {
      Put16(b, static_cast<uint16_t>(id));
      Put32(b, kChannelBytes);
    }
    b.insert(b.end(), {'8', 'B', 'I', 'M'});
    b.insert(b.end(), kModes[l % 10], kModes[l % 10] + 4);
    b.insert(b.end(), {200, 0, 0, 0});
    Put32(b, 4 + 20 + 4 + 4);  // extra data: mask, ranges, name
    Put32(b, 20);
    for (uint32_t v : {0u, 0u, kSide, kSide}) Put32(b, v);
    b.insert(b.end(), {255, 0, 0, 0});
    Put32(b, 0);
    b.insert(b.end(), {3, 'L', static_cast<uint8_t>('A' + l), ' '});
  }
  for (int l = 0; l < kLayers; ++l)
    for (int c = 0; c < 5; ++c) PutPackBitsChannel(b, static_cast<uint32_t>(l * 5 + c + 1), true);
  Set32(b, infoLength, static_cast<uint32_t>(b.size() - infoLength - 4));
  Put32(b, 0);  // global layer mask
  Set32(b, sectionLength, static_cast<uint32_t>(b.size() - sectionLength - 4));
  Put16(b, 1);  // the flattened image, PackBits: every count, then every row
  for (int c = 0; c < 4; ++c) {
    Bytes channel;
    PutPackBitsChannel(channel, static_cast<uint32_t>(100 + c), false);
    b.insert(b.end(), channel.begin(), channel.begin() + kSide * 2);
  }
  for (int c = 0; c < 4; ++c) {
    Bytes channel;
    PutPackBitsChannel(channel, static_cast<uint32_t>(100 + c), false);
    b.insert(b.end(), channel.begin() + kSide * 2, channel.end());
  }
  return b;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string dir = argc > 2 ? argv[2] : "/tmp";
  const bool keep = argc > 3 && std::string(argv[3]) == "keep";
  const std::string path = dir + "/layers_bench.psd";
  const Bytes document = MakeDocument();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(document.data(), 1, document.size(), f) != document.size()) return 1;
  std::fclose(f);
  std::printf("document: %u x %u, %d pixel layers with masks, %.1f MiB\n", kSide, kSide, kLayers,
              static_cast<double>(document.size()) / (1 << 20));
  std::vector<double> saved, layers;
  for (int r = 0; r < runs; ++r) {
    for (const bool composite : {false, true}) {
      pelmor::ConversionOptions o;
      o.layers = composite;
      const auto start = std::chrono::steady_clock::now();
      const ConvertResult result = pelmor::ConvertDocument(path.c_str(), o);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (result != PELMOR_OK) {
        std::fprintf(stderr, "conversion failed: %d\n", result);
        return 1;
      }
      (composite ? layers : saved).push_back(seconds);
    }
  }
  const double a = Median(saved), b = Median(layers);
  std::printf("flattened image: %.3f s\nlayers:          %.3f s\nratio:           %.2f x (the goal: at most 3 x)\n", a,
              b, b / a);
  if (!keep) std::remove(path.c_str());
  return 0;
}
