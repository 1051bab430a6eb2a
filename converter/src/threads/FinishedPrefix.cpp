#include "threads/FinishedPrefix.h"

#include <utility>

namespace pelmor {

FinishedPrefix::FinishedPrefix(size_t count, std::function<void(size_t)> report)
    : finished_(count, false), report_(std::move(report)) {}

void FinishedPrefix::Finish(size_t piece) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (piece >= finished_.size() || finished_[piece]) return;
  finished_[piece] = true;
  const size_t before = prefix_;
  while (prefix_ < finished_.size() && finished_[prefix_]) ++prefix_;
  // Under the lock, so that the reports come in order.
  if (prefix_ > before && report_) report_(prefix_);
}

}  // namespace pelmor
