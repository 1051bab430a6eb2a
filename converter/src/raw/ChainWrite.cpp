#include "raw/ChainWrite.h"

#include <cstdint>
#include <memory>
#include <new>

#include "pelmor/pelmor.h"
#include "platform/BatchBuffers.h"
#include "raw/BoxReduce.h"
#include "raw/StreamedWrite.h"
#include "threads/Parallel.h"

namespace pelmor {
namespace {

using platform::kInvalidData;

struct BufferDeleter {
  void operator()(uint8_t* p) const { platform::FreeBuffer(p); }
};

}  // namespace

ChainWrite::ChainWrite(platform::OutputFile& file, const Image& level0)
    : level0_(level0),
      writer_(file, level0.width, level0.height),
      behind_(writer_),
      wholeLevel_(level0.texels.size() == size_t{level0.width} * level0.height * 4) {}

void ChainWrite::HandRows(uint32_t end) {
  if (!wholeLevel_ || end <= handed_ || end > level0_.height) return;
  const size_t rowBytes = size_t{level0_.width} * 4;
  behind_.Hand(level0_.Row(handed_), (end - handed_) * rowBytes);
  handed_ = end;
}

platform::SystemError ChainWrite::FinishWithBoxChain() {
  if (!wholeLevel_) return kInvalidData;
  HandRows(level0_.height);
  const uint64_t tailBytes = PlanTextureMemory(level0_.width, level0_.height).tailBytes;
  if (tailBytes > PTRDIFF_MAX) throw std::bad_alloc();
  const std::unique_ptr<uint8_t[], BufferDeleter> tail(platform::AllocateBuffer(static_cast<size_t>(tailBytes)));
  if (!tail) throw std::bad_alloc();
  // One step a level, each reduced from the one before, on threads made once.
  std::vector<ParallelStep> steps;
  const uint8_t* above = level0_.texels.data();
  uint8_t* at = tail.get();
  for (size_t sw = level0_.width, sh = level0_.height; sw >= 2 && sh >= 2; sw /= 2, sh /= 2) {
    const size_t dw = sw / 2;
    steps.push_back({sh / 2, dw * 16, [above, at, sw, dw](size_t first, size_t last) {
                       raw::BoxReduceRows(at + first * dw * 4, above + 2 * first * sw * 4, sw, 2 * (last - first));
                     }});
    above = at;
    at += dw * (sh / 2) * 4;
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
  for (const Image& level : lower) behind_.Hand(level.texels.data(), level.texels.size());
  if (const auto e = behind_.Finish(); e != platform::kOk) return e;
  return writer_.Finish();
}

}  // namespace pelmor
