#include "MemoryBudget.h"

#include <pelmor/pelmor.h>

#include <algorithm>

#include "ConversionMemory.h"
#include "OptionsEntry.h"
#include "SystemMemory.h"

namespace pelmor::cli {

bool MemoryBudget::Fits(uint64_t bytes, bool alone) const {
  if (running_ == 0) return true;  // what does not fit at all runs alone
  if (alone || aloneRunning_) return false;
  // With a budget of 100 and 70 used, a job of 30 enters and one of 31 waits.
  return bytes <= budget_ && used_ + bytes <= budget_;
}

MemoryBudget::Lease MemoryBudget::Admit(uint64_t bytes, bool alone) {
  std::unique_lock lock(mutex_);
  const uint64_t ticket = nextTicket_++;
  changed_.wait(lock, [&] { return serving_ == ticket && Fits(bytes, alone); });
  ++serving_;
  Lease lease;
  lease.bytes = bytes;
  lease.alone = alone || bytes > budget_;
  lease.othersAtStart = running_ > 0;
  lease.admission = ++admissions_;
  used_ += bytes;
  ++running_;
  aloneRunning_ = lease.alone;
  lock.unlock();
  changed_.notify_all();  // the next in line may fit too
  return lease;
}

bool MemoryBudget::Release(const Lease& lease) {
  bool ranAlone;
  {
    std::lock_guard lock(mutex_);
    used_ -= lease.bytes;
    --running_;
    if (lease.alone) aloneRunning_ = false;
    // Nobody ran at the start and the admission count has not moved since, so nobody joined later.
    ranAlone = !lease.othersAtStart && admissions_ == lease.admission;
  }
  changed_.notify_all();
  return ranAlone;
}

uint64_t ConversionBudget(uint64_t overrideMiB) {
  // Larger values would lose their high bits in the shift.
  if (overrideMiB != 0) return overrideMiB > (MemoryBudget::kUnlimited >> 20) ? MemoryBudget::kUnlimited : overrideMiB << 20;
  const uint64_t available = AvailableMemory();
  if (available == 0) return MemoryBudget::kUnlimited;
  // Room for what the estimates leave out: the threads' stacks, the walk, the report, and
  // on 32-bit a free space that is never in one piece.
  const uint64_t margin = std::max<uint64_t>(available / 8, uint64_t{64} << 20);
  // 1024 MiB available leaves 896; 256 MiB leaves 192, as the margin is at least 64.
  return available > margin ? available - margin : 0;
}

int32_t ConvertWithin(MemoryBudget& budget, const std::string& path, const ConversionOptions& options) {
  // Through the library's public entry, as the window and every other host convert.
  const PelmorOptions entry = PublicOptions(options);
  if (budget.Unlimited()) return PelmorConvertWithOptions(path.c_str(), &entry);
  const uint64_t bytes = EstimateConversionMemory(path.c_str(), options);
  MemoryBudget::Lease lease = budget.Admit(bytes, false);
  int32_t result = PelmorConvertWithOptions(path.c_str(), &entry);
  const bool ranAlone = budget.Release(lease);
  if (result != PELMOR_ERROR_NOT_ENOUGH_MEMORY || ranAlone) return result;
  lease = budget.Admit(bytes, true);
  result = PelmorConvertWithOptions(path.c_str(), &entry);
  budget.Release(lease);
  return result;
}

}  // namespace pelmor::cli
