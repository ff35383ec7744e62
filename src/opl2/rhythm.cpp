#include "opl2/rhythm.h"

#include "opl2/layout.h"

namespace opl2 {

namespace {

// kToSum: adds the voices into `sum`; else gives their outputs in `outputs` (hi-hat, tom-tom,
// snare drum, cymbal).
template <bool kToSum>
void RunPercussion(Chip& chip, const Tables& tables, const SlotSignals& hihat_in,
                   const SlotSignals& tom_in, const SlotSignals& snare_in,
                   const SlotSignals& cymbal_in, size_t count, int32_t* sum,
                   OutputHistory* outputs) {
  auto& ops = chip.operators;
  const uint16_t* hihat_wave = WaveformOf(chip, tables, ops[kHiHatSlot]);
  const uint16_t* tom_wave = WaveformOf(chip, tables, ops[kTomTomSlot]);
  const uint16_t* snare_wave = WaveformOf(chip, tables, ops[kSnareDrumSlot]);
  const uint16_t* cymbal_wave = WaveformOf(chip, tables, ops[kTopCymbalSlot]);
  const bool ym3812 = chip.options.ym3812();
  // A sample's clocks as one jump: the noise register's chain through the block is then a few
  // independent lookups a sample rather than the clocks' dependent steps. The hi-hat's and the
  // snare's reads, after 13 and 16 of them, are bits 13 and 16 of the register before.
  const auto& sample_jump = tables.noise_jump[ym3812 ? 1 : 0][0];
  // The cymbal's square wave: phase 0x080 on the OPL3, 0x100 (3 dB louder) on the YM3812.
  const int cymbal_phase = ym3812 ? 0x100 : 0x080;
  // On the YM3812 an operator adds nothing while its envelope is off, and the snare drum and the
  // cymbal (slots 16, 17) enter the next sample's mix.
  const auto heard = [&](const SlotSignals& in, size_t i, int output) {
    return ym3812 && in.OffAt(i) ? 0 : output;
  };
  const size_t late = ym3812 ? 1 : 0;

  OutputHistory own[4];
  OutputHistory* const out = kToSum ? own : outputs;
  OutputHistory& hihat_out = out[0];
  OutputHistory& tom_out = out[1];
  OutputHistory& snare_out = out[2];
  OutputHistory& cymbal_out = out[3];
  hihat_out.LoadFrom(ops[kHiHatSlot]);
  tom_out.LoadFrom(ops[kTomTomSlot]);
  snare_out.LoadFrom(ops[kSnareDrumSlot]);
  cymbal_out.LoadFrom(ops[kTopCymbalSlot]);

  uint32_t noise = chip.noise;
  uint8_t hihat_bits = chip.hihat_bits;
  uint8_t cymbal_bits = chip.cymbal_bits;
  for (size_t i = 0; i < count; ++i) {
    const NoiseReads noise_bits = {static_cast<int>((noise >> kHiHatSlot) & 1),
                                   static_cast<int>((noise >> kSnareDrumSlot) & 1)};
    noise = ApplyNoiseJump(sample_jump, noise);

    // Hi-hat: its own phase bits with the cymbal bits of the previous sample, and noise.
    hihat_bits = CaptureHiHatBits(hihat_in.phase[i]);
    const int select_hh = RhythmPhaseSelect(hihat_bits, cymbal_bits);
    const int hihat = OperatorOutput(
        tables, hihat_wave, 512 * select_hh + ((select_hh ^ noise_bits.hihat) ? 0x0D0 : 0x034),
        hihat_in.attenuation_log[i]);

    const int tom = OperatorOutput(tables, tom_wave, tom_in.phase[i], tom_in.attenuation_log[i]);

    const int h8 = (hihat_bits >> 3) & 1;
    const int snare = OperatorOutput(tables, snare_wave, 512 * h8 + 256 * (h8 ^ noise_bits.snare),
                                     snare_in.attenuation_log[i]);

    // Top cymbal: this sample's hi-hat and cymbal bits.
    cymbal_bits = CaptureCymbalBits(cymbal_in.phase[i]);
    const int select_tc = RhythmPhaseSelect(hihat_bits, cymbal_bits);
    const int cymbal = OperatorOutput(tables, cymbal_wave, 512 * select_tc + cymbal_phase,
                                      cymbal_in.attenuation_log[i]);

    hihat_out.value[i + 2] = static_cast<int16_t>(hihat);
    tom_out.value[i + 2] = static_cast<int16_t>(tom);
    snare_out.value[i + 2] = static_cast<int16_t>(snare);
    cymbal_out.value[i + 2] = static_cast<int16_t>(cymbal);
    if constexpr (kToSum) {
      sum[i] += 2 * (heard(hihat_in, i, hihat) + heard(tom_in, i, tom));
      sum[i + late] += 2 * (heard(snare_in, i, snare) + heard(cymbal_in, i, cymbal));
    }
  }
  chip.noise = noise;
  chip.hihat_bits = hihat_bits;
  chip.cymbal_bits = cymbal_bits;
  hihat_out.StoreTo(ops[kHiHatSlot], count);
  tom_out.StoreTo(ops[kTomTomSlot], count);
  snare_out.StoreTo(ops[kSnareDrumSlot], count);
  cymbal_out.StoreTo(ops[kTopCymbalSlot], count);
}

}  // namespace

void RunNoisePercussion(Chip& chip, const Tables& tables, const SlotSignals& hihat_in,
                        const SlotSignals& tom_in, const SlotSignals& snare_in,
                        const SlotSignals& cymbal_in, size_t count, int32_t* sum) {
  RunPercussion<true>(chip, tables, hihat_in, tom_in, snare_in, cymbal_in, count, sum, nullptr);
}

void RunNoisePercussionOutputs(Chip& chip, const Tables& tables, const SlotSignals& hihat_in,
                               const SlotSignals& tom_in, const SlotSignals& snare_in,
                               const SlotSignals& cymbal_in, size_t count, OutputHistory* outputs) {
  RunPercussion<false>(chip, tables, hihat_in, tom_in, snare_in, cymbal_in, count, nullptr,
                       outputs);
}

}  // namespace opl2
