// DecodePng on each input, held in memory as the converter holds a mapped file.
#include <cstring>

#include "PictureCheck.h"
#include "formats/Png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // 2^18 texels keeps a run at thousands of inputs a second.
  if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
    const auto be32 = [&](size_t at) {
      return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 | data[at + 3];
    };
    if (uint64_t{be32(16)} * be32(20) > (uint64_t{1} << 18)) return -1;
  }
  // Without an alpha channel or a tRNS chunk anywhere, nothing can be transparent.
  const bool alphaType = size > 25 && (data[25] & 4) != 0;
  const bool trns = memmem(data, size, "tRNS", 4) != nullptr;
  pelmor_check::CheckDataEnd(data, size);
  pelmor::Image image = pelmor_check::Sentinel();
  const int result = pelmor::DecodePng(data, size, image);
  pelmor_check::CheckPicture(result, image, false, !alphaType && !trns);
  return 0;
}
