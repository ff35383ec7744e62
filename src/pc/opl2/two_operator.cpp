/*
 * Turns phases and attenuations into operator outputs for a block, and mixes carriers into a
 * running sum. Outputs land two entries into a history whose first two entries must already hold
 * the preceding outputs, since modulator feedback reads them. A carrier's heard samples must be
 * complete before it runs.
 */
#include "pc/opl2/two_operator.h"

namespace opl2 {

namespace {

// The flags are compile-time constants, so the sample loop carries no per-voice branches.
template <bool kModulated, bool kAddHeard, int kWeight>
void RunCarrierAs(const Tables& tables, const CarrierJob& job, size_t count, int32_t* sum) {
  const uint16_t* waveform = job.waveform;
  const uint16_t* phase = job.signals->phase;
  const uint16_t* attenuation = job.signals->attenuation_log;
  const int16_t* heard = job.heard;
  int16_t* out = job.outputs->value + 2;
  for (size_t i = 0; i < count; ++i) {
    const int modulation = kModulated ? heard[i] : 0;
    const int output = OperatorOutput(tables, waveform, phase[i] + modulation, attenuation[i]);
    out[i] = static_cast<int16_t>(output);
    // Adds to what sum already holds. With output 100 and heard 30, an additive voice contributes
    // 130, the bass drum 200.
    sum[i] += kWeight * (kAddHeard ? output + heard[i] : output);
  }
}

}  // namespace

template <int kCount>
void RunModulators(const Tables& tables, const ModulatorLane* lanes, const SlotSignals* signals,
                   OutputHistory* outputs, size_t count) {
  ModulatorLane lane[kCount];
  for (int k = 0; k < kCount; ++k) lane[k] = lanes[k];
  for (size_t i = 0; i < count; ++i) {
#pragma GCC unroll 9
    for (int k = 0; k < kCount; ++k) {
      // The last two outputs sit just before this sample's place in the history.
      int16_t* history = outputs[k].value + i;
      // With history 600 and 424 and a shift of 2, this gives 256; a zero mask cancels feedback,
      // which no shift here would do.
      const int self_modulation =
          ((history[0] + history[1]) >> lane[k].feedback_shift) & lane[k].feedback_mask;
      // The next sample reads this as history[1], so samples must run in order; lanes are
      // independent within a sample.
      history[2] = static_cast<int16_t>(OperatorOutput(tables, lane[k].waveform,
                                                       signals[k].phase[i] + self_modulation,
                                                       signals[k].attenuation_log[i]));
    }
  }
}

// The template body is local to this source file, so another lane count needs its own
// instantiation here to link.
template void RunModulators<7>(const Tables&, const ModulatorLane*, const SlotSignals*,
                               OutputHistory*, size_t);
template void RunModulators<9>(const Tables&, const ModulatorLane*, const SlotSignals*,
                               OutputHistory*, size_t);

void RunCarrier(const Tables& tables, const CarrierJob& job, size_t count, int32_t* sum) {
  // Percussion is tested first because an unmodulated bass drum must drop the heard output rather
  // than add it.
  if (job.percussion) {
    if (job.modulated) {
      RunCarrierAs<true, false, 2>(tables, job, count, sum);
    } else {
      RunCarrierAs<false, false, 2>(tables, job, count, sum);
    }
  } else if (job.modulated) {
    RunCarrierAs<true, false, 1>(tables, job, count, sum);
  } else {
    RunCarrierAs<false, true, 1>(tables, job, count, sum);
  }
}

}  // namespace opl2
