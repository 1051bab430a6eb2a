// The jobs of a convert run grouped into chains, and the order the threads take them in.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "batch/Jobs.h"

namespace pelmor::cli {

// Documents that make the same texture must be converted one after the other, in walk
// order, or the last writer would depend on timing. Each chain is such a group: the
// indices of its jobs, in walk order. A folder that could not be read is a chain alone.
std::vector<std::vector<size_t>> Chains(const std::vector<Job>& jobs);

// Hands out the chains so that the jobs under way lie in different folders where the
// tree allows: every file made in one folder waits for that folder's lock, so jobs in
// one folder hinder each other. At most `open` folders are taken from at once, in walk
// order, so the lines of the first folders are never held back for long.
class Dispatcher {
 public:
  Dispatcher(const std::vector<Job>& jobs, const std::vector<std::vector<size_t>>& chains, size_t open);

  // The next chain to convert, or false when none is left.
  bool Take(size_t& chain);

 private:
  size_t open_;
  std::vector<std::vector<size_t>> folders_;  // chains of each folder, in walk order
  std::vector<size_t> next_;
  std::vector<size_t> active_;
  size_t opened_ = 0;
  std::mutex mutex_;
};

}  // namespace pelmor::cli
