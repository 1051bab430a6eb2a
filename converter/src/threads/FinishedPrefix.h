// Pieces of work finished in any order, told on in order: how many from the first one on
// are all done, so that a later step can take rows as soon as they and every row before
// them are final.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace pelmor {

class FinishedPrefix {
 public:
  // report(n) is called with growing n each time pieces 0 .. n-1 have all finished, one
  // call at a time, on the thread that finished the last of them.
  FinishedPrefix(size_t count, std::function<void(size_t)> report);

  // Any thread; each piece once.
  void Finish(size_t piece);

 private:
  std::mutex lock_;
  std::vector<bool> finished_;
  size_t prefix_ = 0;
  std::function<void(size_t)> report_;
};

}  // namespace pelmor
