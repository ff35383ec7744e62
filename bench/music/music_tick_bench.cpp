// Sequencer speed over the built-in tune: MusicTick calls per second, every chip write included
// (the virtual chip keeps its registers but renders no sound here).
#include <benchmark/benchmark.h>

#include "assets/assets.h"
#include "music/music.h"
#include "music/sequencer.h"
#include "pc/machine.h"

namespace {

benchmark::State* g_state = nullptr;

void BM_MusicTickBuiltinTune(benchmark::State& state) {
  pc::MachineConfig config;
  config.chip_sound = false;
  pc::Machine machine(config);
  g_state = &state;
  machine.Run(+[] {
    MusicInstall();
    MusicStart(Tune);
    for (auto _ : *g_state) MusicTick();
  });
  state.SetItemsProcessed(state.iterations());
  state.counters["ticks_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MusicTickBuiltinTune);

}  // namespace

BENCHMARK_MAIN();
