// stages_bench [RUNS] [SIDE]: the mip chain's filters and resizing on a SIDE x SIDE RGBA
// picture (default 4096, 5 runs), and the bleed on a cut-out of that side, median wall
// time of each, in process.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "stages/Bleed.h"
#include "stages/MipChain.h"
#include "stages/Resize.h"

namespace {

// Fills a side x side RGBA picture, four bytes a texel, row by row. The generator has a fixed
// seed, and the standard fixes the output of mt19937, so each run times the filters on the same
// bytes.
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
      // Squares of 64 x 64 texels alternate between 40 and 200, which gives hard edges between
      // flat areas.
      t[1] = (x / 64 + y / 64) % 2 ? 200 : 40;
      t[2] = static_cast<uint8_t>(random());
      // The cast to int comes before the subtraction so that small values go negative instead of
      // wrapping. In each 256 columns alpha is 0 up to column 64, climbs by 2 a texel (column 100
      // gives 72) and stays at 255 from column 192.
      t[3] = static_cast<uint8_t>(std::clamp<int>(static_cast<int>((x % 256) * 2) - 128, 0, 255));
    }
  return image;
}

// Soft discs on empty space, about half the texels at alpha 0, with noise under them.
pelmor::Image CutOut(uint32_t side) {
  pelmor::Image image;
  image.width = image.height = side;
  image.texels.resize(size_t{side} * side * 4);
  std::mt19937 random(2);
  for (size_t i = 0; i < image.texels.size(); i += 4) {
    image.texels[i] = static_cast<uint8_t>(random());
    // i counts bytes, so this value steps once every 16 texels.
    image.texels[i + 1] = static_cast<uint8_t>(i >> 6);
    image.texels[i + 2] = 99;
    image.texels[i + 3] = 0;
  }
  // Radii shrink with the side while the number of discs stays the same, so the share of empty
  // texels stays roughly alike. At 4096 a radius is 33 to 161 texels, at 1024 it is 9 to 41.
  const double scale = side / 4096.0;
  for (int disc = 0; disc < 350; ++disc) {
    const double cx = random() % side, cy = random() % side, r = (32 + random() % 129) * scale + 1;
    const uint8_t colour[3] = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                               static_cast<uint8_t>(random())};
    // The loops visit only the disc's bounding box, one texel wider than the radius and cut to the
    // picture, so the texel pointer stays inside the buffer.
    const int x0 = std::max(0, static_cast<int>(cx - r - 1)), x1 = std::min(static_cast<int>(side) - 1, static_cast<int>(cx + r + 1));
    const int y0 = std::max(0, static_cast<int>(cy - r - 1)), y1 = std::min(static_cast<int>(side) - 1, static_cast<int>(cy + r + 1));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        // Alpha rises by 32 for each texel inside the rim: 2 texels in gives 64, and from 8 texels
        // in it is 255. Outside the rim the value is negative and clamps to 0.
        const int alpha = std::clamp(static_cast<int>((r - std::hypot(x - cx, y - cy)) * 32), 0, 255);
        uint8_t* t = image.texels.data() + (size_t{static_cast<uint32_t>(y)} * side + static_cast<uint32_t>(x)) * 4;
        // Where discs overlap the greater alpha wins, so a soft rim cuts no hole in a disc drawn
        // before. Box corners outside the disc have alpha 0 and keep their noise.
        if (alpha <= t[3]) continue;
        t[0] = static_cast<uint8_t>(colour[0] + x);
        t[1] = colour[1];
        t[2] = static_cast<uint8_t>(colour[2] + y);
        t[3] = static_cast<uint8_t>(alpha);
      }
  }
  return image;
}

// Sorts the times and takes the middle one, so a single slow run does not shift the result. Five
// runs give index 2; four also give index 2, the upper of the two middle times. At least one run
// is needed. What the job allocates and frees counts as its time.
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
  // Only the enlargement back to the full side is timed: for 4096 the source is made at 3072
  // beforehand.
  const uint32_t smaller = side * 3 / 4;
  const pelmor::Image source = pelmor::ResizeImage(level0, smaller, smaller, false);
  std::printf("%-45s %8.1f ms\n", (std::to_string(smaller) + " -> " + std::to_string(side) + " resize --linear").c_str(),
              MedianMs(runs, [&] { (void)pelmor::ResizeImage(source, side, side, true); }));
  {
    const pelmor::Image cutOut = CutOut(side);
    size_t empty = 0;
    for (size_t i = 3; i < cutOut.texels.size(); i += 4) empty += cutOut.texels[i] == 0;
    // The copy is made outside the time, as the stage works in place.
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
      pelmor::Image image = cutOut;
      // MedianMs with one run serves as a plain stopwatch here; the median over the runs is taken
      // below. Each run needs a fresh copy, or it would start from the picture the run before had
      // changed.
      ms.push_back(MedianMs(1, [&] { pelmor::Bleed(image); }));
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-45s %8.1f ms\n",
                ("bleed, cut-out with " + std::to_string(empty * 100 / (cutOut.texels.size() / 4)) + "% empty").c_str(),
                ms[ms.size() / 2]);
  }
  return 0;
}
