// Conversions running at once hold their memory together. A job is admitted only while
// its estimate fits beside the jobs running; one that does not fit waits, and one larger
// than the whole budget runs alone, so no document that fits alone is ever refused for room.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>

#include "ConversionOptions.h"

namespace pelmor::cli {

class MemoryBudget {
 public:
  static constexpr uint64_t kUnlimited = std::numeric_limits<uint64_t>::max();

  explicit MemoryBudget(uint64_t bytes) : budget_(bytes) {}
  bool Unlimited() const { return budget_ == kUnlimited; }

  struct Lease {
    uint64_t bytes = 0;
    bool alone = false;
    bool othersAtStart = false;
    uint64_t admission = 0;
  };

  // Waits for the job's turn (first come, first served, so that a large document is not
  // passed over for ever) and for room. alone: waits until no job runs and admits no other
  // until this one is released.
  Lease Admit(uint64_t bytes, bool alone);
  // True when no other job ran beside this one at any time since its admission.
  bool Release(const Lease& lease);

 private:
  bool Fits(uint64_t bytes, bool alone) const;

  const uint64_t budget_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t used_ = 0;
  unsigned running_ = 0;
  bool aloneRunning_ = false;
  uint64_t nextTicket_ = 0;  // the ticket the next caller draws
  uint64_t serving_ = 0;     // the ticket whose turn it is
  uint64_t admissions_ = 0;
};

// The budget of one run: overrideMiB mebibytes when given (not 0), otherwise what the
// system has left for this process less a margin; unlimited when the system does not say.
uint64_t ConversionBudget(uint64_t overrideMiB);

// Converts one document within the budget. One that runs out of memory while others ran
// beside it is converted once more, alone. report, when given, gets what the conversion
// told beyond its result.
int32_t ConvertWithin(MemoryBudget& budget, const std::string& path,
                      const ConversionOptions& options = ConversionOptions{}, ConversionReport* report = nullptr);

}  // namespace pelmor::cli
