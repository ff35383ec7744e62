// retrace-make's picture path on a photo (placed into the band, reduced to 32 colours): its CPU
// time over all the process's threads beside its wall time. The quantiser's OpenMP threads spin
// while idle, so a run that gives it more threads than its work needs shows far more CPU than wall
// time; "cpu/wall" should stay near 1 (below 1.5) for the 3:2 photo and the 4096 x 4096 one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "formats/intro/picture_input.h"
#include "formats/intro/picture_quantise.h"

namespace {

// A photo-like picture: smooth colour fields, edges and a fine grain, the same on every run.
formats::intro::RgbaImage Photo(int width, int height) {
  formats::intro::RgbaImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  uint32_t grain = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = double(x) / width, v = double(y) / height;
      grain = grain * 1664525u + 1013904223u;
      const double noise = double(grain >> 24) / 255.0 * 12.0 - 6.0;
      const double sky = v < 0.45 + 0.05 * std::sin(u * 9.0) ? 1.0 : 0.0;
      uint8_t* p = &image.rgba[(size_t(y) * width + x) * 4];
      const double r = sky * (90 + 120 * v) + (1 - sky) * (60 + 80 * std::sin(u * 5 + v * 3));
      const double g = sky * (140 + 80 * v) + (1 - sky) * (90 + 60 * std::cos(u * 7));
      const double b = sky * (220 - 40 * v) + (1 - sky) * (40 + 30 * std::sin(v * 11));
      p[0] = uint8_t(std::clamp(r + noise, 0.0, 255.0));
      p[1] = uint8_t(std::clamp(g + noise, 0.0, 255.0));
      p[2] = uint8_t(std::clamp(b + noise, 0.0, 255.0));
      p[3] = 255;
    }
  }
  return image;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_PlaceAndQuantise(benchmark::State& state) {
  const formats::intro::RgbaImage photo = Photo(int(state.range(0)), int(state.range(1)));
  formats::intro::Placement placement;
  placement.fit = formats::intro::Fit::kCrop;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpu0 = ProcessCpuSeconds(), wall0 = WallSeconds();
    const formats::intro::PlacedPicture placed = formats::intro::PlaceInBand(photo, placement);
    formats::intro::QuantisedPicture out;
    if (formats::intro::QuantisePicture(placed.band, true, out)) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.pixels.data());
    cpu += ProcessCpuSeconds() - cpu0;
    wall += WallSeconds() - wall0;
  }
  state.counters["cpu/wall"] = cpu / wall;
}
BENCHMARK(BM_PlaceAndQuantise)
    ->Args({1800, 1200})
    ->Args({4096, 4096})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
BENCHMARK_MAIN();
