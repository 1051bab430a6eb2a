// Alpha scaled so that an alpha-tested texture keeps its coverage at every level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelmor {

// The lowest alpha byte that passes the test alpha >= reference x 255.
uint8_t CoverageThreshold(double reference);

// How many of the alphas (bytes, every stride-th from first) pass threshold.
size_t CountCovered(const uint8_t* first, size_t count, size_t stride, uint8_t threshold);

// The scale of alphas (unscaled, 0..255) under which the number that pass threshold after
// ScaledAlpha comes nearest to target, found by bisection; 1 when that is as near.
float CoverageScale(std::vector<float> alphas, uint8_t threshold, double target);

}  // namespace pelmor
