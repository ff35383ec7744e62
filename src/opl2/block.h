// What the passes of one block of samples share (see generate.cpp for the order of the passes).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "opl2/envelope.h"
#include "opl2/layout.h"
#include "opl2/opl2.h"
#include "opl2/tables.h"

namespace opl2 {

inline constexpr size_t kBlockSamples = 256;  // a multiple of 64
// Straight loops run over whole groups of this many samples, so that the compiler can use vector
// instructions without a remainder loop; per-sample arrays have room for one more group.
inline constexpr size_t kSampleGroup = 8;
inline constexpr size_t kPaddedBlockSamples = kBlockSamples + kSampleGroup;
static_assert(kBlockSamples % kSampleGroup == 0);
// The vibrato position moves every 1024 samples, so a block sees at most two positions.
static_assert(kBlockSamples <= 1024);

// Effective rates below this (RH < 12) step only on odd samples of a few clock ranks, by one
// level at a time; from it on they step at every odd sample at least.
inline constexpr uint32_t kFirstFastRate = 48;

// The per-sample values every slot shares, for each sample of a block. Only what changes from
// sample to sample is stored per sample; the envelope clock is formed where it is needed.
struct BlockGlobals {
  size_t count;
  uint64_t first_sample;  // n of the block's first sample
  // The sample of the OPL3's envelope counter whose clock the block's first sample has
  // (EnvelopeSampleOf); a block never spans a jump of the YM3812's wrapped counter.
  uint64_t envelope_first_sample;
  const Tables* tables;
  uint8_t tremolo[kPaddedBlockSamples];  // TREM in EG units (0 past the block)
  uint8_t csm_key[kBlockSamples];        // all channels keyed by a CSM pulse

  // Odd samples of the block by their clock rank (EnvelopeClock::rank), as 256-bit sets: the
  // samples where slow rates may step. Ranks 0 and 14 are never used and stay empty.
  uint64_t odd_samples_of_rank[15][kBlockSamples / 64];

  bool any_csm_key;         // some csm_key[i] is set
  uint64_t stepping_rates;  // bit r: effective rate r takes a step at some sample of the block

  // The block as runs of samples that share one vibrato position, and one tremolo value.
  struct Run {
    size_t begin;
    size_t end;
    uint8_t value;
  };
  Run vibrato_runs[2];
  int vibrato_run_count;
  // TREM steps every 64 samples, and the first sample's may differ from its run's (DAM changed).
  Run tremolo_runs[kBlockSamples / 64 + 2];
  int tremolo_run_count;

  // Filled on demand by the slots' envelope pass (StepCountsOf in slot_signals.cpp), which slots
  // with the same slow rate share: for up to kCountedRates rates, the number of that rate's steps
  // at the samples before each sample i = 0 .. count. AdvanceGlobals empties it.
  static constexpr int kCountedRates = 8;
  mutable int counted_rate_count;
  mutable uint8_t counted_rates[kCountedRates];
  mutable int16_t steps_before_sample[kCountedRates][kPaddedBlockSamples + 1];

  // Step codes (by effective rate) of sample i's envelope clock.
  const uint8_t* EnvelopeStepsAt(size_t i) const {
    return tables->envelope_step[EnvelopeClock::ForSample(envelope_first_sample + i).Row()].data();
  }
};

// The samples of a block at which a slow effective rate takes a step, as a 256-bit set with one
// empty word after it, so that eight bits can be read from any sample on.
struct SlowStepSet {
  uint64_t words[kBlockSamples / 64 + 1];

  // Mirrors EnvelopeStep: RH + rank = 12 always steps, 13 and 14 by the RL bits. Rate 0 never
  // steps.
  static SlowStepSet Of(const BlockGlobals& globals, uint32_t rate) {
    SlowStepSet set{};
    if (rate == 0) return set;
    const uint32_t rh = rate >> 2;
    const uint32_t rl = rate & 3;
    const auto& ranks = globals.odd_samples_of_rank;
    for (size_t word = 0; word < kBlockSamples / 64; ++word) {
      uint64_t bits = ranks[12 - rh][word];
      if (rl & 2) bits |= ranks[13 - rh][word];
      if (rl & 1) bits |= ranks[14 - rh][word];
      set.words[word] = bits;
    }
    return set;
  }

  // Bits i .. i + 7.
  uint32_t EightFrom(size_t i) const {
    const size_t word = i / 64;
    const uint32_t shift = static_cast<uint32_t>(i % 64);
    uint64_t bits = words[word] >> shift;
    if (shift > 56) bits |= words[word + 1] << (64 - shift);
    return static_cast<uint32_t>(bits & 0xFF);
  }

