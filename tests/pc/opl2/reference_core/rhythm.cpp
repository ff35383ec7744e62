/*
 * Renders a block of four percussion voices and mixes them into the caller's running sum. Noise,
 * the captured phase bits and the operators' output histories are loaded from the chip on entry,
 * carried through the loop in locals and stored back at the end, so consecutive blocks join up.
 * Within a sample the order matters: the noise is clocked first, the hi-hat reads the cymbal bits
 * left by the sample before, and the cymbal then replaces them.
 */
#include "rhythm.h"

#include "layout.h"
#include "noise.h"

namespace opl2_reference {

namespace {

// The square-wave selector the hi-hat and the top cymbal share.
inline int RhythmPhaseSelect(uint8_t hihat_bits, uint8_t cymbal_bits) {
  // The inputs are packed, so positions differ from phase bits: bit 2 of hihat_bits is phase bit
  // 7. With hihat_bits 0b0101 and cymbal_bits 0, h2 and h7 cancel and the result is 0; with 0b0001
  // it is 1. The packed phase bit 8 is not used here.
  const int h2 = hihat_bits & 1, h3 = (hihat_bits >> 1) & 1, h7 = (hihat_bits >> 2) & 1;
  const int t3 = cymbal_bits & 1, t5 = (cymbal_bits >> 1) & 1;
  return (h2 ^ h7) | (h3 ^ t5) | (t3 ^ t5);
}

// The noise register is clocked once per slot; the hi-hat reads it at slot 13 and the snare at
// slot 16.
struct NoiseReads {
  int hihat;
  int snare;
};

// The three steps add up to clocks_per_sample: 13 + 3 + 20 for 36 clocks, or 13 + 3 + 2 for 18.
// The register is updated in place, so the next sample continues from it.
inline NoiseReads ClockNoiseForSample(uint32_t& noise, int clocks_per_sample) {
  noise = ClockNoise(noise, kHiHatSlot);
  const int hihat = static_cast<int>(noise & 1);
  noise = ClockNoise(noise, kSnareDrumSlot - kHiHatSlot);
  const int snare = static_cast<int>(noise & 1);
  noise = ClockNoise(noise, clocks_per_sample - kSnareDrumSlot);
  return {hihat, snare};
}

}  // namespace

void RunNoisePercussion(Chip& chip, const Tables& tables, const SlotSignals& hihat_in,
                        const SlotSignals& tom_in, const SlotSignals& snare_in,
                        const SlotSignals& cymbal_in, size_t count, int32_t* sum) {
  auto& ops = chip.operators;
  const uint16_t* hihat_wave = WaveformOf(chip, tables, ops[kHiHatSlot]);
  const uint16_t* tom_wave = WaveformOf(chip, tables, ops[kTomTomSlot]);
  const uint16_t* snare_wave = WaveformOf(chip, tables, ops[kSnareDrumSlot]);
  const uint16_t* cymbal_wave = WaveformOf(chip, tables, ops[kTopCymbalSlot]);
  const int clocks_per_sample =
      chip.options.ym3812_noise_clocks ? kYm3812NoiseClocksPerSample : kNoiseClocksPerSample;

  OutputHistory hihat_out, tom_out, snare_out, cymbal_out;
  hihat_out.LoadFrom(ops[kHiHatSlot]);
  tom_out.LoadFrom(ops[kTomTomSlot]);
  snare_out.LoadFrom(ops[kSnareDrumSlot]);
  cymbal_out.LoadFrom(ops[kTopCymbalSlot]);

  uint32_t noise = chip.noise;
  uint8_t hihat_bits = chip.hihat_bits;
  uint8_t cymbal_bits = chip.cymbal_bits;
  for (size_t i = 0; i < count; ++i) {
    const NoiseReads noise_bits = ClockNoiseForSample(noise, clocks_per_sample);

    // Hi-hat: its own phase bits with the cymbal bits of the previous sample, and noise.
    hihat_bits = CaptureHiHatBits(hihat_in.phase[i]);
    const int select_hh = RhythmPhaseSelect(hihat_bits, cymbal_bits);
    // The selector picks the half wave and its XOR with the noise picks the place within it: 52 or
    // 208 when select_hh is 0, 720 or 564 when it is 1, for noise 0 and 1 in turn.
    const int hihat = OperatorOutput(
        tables, hihat_wave, 512 * select_hh + ((select_hh ^ noise_bits.hihat) ? 0x0D0 : 0x034),
        hihat_in.attenuation_log[i]);

    const int tom = OperatorOutput(tables, tom_wave, tom_in.phase[i], tom_in.attenuation_log[i]);

    const int h8 = (hihat_bits >> 3) & 1;
    // Phase bit 8 of the hi-hat, not the snare's own phase, sets the half. The phases are 0 or 256
    // with h8 clear and 768 or 512 with h8 set, for noise 0 and 1.
    const int snare = OperatorOutput(tables, snare_wave, 512 * h8 + 256 * (h8 ^ noise_bits.snare),
                                     snare_in.attenuation_log[i]);

    // Top cymbal: this sample's hi-hat and cymbal bits.
    cymbal_bits = CaptureCymbalBits(cymbal_in.phase[i]);
    const int select_tc = RhythmPhaseSelect(hihat_bits, cymbal_bits);
    const int cymbal =
        OperatorOutput(tables, cymbal_wave, 512 * select_tc + 0x080, cymbal_in.attenuation_log[i]);

    // New outputs start at index 2, behind the history's first two entries.
    hihat_out.value[i + 2] = static_cast<int16_t>(hihat);
    tom_out.value[i + 2] = static_cast<int16_t>(tom);
    snare_out.value[i + 2] = static_cast<int16_t>(snare);
    cymbal_out.value[i + 2] = static_cast<int16_t>(cymbal);
    sum[i] += 2 * (hihat + snare) + 2 * (tom + cymbal);
  }
  chip.noise = noise;
  chip.hihat_bits = hihat_bits;
  chip.cymbal_bits = cymbal_bits;
  hihat_out.StoreTo(ops[kHiHatSlot], count);
  tom_out.StoreTo(ops[kTomTomSlot], count);
  snare_out.StoreTo(ops[kSnareDrumSlot], count);
  cymbal_out.StoreTo(ops[kTopCymbalSlot], count);
}

}  // namespace opl2_reference
