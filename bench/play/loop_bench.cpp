// A chip log's loop passes, side by side: the same log (a million writes to another chip before a
// YM3812's note) with a loop of one sample and with a loop of one second, each rendered for the
// same ten seconds of sound. Each pass costs its own writes; were each pass to read the log again,
// the one-sample loop would read it 441,000 times. The loop's write gives the register the value
// it holds, so the renderer drops it rather than split the samples at it: what is left between
// the two is reading and checking a write at every sample, which a one-second loop writing at
// every sample shows too.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>

#include "formats/chiplog/byte_source.h"
#include "formats/chiplog/looped_log.h"
#include "formats/chiplog/render.h"
#include "formats/chiplog/vgm_reader.h"
#include "host/player/opl2_target.h"

namespace {

constexpr double kSeconds = 10;
constexpr int kOtherChipWrites = 1'000'000;

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
}

// A VGM 1.51 file: an SN76489's writes, a YM3812 voice set up, then the loop: a note and a wait
// of `loop_samples`, or with `every_sample`, the note written again at each of its samples.
std::vector<uint8_t> LoopingVgm(uint32_t loop_samples, bool every_sample = false) {
  std::vector<uint8_t> v(0x100, 0);
  v[0] = 'V', v[1] = 'g', v[2] = 'm', v[3] = ' ';
  Put32(v, 0x08, 0x151);
  Put32(v, 0x0C, 3579545);  // the SN76489's clock: its writes are another chip's
  Put32(v, 0x34, 0x100 - 0x34);
  Put32(v, 0x50, 3579545);
  for (int i = 0; i < kOtherChipWrites; ++i) v.insert(v.end(), {0x50, 0x9F});
  const auto ym = [&](uint8_t reg, uint8_t value) { v.insert(v.end(), {0x5A, reg, value}); };
  ym(0x20, 0x01), ym(0x23, 0x01), ym(0x40, 0x10), ym(0x43, 0x00), ym(0x60, 0xF0), ym(0x63, 0xF0);
  ym(0x80, 0x77), ym(0x83, 0x77), ym(0xA0, 0x98);
  const size_t loop_at = v.size();
  ym(0xB0, 0x31);
  if (every_sample) {
    for (uint32_t i = 0; i < loop_samples; ++i) {
      if (i > 0) ym(0xB0, 0x31);
      v.push_back(0x70);
    }
  } else if (loop_samples == 1) {
    v.push_back(0x70);  // a wait of one sample
  } else {
    v.insert(v.end(),
             {0x61, static_cast<uint8_t>(loop_samples), static_cast<uint8_t>(loop_samples >> 8)});
  }
  v.push_back(0x66);
  Put32(v, 0x04, static_cast<uint32_t>(v.size() - 4));
  Put32(v, 0x18, loop_samples);
  Put32(v, 0x1C, static_cast<uint32_t>(loop_at - 0x1C));
  Put32(v, 0x20, loop_samples);
  return v;
}

void RenderLooped(benchmark::State& state, uint32_t loop_samples, bool every_sample = false) {
  const std::vector<uint8_t> file = LoopingVgm(loop_samples, every_sample);
  std::vector<int16_t> out(static_cast<size_t>(kSeconds * 3579545 / 72));
  for (auto _ : state) {
    std::deque<formats::chiplog::MemorySource> sources;
    const auto open = [&]() -> std::unique_ptr<formats::chiplog::LogReader> {
      auto reader = std::make_unique<formats::chiplog::VgmReader>(sources.emplace_back(file));
      if (!reader->Begin()) return nullptr;
      return reader;
    };
    formats::chiplog::LoopedLog log(open(), open, /*passes=*/0);
    host::player::Opl2Target chip;
    formats::chiplog::LogRenderer renderer(log, chip);
    if (renderer.Fill(out.data(), out.size()) != out.size()) state.SkipWithError("cut short");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(
      kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LoopOfOneSample(benchmark::State& state) {
  RenderLooped(state, 1);
}
BENCHMARK(BM_LoopOfOneSample)->Unit(benchmark::kMillisecond);

void BM_LoopOfOneSecond(benchmark::State& state) {
  RenderLooped(state, 44100);
}
BENCHMARK(BM_LoopOfOneSecond)->Unit(benchmark::kMillisecond);

// The one-second loop with the one-sample loop's write at each of its samples: the same writes,
// so what is left between this and the one-sample loop is the cost of the passes.
void BM_LoopOfOneSecondWritingEverySample(benchmark::State& state) {
  RenderLooped(state, 44100, /*every_sample=*/true);
}
BENCHMARK(BM_LoopOfOneSecondWritingEverySample)->Unit(benchmark::kMillisecond);

}  // namespace
