// What the CPU path's redraw costs on a 1024 x 768 screen (the picture 960 x 720): a colour ring
// turning under 60 full-width rows of bars, and a fade that changes every colour.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "apps/window/picture_scaler.h"

namespace {

using apps::window::PictureRect;
using apps::window::PictureScaler;
using apps::window::Rect;
using apps::window::Size;

void RunRedraws(benchmark::State& state, int first_changed, int changed_count) {
  const Size size{1024, 768};
  std::vector<uint32_t> pixels(static_cast<size_t>(size.w) * size.h);
  PictureScaler scaler;
  scaler.SetTarget(pixels.data(), size.w * 4, PictureRect(size));
  std::vector<uint8_t> indices(64000);
  std::vector<uint32_t> colours(256);
  std::mt19937 random(1);
  // Bars of 32 colours in 60 of the 200 rows, the rest one colour.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) indices[y * 320 + x] = y % 100 < 30 ? 64 + y % 32 : 0;
  }
  for (auto& c : colours) c = 0xFF000000u | (random() & 0xFFFFFFu);
  std::vector<Rect> changed;
  scaler.Draw(indices.data(), colours.data(), changed);
  for (auto _ : state) {
    for (int i = first_changed; i < first_changed + changed_count; ++i) {
      colours[i] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    changed.clear();
    scaler.Draw(indices.data(), colours.data(), changed);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void BM_ColourRingRedraw(benchmark::State& state) {
  RunRedraws(state, 64, 32);
}
void BM_FadeRedraw(benchmark::State& state) {
  RunRedraws(state, 0, 256);
}

}  // namespace

BENCHMARK(BM_ColourRingRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FadeRedraw)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
