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

#include "pc/opl2/block.h"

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
  const SlotSignals* signals;
  Operator* op;  // reads and updates the operator's last two outputs
  // The modulator output the carrier hears at sample i is heard[i].
  const int16_t* heard;
  bool modulated;   // CON = 0: the heard output modulates the phase; else (CON = 1) it joins
                    // the sum, except in the bass drum, which mutes it
  bool percussion;  // the bass drum, whose output the chip doubles
};

// Runs one carrier and adds its channel's output into sum.
void RunCarrier(const Tables& tables, const CarrierJob& job, size_t count, int32_t* sum);

// True for the carriers RunLoudCarriers takes: loud, phase-modulated, not the bass drum.
inline bool RunsWithOtherCarriers(const CarrierJob& job) {
  return !job.signals->silent && job.modulated && !job.percussion;
}

// Runs `job_count` (up to kChannelCount) carriers that RunsWithOtherCarriers, all of one sample
// together, and adds their outputs into sum.
void RunLoudCarriers(const Tables& tables, const CarrierJob* jobs, int job_count, size_t count,
                     int32_t* sum);

}  // namespace opl2
