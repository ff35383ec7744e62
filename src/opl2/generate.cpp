// Sample generation.
//
// Within a sample the chip visits slots 0..17 in turn, but the only couplings between slots are a
// carrier hearing its own modulator, the rhythm voices sharing phase bits and the noise register,
// and the CSM key. None of these cross a melodic channel's boundary, and the timers do not depend
// on the sound. So a block of samples is made in passes, each over the whole block:
//   1. the per-sample globals: envelope counter, vibrato and tremolo positions, timers, CSM keys;
//   2. every slot's envelope and phase generators (slot_signals.cpp);
//   3. all modulators side by side, then each carrier (two_operator.cpp), then the percussion
//      voices that use the noise register (rhythm.cpp);
//   4. the mix.
// The result is identical to visiting the slots in order for every sample.
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "opl2/block.h"
#include "opl2/dac.h"
#include "opl2/envelope.h"
#include "opl2/layout.h"
#include "opl2/noise.h"
#include "opl2/rhythm.h"
#include "opl2/sample_by_sample.h"
#include "opl2/two_operator.h"
#include "opl2/ymf262.h"

namespace opl2 {

namespace {

// Calls shorter than this go sample by sample: below it the block set-up costs more than it saves.
constexpr size_t kSampleBySampleBelow = 7;

// The rhythm voices that read their slots' attenuation whatever it is (rhythm.cpp); the
// two-operator voices take the silent path where they can.
bool ReadByNoisePercussion(int slot) {
  return slot == kHiHatSlot || slot == kTomTomSlot || slot == kSnareDrumSlot ||
         slot == kTopCymbalSlot;
}

// Every slot's signals for a block, by channel: modulators then carriers, so the modulators of
// consecutive channels lie side by side.
struct BlockSignals {
  SlotSignals modulator[kChannelCount];
  SlotSignals carrier[kChannelCount];

  SlotSignals& OfSlot(int slot) {
    const int channel = ChannelOfSlot(slot);
    return slot == ModulatorSlotOfChannel(channel) ? modulator[channel] : carrier[channel];
  }
};

// The two-operator voices: channels 0 .. voice_count - 1, which in rhythm mode include the bass
// drum (channel 6).
void RunTwoOperatorVoices(Chip& chip, const Tables& tables, const BlockSignals& signals,
                          int voice_count, size_t count, int32_t* sum) {
  OutputHistory modulator_out[kChannelCount];
  ModulatorLane lanes[kChannelCount];
  for (int c = 0; c < voice_count; ++c) {
    const Operator& op = chip.operators[ModulatorSlotOfChannel(c)];
    modulator_out[c].LoadFrom(op);
    lanes[c] = MakeModulatorLane(chip, tables, op, chip.channels[c].feedback, &signals.modulator[c],
                                 &modulator_out[c]);
  }
  RunModulators(tables, lanes, voice_count, count);

  const bool ym3812 = chip.options.ym3812();
  CarrierJob loud[kChannelCount];
  int loud_count = 0;
  // CON = 1 modulators added on their own (AddModulatorOutputs) rather than with their carrier.
  bool modulator_apart[kChannelCount] = {};
  for (int c = 0; c < voice_count; ++c) {
    Operator& carrier = chip.operators[CarrierSlotOfChannel(c)];
    const SlotSignals& carrier_signals = signals.carrier[c];
    const bool bass_drum = chip.rhythm_mode && c == ChannelOfSlot(kBassDrumModulatorSlot);
    // Formed in place: a copy would read its fields as wide words right after their narrow
    // stores, which the processor cannot forward.
    CarrierJob& job = loud[loud_count];
    job = CarrierJob{};
    job.waveform = WaveformOf(chip, tables, carrier);
    job.silent_output = SilentOutputOf(chip, tables, carrier);
    job.sine = WaveformIndexOf(chip, carrier) == 0;
    job.silent = carrier_signals.silent;
    job.signals = &carrier_signals;
    job.op = &carrier;
    job.heard = modulator_out[c].value + 2;
    job.modulated = chip.channels[c].additive == 0;
    job.percussion = bass_drum;
    // The YM3812 takes channels 6..8's carriers (slots 15..17) into the next sample's mix, so
    // there a CON = 1 modulator is added on its own, as it is where its envelope is off for some
    // of the block (AddModulatorOutputs).
    job.delay = ym3812 && c >= 6 ? 1 : 0;
    const bool additive = !job.modulated && !bass_drum;
    modulator_apart[c] = additive && ym3812 && (job.delay != 0 || signals.modulator[c].any_off);
    job.add_heard = additive && !modulator_apart[c];
    if (ym3812 && carrier_signals.all_off) {
      job.silent = true;
      job.sine = false;
      job.silent_output = tables.silent_output[1].data();  // the half-sine's: 0 everywhere
    }
    if (RunsWithOtherCarriers(job)) {
      ++loud_count;
    } else {
      RunCarrier(tables, job, count, sum);
      if (ym3812 && !carrier_signals.all_off) RemoveOffCarrierOutputs(job, count, sum);
    }
  }
  RunLoudCarriers(tables, loud, loud_count, count, sum);
  if (ym3812) {
    for (int k = 0; k < loud_count; ++k) RemoveOffCarrierOutputs(loud[k], count, sum);
    for (int c = 0; c < voice_count; ++c) {
      if (modulator_apart[c]) {
        AddModulatorOutputs(modulator_out[c].value + 2, signals.modulator[c], count, sum);
      }
    }
  }
  for (int c = 0; c < voice_count; ++c) {
    modulator_out[c].StoreTo(chip.operators[ModulatorSlotOfChannel(c)], count);
  }
}

// The digital sum saturates at the 16-bit range; through the DAC it keeps 10 significant bits
// (QuantiseForDac).
template <bool kDac>
void ClampToSamples(const int32_t* sum, size_t count, int16_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  // The signed saturating pack is exactly that clamp.
  for (; i + 8 <= count; i += 8) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + i + 4));
    __m128i samples = _mm_packs_epi32(low, high);
    if constexpr (kDac) {
      // As QuantiseForDac, eight at a time.
      __m128i cleared = _mm_srli_epi16(_mm_xor_si128(samples, _mm_srai_epi16(samples, 15)), 9);
      cleared = _mm_or_si128(cleared, _mm_srli_epi16(cleared, 1));
      cleared = _mm_or_si128(cleared, _mm_srli_epi16(cleared, 2));
      cleared = _mm_or_si128(cleared, _mm_srli_epi16(cleared, 4));
      samples = _mm_andnot_si128(cleared, samples);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), samples);
  }
