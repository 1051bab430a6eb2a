// The library's rule for the level below another: each byte the truncated mean of its
// 2 x 2 block. Every box chain is made by it, and a stored chain is checked against it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image.h"

namespace pelmor::raw {

// rows rows (an even number) of a level width texels wide, from src, into rows / 2 rows
// of width / 2 texels at dst.
void BoxReduceRows(uint8_t* dst, const uint8_t* src, size_t width, size_t rows);
// The same, also OR-ing every 8 bytes read of src into seen (two texels in the order they
// lie in memory): what a level holds is then known from the one pass.
void BoxReduceRows(uint8_t* dst, const uint8_t* src, size_t width, size_t rows, uint64_t& seen);

// The level below upper.
Image BoxReduce(const Image& upper);

}  // namespace pelmor::raw
