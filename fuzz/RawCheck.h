// What reading an arbitrary file as a Raw texture must give. Shared by the fuzz target
// pelmor_fuzz_raw and the test that replays fuzz/corpus-raw in the normal builds.
//
// Checked against a plain second reading of the format: whether the file is sound, where
// each level lies; that the file reader hands out exactly those bytes; the box rule
// against a plain 2 x 2 mean; and that level 0 exported as a document converts back to
// the same level 0 (and to the same file when every level follows the box rule).
#ifndef PELMOR_FUZZ_RAWCHECK_H
#define PELMOR_FUZZ_RAWCHECK_H

#include <pelmor/pelmor.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/psd/PsdEncode.h"
#include "formats/StbEncode.h"
#include "raw/LevelCompare.h"
#include "raw/RawFile.h"
#include "raw/RawFormat.h"

namespace pelmor_check {

inline uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

inline bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}

// "" when every check holds, else what broke. dir is a folder for the files made.
inline std::string CheckRaw(const std::string& dir, const uint8_t* data, size_t size) {
  namespace raw = pelmor::raw;
  const raw::Layout layout = raw::ExamineLayout(data, size, size);

  // The plain reading.
  bool sound = size >= 16 && Le(data, 4) == 0x52617069 && Le(data + 4, 4) == 0x38383838;
  const uint32_t count = sound ? Le(data + 10, 2) : 0, width = sound ? Le(data + 12, 2) : 0,
                 height = sound ? Le(data + 14, 2) : 0;
  uint64_t expected = 16;
  std::vector<uint64_t> offsets;
  for (uint32_t n = 0; n < count; ++n) {
    const uint64_t w = width >> n, h = height >> n;
    if (w == 0 || h == 0) {
      sound = false;
      break;
    }
    offsets.push_back(expected);
    expected += w * h * 4;
  }
  sound = sound && count > 0 && expected == size;
  if (layout.Sound() != sound) return sound ? "a sound texture refused" : "a damaged texture taken";
  if (!sound) return "";
  if (layout.levels.size() != count) return "level count";
  for (uint32_t n = 0; n < count; ++n)
    if (layout.levels[n].offset != offsets[n] || raw::LevelBytes(data, size, layout.levels[n]) != data + offsets[n])
      return "level offset";

  const std::string texture = dir + "/in.raw";
  if (!WriteFile(texture, data, size)) return "cannot write " + texture;
  raw::RawFile file;
  if (!file.Open(texture) || !file.GetLayout().Sound()) return "the file reader refused a sound texture";
  std::vector<pelmor::Image> levels(count);
  std::string error;
  for (uint32_t n = 0; n < count; ++n) {
    const raw::Level& l = layout.levels[n];
    if (!file.ReadLevel(n, levels[n], error)) return "level not read: " + error;
    if (levels[n].width != l.width || levels[n].height != l.height ||
        !std::equal(levels[n].texels.begin(), levels[n].texels.end(), data + l.offset))
      return "level bytes";
  }
  pelmor::Image none;
  if (file.ReadLevel(count, none, error)) return "a level past the last was read";

  // The box rule, plainly: each byte the truncated mean of its 2 x 2 block.
  std::vector<bool> follows;
  if (!raw::FollowsBoxRule(file, follows, error)) return "box rule not checked: " + error;
  bool allFollow = true;
  pelmor::Texels made = levels[0].texels;
  for (uint32_t n = 0; n < count; ++n) {
    if (n > 0) {
      const size_t sw = width >> (n - 1), w = width >> n, h = height >> n;
      pelmor::Texels next(w * h * 4);
      for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
          for (size_t c = 0; c < 4; ++c)
            next[(y * w + x) * 4 + c] = static_cast<uint8_t>(
                (made[(2 * y * sw + 2 * x) * 4 + c] + made[(2 * y * sw + 2 * x + 1) * 4 + c] +
                 made[((2 * y + 1) * sw + 2 * x) * 4 + c] + made[((2 * y + 1) * sw + 2 * x + 1) * 4 + c]) / 4);
      made = std::move(next);
    }
    if (follows.at(n) != (made == levels[n].texels)) return "box rule of level " + std::to_string(n);
    allFollow = allFollow && follows[n];
  }
  if (!raw::CompareLevels(levels[0], levels[0]).Identical()) return "a level differs from itself";

  std::vector<uint8_t> picture;
  if (!pelmor::encode::EncodePng(levels[0], picture, error) || picture.empty()) return "no PNG: " + error;
  if (!pelmor::encode::EncodeTga(levels[0], picture, error) || picture.empty()) return "no TGA: " + error;
  const std::vector<uint8_t> document = pelmor::encode::EncodePsd(levels[0]);
  if (!WriteFile(dir + "/exported.psd", document.data(), document.size())) return "cannot write the document";
  const ConvertResult result = ConvertPelmor((dir + "/exported.psd").c_str(), 0);
  auto pow2 = [](uint32_t v) { return (v & (v - 1)) == 0; };
  if (!pow2(width) || !pow2(height)) return result == PELMOR_NOT_POWER_OF_TWO ? "" : "exported document taken";
  if (result != PELMOR_OK) return "exported document refused: " + std::to_string(result);
  const std::vector<uint8_t> back = ReadFile(dir + "/exported.raw");
  if (back.size() < 16 + levels[0].texels.size() ||
      !std::equal(levels[0].texels.begin(), levels[0].texels.end(), back.begin() + 16))
    return "level 0 changed by the round trip";
  // The converter writes the reserved field as 0.
  const bool full = count == raw::FullChainLength(width, height) && Le(data + 8, 2) == 0;
  if (allFollow && full && back != std::vector<uint8_t>(data, data + size)) return "round trip not exact";
  return "";
}

}  // namespace pelmor_check

#endif
