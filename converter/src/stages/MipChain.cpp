#include "stages/MipChain.h"

namespace pelmor {

std::vector<Image> MakeLowerLevels(const Image&, MipFilter, bool, double) { return {}; }

}  // namespace pelmor
