// VGM render speed as a multiple of real time, on the chip alone and with the conversion to
// 48 kHz. The log is a busy one: all nine channels playing, notes changing every 1/50 s.
#include <benchmark/benchmark.h>

#include "formats/chiplog/render.h"
#include "host/player/opl2_target.h"
#include "host/sound/resampler.h"

namespace {

using formats::chiplog::ChipLog;

// Times count 1/44100 s from the start, and writes are appended in time order: the voices are all
// set up at time 0, then the notes follow.
ChipLog BusyLog(double seconds) {
  ChipLog log;
  auto at = [&](uint64_t t, uint8_t reg, uint8_t value) { log.writes.push_back({t, reg, value}); };
  // Register offsets of each channel's modulator; its carrier sits 3 higher, so channel 8 uses 18
  // and 21.
  const uint8_t slots[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
  at(0, 0x01, 0x20);
  for (int ch = 0; ch < 9; ++ch) {
    for (int op = 0; op < 2; ++op) {
      const uint8_t s = static_cast<uint8_t>(slots[ch] + 3 * op);
      at(0, 0x20 + s, 0x21);
      at(0, 0x40 + s, op ? 0x00 : 0x18);
      at(0, 0x60 + s, 0xF4);
      at(0, 0x80 + s, 0x56);
      at(0, 0xE0 + s, static_cast<uint8_t>(ch % 4));
    }
    // Bit 0 clear makes the first operator modulate the second; the bits above it set the
    // strongest feedback.
    at(0, 0xC0 + ch, 0x0E);
  }
  const uint64_t total = static_cast<uint64_t>(seconds * 44100);
  for (uint64_t t = 0, n = 0; t < total; t += 882, ++n) {  // 50 notes per second
    const int ch = static_cast<int>(n % 9);
    // Key off first: the envelope restarts only when the key-on bit goes from 0 to 1, and this
    // channel is still keyed from nine notes earlier.
    at(t, 0xB0 + ch, 0x00);
    // The cast keeps the low eight bits, so the pitch wraps: n = 15 gives 64 + 195 = 259, written
    // as 3.
    at(t, 0xA0 + ch, static_cast<uint8_t>(0x40 + n * 13));
    // Key on, block n % 7 and high frequency bits 1: n = 8 gives 0x20 | 4 | 1 = 0x25.
    at(t, 0xB0 + ch, static_cast<uint8_t>(0x20 | (n % 7) << 2 | 1));
  }
  // The last note starts at 440118; the total of 441000 lets it sound for its full 882.
  log.total_vgm_time = total;
  return log;
}

constexpr double kSeconds = 10;

void BM_RenderNative(benchmark::State& state) {
  const ChipLog log = BusyLog(kSeconds);
  int64_t checksum = 0;
  for (auto _ : state) {
    host::player::Opl2Target chip;
    formats::chiplog::RenderChipLog(log, chip, [&](std::span<const int16_t> s) {
      checksum += s[0];
      return true;
    });
  }
  benchmark::DoNotOptimize(checksum);
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderNative)->Unit(benchmark::kMillisecond);

void BM_RenderTo48kHz(benchmark::State& state) {
  const ChipLog log = BusyLog(kSeconds);
  problem::Problem error;
  std::vector<int16_t> out;
  for (auto _ : state) {
    host::player::Opl2Target chip;
    auto resampler = host::sound::Resampler::CreateFixed(3579545.0 / 72, 48000, error);
    formats::chiplog::RenderChipLog(log, chip, [&](std::span<const int16_t> s) {
      // Only the current block's output is kept, so the buffer stays small and its capacity is
      // reused.
      out.clear();
      return resampler->Push(s, out, error);
    });
    resampler->Flush(out, error);
  }
  benchmark::DoNotOptimize(out.data());
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderTo48kHz)->Unit(benchmark::kMillisecond);

void BM_Resample(benchmark::State& state) {
  std::vector<int16_t> in(static_cast<size_t>(kSeconds * 3579545 / 72));
  // The subtraction wraps in size_t and the cast brings the sign back: i = 1 gives 7919 - 10000 =
  // -2081.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
  problem::Problem error;
  std::vector<int16_t> out;
  for (auto _ : state) {
    auto resampler = host::sound::Resampler::CreateFixed(3579545.0 / 72, 48000, error);
    out.clear();
    // The 497159 input samples make 485 full blocks and a last one of 519.
    for (size_t at = 0; at < in.size(); at += 1024)
      resampler->Push(
          std::span<const int16_t>(in).subspan(at, std::min<size_t>(1024, in.size() - at)), out,
          error);
    resampler->Flush(out, error);
  }
  benchmark::DoNotOptimize(out.data());
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Resample)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