#endif
  for (; i < count; ++i) {
    const auto sample = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
    out[i] = kDac ? QuantiseForDac(sample) : sample;
  }
}

// Outside rhythm mode nothing reads the noise register, but it keeps being clocked: run it
// forward over the whole block by the precomputed jumps of 2^j samples.
void AdvanceNoise(Chip& chip, const Tables& tables, size_t count) {
  const auto& jumps = tables.noise_jump[chip.options.ym3812() ? 1 : 0];
  for (int level = 0; level < 9; ++level) {
    if ((count >> level) & 1) chip.noise = ApplyNoiseJump(jumps[level], chip.noise);
  }
}

void GenerateBlock(Chip& chip, const Tables& tables, int16_t* out, size_t count) {
  BlockGlobals globals;
  globals.count = count;
  AdvanceGlobals(chip, tables, globals);

  BlockSignals signals;
  for (int slot = 0; slot < kOperatorCount; ++slot) {
    RunSlotSignals(chip.operators[slot], HeldKeyOfSlot(chip, slot),
                   chip.rhythm_mode && ReadByNoisePercussion(slot), globals, signals.OfSlot(slot));
  }

  // One more sample: on the YM3812 slots 15..17's outputs of the block's last sample, which
  // the next sample's mix takes.
  int32_t sum[kBlockSamples + 1];
  std::fill(sum, sum + count + 1, 0);
  RunTwoOperatorVoices(chip, tables, signals, chip.rhythm_mode ? kRhythmModeVoices : kChannelCount,
                       count, sum);
  if (chip.rhythm_mode) {
    RunNoisePercussion(chip, tables, signals.OfSlot(kHiHatSlot), signals.OfSlot(kTomTomSlot),
                       signals.OfSlot(kSnareDrumSlot), signals.OfSlot(kTopCymbalSlot), count, sum);
  } else {
    // The hi-hat slot's phase bits are captured every sample, rhythm mode or not.
    chip.hihat_bits = CaptureHiHatBits(signals.OfSlot(kHiHatSlot).phase[count - 1]);
    AdvanceNoise(chip, tables, count);
  }

  if (chip.options.ym3812()) {
    // Rhythm mode's doubling of slots 15..17 is the one in force when they reach the mix.
    const int weight = chip.rhythm_mode ? 2 : 1;
    sum[0] += weight * chip.late_slots_output;
    chip.late_slots_output = sum[count] / weight;
  }
  if (chip.options.dac_output()) {
    ClampToSamples<true>(sum, count, out);
  } else {
    ClampToSamples<false>(sum, count, out);
  }
}

}  // namespace

void Generate(Chip& chip, int16_t* out, size_t count) {
  if (chip.options.ymf262()) {
    GenerateYmf262(chip, out, count, 1);
    return;
  }
  const Tables& tables = GetTables();
  const bool ym3812 = chip.options.ym3812();
  if (count > 0) chip.frequency_written_channels = 0;  // applied within the first sample
  // The held writes land inside the first sample, between slots: that sample goes on its own,
  // and a short call as a whole.
  const bool held = ym3812 && chip.frequency_writes_held;
  if (count < kSampleBySampleBelow + (held ? 1 : 0)) {
    GenerateSampleBySample(chip, tables, out, count);
    return;
  }
  if (held) {
    GenerateSampleBySample(chip, tables, out, 1);
    ++out;
    --count;
  }
  while (count > 0) {
    size_t n = std::min(count, kBlockSamples);
    if (ym3812) n = std::min<uint64_t>(n, Ym3812SteadyEnvelopeSamples(chip.sample_index));
    GenerateBlock(chip, tables, out, n);
    out += n;
    count -= n;
  }
}

namespace {

// An OPL2 profile's one output on A and B (and 0 on C and D).
void GenerateOnEveryOutput(Chip& chip, int16_t* out, size_t count, int outputs) {
  int16_t mono[kBlockSamples];
  while (count > 0) {
    const size_t n = std::min(count, kBlockSamples);
    Generate(chip, mono, n);
    for (size_t i = 0; i < n; ++i) {
      for (int k = 0; k < outputs; ++k) out[outputs * i + k] = k < 2 ? mono[i] : int16_t{0};
    }
    out += n * static_cast<size_t>(outputs);
    count -= n;
  }
}

}  // namespace

void GenerateStereo(Chip& chip, int16_t* out, size_t count) {
  if (chip.options.ymf262()) {
    GenerateYmf262(chip, out, count, 2);
  } else {
    GenerateOnEveryOutput(chip, out, count, 2);
  }
}

void GenerateFourOutputs(Chip& chip, int16_t* out, size_t count) {
  if (chip.options.ymf262()) {
    GenerateYmf262(chip, out, count, 4);
  } else {
    GenerateOnEveryOutput(chip, out, count, 4);
  }
}

}  // namespace opl2
