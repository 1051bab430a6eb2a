// PackBits, the run-length coding of a document's rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmor {

// One row of width bytes from srcLength bytes of src. Row bytes the data does not reach
// are set to 0; input left over when the row is full is ignored.
void DecodePackBitsRow(uint8_t* dst, const uint8_t* src, size_t srcLength, size_t width);

}  // namespace pelmor
