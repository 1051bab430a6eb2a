/*
 * Sends a whole texture through one RawTextureWriter by way of one WriteBehind, level 0 first and
 * the smaller levels after it. HandRows may be called as rows become final; then one of the two
 * Finish methods hands over the remaining rows, builds the lower levels and closes both objects,
 * behind_ before writer_.
 */
#include "raw/ChainWrite.h"

#include <cstdint>
#include <new>

#include "pelmor/pelmor.h"
#include "platform/BatchBuffers.h"
#include "raw/BoxReduce.h"
#include "raw/RawFormat.h"
#include "threads/Parallel.h"

namespace pelmor {

using platform::kInvalidData;

// behind_ holds on to writer_, so writer_ must stay declared before it. When the texel count does
// not fit the sides, wholeLevel_ makes HandRows do nothing and both Finish methods return
// kInvalidData.
ChainWrite::ChainWrite(platform::OutputFile& file, const Image& level0)
    : level0_(level0),
      writer_(file, level0.width, level0.height),
      behind_(writer_),
      wholeLevel_(level0.texels.size() == size_t{level0.width} * level0.height * 4) {}

// Ends of 4 and then 10 hand over rows 0 to 3, then 4 to 9. An end already reached, or past the
// height, is ignored rather than clamped, so the Finish methods can call this whatever was handed
// before.
void ChainWrite::HandRows(uint32_t end) {
  if (!wholeLevel_ || end <= handed_ || end > level0_.height) return;
  const size_t rowBytes = size_t{level0_.width} * 4;
  behind_.Hand(level0_.Row(handed_), (end - handed_) * rowBytes);
  handed_ = end;
}

platform::SystemError ChainWrite::FinishWithBoxChain() {
  if (!wholeLevel_) return kInvalidData;
  HandRows(level0_.height);
  const std::vector<raw::Level> chain = raw::LevelsOf(level0_.width, level0_.height, writer_.LevelCount());
  const uint64_t tailBytes = raw::ChainBytes(level0_.width, level0_.height, 1);
  if (tailBytes > PTRDIFF_MAX) throw std::bad_alloc();
  const platform::Buffer<uint8_t> tail(platform::AllocateBuffer(static_cast<size_t>(tailBytes)));
  if (!tail) throw std::bad_alloc();
  // One step a level, each reduced from the one before, on threads made once.
  std::vector<ParallelStep> steps;
  const uint8_t* above = level0_.texels.data();
  for (size_t n = 1; n < chain.size(); ++n) {
    // Level offsets count from the start of the file, so level 1's is subtracted to get a place in
    // tail. For 8 x 4, levels 1 and 2 lie at 144 and 176, thus at 0 and 32 of 40 bytes.
    uint8_t* at = tail.get() + (chain[n].offset - chain[1].offset);
    const size_t sw = chain[n - 1].width, dw = chain[n].width;
    // Captured by value, since above moves on with the next level. Output row r reads rows 2r and
    // 2r + 1 of the level above, which the step before must have finished.
    steps.push_back({chain[n].height, dw * 16, [above, at, sw, dw](size_t first, size_t last) {
                       raw::BoxReduceRows(at + first * dw * 4, above + 2 * first * sw * 4, sw, 2 * (last - first));
                     }});
    above = at;
  }
  ParallelSteps(steps);
  if (tailBytes > 0) behind_.Hand(tail.get(), static_cast<size_t>(tailBytes));
  if (const auto e = behind_.Finish(); e != platform::kOk) return e;
  return writer_.Finish();
}

platform::SystemError ChainWrite::FinishWith(const std::function<std::vector<Image>()>& makeLower) {
  if (!wholeLevel_) return kInvalidData;
  HandRows(level0_.height);
  const std::vector<Image> lower = makeLower();
  if (lower.size() + 1 != writer_.LevelCount()) return kInvalidData;
  for (size_t n = 1; n <= lower.size(); ++n) {
    const Image& level = lower[n - 1];
    if (level.width != level0_.width >> n || level.height != level0_.height >> n ||
        level.texels.size() != size_t{level.width} * level.height * 4)
      return kInvalidData;
  }
  // Handed over only once every level has passed the check; lower stays alive past behind_.Finish,
  // as the pointers handed over need.
  for (const Image& level : lower) behind_.Hand(level.texels.data(), level.texels.size());
  if (const auto e = behind_.Finish(); e != platform::kOk) return e;
  return writer_.Finish();
}

}  // namespace pelmor
