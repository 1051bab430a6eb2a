// The one way the decoders read a file: big-endian fields (PSD), little-endian ones (TGA,
// BMP) and byte spans, each checked against the end of the file before it is touched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmor {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Position() const { return pos_; }
  size_t Remaining() const { return size_ - pos_; }

  // The next n bytes, or nullptr (and nothing consumed) when fewer are left.
  const uint8_t* Take(uint64_t n) {
    if (n > Remaining()) return nullptr;
    const uint8_t* p = data_ + pos_;
    pos_ += static_cast<size_t>(n);
    return p;
  }
  bool Skip(uint64_t n) { return Take(n) != nullptr; }

  bool U16(uint16_t& v) {
    const uint8_t* p = Take(2);
    if (!p) return false;
    v = static_cast<uint16_t>(p[0] << 8 | p[1]);
    return true;
  }
  bool U32(uint32_t& v) {
    const uint8_t* p = Take(4);
    if (!p) return false;
    v = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    return true;
  }
  bool U8(uint8_t& v) {
    const uint8_t* p = Take(1);
    if (!p) return false;
    v = *p;
    return true;
  }
  bool U16Le(uint16_t& v) {
    const uint8_t* p = Take(2);
    if (!p) return false;
    v = static_cast<uint16_t>(p[1] << 8 | p[0]);
    return true;
  }
  bool U32Le(uint32_t& v) {
    const uint8_t* p = Take(4);
    if (!p) return false;
    v = uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    return true;
  }
  bool U64(uint64_t& v) {
    uint32_t hi = 0, lo = 0;
    if (Remaining() < 8 || !U32(hi) || !U32(lo)) return false;
    v = uint64_t{hi} << 32 | lo;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace pelmor
