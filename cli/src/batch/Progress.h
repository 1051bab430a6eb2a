// A one-line progress bar on standard error: files done of total, rate, and the time left,
// reckoned by bytes (a folder of icons and one 8192 x 8192 sky are not eleven equal files).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pelmor::cli {

class ProgressBar {
 public:
  ProgressBar(bool enabled, size_t total, uint64_t totalBytes);
  // Redraws the bar, at most a few times a second unless force is set.
  void Show(size_t done, uint64_t doneBytes, bool force = false);
  // Removes the bar from its line, so that other output can take the line.
  void Hide();
  bool Enabled() const { return enabled_; }

  static std::string Render(size_t done, size_t total, uint64_t doneBytes, uint64_t totalBytes, double seconds);

 private:
  bool enabled_;
  size_t total_;
  uint64_t totalBytes_;
  bool visible_ = false;
  size_t width_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace pelmor::cli
