/*
 * Parses a layer info block in two passes, because the records come first and the channel data of
 * all layers follows them. ReadLayerRecords collects the channel lengths in a side list while it
 * walks the records, then hands out the data spans in the same order. Spans point into the
 * caller's bytes, which must outlive the records; names and keys are copied. A helper that meets a
 * short read returns false, and the whole block is then refused.
 */
#include "formats/psd/PsdLayerRecords.h"

#include <cstdlib>
#include <cstring>

#include "formats/ByteReader.h"
#include "formats/psd/PsdLayers.h"

namespace pelmor {
namespace {

constexpr ConvertResult kInvalid = PELMOR_ERROR_INVALID_DATA;

bool I32(ByteReader& in, int32_t& v) {
  uint32_t u = 0;
  if (!in.U32(u)) return false;
  v = static_cast<int32_t>(u);
  return true;
}

bool ReadRect(ByteReader& in, psd::Rect& r) {
  return I32(in, r.top) && I32(in, r.left) && I32(in, r.bottom) && I32(in, r.right);
}

// Both widths end up in 64 bits, so callers handle a single type.
bool Length(ByteReader& in, bool wide, uint64_t& v) {
  if (wide) return in.U64(v);
  uint32_t u = 0;
  if (!in.U32(u)) return false;
  v = u;
  return true;
}

bool ReadParameters(ByteReader& in, PsdLayerMaskData& m) {
  uint8_t which = 0;
  if (!in.U8(which)) return false;
  uint64_t bits = 0;
  // Fields are packed without gaps for absent ones: a which of 5 is followed by just two bytes,
  // the user and the vector density. Absent fields keep their defaults, 255 for a density and 0
  // for a feather.
  if ((which & 1) && !in.U8(m.userDensity)) return false;
  if ((which & 2) && !in.U64(bits)) return false;
  // The eight bytes are the bit pattern of a double; a cast would convert the integer's value
  // instead.
  if (which & 2) std::memcpy(&m.userFeather, &bits, 8);
  if ((which & 4) && !in.U8(m.vectorDensity)) return false;
  if ((which & 8) && !in.U64(bits)) return false;
  if (which & 8) std::memcpy(&m.vectorFeather, &bits, 8);
  return true;
}

// The mask data: its rectangle, default colour and flags; with 36 bytes or more, the real
// user mask's after them; then the parameters the flags announce (the order Photoshop
// writes, which psd-tools reads too).
bool ReadMask(ByteSpan data, PsdLayerMaskData& m) {
  if (data.size == 0) return true;
  ByteReader in(data.data, data.size);
  m.present = true;
  if (!ReadRect(in, m.rect) || !in.U8(m.colour) || !in.U8(m.flags)) return false;
  // A rectangle, a colour and flags take 18 bytes, so 36 hold two sets. The second has its flags
  // before its colour, the reverse of the first.
  if (data.size >= 36) {
    m.hasReal = in.U8(m.realFlags) && in.U8(m.realColour) && ReadRect(in, m.realRect);
    if (!m.hasReal) return false;
  }
  if ((m.flags & 16) && !ReadParameters(in, m)) return false;
  return true;
}

// The ranges are whole when each pair is black to white on both sides.
bool RangesUsed(ByteSpan data) {
  for (size_t i = 0; i + 4 <= data.size; i += 4)
    if (data.data[i] != 0 || data.data[i + 1] != 0 || data.data[i + 2] != 255 || data.data[i + 3] != 255)
      return true;
  return false;
}

bool ReadRecord(ByteReader& in, bool large, PsdLayerRecord& r, std::vector<uint64_t>& lengths) {
  uint16_t channels = 0;
  if (!ReadRect(in, r.rect) || !in.U16(channels)) return false;
  // An id takes 2 bytes and a length 4 or 8, so 4 channels need 24 or 40. Testing this first keeps
  // a false count from growing the lists.
  if (uint64_t{channels} * (large ? 10 : 6) > in.Remaining()) return false;
  for (uint16_t c = 0; c < channels; ++c) {
    uint16_t id = 0;
    uint64_t length = 0;
    if (!in.U16(id) || !Length(in, large, length)) return false;
    r.channels.push_back({static_cast<int16_t>(id), {}});
    lengths.push_back(length);
  }
  const uint8_t* sig = in.Take(4);
  const uint8_t* key = in.Take(4);
  uint8_t filler = 0;
  uint32_t extraLength = 0;
  if (!sig || std::memcmp(sig, "8BIM", 4) != 0 || !key) return false;
  std::memcpy(r.blendKey, key, 4);
  if (!in.U8(r.opacity) || !in.U8(r.clipping) || !in.U8(r.flags) || !in.U8(filler) || !in.U32(extraLength))
    return false;
  const uint8_t* extra = in.Take(extraLength);
  if (!extra) return false;
  // The extra data gets a reader of its own, so no length inside it can reach past this record,
  // and in already stands at the next one.
  ByteReader e(extra, extraLength);
  uint32_t maskLength = 0, rangesLength = 0;
  if (!e.U32(maskLength)) return false;
  const uint8_t* mask = e.Take(maskLength);
  if (!mask || !ReadMask({mask, maskLength}, r.mask)) return false;
  if (!e.U32(rangesLength)) return false;
  const uint8_t* ranges = e.Take(rangesLength);
  if (!ranges) return false;
  r.blendIfUsed = RangesUsed({ranges, rangesLength});
  uint8_t nameLength = 0;
  if (!e.U8(nameLength)) return false;
  const uint8_t* name = e.Take(nameLength);
  if (!name) return false;
  r.name.assign(reinterpret_cast<const char*>(name), nameLength);
  // The length byte and the name together fill a multiple of four: a name of 5 bytes is followed
  // by 2 of padding, one of 3 by none.
  const size_t padded = (size_t{nameLength} + 1 + 3) / 4 * 4 - 1 - nameLength;
  e.Skip(padded > e.Remaining() ? e.Remaining() : padded);
  return ReadTaggedBlocks({extra + e.Position(), e.Remaining()}, large, 1, r.blocks);
}

}  // namespace

// The first block with the key wins; key must have at least four characters.
const PsdTaggedBlock* PsdLayerRecord::Find(const char* key) const {
  for (const PsdTaggedBlock& b : blocks)
    if (std::memcmp(b.key, key, 4) == 0) return &b;
  return nullptr;
}

bool ReadTaggedBlocks(ByteSpan span, bool large, unsigned padding, std::vector<PsdTaggedBlock>& out) {
  ByteReader in(span.data, span.size);
  // Signature, key and a short length take 12 bytes; a shorter remainder is ignored, not treated
  // as an error.
  while (in.Remaining() >= 12) {
    const uint8_t* tag = in.Take(8);
    if (std::memcmp(tag, "8BIM", 4) != 0 && std::memcmp(tag, "8B64", 4) != 0) return false;
    uint64_t length = 0;
    if (!Length(in, large && HasLongLength(tag + 4), length)) return false;
    const uint8_t* data = in.Take(length);
    if (!data) return false;
    PsdTaggedBlock b;
    std::memcpy(b.key, tag + 4, 4);
    b.data = {data, static_cast<size_t>(length)};
    out.push_back(b);
    // The outer modulo turns a full step into none: with padding 4, a length of 10 skips 2 bytes
    // and a length of 8 skips 0.
    const uint64_t pad = (padding - length % padding) % padding;
    in.Skip(pad > in.Remaining() ? in.Remaining() : pad);
  }
  return true;
}

ConvertResult ReadLayerRecords(ByteSpan layerInfo, bool large, std::vector<PsdLayerRecord>& out) {
  out.clear();
  if (layerInfo.size == 0) return PELMOR_OK;
  ByteReader in(layerInfo.data, layerInfo.size);
  uint16_t stored = 0;
  if (!in.U16(stored)) return kInvalid;
  // The stored count may be negative, and its magnitude is the number of records. Widening to int
  // first lets -32768 become 32768.
  const int count = std::abs(static_cast<int>(static_cast<int16_t>(stored)));
  std::vector<uint64_t> lengths;
  for (int i = 0; i < count; ++i) {
    // That is 16 bytes of rectangle, 2 of channel count, 8 of signature and key, 4 single bytes
    // and a 4-byte extra length.
    if (in.Remaining() < 34) return kInvalid;  // the smallest record
    out.emplace_back();
    if (!ReadRecord(in, large, out.back(), lengths)) return kInvalid;
  }
  // next runs on across records, matching the order in which ReadRecord added the lengths.
  size_t next = 0;
  for (PsdLayerRecord& r : out) {
    for (PsdChannel& c : r.channels) {
      const uint8_t* data = in.Take(lengths[next]);
      if (!data) return kInvalid;
      c.data = {data, static_cast<size_t>(lengths[next++])};
    }
  }
  return PELMOR_OK;
}

}  // namespace pelmor
