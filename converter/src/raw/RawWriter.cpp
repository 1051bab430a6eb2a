/*
 * Puts one header before a fixed budget of chain bytes: the constructor sets the budget, accepted
 * writes draw it down, and Finish checks that it is used up.
 */
#include "raw/RawWriter.h"

namespace pelmor {
namespace {

// A chain that does not match its header is never written.
using platform::kInvalidData;

}  // namespace

RawTextureWriter::RawTextureWriter(platform::OutputFile& file, uint32_t width, uint32_t height) : file_(file) {
  header_.levelCount = MipLevelCount(width, height);
  header_.width = static_cast<uint16_t>(width);
  header_.height = static_cast<uint16_t>(height);
  left_ = raw::ChainBytes(width, height);
}

platform::SystemError RawTextureWriter::WriteFirst(uint8_t* bytes, size_t size) {
  // Tested before anything changes: a refused call touches neither buffer nor state, and the
  // unsigned left_ cannot wrap when size is subtracted.
  if (headerWritten_ || size > left_) return kInvalidData;
  raw::EncodeHeader(header_, bytes - raw::kHeaderSize);
  headerWritten_ = true;
  left_ -= size;
  return file_.Write(bytes - raw::kHeaderSize, raw::kHeaderSize + size);
}

platform::SystemError RawTextureWriter::Write(const uint8_t* bytes, size_t size) {
  if (size > left_) return kInvalidData;
  if (!headerWritten_) {
    // The caller's bytes are const here, so the header needs a buffer and a write of its own.
    uint8_t header[raw::kHeaderSize];
    raw::EncodeHeader(header_, header);
    headerWritten_ = true;
    if (const auto e = file_.Write(header, raw::kHeaderSize); e != platform::kOk) return e;
  }
  left_ -= size;
  return file_.Write(bytes, size);
}

platform::SystemError RawTextureWriter::Finish() const {
  return headerWritten_ && left_ == 0 ? platform::kOk : kInvalidData;
}

}  // namespace pelmor
