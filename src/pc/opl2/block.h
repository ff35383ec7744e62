// What the passes of one block of samples share (see generate.cpp for the order of the passes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/opl2/opl2.h"
#include "pc/opl2/tables.h"

namespace opl2 {

inline constexpr size_t kBlockSamples = 256;  // a multiple of 64
// Straight loops run over whole groups of this many samples, so that the compiler can use vector
// instructions without a remainder loop; per-sample arrays have room for one more group.
inline constexpr size_t kSampleGroup = 8;
inline constexpr size_t kPaddedBlockSamples = kBlockSamples + kSampleGroup;
static_assert(kBlockSamples % kSampleGroup == 0);
// The vibrato position moves every 1024 samples, so a block sees at most two positions.
static_assert(kBlockSamples <= 1024);

// The per-sample values every slot shares, for each sample of a block.
struct BlockGlobals {
  size_t count;
  const uint8_t* envelope_steps[kBlockSamples];  // step code per effective rate
  uint8_t vibrato_position[kBlockSamples];       // 0..7, one step per 1024 samples
  uint8_t tremolo[kBlockSamples];                // TREM in EG units
  uint8_t csm_key[kBlockSamples];                // all channels keyed by a CSM pulse

  // Odd samples of the block by their clock rank (EnvelopeClock::rank), as 256-bit sets: the
  // samples where slow rates (RH < 12) may step.
  uint64_t odd_samples_of_rank[16][kBlockSamples / 64];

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
};

// One slot's envelope and phase generator outputs over a block: what its waveform stage reads.
struct SlotSignals {
  uint16_t phase[kPaddedBlockSamples];  // waveform phase P >> 9, before the sample's increment
  // 8 x attenuation (E + 4 TL + KSL + TREM), in the exponent's 1/256-octave units, capped at
  // kSilentExponent.
  uint16_t attenuation_log[kPaddedBlockSamples];
};

// An operator's outputs over a block, after the two it had before: value[0] is output_2,
// value[1] output_1, value[2 + i] the output of sample i.
struct OutputHistory {
  int16_t value[kBlockSamples + 2];

  void LoadFrom(const Operator& op) {
    value[0] = op.output_2;
    value[1] = op.output_1;
  }
  void StoreTo(Operator& op, size_t count) const {
    op.output_2 = value[count];
    op.output_1 = value[count + 1];
  }
};

// Stage 4 of a slot: the waveform through the log-sine and exponent ROMs, as one lookup of the
// signed output (see Tables::operator_output).
[[gnu::always_inline]] inline int OperatorOutput(const Tables& tables, const uint16_t* waveform,
                                                 int phase_input, uint32_t attenuation_log) {
  return tables
      .operator_output[waveform[static_cast<uint32_t>(phase_input) & 1023] + attenuation_log];
}

inline const uint16_t* WaveformOf(const Chip& chip, const Tables& tables, const Operator& op) {
  return tables.waveform[chip.waveform_select_enable ? op.waveform : 0].data();
}

// Fills `globals` for the next globals.count samples and runs their end-of-sample updates
// (tremolo for the next sample, counters, timers and CSM pulses).
void AdvanceGlobals(Chip& chip, const Tables& tables, BlockGlobals& globals);

// Runs one slot's envelope and phase generators over the block. `held_key` is the key without
// CSM pulses (channel KON or the rhythm key bit).
void RunSlotSignals(Operator& op, bool held_key, const BlockGlobals& globals, SlotSignals& out);

}  // namespace opl2
