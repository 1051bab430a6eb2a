// DecodeJpeg on each input, held in memory as the converter holds a mapped file.
#include "PictureCheck.h"
#include "formats/Jpeg.h"

namespace {

// The sides of the first frame header, walking the segments before the first scan as the
// decoder does (stray bytes before a marker skipped); 0 when there is none to find this way.
uint64_t ClaimedTexels(const uint8_t* data, size_t size) {
  for (size_t p = 2; p + 9 <= size;) {
    if (data[p] != 0xFF) {
      ++p;
      continue;
    }
    const uint8_t kind = data[p + 1];
    if (kind == 0xFF) {
      ++p;
      continue;
    }
    if (kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC)
      return uint64_t{uint32_t{data[p + 5]} << 8 | data[p + 6]} * (uint32_t{data[p + 7]} << 8 | data[p + 8]);
    if (kind == 0xDA || kind == 0xD9) return 0;
    if (kind == 0xD8 || (kind >= 0xD0 && kind <= 0xD7) || kind == 0x01) {
      p += 2;
      continue;
    }
    p += 2 + (size_t{data[p + 2]} << 8 | data[p + 3]);
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // 2^18 texels keeps a run at thousands of inputs a second.
  if (ClaimedTexels(data, size) > (uint64_t{1} << 18)) return -1;
  pelmor::Image image = pelmor_check::Sentinel();
  pelmor_check::CheckDataEnd(data, size);
  const int result = pelmor::DecodeJpeg(data, size, image);
  pelmor_check::CheckPicture(result, image, true, true);
  return 0;
}
