// What every picture decoder promises, checked after each fuzz input: a known result, a
// picture of the sides it claims on success, the caller's picture untouched otherwise.
// A broken promise aborts with "pelmor_fuzz_picture finding".
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Image.h"
#include "formats/Picture.h"
#include "raw/RawFormat.h"

namespace pelmor_check {

inline pelmor::Image Sentinel() {
  pelmor::Image image;
  image.width = 1;
  image.height = 1;
  image.texels = {1, 2, 3, 4};
  return image;
}

[[noreturn]] inline void Finding(const char* what, int result) {
  std::fprintf(stderr, "\n*** pelmor_fuzz_picture finding: %s (result %d)\n", what, result);
  std::abort();
}

// opaque: the file cannot hold alpha, so every texel's alpha must be 255.
inline void CheckPicture(int result, const pelmor::Image& image, bool allowUnsupported, bool opaque) {
  if (result != 0) {
    if (result != 13 && result != 8 && !(allowUnsupported && result == -2)) Finding("unknown result", result);
    if (image.width != 1 || image.height != 1 || image.texels.size() != 4 || image.texels[0] != 1 ||
        image.texels[3] != 4)
      Finding("a refused file changed the caller's picture", result);
    return;
  }
  if (image.width == 0 || image.height == 0 || image.width > pelmor::kMaxSide || image.height > pelmor::kMaxSide)
    Finding("sides out of range", result);
  if (image.texels.size() != size_t{image.width} * image.height * 4) Finding("texels do not match the sides", result);
  if (opaque)
    for (size_t i = 3; i < image.texels.size(); i += 4)
      if (image.texels[i] != 255) Finding("a picture without alpha has a texel that is not opaque", result);
}

// Where the file's structure says it is cut short: within the file's bytes, and the end
// it claims for the part cut (where it claims one) past them.
inline void CheckDataEnd(const uint8_t* data, size_t size) {
  const pelmor::DataEnd cut = pelmor::FindDataEnd(data, size);
  if (cut.fileSize != size) Finding("a cut measured against another size", 0);
  if (cut.CutShort() && cut.end != 0 && cut.end <= size) Finding("a cut claimed inside the file", 0);
}

}  // namespace pelmor_check
