// Large buffers kept between the conversions of one batch.
#pragma once

#include <cstddef>

namespace pelmor {

// While one lives, the large buffers of finished conversions stay with the process for the
// next conversions instead of going back to the system, which would clear every page again
// when they are asked for anew: a batch converts many documents of one size. When the last
// one ends, the kept buffers go back.
//
// A request that no kept buffer fits gives all of them back before it asks the system, so
// a batch never holds more than the most its conversions had in use at one time.
class BatchBuffers {
 public:
  BatchBuffers();
  ~BatchBuffers();
  BatchBuffers(const BatchBuffers&) = delete;
  BatchBuffers& operator=(const BatchBuffers&) = delete;

  // The bytes of the buffers waiting to be used again.
  static size_t KeptBytes();
};

}  // namespace pelmor
