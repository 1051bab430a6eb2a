// DecodePsd, every mode the command reads, on each input held in memory as the converter
// holds a mapped file; the documents the library takes as well are checked against it.
#include <cstring>

#include "PictureCheck.h"
#include "formats/psd/PsdPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pelmor_check::CheckDataEnd(data, size);
  pelmor::Image image = pelmor_check::Sentinel();
  // 2^18 texels keeps a run at thousands of inputs a second.
  const int result = pelmor::DecodePsd(data, size, image, uint64_t{1} << 18);
  if (result == -1) {
    if (size < 4 || std::memcmp(data, "8BPS", 4) == 0) pelmor_check::Finding("a document refused as unknown", result);
    pelmor_check::CheckPicture(13, image, false, false);  // untouched
    return 0;
  }
  // Opaque: bitmap and indexed documents, one grey channel, three RGB ones.
  bool opaque = false;
  if (size >= 26) {
    const unsigned channels = unsigned{data[12]} << 8 | data[13];
    const unsigned mode = unsigned{data[24]} << 8 | data[25];
    opaque = mode == 0 || (mode == 1 && channels == 1) || (mode == 3 && channels == 3);
  }
  pelmor_check::CheckPicture(result, image, true, opaque);
  return 0;
}
