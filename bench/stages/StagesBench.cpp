// stages_bench [RUNS] [SIDE]: the mip chain's filters and resizing on a SIDE x SIDE RGBA
// picture (default 4096, 5 runs), median wall time of each, in process.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "stages/MipChain.h"
#include "stages/Resize.h"

namespace {

pelmor::Image Picture(uint32_t side) {
  // Ramps, flat areas and noise, with a soft-edged alpha.
  pelmor::Image image;
  image.width = image.height = side;
  image.texels.assign(size_t{side} * side * 4, 0);
  std::mt19937 random(1);
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      uint8_t* t = image.texels.data() + (size_t{y} * side + x) * 4;
      t[0] = static_cast<uint8_t>(x * 255 / side);
      t[1] = (x / 64 + y / 64) % 2 ? 200 : 40;
      t[2] = static_cast<uint8_t>(random());
      t[3] = static_cast<uint8_t>(std::clamp<int>(static_cast<int>((x % 256) * 2) - 128, 0, 255));
    }
  return image;
}

double MedianMs(int runs, const std::function<void()>& job) {
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    job();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const uint32_t side = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 4096;
  const pelmor::Image level0 = Picture(side);
  std::printf("%u x %u RGBA, %d runs, %u threads\n", side, side, runs, std::thread::hardware_concurrency());
  struct Job {
    const char* name;
    pelmor::MipFilter filter;
    bool linear;
    double coverage;
  };
  const Job jobs[] = {
      {"mips box", pelmor::MipFilter::Box, false, 0.0},
      {"mips box --linear", pelmor::MipFilter::Box, true, 0.0},
      {"mips triangle", pelmor::MipFilter::Triangle, false, 0.0},
      {"mips kaiser", pelmor::MipFilter::Kaiser, false, 0.0},
      {"mips kaiser --linear", pelmor::MipFilter::Kaiser, true, 0.0},
      {"mips kaiser --linear --alpha-coverage 0.5", pelmor::MipFilter::Kaiser, true, 0.5},
  };
  for (const Job& job : jobs)
    std::printf("%-45s %8.1f ms\n", job.name,
                MedianMs(runs, [&] { (void)pelmor::MakeLowerLevels(level0, job.filter, job.linear, job.coverage); }));
  const uint32_t smaller = side * 3 / 4;
  const pelmor::Image source = pelmor::ResizeImage(level0, smaller, smaller, false);
  std::printf("%-45s %8.1f ms\n", (std::to_string(smaller) + " -> " + std::to_string(side) + " resize --linear").c_str(),
              MedianMs(runs, [&] { (void)pelmor::ResizeImage(source, side, side, true); }));
  return 0;
}
