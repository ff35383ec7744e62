// How many virtual seconds of the show the deterministic runner covers per second of host time.
#include <benchmark/benchmark.h>

#include "driver/main_sequence.h"
#include "pc/machine.h"

namespace {

constexpr pc::TimeNs kShowNs = 60'000'000'000;

void RunShow(benchmark::State& state, bool chip_sound, bool frames) {
  double virtual_seconds = 0;
  for (auto _ : state) {
    pc::MachineConfig config;
    config.chip_sound = chip_sound;
    pc::Machine m(config);
    uint64_t seen = 0;
    if (frames) m.OnFrame([&](const pc::Snapshot& s) { seen += s.pixels[32000]; });
    m.ScheduleBreak(kShowNs);
    benchmark::DoNotOptimize(m.Run(RetraceMain));
    benchmark::DoNotOptimize(seen);
    virtual_seconds += static_cast<double>(m.Now()) / 1e9;
  }
  // Virtual seconds per host second: the multiple of real time.
  state.counters["x_real_time"] = benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
}

void BM_ShowWithoutSound(benchmark::State& state) { RunShow(state, false, false); }
void BM_ShowWithFrameSnapshots(benchmark::State& state) { RunShow(state, false, true); }

BENCHMARK(BM_ShowWithoutSound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowWithFrameSnapshots)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
