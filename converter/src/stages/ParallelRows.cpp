#include "stages/ParallelRows.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace pelmor {

void ParallelRows(uint32_t rows, const std::function<void(uint32_t, uint32_t)>& work, uint64_t texelsPerRow) {
  // Below about a quarter of a million texels a band is not worth a thread.
  constexpr uint64_t kTexelsPerBand = 256 * 1024;
  const uint64_t texels = uint64_t{rows} * std::max<uint64_t>(texelsPerRow, 1);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const uint32_t bands = static_cast<uint32_t>(std::min<uint64_t>({cores, texels / kTexelsPerBand + 1, rows}));
  if (bands <= 1) {
    if (rows) work(0, rows);
    return;
  }
  std::vector<std::thread> threads;
  for (uint32_t b = 1; b < bands; ++b) {
    const uint32_t first = static_cast<uint32_t>(uint64_t{rows} * b / bands);
    const uint32_t last = static_cast<uint32_t>(uint64_t{rows} * (b + 1) / bands);
    try {
      threads.emplace_back(work, first, last);
    } catch (const std::system_error&) {
      work(first, last);  // no thread to be had: the band runs here
    }
  }
  work(0, static_cast<uint32_t>(uint64_t{rows} / bands));
  for (std::thread& t : threads) t.join();
}

}  // namespace pelmor
