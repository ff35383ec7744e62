// Offline module rendering as a multiple of real time: one pass of the built-in tune (46.08 s)
// through the intro's player on the virtual PC and the emulated chip, at the chip's rate and
// converted to 48 kHz as retrace-play --wav does.
#include <benchmark/benchmark.h>

#include "assets/assets.h"
#include "host/player/module_render.h"
#include "host/sound/resampler.h"
#include "host/sound/wav_output.h"
#include "pc/schedule.h"

namespace {

// The module's own bytes; the program's copy carries zeros after them.
constexpr size_t kTuneModuleBytes = 2074;

void BM_RenderTuneNative(benchmark::State& state) {
  double seconds = 0;
  int64_t checksum = 0;
  for (auto _ : state) {
    host::player::RenderSinks sinks;
    sinks.samples = [&](std::span<const int16_t> s) {
      checksum += s[s.size() / 2];
      return true;
    };
    const auto summary = host::player::RenderModule({Tune, kTuneModuleBytes}, {}, sinks);
    seconds += summary.duration_ns / 1e9;
  }
  benchmark::DoNotOptimize(checksum);
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderTuneNative)->Unit(benchmark::kMillisecond);

void BM_RenderTuneTo48kHz(benchmark::State& state) {
  double seconds = 0;
  problem::Problem error;
  std::vector<int16_t> out;
  for (auto _ : state) {
    auto resampler = host::sound::Resampler::CreateFixed(pc::kOplSampleRateHz, 48000, error);
    host::player::RenderSinks sinks;
    sinks.samples = [&](std::span<const int16_t> s) {
      out.clear();
      return resampler->Push(s, out, error);
    };
    const auto summary = host::player::RenderModule({Tune, kTuneModuleBytes}, {}, sinks);
    resampler->Flush(out, error);
    seconds += summary.duration_ns / 1e9;
  }
  benchmark::DoNotOptimize(out.data());
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderTuneTo48kHz)->Unit(benchmark::kMillisecond);

}  // namespace
