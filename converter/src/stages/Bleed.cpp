#include "stages/Bleed.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "stages/BleedColumns.h"
#include "stages/BleedRow.h"
#include "threads/FinishedPrefix.h"
#include "threads/Parallel.h"

namespace pelmor {
namespace {

// Rows per band: a band's texels and sites together stay within a core's own cache from
// its column passes to its row pass.
uint32_t RowsPerBand(uint32_t width) {
  constexpr size_t kBandBytes = size_t{512} << 10;
  return static_cast<uint32_t>(std::clamp<size_t>(kBandBytes / (size_t{width} * 6), 4, 1 << 15));
}

struct BandScratch {
  BandScratch(uint32_t width, uint32_t rows) : sites(size_t{width} * rows), below(width), above(width), row(width) {}
  std::vector<uint16_t> sites;
  std::vector<uint16_t> below;
  std::vector<int32_t> above;
  BleedRowScratch row;
};

// One scratch per thread at work, however many pieces of work each is handed.
class ScratchPool {
 public:
  ScratchPool(uint32_t width, uint32_t rows) : width_(width), rows_(rows) {}
  std::unique_ptr<BandScratch> Take() {
    {
      const std::lock_guard<std::mutex> lock(lock_);
      if (!free_.empty()) {
        std::unique_ptr<BandScratch> s = std::move(free_.back());
        free_.pop_back();
        return s;
      }
    }
    return std::make_unique<BandScratch>(width_, rows_);
  }
  void Give(std::unique_ptr<BandScratch> s) {
    const std::lock_guard<std::mutex> lock(lock_);
    free_.push_back(std::move(s));
  }

 private:
  uint32_t width_, rows_;
  std::mutex lock_;
  std::vector<std::unique_ptr<BandScratch>> free_;
};

}  // namespace

void Bleed(Image& image, const RowsFinal& rowsFinal) {
  if (image.width == 0 || image.height == 0) return;
  const uint32_t w = image.width;
  BleedBands bands(image, RowsPerBand(w));
  std::atomic<bool> anyVisible{false};
  ScratchPool pool(w, bands.rows);
  constexpr uint32_t kColumns = 64;
  // A band changes its own rows only and reads the others' visible texels, which stay.
  FinishedPrefix finished(bands.count, [&](size_t done) {
    if (rowsFinal) rowsFinal(done == bands.count ? image.height : bands.FirstRow(static_cast<uint32_t>(done)));
  });
  const std::vector<ParallelStep> steps = {
      {bands.count, size_t{bands.rows} * w * 2,
       [&](size_t begin, size_t end) {
         for (size_t b = begin; b < end; ++b) FindBandEdges(image, bands, static_cast<uint32_t>(b));
       }},
      {(w + kColumns - 1) / kColumns, size_t{bands.count} * kColumns * 2,
       [&](size_t begin, size_t end) {
         const uint32_t x0 = static_cast<uint32_t>(begin) * kColumns;
         const uint32_t x1 = std::min(w, static_cast<uint32_t>(end) * kColumns);
         if (CarryBandEdges(bands, x0, x1)) anyVisible = true;
       }},
      // A texel costs its column passes, its share of the envelope and its look-up: some
      // tens of operations.
      {bands.count, size_t{bands.rows} * w * 32,
       [&](size_t begin, size_t end) {
         if (!anyVisible) return;  // left as it is
         std::unique_ptr<BandScratch> s;
         for (size_t b = begin; b < end; ++b) {
           const uint32_t band = static_cast<uint32_t>(b);
           if (bands.HasEmpty(band)) {
             if (!s) s = pool.Take();
             FindBandSites(image, bands, band, s->sites.data(), s->below, s->above);
             const uint32_t y0 = bands.FirstRow(band);
             for (uint32_t y = y0; y < bands.EndRow(band); ++y)
               if (bands.rowHasEmpty[y])
                 BleedRow(image, y, s->sites.data() + size_t{y - y0} * w, bands.columnEmpty.get(), s->row);
           }
           finished.Finish(b);
         }
         if (s) pool.Give(std::move(s));
       }},
  };
  ParallelSteps(steps);
}

}  // namespace pelmor
