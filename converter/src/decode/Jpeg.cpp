/*
 * Answers each call with PELMOR_ERROR_INVALID_DATA, leaving the image untouched.
 */
#include "decode/Jpeg.h"

namespace pelmor {

ConvertResult DecodeJpeg(const uint8_t*, size_t, Image&) { return PELMOR_ERROR_INVALID_DATA; }

}  // namespace pelmor