  // The first step from sample `from` on, or `count`.
  size_t Next(size_t from, size_t count) const {
    for (size_t word = from / 64; word * 64 < count; ++word) {
      uint64_t bits = words[word];
      if (word == from / 64) bits &= ~uint64_t{0} << (from % 64);
      if (bits != 0) return word * 64 + static_cast<size_t>(std::countr_zero(bits));
    }
    return count;
  }
};

// One slot's envelope and phase generator outputs over a block: what its waveform stage reads.
struct SlotSignals {
  uint16_t phase[kPaddedBlockSamples];  // waveform phase P >> 9, before the sample's increment
  // 8 x attenuation (E + 4 TL + KSL + TREM), in the exponent's 1/256-octave units, capped at
  // kSilentExponent.
  uint16_t attenuation_log[kPaddedBlockSamples];
  // Every attenuation in the block is kSilentExponent, so the output depends on the phase alone
  // (Tables::silent_output). False where that is not known in advance.
  bool silent;
  // Bit i: at sample i the envelope is off (not attacking, not restarting, level at 504 or more).
  // On the YM3812 such an operator adds nothing to the mix; its output (0 or -1) still feeds
  // modulation and feedback.
  uint64_t off[kBlockSamples / 64];
  bool any_off;
  bool all_off;  // every sample of the block

  bool OffAt(size_t i) const { return (off[i / 64] >> (i % 64)) & 1; }
};

// An operator's outputs over a block, after the two it had before: value[0] is output_2,
// value[1] output_1, value[2 + i] the output of sample i. Whole groups may be written past the
// block's end.
struct OutputHistory {
  int16_t value[kPaddedBlockSamples + 2];

  void LoadFrom(const Operator& op) {
    value[0] = op.output_2;
    value[1] = op.output_1;
  }
  void StoreTo(Operator& op, size_t count) const {
    op.output_2 = value[count];
    op.output_1 = value[count + 1];
  }
};

// 8 x attenuation in the exponent's units, capped where the output is 0.
inline uint16_t AttenuationLog(uint32_t attenuation) {
  return static_cast<uint16_t>(std::min<uint32_t>(8 * attenuation, kSilentExponent));
}

// Stage 4 of a slot: the waveform through the log-sine and exponent ROMs, as one lookup of the
// signed output (see Tables::operator_output).
[[gnu::always_inline]] inline int OperatorOutput(const Tables& tables, const uint16_t* waveform,
                                                 int phase_input, uint32_t attenuation_log) {
  return tables
      .operator_output[waveform[static_cast<uint32_t>(phase_input) & 1023] + attenuation_log];
}

// The key each slot's envelope generator sees, without CSM pulses.
inline bool HeldKeyOfSlot(const Chip& chip, int slot) {
  const bool channel_key = chip.channels[ChannelOfSlot(slot)].key_on != 0;
  if (!chip.rhythm_mode || slot < kBassDrumModulatorSlot) return channel_key;
  switch (slot) {
    case kBassDrumModulatorSlot:
    case kBassDrumCarrierSlot:
      return channel_key || (chip.rhythm_keys & kBassDrumKey);
    case kHiHatSlot:
      return channel_key || (chip.rhythm_keys & kHiHatKey);
    case kTomTomSlot:
      return channel_key || (chip.rhythm_keys & kTomTomKey);
    case kSnareDrumSlot:
      return channel_key || (chip.rhythm_keys & kSnareDrumKey);
    default:
      return channel_key || (chip.rhythm_keys & kTopCymbalKey);
  }
}

// The YM3812 gates the waveform writes with WSE; the OPL3 profile gates their use; the YMF262 has
// no WSE.
inline int WaveformIndexOf(const Chip& chip, const Operator& op) {
  return chip.options.profile != Profile::kOpl3 || chip.waveform_select_enable ? op.waveform : 0;
}
inline const uint16_t* WaveformOf(const Chip& chip, const Tables& tables, const Operator& op) {
  return tables.waveform[WaveformIndexOf(chip, op)].data();
}
inline const int16_t* SilentOutputOf(const Chip& chip, const Tables& tables, const Operator& op) {
  return tables.silent_output[WaveformIndexOf(chip, op)].data();
}

// One timer tick; returns true on overflow.
inline bool TickTimer(Timer& timer) {
  if (timer.counter != 0xFF) {
    ++timer.counter;
    return false;
  }
  timer.counter = timer.preset;
  if (!timer.masked) timer.flag = 1;
  return true;
}

// TREM for sample n.
inline uint8_t TremoloFor(uint64_t n, bool deep) {
  const uint32_t position = static_cast<uint32_t>((n >> 6) % 210);
  const uint32_t triangle = std::min(position, 210 - position);
  return static_cast<uint8_t>(triangle >> (deep ? 2 : 4));
}

// Fills `globals` for the next globals.count samples and runs their end-of-sample updates
// (tremolo for the next sample, counters, timers and CSM pulses).
void AdvanceGlobals(Chip& chip, const Tables& tables, BlockGlobals& globals);

// Runs one slot's envelope and phase generators over the block. `held_key` is the key without
// CSM pulses (channel KON or the rhythm key bit). Unless `attenuation_read_when_silent`, a slot
// found silent (SlotSignals::silent) may leave its attenuation unwritten.
void RunSlotSignals(Operator& op, bool held_key, bool attenuation_read_when_silent,
                    const BlockGlobals& globals, SlotSignals& out);

}  // namespace opl2
