// The waveform stages of two-operator voices over a block, split in two passes: modulators (whose
// feedback makes each sample wait for the last) run side by side so that their chains overlap in
// the processor, then each carrier runs alone, as it only reads its modulator's finished outputs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/opl2/block.h"

namespace opl2 {

struct ModulatorLane {
  const uint16_t* waveform;
  uint32_t feedback_shift;  // 9 - FB
  int feedback_mask;        // 0 for FB = 0 (no self-modulation), else all ones
};

inline ModulatorLane MakeModulatorLane(const uint16_t* waveform, uint32_t feedback) {
  return {waveform, feedback == 0 ? 0u : 9 - feedback, feedback == 0 ? 0 : -1};
}

// Runs kCount modulators side by side: lane k reads signals[k] and appends its outputs to
// outputs[k], whose first two entries hold the operator's previous outputs.
template <int kCount>
void RunModulators(const Tables& tables, const ModulatorLane* lanes, const SlotSignals* signals,
                   OutputHistory* outputs, size_t count);

struct CarrierJob {
  const uint16_t* waveform;
  const SlotSignals* signals;
  OutputHistory* outputs;  // the operator's previous two outputs; gets the block's
  // The modulator output the carrier hears at sample i is heard[i].
  const int16_t* heard;
  bool modulated;   // CON = 0: the heard output modulates the phase; else (CON = 1) it joins
                    // the sum, except in the bass drum, which mutes it
  bool percussion;  // the bass drum, whose output the chip doubles
};

// Runs one carrier and adds its channel's output into sum.
void RunCarrier(const Tables& tables, const CarrierJob& job, size_t count, int32_t* sum);

}  // namespace opl2
