// DecodeTga on each input, held in memory as the converter holds a mapped file.
#include "PictureCheck.h"
#include "formats/Tga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pelmor_check::CheckDataEnd(data, size);
  pelmor::Image image = pelmor_check::Sentinel();
  // 2^18 texels keeps a run at thousands of inputs a second.
  const int result = pelmor::DecodeTga(data, size, image, uint64_t{1} << 18);
  if (result == -1) {
    if (pelmor::LooksLikeTga(data, size)) pelmor_check::Finding("a header it takes refused as unknown", result);
    pelmor_check::CheckPicture(13, image, false, false);  // untouched
    return 0;
  }
  // No alpha bits in the descriptor: every texel is opaque.
  pelmor_check::CheckPicture(result, image, false, size >= 18 && (data[17] & 0x0F) == 0);
  return 0;
}
