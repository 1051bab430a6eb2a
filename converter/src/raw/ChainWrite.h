// The writing of a whole level 0 and the chain below it, as the whole-image conversions
// hold them: level 0 goes to the writing thread row by row as its rows become final (a
// stage may hand them over while it still works on the rows above), the levels below are
// made meanwhile on the caller's thread and follow it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Image.h"
#include "platform/FileAccess.h"
#include "raw/RawWriter.h"
#include "threads/WriteBehind.h"

namespace pelmor {

class ChainWrite {
 public:
  // level0 must stay alive, its sides unchanged, until the ChainWrite is gone.
  ChainWrite(platform::OutputFile& file, const Image& level0);

  // Level 0's rows below end no longer change; called with growing ends.
  void HandRows(uint32_t end);

  // The rest of level 0 and the library's 2 x 2 chain below it, as WriteRawTexture makes it
  // from the same level 0, made on every core into one block; a block that cannot be had
  // raises std::bad_alloc.
  platform::SystemError FinishWithBoxChain();
  // The rest of level 0 and the levels makeLower makes (which only reads level 0): each
  // must be (width >> n) x (height >> n) of level 0's sides, down to the chain's end. What
  // makeLower raises is raised here.
  platform::SystemError FinishWith(const std::function<std::vector<Image>()>& makeLower);

 private:
  const Image& level0_;
  RawTextureWriter writer_;
  WriteBehind behind_;
  uint32_t handed_ = 0;
  bool wholeLevel_;
};

}  // namespace pelmor
