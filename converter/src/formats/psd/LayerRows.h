// Level 0 made from the layers, a band at a time as the texture takes it, never held
// whole: the bands ahead of the writing are composited on every core into a ring of a few
// megabytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Image.h"
#include "formats/psd/Compositor.h"
#include "formats/psd/LayerTree.h"
#include "pelmor/pelmor.h"
#include "raw/StreamedWrite.h"
#include "threads/StripMakers.h"

namespace pelmor {

class LayerRows final : public LevelZeroSource {
 public:
  // tree: checked by CheckLayerTree.
  LayerRows(psd::LayerTree tree, psd::CompositeColours colours);
  ~LayerRows();
  LayerRows(const LayerRows&) = delete;
  LayerRows& operator=(const LayerRows&) = delete;

  void Next(uint8_t* dst, size_t rows) override;

  // Level 0 whole into dst, finishRow (when given) applied to each row; throws
  // std::bad_alloc.
  void Whole(uint8_t* dst, RowStage finishRow) const;

  // What making Next's rows came to: 0, or 8 when memory ran out (the rows are then 0).
  ConvertResult Result() const { return failed_ ? PELMOR_ERROR_NOT_ENOUGH_MEMORY : PELMOR_OK; }
  // After the rows or Whole: whether their colours were matted with white anywhere.
  bool Matted() const { return colours_ == psd::CompositeColours::MattedAsSaved && transparent_; }

  // Bytes Next holds at most, its compositors' buffers included, for a document of these
  // sides whose groups nest this deep, with clipped layers or without; streamed false:
  // Whole's.
  static uint64_t WorkingBytes(uint32_t width, uint32_t height, uint32_t groupDepth, bool clipping, bool streamed);

 private:
  // Rows [first, first + rows) of the texture's order into dst, through a compositor of
  // the pool's.
  void Make(uint8_t* dst, size_t first, size_t rows);
  void StartMakers();

  psd::LayerTree tree_;
  psd::CompositeColours colours_;
  mutable std::atomic<bool> transparent_{false};
  size_t rowBytes_;
  size_t bandRows_;
  size_t bands_;
  std::atomic<bool> failed_{false};
  size_t done_ = 0;  // rows handed out by Next

  std::mutex poolLock_;
  std::vector<std::unique_ptr<psd::TexelRows>> pool_;  // compositors not in use

  bool started_ = false;
  std::vector<uint8_t> ring_;
  std::optional<StripMakers> makers_;  // last: stopped before what they use goes
};

}  // namespace pelmor
