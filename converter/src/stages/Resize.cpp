#include "stages/Resize.h"

namespace pelmor {

uint32_t PowerOfTwoSide(uint32_t side, ResizeRule) { return side; }

Image ResizeImage(const Image& in, uint32_t, uint32_t, bool) { return in; }

}  // namespace pelmor
