#include "batch/Progress.h"

#include <cstdio>

namespace pelmor::cli {
namespace {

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

ProgressBar::ProgressBar(bool enabled, size_t total)
    : enabled_(enabled && total > 0), total_(total), start_(std::chrono::steady_clock::now()) {}

std::string ProgressBar::Render(size_t done, size_t total, double seconds) {
  constexpr size_t kBar = 30;
  const size_t filled = total ? done * kBar / total : kBar;
  std::string bar(1, '[');
  bar.append(filled, '#').append(kBar - filled, '.').push_back(']');
  char text[128];
  std::snprintf(text, sizeof text, " %zu/%zu", done, total);
  bar += text;
  if (seconds > 0 && done > 0) {
    const double rate = static_cast<double>(done) / seconds;
    std::snprintf(text, sizeof text, "  %.1f files/s  %s left", rate,
                  Clock(static_cast<double>(total - done) / rate).c_str());
    bar += text;
  }
  return bar;
}

void ProgressBar::Show(size_t done, bool force) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && visible_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string line = Render(done, total_, seconds);
  const size_t length = line.size();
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
