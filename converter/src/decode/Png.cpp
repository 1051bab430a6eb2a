/*
 * Answers each call with PELMOR_ERROR_INVALID_DATA, without reading the input.
 */
#include "decode/Png.h"

namespace pelmor {

ConvertResult DecodePng(const uint8_t*, size_t, Image&) { return PELMOR_ERROR_INVALID_DATA; }

}  // namespace pelmor
