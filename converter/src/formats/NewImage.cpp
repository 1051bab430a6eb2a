/*
 * Gives a decoder a zero-filled texel buffer of the size asked for, or a result code in place of
 * an exception.
 */
#include "formats/NewImage.h"

#include <cstddef>
#include <new>

#include "raw/RawFormat.h"

namespace pelmor {

ConvertResult NewImage(uint32_t width, uint32_t height, Image& image) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return PELMOR_ERROR_INVALID_DATA;
  const uint64_t bytes = uint64_t{width} * height * 4;
  if (bytes > PTRDIFF_MAX || bytes > image.texels.max_size()) return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  try {
    image.texels.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
  // Set only once the texels are held, so a refusal leaves the old sides.
  image.width = width;
  image.height = height;
  image.matted = false;
  return PELMOR_OK;
}

}  // namespace pelmor
