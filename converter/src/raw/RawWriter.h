// The one writer of a texture's file: the header, then the chain's bytes in file order,
// level 0 first. It counts what it is given, so a chain that would come out short or
// long is refused (13) rather than written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/FileAccess.h"
#include "raw/RawFormat.h"
#include "threads/WriteBehind.h"

namespace pelmor {

class RawTextureWriter final : public SpanWriter {
 public:
  RawTextureWriter(platform::OutputFile& file, uint32_t width, uint32_t height);
  uint16_t LevelCount() const { return header_.levelCount; }
  // The first bytes of the chain with the header in the same write: the raw::kHeaderSize
  // bytes before bytes are room that the header fills.
  platform::SystemError WriteFirst(uint8_t* bytes, size_t size) override;
  // The next bytes of the chain (the header goes first if WriteFirst was not called).
  platform::SystemError Write(const uint8_t* bytes, size_t size) override;
  // 0 when every byte of the chain was written, else 13.
  platform::SystemError Finish() const;

 private:
  platform::OutputFile& file_;
  raw::Header header_;
  uint64_t left_ = 0;  // chain bytes still to come
  bool headerWritten_ = false;
};

}  // namespace pelmor
