// DecodeBmp on each input, held in memory as the converter holds a mapped file.
#include "PictureCheck.h"
#include "formats/Bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pelmor_check::CheckDataEnd(data, size);
  pelmor::Image image = pelmor_check::Sentinel();
  // 2^18 texels keeps a run at thousands of inputs a second.
  const int result = pelmor::DecodeBmp(data, size, image, uint64_t{1} << 18);
  if (result == -1) {
    if (pelmor::LooksLikeBmp(data, size)) pelmor_check::Finding("a file beginning \"BM\" refused as unknown", result);
    pelmor_check::CheckPicture(13, image, false, false);  // untouched
    return 0;
  }
  // Without bit fields (compression 3 or 6) there is no alpha.
  const bool masks = size >= 34 && data[31] == 0 && data[32] == 0 && data[33] == 0 && (data[30] == 3 || data[30] == 6);
  const bool oldHeader = size >= 18 && data[14] == 12;
  pelmor_check::CheckPicture(result, image, true, oldHeader || !masks);
  return 0;
}
