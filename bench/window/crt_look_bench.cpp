// What the CRT look's redraw costs at 1600 x 1200 (3 screen rows a scan line) beside sharp
// pixels at the same size: a colour ring turning under 60 full-width rows of bars, and a fade
// that changes every colour.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "apps/window/picture_scaler.h"
#include "driver/main_sequence.h"
#include "host/image/frame_image.h"
#include "host/look/crt_look.h"
#include "pc/machine.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1200;

struct Picture {
  std::vector<uint8_t> indices = std::vector<uint8_t>(64000);
  std::vector<uint32_t> colours = std::vector<uint32_t>(256);
  std::mt19937 random{1};
  Picture() {
    // Bars of 32 colours in 60 of the 200 rows, the rest one colour.
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) indices[y * 320 + x] = y % 100 < 30 ? 64 + y % 32 : 0;
    }
    for (auto& c : colours) c = 0xFF000000u | (random() & 0xFFFFFFu);
  }
  void Change(int first, int count) {
    for (int i = first; i < first + count; ++i) colours[i] = 0xFF000000u | (random() & 0xFFFFFFu);
  }
};

template <typename Look, typename Rect>
void RunRedraws(benchmark::State& state, Look& look, int first_changed, int changed_count) {
  Picture picture;
  std::vector<Rect> changed;
  look.Draw(picture.indices.data(), picture.colours.data(), changed);
  for (auto _ : state) {
    picture.Change(first_changed, changed_count);
    changed.clear();
    look.Draw(picture.indices.data(), picture.colours.data(), changed);
    benchmark::ClobberMemory();
  }
}

void Crt(benchmark::State& state, int first, int count) {
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  host::look::CrtLook look;
  look.SetTarget(pixels.data(), kWidth, {0, 0, kWidth, kHeight});
  RunRedraws<host::look::CrtLook, host::look::Rect>(state, look, first, count);
}

void Sharp(benchmark::State& state, int first, int count) {
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  apps::window::PictureScaler look;
  look.SetTarget(pixels.data(), kWidth * 4, {0, 0, kWidth, kHeight});
  RunRedraws<apps::window::PictureScaler, apps::window::Rect>(state, look, first, count);
}

void BM_CrtColourRing(benchmark::State& state) {
  Crt(state, 64, 32);
}
void BM_CrtFade(benchmark::State& state) {
  Crt(state, 0, 256);
}
void BM_SharpColourRing(benchmark::State& state) {
  Sharp(state, 64, 32);
}
void BM_SharpFade(benchmark::State& state) {
  Sharp(state, 0, 256);
}

// The first 40 s of the show (the picture's fade-in, the first page swept in, held and swept
// out, the second swept in) drawn frame by frame as the window draws them: nothing (the machine
// alone), sharp, or CRT. The look's own cost is the difference from nothing.
void BM_Show(benchmark::State& state) {
  const int look = static_cast<int>(state.range(0));
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    host::look::CrtLook crt;
    crt.SetTarget(pixels.data(), kWidth, {0, 0, kWidth, kHeight});
    apps::window::PictureScaler sharp;
    sharp.SetTarget(pixels.data(), kWidth * 4, {0, 0, kWidth, kHeight});
    std::vector<host::look::Rect> crt_changed;
    std::vector<apps::window::Rect> sharp_changed;
    pc::Machine machine(pc::MachineConfig{.chip_sound = false});
    uint8_t last[64000] = {};
    uint8_t last_palette[256][3] = {};
    machine.OnFrame([&](const pc::Snapshot& s) {
      // The window draws only frames that differ from the one before.
      if (std::memcmp(last, s.pixels, sizeof last) == 0 &&
          std::memcmp(last_palette, s.palette, sizeof last_palette) == 0)
        return;
      std::memcpy(last, s.pixels, sizeof last);
      std::memcpy(last_palette, s.palette, sizeof last_palette);
      uint32_t colours[256];
      for (int i = 0; i < 256; ++i) {
        colours[i] = 0xFF000000u | uint32_t{host::image::WidenDac(s.palette[i][0])} << 16 |
                     uint32_t{host::image::WidenDac(s.palette[i][1])} << 8 |
                     host::image::WidenDac(s.palette[i][2]);
      }
      crt_changed.clear();
      sharp_changed.clear();
      if (look == 1) sharp.Draw(s.pixels, colours, sharp_changed);
      if (look == 2) crt.Draw(s.pixels, colours, crt_changed);
    });
    machine.ScheduleBreak(40 * pc::TimeNs{1'000'000'000});
    machine.Run(RetraceMain);
  }
  state.counters["show_s"] = 40;
}

}  // namespace

BENCHMARK(BM_Show)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrtColourRing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrtFade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharpColourRing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharpFade)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
