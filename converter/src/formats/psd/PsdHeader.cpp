/*
 * Copies the fixed fields at the start of a document into a PsdHeader and decides whether a
 * conversion can take it. Reading judges nothing, so the two checks work on its result: one holds
 * the document to a strict format and to its sides, the other, for resizing, looks at the sides
 * alone.
 */
#include "formats/psd/PsdHeader.h"

#include <cstring>

#include "raw/RawFormat.h"

namespace pelmor {
namespace {

uint16_t BigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

PsdHeader ReadPsdHeader(const uint8_t* file) {
  PsdHeader h{};
  std::memcpy(h.signature, file, 4);
  h.version = BigEndian16(file + 4);
  std::memcpy(h.reserved, file + 6, 6);
  h.channels = BigEndian16(file + 12);
  h.height = BigEndian32(file + 14);
  h.width = BigEndian32(file + 18);
  std::memcpy(h.depth, file + 22, 2);
  std::memcpy(h.mode, file + 24, 2);
  return h;
}

bool PsdSides(const uint8_t* head, size_t n, uint32_t& width, uint32_t& height) {
  if (n < kPsdHeaderSize) return false;
  width = ReadPsdHeader(head).width;
  height = ReadPsdHeader(head).height;
  return true;
}

ConvertResult CheckPsdHeader(const PsdHeader& h) {
  if (std::memcmp(h.signature, "8BPS", 4) != 0) return PELMOR_NOT_PSD;
  if (h.depth[0] != 0 || h.depth[1] != 8) return PELMOR_UNSUPPORTED_FORMAT;
  if (h.mode[0] != 0 || h.mode[1] != 3) return PELMOR_UNSUPPORTED_FORMAT;
  if (h.channels != 3 && h.channels != 4) return PELMOR_UNSUPPORTED_FORMAT;
  // The power of two test comes before the limit, so a side that fails both is reported as
  // PELMOR_NOT_POWER_OF_TWO.
  if (!IsPowerOfTwo(static_cast<int32_t>(h.width))) return PELMOR_NOT_POWER_OF_TWO;
  if (!IsPowerOfTwo(static_cast<int32_t>(h.height))) return PELMOR_NOT_POWER_OF_TWO;
  if (h.width > kMaxSide || h.height > kMaxSide) return PELMOR_ERROR_INVALID_DATA;
  return PELMOR_OK;
}

ConvertResult CheckResizableSides(const PsdHeader& h) {
  // A side of 0 would pass the limit below, so it is turned away first.
  if (h.width == 0 || h.height == 0) return PELMOR_NOT_POWER_OF_TWO;
  if (h.width > kMaxSide || h.height > kMaxSide) return PELMOR_ERROR_INVALID_DATA;
  return PELMOR_OK;
}

}  // namespace pelmor
