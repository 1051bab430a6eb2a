#include "formats/psd/LayerRows.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

namespace pelmor {
namespace {

// Bands the makers may run ahead of the writing, for each maker: enough that a slow band
// keeps none of the others waiting.
constexpr size_t kSlotsPerMaker = 4;

// Work a maker must have at least (rough multiply-adds) to be worth a thread, as for
// ParallelFor.
constexpr uint64_t kWorkPerMaker = 1 << 18;

unsigned Makers(const psd::LayerTree& tree, size_t bands) {
  const uint64_t work = uint64_t{psd::TexelRows::BandCost(tree)} * bands;
  const uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min({cores, uint64_t{bands}, std::max<uint64_t>(work / kWorkPerMaker, 1)}));
}

}  // namespace

LayerRows::LayerRows(psd::LayerTree tree, psd::CompositeColours colours)
    : tree_(std::move(tree)),
      colours_(colours),
      rowBytes_(size_t{tree_.width} * 4),
      bandRows_(static_cast<size_t>(psd::TexelRows::BandRows(tree_.width))),
      bands_((tree_.height + bandRows_ - 1) / bandRows_) {}

LayerRows::~LayerRows() = default;

uint64_t LayerRows::WorkingBytes(uint32_t width, uint32_t height, uint32_t groupDepth, bool clipping,
                                 bool streamed) {
  // As many compositors as threads at most: one per core.
  const uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
  const uint64_t bandRows = static_cast<uint64_t>(psd::TexelRows::BandRows(width));
  const uint64_t bands = (height + bandRows - 1) / bandRows;
  const uint64_t ring = streamed ? std::min(bands, cores * kSlotsPerMaker) * bandRows * width * 4 : 0;
  return cores * psd::TexelRows::Bytes(width, groupDepth, clipping) + ring;
}

void LayerRows::Make(uint8_t* dst, size_t first, size_t rows) {
  const size_t height = tree_.height;
  rows = std::min(rows, height - first);
  std::unique_ptr<psd::TexelRows> texels;
  {
    const std::lock_guard<std::mutex> hold(poolLock_);
    if (!pool_.empty()) {
      texels = std::move(pool_.back());
      pool_.pop_back();
    }
  }
  try {
    if (!texels) texels = std::make_unique<psd::TexelRows>(tree_, colours_);
    texels->Make(static_cast<int32_t>(height - first - rows), static_cast<int32_t>(rows),
                 dst + (rows - 1) * rowBytes_, -static_cast<ptrdiff_t>(rowBytes_));
    if (texels->SawTransparency()) transparent_.store(true, std::memory_order_relaxed);
  } catch (const std::bad_alloc&) {
    failed_ = true;
    std::memset(dst, 0, rows * rowBytes_);
    return;
  }
  const std::lock_guard<std::mutex> hold(poolLock_);
  try {
    pool_.push_back(std::move(texels));
  } catch (const std::bad_alloc&) {
    // Not kept: the next band makes another.
  }
}

void LayerRows::StartMakers() {
  started_ = true;
  const unsigned makers = Makers(tree_, bands_);
  if (makers < 2) return;
  const size_t slots = std::min(bands_, makers * kSlotsPerMaker);
  try {
    ring_.resize(slots * bandRows_ * rowBytes_);
    makers_.emplace([this](uint8_t* dst, size_t first, size_t rows, uint8_t*) { Make(dst, first, rows); }, 0,
                    ring_.data(), slots, bandRows_ * rowBytes_, bandRows_, bands_, makers,
                    [](uint64_t) { return true; });
  } catch (const std::bad_alloc&) {
    makers_.reset();  // made here, a band at a time
    return;
  }
  if (!makers_->Running()) makers_.reset();
}

void LayerRows::Next(uint8_t* dst, size_t rows) {
  if (!started_) StartMakers();
  if (!makers_) {
    Make(dst, done_, rows);
    done_ += rows;
    return;
  }
  // A band's slot is free for the band after it in the ring once it is released, which
  // only Next does, when its last row is copied out.
  while (rows > 0) {
    const size_t band = done_ / bandRows_, offset = done_ % bandRows_;
    const size_t inBand = std::min(bandRows_, size_t{tree_.height} - band * bandRows_);
    const size_t n = std::min(rows, inBand - offset);
    const uint8_t* slot = makers_->Take(band);
    if (slot)
      std::memcpy(dst, slot + offset * rowBytes_, n * rowBytes_);
    else
      std::memset(dst, 0, n * rowBytes_);
    if (offset + n == inBand) makers_->Release(band);
    dst += n * rowBytes_;
    rows -= n;
    done_ += n;
  }
}

void LayerRows::Whole(uint8_t* dst, RowStage finishRow) const {
  if (psd::ComposeTexels(tree_, dst, finishRow, colours_)) transparent_.store(true, std::memory_order_relaxed);
}

}  // namespace pelmor
