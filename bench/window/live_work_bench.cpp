// The work of the live program without its window and sound card: the show paced by the sound
// device's callbacks exactly as `retrace` runs it (LiveEngine: the program on its own stack, the
// chip's sound for each callback's stretch converted at a fixed ratio), fed by a loop that plays
// the device. Reported as the share of one core it takes at real-time speed, done back to back
// ("warm") and done as the live program does it, one callback after each wake-up of the thread
// every 21.3 ms ("after_wakes"). On a virtual machine the two differ a lot: a thread that has slept
// finds the processor's caches and predictors cold and its core shared.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <thread>
#include <vector>

#include "driver/main_sequence.h"
#include "host/live/live_engine.h"
#include "host/live/machine_source.h"
#include "host/live/wall_clock.h"

namespace {

// One device callback: 1,024 samples at 48 kHz.
constexpr size_t kCallbackSamples = 1024;
constexpr double kDeviceRateHz = 48000;
constexpr pc::TimeNs kCallbackNs = 1'000'000'000LL * kCallbackSamples / 48000;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void RunLiveWork(benchmark::State& state, bool wake_per_callback) {
  const pc::TimeNs show_ns = state.range(0) * 1'000'000'000LL;
  double cpu_s = 0, virtual_s = 0, wakes = 0;
  for (auto _ : state) {
    std::string error;
    auto converter = host::live::ChipSoundConverter::Create(kDeviceRateHz, error);
    if (!converter) {
      state.SkipWithError(error.c_str());
      return;
    }
    host::live::MachineSource program([](pc::Machine& m) { return m.Run(RetraceMain); });
    host::live::LiveEngine show(
        program, kDeviceRateHz, std::move(converter), [] {}, host::live::WallNowNs);
    program.Machine().ScheduleBreak(show_ns);
    std::vector<int16_t> device(kCallbackSamples);
    auto next_wake = std::chrono::steady_clock::now();
    const double start = ThreadCpuSeconds();
    while (!show.Ended()) {
      if (wake_per_callback) {
        next_wake += std::chrono::nanoseconds(kCallbackNs);
        std::this_thread::sleep_until(next_wake);
        ++wakes;
      }
      show.Fill(device.data(), device.size());
    }
    cpu_s += ThreadCpuSeconds() - start;
    virtual_s += static_cast<double>(program.Machine().Now()) / 1e9;
    show.Join();
    benchmark::DoNotOptimize(program.Result().exit_code);
  }
  state.counters["core_percent"] = 100 * cpu_s / virtual_s;
  if (wake_per_callback) state.counters["cpu_us_per_wake"] = 1e6 * cpu_s / wakes;
}

void BM_LiveWorkWarm(benchmark::State& state) {
  RunLiveWork(state, false);
}
void BM_LiveWorkAfterWakes(benchmark::State& state) {
  RunLiveWork(state, true);
}

BENCHMARK(BM_LiveWorkWarm)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveWorkAfterWakes)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
