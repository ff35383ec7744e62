// The waveform stages of two-operator voices over a block, split in two passes: modulators (whose
// feedback makes each sample wait for the last) run side by side so that their chains overlap in
// the processor (modulators.cpp), then the carriers, which only read their modulators' finished
// outputs: the loud phase-modulated ones all together, a sample at a time, the others one by one
// (two_operator.cpp).
// Operators known to be silent for the whole block (SlotSignals::silent) take cheaper paths: their
// output is 0 or -1 by the phase alone (modulators.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "opl2/block.h"

namespace opl2 {

struct ModulatorLane {
  const uint16_t* waveform;
  const uint16_t* waveform_wrapped;  // entry p: waveform[p mod 1024], for p from -kWrappedBefore
  const int16_t* silent_output;
  bool sine;                // waveform 0, the only one whose silent output is not always 0
  uint32_t feedback_shift;  // 9 - FB
  int feedback_mask;        // 0 for FB = 0 (no self-modulation), else all ones
  const SlotSignals* signals;
  OutputHistory* outputs;  // the operator's previous two outputs; gets the block's after them
};

inline ModulatorLane MakeModulatorLane(const Chip& chip, const Tables& tables, const Operator& op,
                                       uint32_t feedback, const SlotSignals* signals,
                                       OutputHistory* outputs) {
  return {WaveformOf(chip, tables, op),
          tables.waveform_wrapped[WaveformIndexOf(chip, op)].data() + kWrappedBefore,
          SilentOutputOf(chip, tables, op),
          WaveformIndexOf(chip, op) == 0,
          feedback == 0 ? 0u : 9 - feedback,
          feedback == 0 ? 0 : -1,
          signals,
          outputs};
}

// Channels 0..5 and the bass drum on channel 6: the two-operator voices in rhythm mode.
inline constexpr int kRhythmModeVoices = 7;

// Runs the modulators of `lane_count` (up to kChannelCount) channels over the block.
void RunModulators(const Tables& tables, const ModulatorLane* lanes, int lane_count, size_t count);

struct CarrierJob {
  const uint16_t* waveform;
  const int16_t* silent_output;
  bool sine;  // waveform 0, the only one whose silent output is not always 0
  // Its output depends on the phase alone (SlotSignals::silent, or an envelope off all block on
  // the YM3812, whose silent_output is then all 0).
  bool silent;
  const SlotSignals* signals;
  Operator* op;  // reads and updates the operator's last two outputs
  // The modulator output the carrier hears at sample i is heard[i].
  const int16_t* heard;
  bool modulated;   // CON = 0: the heard output modulates the phase; else (CON = 1) it is not
  bool add_heard;   // CON = 1 and the heard output joins the sum here (the OPL3 profile)
  bool percussion;  // the bass drum, whose output the chip doubles
  // 1 for slots 15..17 on the YM3812: their output of sample i enters the mix of sample i + 1.
  uint32_t delay;
};

// Runs one carrier and adds its channel's output into sum (at sample i + job.delay: `sum` has
// room for count + 1 samples).
void RunCarrier(const Tables& tables, const CarrierJob& job, size_t count, int32_t* sum);

// True for the carriers RunLoudCarriers takes: loud, phase-modulated, not the bass drum.
inline bool RunsWithOtherCarriers(const CarrierJob& job) {
  return !job.silent && job.modulated && !job.percussion;
}

// Runs `job_count` (up to kChannelCount) carriers that RunsWithOtherCarriers, all of one sample
// together, and adds their outputs into sum.
void RunLoudCarriers(const Tables& tables, const CarrierJob* jobs, int job_count, size_t count,
                     int32_t* sum);

// YM3812: takes a carrier's output back out of the sum at the samples where its envelope is off
// (for a carrier off for only part of the block; one off all block runs with a silent output of
// 0).
void RemoveOffCarrierOutputs(const CarrierJob& job, size_t count, int32_t* sum);

// YM3812, CON = 1: adds the modulator's outputs (heard) into the sum where its envelope is on.
void AddModulatorOutputs(const int16_t* heard, const SlotSignals& modulator, size_t count,
                         int32_t* sum);

}  // namespace opl2
