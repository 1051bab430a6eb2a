/*
 * Draws the bar by overwriting one terminal line: a carriage return and the text, with no line
 * break. Render only builds the text, while Show limits how often it is drawn and remembers its
 * width, which Hide needs to blank the line.
 */
#include "batch/Progress.h"

#include <algorithm>
#include <cstdio>

namespace pelmor::cli {
namespace {

// Rounds to whole seconds first, so 59.6 reads 1:00; from 3600 on the hours come in front, so 3665
// reads 1:01:05.
std::string Clock(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

ProgressBar::ProgressBar(bool enabled, size_t total, uint64_t totalBytes)
    : enabled_(enabled && total > 0), total_(total), totalBytes_(totalBytes), start_(std::chrono::steady_clock::now()) {}

std::string ProgressBar::Render(size_t done, size_t total, uint64_t doneBytes, uint64_t totalBytes, double seconds) {
  constexpr size_t kBar = 30;
  // By bytes where the sizes are known, else by files.
  const double share = totalBytes ? static_cast<double>(doneBytes) / static_cast<double>(totalBytes)
                       : total    ? static_cast<double>(done) / static_cast<double>(total)
                                  : 1.0;
  const size_t filled = std::min(kBar, static_cast<size_t>(share * kBar));
  std::string bar(1, '[');
  bar.append(filled, '#').append(kBar - filled, '.').push_back(']');
  char text[128];
  std::snprintf(text, sizeof text, " %zu/%zu", done, total);
  bar += text;
  // The rate divides by seconds and the time left by share, so both must be above zero. After 10 s
  // at a share of 0.25, 10 * 0.75 / 0.25 gives 30 s left.
  if (seconds > 0 && done > 0 && share > 0) {
    const double rate = static_cast<double>(done) / seconds;
    std::snprintf(text, sizeof text, "  %.1f files/s  %s left", rate, Clock(seconds * (1 - share) / share).c_str());
    bar += text;
  }
  return bar;
}

void ProgressBar::Show(size_t done, uint64_t doneBytes, bool force) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && visible_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string line = Render(done, total_, doneBytes, totalBytes_, seconds);
  const size_t length = line.size();
  // Blanks cover the tail of a longer line drawn before; width_ then keeps the length without
  // them.
  if (length < width_) line += std::string(width_ - length, ' ');
  width_ = length;
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
  visible_ = true;
}

void ProgressBar::Hide() {
  if (!enabled_ || !visible_) return;
  std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
  std::fflush(stderr);
  visible_ = false;
  width_ = 0;
}

}  // namespace pelmor::cli
