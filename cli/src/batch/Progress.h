// A one-line progress bar on standard error: files done of total, rate, time left.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace pelmor::cli {

class ProgressBar {
 public:
  ProgressBar(bool enabled, size_t total);
  // Redraws the bar, at most a few times a second unless force is set.
  void Show(size_t done, bool force = false);
  // Removes the bar from its line, so that other output can take the line.
  void Hide();
  bool Enabled() const { return enabled_; }

  static std::string Render(size_t done, size_t total, double seconds);

 private:
  bool enabled_;
  size_t total_;
  bool visible_ = false;
  size_t width_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace pelmor::cli
