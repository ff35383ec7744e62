// Samples per second of the chip core, reported as a multiple of real time (49,715.9 Hz), for
// each profile: the OPL2 cases run as NAME/ym3812 (the default) and NAME/opl3, the OPL3 ones
// (stereo, both banks) as NAME/ymf262.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formats/chiplog/render.h"
#include "formats/chiplog/vgm_file.h"
#include "opl2/opl2.h"
#include "opl2/opl3_stream.h"

namespace {

constexpr double kSampleRateHz =
    static_cast<double>(opl2::kMasterClockHz) / static_cast<double>(opl2::kClocksPerSample);
constexpr size_t kBlockSamples = 1024;

// An FM voice with feedback, tremolo on the carrier and vibrato on both operators, so every path
// of the operator datapath is busy.
void VoiceChannel(opl2::Chip& chip, int channel, uint16_t f_number, uint8_t block) {
  const int modulator = channel % 3 + 8 * (channel / 3);
  const int carrier = modulator + 3;
  const uint8_t writes[][2] = {
      {static_cast<uint8_t>(0x20 + modulator), 0x61},
      {static_cast<uint8_t>(0x40 + modulator), 0x10},
      {static_cast<uint8_t>(0x60 + modulator), 0xF3},
      {static_cast<uint8_t>(0x80 + modulator), 0x35},
      {static_cast<uint8_t>(0xE0 + modulator), 0x01},
      {static_cast<uint8_t>(0x20 + carrier), 0xE1},
      {static_cast<uint8_t>(0x40 + carrier), 0x00},
      {static_cast<uint8_t>(0x60 + carrier), 0xF2},
      {static_cast<uint8_t>(0x80 + carrier), 0x24},
      {static_cast<uint8_t>(0xC0 + channel), 0x0A},
  };
  for (const auto& w : writes) opl2::WriteRegister(chip, w[0], w[1]);
  opl2::WriteRegister(chip, static_cast<uint8_t>(0xA0 + channel), f_number & 0xFF);
  opl2::WriteRegister(chip, static_cast<uint8_t>(0xB0 + channel),
                      static_cast<uint8_t>(0x20 | (block << 2) | (f_number >> 8)));
}

void ReportRealTime(benchmark::State& state) {
  const double samples = static_cast<double>(state.iterations()) * kBlockSamples;
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  state.counters["x_realtime"] =
      benchmark::Counter(samples / kSampleRateHz, benchmark::Counter::kIsRate);
}

void BM_NineMelodicChannels(benchmark::State& state, opl2::Profile profile) {
  opl2::Chip chip;
  opl2::Reset(chip, {.profile = profile});
  opl2::WriteRegister(chip, 0x01, 0x20);
  opl2::WriteRegister(chip, 0xBD, 0xC0);
  for (int c = 0; c < 9; ++c) VoiceChannel(chip, c, static_cast<uint16_t>(0x159 + 37 * c), 4);
  std::array<int16_t, kBlockSamples> out{};
  for (auto _ : state) {
    opl2::Generate(chip, out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  ReportRealTime(state);
}
BENCHMARK_CAPTURE(BM_NineMelodicChannels, ym3812, opl2::Profile::kYm3812);
BENCHMARK_CAPTURE(BM_NineMelodicChannels, opl3, opl2::Profile::kOpl3);

void BM_RhythmMode(benchmark::State& state, opl2::Profile profile) {
  opl2::Chip chip;
  opl2::Reset(chip, {.profile = profile});
  opl2::WriteRegister(chip, 0x01, 0x20);
  for (int c = 0; c < 9; ++c) VoiceChannel(chip, c, static_cast<uint16_t>(0x159 + 37 * c), 4);
  std::array<int16_t, kBlockSamples> out{};
  uint32_t block = 0;
  for (auto _ : state) {
    // Restrike all five drums every few blocks so their envelopes keep working.
    opl2::WriteRegister(chip, 0xBD, (block & 7) == 0 ? 0xE0 : 0xFF);
    ++block;
    opl2::Generate(chip, out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  ReportRealTime(state);
}
BENCHMARK_CAPTURE(BM_RhythmMode, ym3812, opl2::Profile::kYm3812);
BENCHMARK_CAPTURE(BM_RhythmMode, opl3, opl2::Profile::kOpl3);

// Nine voices for notes that start and end all the time, as in a tune.
void SetUpTuneVoices(opl2::Chip& chip, opl2::Profile profile) {
  opl2::Reset(chip, {.profile = profile});
  opl2::WriteRegister(chip, 0x01, 0x20);
  for (int c = 0; c < 9; ++c) {
    const int modulator = c % 3 + 8 * (c / 3);
    const int carrier = modulator + 3;
    const uint8_t writes[][2] = {
        {static_cast<uint8_t>(0x20 + modulator), 0x21},
        {static_cast<uint8_t>(0x40 + modulator), 0x18},
        {static_cast<uint8_t>(0x60 + modulator), 0xF4},
        {static_cast<uint8_t>(0x80 + modulator), 0x46},
        {static_cast<uint8_t>(0xE0 + modulator), static_cast<uint8_t>(c & 3)},
        {static_cast<uint8_t>(0x20 + carrier), 0x01},  // EGT clear: the sustain decays too
        {static_cast<uint8_t>(0x40 + carrier), 0x00},
        {static_cast<uint8_t>(0x60 + carrier), 0xD3},
        {static_cast<uint8_t>(0x80 + carrier), 0x37},
        {static_cast<uint8_t>(0xC0 + c), 0x06},
    };
    for (const auto& w : writes) opl2::WriteRegister(chip, w[0], w[1]);
  }
}

// One channel keyed and another released.
void NextNotes(opl2::Chip& chip, uint32_t step) {
  const int keyed = static_cast<int>(step % 9);
  const int released = static_cast<int>((step + 4) % 9);
  const uint16_t f_number = static_cast<uint16_t>(0x150 + 29 * ((step * 7) % 13));
  opl2::WriteRegister(chip, static_cast<uint8_t>(0xA0 + keyed), f_number & 0xFF);
  opl2::WriteRegister(chip, static_cast<uint8_t>(0xB0 + keyed),
                      static_cast<uint8_t>(0x20 | (4 << 2) | (f_number >> 8)));
  opl2::WriteRegister(chip, static_cast<uint8_t>(0xB0 + released), (4 << 2) | 1);
}

// Notes start and end all the time, as in a tune: one channel is keyed and another released every
// 512 samples, so most envelopes are attacking, decaying or releasing rather than holding.
void BM_NotesStartingAndEnding(benchmark::State& state, opl2::Profile profile) {
  opl2::Chip chip;
  SetUpTuneVoices(chip, profile);
  std::array<int16_t, kBlockSamples> out{};
  uint32_t step = 0;
  for (auto _ : state) {
    for (size_t part = 0; part < kBlockSamples; part += 512) {
      NextNotes(chip, step++);
      opl2::Generate(chip, out.data() + part, 512);
    }
    benchmark::DoNotOptimize(out.data());
  }
  ReportRealTime(state);
}
BENCHMARK_CAPTURE(BM_NotesStartingAndEnding, ym3812, opl2::Profile::kYm3812);
BENCHMARK_CAPTURE(BM_NotesStartingAndEnding, opl3, opl2::Profile::kOpl3);

// Sampled sound over a tune: the notes above, and before every sample a new total level for
// channel 8's carrier (a per-sample volume, as rips of sampled sound write it), so the core is
// called for one sample at a time.
void BM_WriteEverySample(benchmark::State& state, opl2::Profile profile) {
  opl2::Chip chip;
  SetUpTuneVoices(chip, profile);
  std::array<int16_t, kBlockSamples> out{};
  uint32_t step = 0;
  uint32_t sample = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < kBlockSamples; ++i, ++sample) {
      if (sample % 512 == 0) NextNotes(chip, step++);
      // A coarse sawtooth of levels 0..63.
      opl2::WriteRegister(chip, 0x55, static_cast<uint8_t>((sample * 5) & 63));
      opl2::Generate(chip, out.data() + i, 1);
    }
    benchmark::DoNotOptimize(out.data());
  }
  ReportRealTime(state);
}
BENCHMARK_CAPTURE(BM_WriteEverySample, ym3812, opl2::Profile::kYm3812);
BENCHMARK_CAPTURE(BM_WriteEverySample, opl3, opl2::Profile::kOpl3);

// The notes above with writes at random gaps of 1..16 samples between them: levels, frequencies
// and feedback of random channels.
void BM_RandomGaps(benchmark::State& state, opl2::Profile profile) {
  opl2::Chip chip;
  SetUpTuneVoices(chip, profile);
  std::mt19937 rng(16);
  struct Write {
    uint32_t gap;
    uint8_t reg;
    uint8_t value;
  };
  std::vector<Write> writes(4096);
  const uint8_t kinds[] = {0x40, 0xA0, 0xC0};
  for (Write& w : writes) {
    w.gap = 1 + rng() % 16;
    const int channel = static_cast<int>(rng() % 9);
    const uint8_t kind = kinds[rng() % 3];
    const int carrier = channel % 3 + 8 * (channel / 3) + 3;
    w.reg = static_cast<uint8_t>(kind == 0x40 ? 0x40 + carrier : kind + channel);
    w.value = static_cast<uint8_t>(kind == 0x40 ? rng() % 48 : rng());
  }
  std::array<int16_t, kBlockSamples + 16> out{};
  uint32_t step = 0;
  size_t next = 0;
  uint64_t samples = 0;
  uint64_t next_notes = 0;
  for (auto _ : state) {
    size_t done = 0;
    while (done < kBlockSamples) {
      const Write& w = writes[next];
      next = (next + 1) % writes.size();
      opl2::WriteRegister(chip, w.reg, w.value);
      if (samples >= next_notes) {
        NextNotes(chip, step++);
        next_notes += 512;
      }
      const size_t n = std::min<size_t>(w.gap, kBlockSamples - done);
      opl2::Generate(chip, out.data() + done, n);
      done += n;
      samples += n;
    }
    benchmark::DoNotOptimize(out.data());
  }
  ReportRealTime(state);
}
BENCHMARK_CAPTURE(BM_RandomGaps, ym3812, opl2::Profile::kYm3812);
BENCHMARK_CAPTURE(BM_RandomGaps, opl3, opl2::Profile::kOpl3);

// The show's own tune: all nine channels in use, notes starting and releasing all the time. The
// log is recorded at build time; RenderChipLog places every write at its sample.
class ChipOnly : public formats::chiplog::ChipTarget {
 public:
  explicit ChipOnly(opl2::Profile profile) { opl2::Reset(chip_, {.profile = profile}); }
  void Write(uint16_t reg, uint8_t value) override { opl2::WriteRegister(chip_, reg, value); }
  void Generate(int16_t* out, size_t count) override { opl2::Generate(chip_, out, count); }

 private:
  opl2::Chip chip_;
};

void BM_ShowTune(benchmark::State& state, opl2::Profile profile) {
  formats::chiplog::ChipLog log;
  if (const auto problem = formats::chiplog::LoadVgmFile(RETRACE_BENCH_TUNE_VGM, log)) {
    state.SkipWithError(problem::Describe(*problem).c_str());
    return;
  }
  const uint64_t samples_per_render = formats::chiplog::RenderSampleCount(log);
  for (auto _ : state) {
    ChipOnly chip(profile);
    int16_t last = 0;
    formats::chiplog::RenderChipLog(log, chip, [&](std::span<const int16_t> block) {
      last = block.back();
      return true;
    });
    benchmark::DoNotOptimize(last);
  }
  const double samples =
      static_cast<double>(state.iterations()) * static_cast<double>(samples_per_render);
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  state.counters["x_realtime"] =
      benchmark::Counter(samples / kSampleRateHz, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_ShowTune, ym3812, opl2::Profile::kYm3812)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowTune, opl3, opl2::Profile::kOpl3)->Unit(benchmark::kMillisecond);

// ---- The YMF262: 18 channels, stereo ----

// The voice above on channel c of either bank (registers 0x100 x bank + index), panned left,
// right or both by channel.
void Ymf262VoiceChannel(opl2::Chip& chip, int channel, uint16_t f_number, uint8_t block) {
  const uint16_t bank = channel < 9 ? 0 : 0x100;
  const int c = channel % 9;
  const int modulator = c % 3 + 8 * (c / 3);
  const int carrier = modulator + 3;
  const uint8_t pan = static_cast<uint8_t>(channel % 3 == 0   ? 0x10
                                           : channel % 3 == 1 ? 0x20
                                                              : 0x30);
  const uint16_t writes[][2] = {
      {static_cast<uint16_t>(bank + 0x20 + modulator), 0x61},
      {static_cast<uint16_t>(bank + 0x40 + modulator), 0x10},
      {static_cast<uint16_t>(bank + 0x60 + modulator), 0xF3},
      {static_cast<uint16_t>(bank + 0x80 + modulator), 0x35},
      {static_cast<uint16_t>(bank + 0xE0 + modulator), static_cast<uint16_t>(channel % 8)},
      {static_cast<uint16_t>(bank + 0x20 + carrier), 0xE1},
      {static_cast<uint16_t>(bank + 0x40 + carrier), 0x00},
      {static_cast<uint16_t>(bank + 0x60 + carrier), 0xF2},
      {static_cast<uint16_t>(bank + 0x80 + carrier), 0x24},
      {static_cast<uint16_t>(bank + 0xC0 + c), static_cast<uint16_t>(pan | 0x0A)},
  };
  for (const auto& w : writes) opl2::WriteRegister(chip, w[0], static_cast<uint8_t>(w[1]));
  opl2::WriteRegister(chip, static_cast<uint16_t>(bank + 0xA0 + c), f_number & 0xFF);
  opl2::WriteRegister(chip, static_cast<uint16_t>(bank + 0xB0 + c),
                      static_cast<uint8_t>(0x20 | (block << 2) | (f_number >> 8)));
}

void SetUpYmf262(opl2::Chip& chip) {
  opl2::Reset(chip, {.profile = opl2::Profile::kYmf262});
  opl2::WriteRegister(chip, 0x105, 0x01);  // NEW
  opl2::WriteRegister(chip, 0xBD, 0xC0);
}

// Eighteen held voices with feedback, vibrato and tremolo, all waveforms, on both outputs.
void BM_EighteenMelodicChannels(benchmark::State& state) {
  opl2::Chip chip;
  SetUpYmf262(chip);
  for (int c = 0; c < 18; ++c) {
    Ymf262VoiceChannel(chip, c, static_cast<uint16_t>(0x159 + 23 * c), 4);
  }
  std::array<int16_t, 2 * kBlockSamples> out{};
  for (auto _ : state) {
    opl2::GenerateStereo(chip, out.data(), kBlockSamples);
    benchmark::DoNotOptimize(out.data());
  }
  ReportRealTime(state);
}
BENCHMARK(BM_EighteenMelodicChannels)->Name("BM_EighteenMelodicChannels/ymf262");

// Eighteen voices whose notes start and end all the time: one channel keyed and another
// released every 256 samples.
void BM_EighteenNotesStartingAndEnding(benchmark::State& state) {
  opl2::Chip chip;
  SetUpYmf262(chip);
  for (int c = 0; c < 18; ++c) {
    Ymf262VoiceChannel(chip, c, static_cast<uint16_t>(0x159 + 23 * c), 4);
  }
  std::array<int16_t, 2 * kBlockSamples> out{};
  uint32_t step = 0;
  for (auto _ : state) {
    for (size_t part = 0; part < kBlockSamples; part += 256) {
      const int keyed = static_cast<int>(step % 18);
      const int released = static_cast<int>((step + 9) % 18);
      const auto reg = [](int channel, int index) {
        return static_cast<uint16_t>((channel < 9 ? 0 : 0x100) + index + channel % 9);
      };
      const uint16_t f_number = static_cast<uint16_t>(0x150 + 29 * ((step * 7) % 13));
      opl2::WriteRegister(chip, reg(keyed, 0xA0), f_number & 0xFF);
      opl2::WriteRegister(chip, reg(keyed, 0xB0),
                          static_cast<uint8_t>(0x20 | (4 << 2) | (f_number >> 8)));
      opl2::WriteRegister(chip, reg(released, 0xB0), (4 << 2) | 1);
      ++step;
      opl2::GenerateStereo(chip, out.data() + 2 * part, 256);
    }
    benchmark::DoNotOptimize(out.data());
  }
  ReportRealTime(state);
}
BENCHMARK(BM_EighteenNotesStartingAndEnding)->Name("BM_EighteenNotesStartingAndEnding/ymf262");

// A die-model stream of the YMF262 (tests/opl2/opl3_streams), rendered in stereo with every
// write at its sample.
void BM_Ymf262Stream(benchmark::State& state, const char* name) {
  opl2::testing::Opl3Stream stream;
  if (!opl2::testing::LoadOpl3Stream(
          std::string(RETRACE_BENCH_OPL3_STREAMS_DIR) + "/" + name + ".vgm", stream)) {
    state.SkipWithError("stream not found");
    return;
  }
  std::vector<int16_t> out(2 * stream.samples);
  for (auto _ : state) {
    opl2::Chip chip;
    opl2::Reset(chip, {.profile = opl2::Profile::kYmf262});
    uint64_t at = 0;
    for (const auto& write : stream.writes) {
      if (write.sample >= stream.samples) break;
      opl2::GenerateStereo(chip, out.data() + 2 * at, write.sample - at);
      at = write.sample;
      opl2::WriteRegister(chip, write.reg, write.value);
    }
    opl2::GenerateStereo(chip, out.data() + 2 * at, stream.samples - at);
    benchmark::DoNotOptimize(out.data());
  }
  const double samples =
      static_cast<double>(state.iterations()) * static_cast<double>(stream.samples);
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  state.counters["x_realtime"] =
      benchmark::Counter(samples / kSampleRateHz, benchmark::Counter::kIsRate);
}
// Six four-operator voices, five drums and three two-operator channels; eighteen additive
// channels; nine bank-1 channels of every waveform.
BENCHMARK_CAPTURE(BM_Ymf262Stream, t19_full_mode_six_4op_rhythm_three_2op,
                  "t19_full_mode_six_4op_rhythm_three_2op")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ymf262Stream, t14_saturation_of_each_output, "t14_saturation_of_each_output")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ymf262Stream, t17_bank1_nine_channels_new1, "t17_bank1_nine_channels_new1")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
