#pragma once
// Counters are 16-bit: an increment past 32767 leaves the counter at 32767.

#include <cstdint>

namespace pelmorui {

inline void Increment(int16_t& counter) {
  if (counter < INT16_MAX) ++counter;
}

}  // namespace pelmorui
