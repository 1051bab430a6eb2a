// The levels of a texture below level 0, made with the chosen filter.
#pragma once

#include <vector>

#include "ConversionOptions.h"
#include "Image.h"

namespace pelmor {

// Every level below level 0, level 1 first: level n is (width >> n) x (height >> n), as
// many levels as MipLevelCount gives, so the chain stops where either side reaches 1.
// linear: colour filtered in linear light (alpha as it is). alphaCoverage: 0 off, else the
// reference (0 < ref < 1) whose coverage every level keeps. alphaWeighted: colour weighted
// by alpha (ResampleTarget::weighted; the box mean alike), alpha filtered as it is.
std::vector<Image> MakeLowerLevels(const Image& level0, MipFilter filter, bool linear, double alphaCoverage,
                                   bool alphaWeighted = false);

}  // namespace pelmor
