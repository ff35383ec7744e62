// Sample generation.
//
// Within a sample the chip visits slots 0..17 in turn, but the only couplings between slots are a
// carrier hearing its own modulator, the rhythm voices sharing phase bits and the noise register,
// and the CSM key. None of these cross a melodic channel's boundary, and the timers do not depend
// on the sound. So a block of samples is made in passes: first the per-sample globals (envelope
// counter, vibrato and tremolo positions, timers and CSM keys), then each melodic channel over the
// whole block with its two operators held in locals, then the rhythm section sample by sample,
// then the mix. The result is identical to visiting the slots in order for every sample.
#include <algorithm>

#include "pc/opl2/dac.h"
#include "pc/opl2/envelope.h"
#include "pc/opl2/layout.h"
#include "pc/opl2/noise.h"
#include "pc/opl2/opl2.h"
#include "pc/opl2/tables.h"

namespace opl2 {

namespace {

constexpr size_t kBlockSamples = 256;

// What every slot of one sample shares, for each sample of a block.
struct BlockGlobals {
  size_t count;
  const uint8_t* envelope_steps[kBlockSamples];  // step code per effective rate
  uint8_t vibrato_position[kBlockSamples];       // 0..7, one step per 1024 samples
  uint8_t tremolo[kBlockSamples];                // TREM in EG units
  uint8_t csm_key[kBlockSamples];                // all channels keyed by a CSM pulse
};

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

inline uint8_t TremoloFor(uint64_t n, bool deep) {
  const uint32_t position = static_cast<uint32_t>((n >> 6) % 210);
  const uint32_t triangle = std::min(position, 210 - position);
  return static_cast<uint8_t>(triangle >> (deep ? 2 : 4));
}

// Fills the globals for samples chip.sample_index .. + count and runs the end-of-sample updates
// (tremolo for the next sample, counters, timers) for all of them.
void AdvanceGlobals(Chip& chip, const Tables& tables, BlockGlobals& globals) {
  const bool deep_tremolo = chip.deep_tremolo != 0;
  for (size_t i = 0; i < globals.count; ++i) {
    const uint64_t n = chip.sample_index;
    globals.envelope_steps[i] = tables.envelope_step[EnvelopeClock::ForSample(n).Row()].data();
    globals.vibrato_position[i] = static_cast<uint8_t>((n >> 10) & 7);
    globals.tremolo[i] = chip.tremolo;
    globals.csm_key[i] = chip.csm_key;

    // End of sample n.
    chip.tremolo = TremoloFor(n + 1, deep_tremolo);
    chip.sample_index = n + 1;
    chip.csm_key = 0;
    if (chip.timer1.running && ++chip.timer1.prescaler == 4) {
      chip.timer1.prescaler = 0;
      if (TickTimer(chip.timer1) && chip.composite_sine_mode) chip.csm_key = 1;
    }
    // Timer 2's /16 prescaler runs freely, so its first period after a start may be short.
    if (chip.timer2.running && (n & 15) == 15) TickTimer(chip.timer2);
  }
}

// Stages 2 and 3 of a slot: the attenuation from the level before this sample's update, the
// envelope update, and the phase accumulator. Returns the attenuation; `phase` gets the 10-bit
// waveform phase from before this sample's increment.
[[gnu::always_inline]] inline uint32_t EnvelopeAndPhase(Operator& op, bool key,
                                                        const BlockGlobals& globals, size_t i,
                                                        uint32_t& phase) {
  const uint32_t attenuation =
      op.envelope + op.base_attenuation + (op.tremolo_on ? globals.tremolo[i] : 0u);
  const bool restart = UpdateEnvelope(op, key, globals.envelope_steps[i]);
  phase = op.phase >> 9;
  op.phase = ((restart ? 0 : op.phase) + op.phase_increment[globals.vibrato_position[i]]) & 0x7FFFF;
  return attenuation;
}

// Stage 4: the waveform through the log-sine and exponent ROMs. Negative halves come out as the
// complement (-M - 1), so a silent sine reads -1 there.
[[gnu::always_inline]] inline int Emit(Operator& op, const uint16_t* waveform, int phase_input,
                                       uint32_t attenuation, const uint16_t* magnitudes) {
  const uint32_t entry = waveform[static_cast<uint32_t>(phase_input) & 1023];
  const uint32_t exponent = std::min<uint32_t>((entry & 0x1FFF) + 8 * attenuation, 8191);
  const int magnitude = magnitudes[exponent & 255] >> (exponent >> 8);
  const int output = (entry & kWaveformNegative) ? ~magnitude : magnitude;
  op.output_2 = op.output_1;
  op.output_1 = static_cast<int16_t>(output);
  return output;
}

// Stage 1 of a modulator: the sum of its last two outputs, scaled by FB.
[[gnu::always_inline]] inline int FeedbackInput(const Operator& op, uint32_t feedback) {
  if (feedback == 0) return 0;
  return (op.output_1 + op.output_2) >> (9 - feedback);
}

inline const uint16_t* WaveformOf(const Chip& chip, const Tables& tables, const Operator& op) {
  return tables.waveform[chip.waveform_select_enable ? op.waveform : 0].data();
}

// Bits 2, 3, 7 and 8 of the hi-hat operator's own phase, packed as bits 0..3.
inline uint8_t CaptureHiHatBits(uint32_t phase) {
  return static_cast<uint8_t>(((phase >> 2) & 1) | (((phase >> 3) & 1) << 1) |
                              (((phase >> 7) & 1) << 2) | (((phase >> 8) & 1) << 3));
}

// Bits 3 and 5 of the top cymbal operator's own phase, packed as bits 0..1.
inline uint8_t CaptureCymbalBits(uint32_t phase) {
  return static_cast<uint8_t>(((phase >> 3) & 1) | (((phase >> 5) & 1) << 1));
}

// The square-wave selector the hi-hat and the top cymbal share.
inline int RhythmPhaseSelect(uint8_t hihat_bits, uint8_t cymbal_bits) {
  const int h2 = hihat_bits & 1, h3 = (hihat_bits >> 1) & 1, h7 = (hihat_bits >> 2) & 1;
  const int t3 = cymbal_bits & 1, t5 = (cymbal_bits >> 1) & 1;
  return (h2 ^ h7) | (h3 ^ t5) | (t3 ^ t5);
}

// Melodic channels first .. first + kCount - 1 over the block, added into `sum`. Several channels
// run side by side so that their independent feedback and modulation chains overlap in the
// processor; their operators live in locals meanwhile.
template <int kCount>
void RunMelodicChannels(Chip& chip, const Tables& tables, int first, const BlockGlobals& globals,
                        int32_t* sum) {
  Operator modulator[kCount];
  Operator carrier[kCount];
  const uint16_t* modulator_wave[kCount];
  const uint16_t* carrier_wave[kCount];
  uint32_t feedback[kCount];
  bool key_on[kCount];
  bool additive[kCount];
  int slot[kCount];
  for (int k = 0; k < kCount; ++k) {
    const Channel& channel = chip.channels[first + k];
    slot[k] = ModulatorSlotOfChannel(first + k);
    modulator[k] = chip.operators[slot[k]];
    carrier[k] = chip.operators[slot[k] + 3];
    modulator_wave[k] = WaveformOf(chip, tables, modulator[k]);
    carrier_wave[k] = WaveformOf(chip, tables, carrier[k]);
    feedback[k] = channel.feedback;
    key_on[k] = channel.key_on != 0;
    additive[k] = channel.additive != 0;
  }
  const uint16_t* magnitudes = tables.magnitude.data();
  const bool delayed = chip.options.ym3812_modulator_delay;

  for (size_t i = 0; i < globals.count; ++i) {
    int32_t mix = 0;
    for (int k = 0; k < kCount; ++k) {
      const bool key = key_on[k] || globals.csm_key[i];
      const int previous_modulator_output = modulator[k].output_1;
      const int self_modulation = FeedbackInput(modulator[k], feedback[k]);
      uint32_t modulator_phase, carrier_phase;
      const uint32_t modulator_attenuation =
          EnvelopeAndPhase(modulator[k], key, globals, i, modulator_phase);
      const uint32_t carrier_attenuation =
          EnvelopeAndPhase(carrier[k], key, globals, i, carrier_phase);
      // The hi-hat slot's phase bits are captured every sample, rhythm mode or not.
      if (slot[k] == kHiHatSlot) chip.hihat_bits = CaptureHiHatBits(modulator_phase);
      const int modulator_output =
          Emit(modulator[k], modulator_wave[k], static_cast<int>(modulator_phase) + self_modulation,
               modulator_attenuation, magnitudes);
      const int heard = delayed ? previous_modulator_output : modulator_output;
      const int carrier_output = Emit(carrier[k], carrier_wave[k],
                                      static_cast<int>(carrier_phase) + (additive[k] ? 0 : heard),
                                      carrier_attenuation, magnitudes);
      mix += additive[k] ? heard + carrier_output : carrier_output;
    }
    sum[i] += mix;
  }
  for (int k = 0; k < kCount; ++k) {
    chip.operators[slot[k]] = modulator[k];
    chip.operators[slot[k] + 3] = carrier[k];
  }
}

// The noise register is clocked once per slot, plus once per slot of the OPL3's silent second
// bank in the reference profile; the hi-hat reads it at slot 13 and the snare at slot 16.
struct NoiseReads {
  int hihat;
  int snare;
};

inline NoiseReads ClockNoiseForSample(Chip& chip) {
  uint32_t noise = ClockNoise(chip.noise, kHiHatSlot);
  const int hihat = static_cast<int>(noise & 1);
  noise = ClockNoise(noise, kSnareDrumSlot - kHiHatSlot);
  const int snare = static_cast<int>(noise & 1);
  chip.noise = chip.options.ym3812_noise_clocks ? ClockNoise(noise, 18 - kSnareDrumSlot)
                                                : ClockNoise(noise, 36 - kSnareDrumSlot);
  return {hihat, snare};
}

// Slots 12..17 as the five percussion voices over the block, sample by sample; channels 6, 7
// and 8 are added into `sum`.
void RunRhythmChannels(Chip& chip, const Tables& tables, const BlockGlobals& globals,
                       int32_t* sum) {
  auto& ops = chip.operators;
  const Channel& bass = chip.channels[6];
  const uint8_t drums = chip.rhythm_keys;
  const uint16_t* magnitudes = tables.magnitude.data();
  const uint16_t* wave[kOperatorCount];
  for (int s = kBassDrumModulatorSlot; s <= kTopCymbalSlot; ++s) {
    wave[s] = WaveformOf(chip, tables, ops[s]);
  }

  for (size_t i = 0; i < globals.count; ++i) {
    const NoiseReads noise = ClockNoiseForSample(chip);
    const bool csm = globals.csm_key[i] != 0;
    const bool key_bass = bass.key_on || csm || (drums & kBassDrumKey);
    const bool key7 = chip.channels[7].key_on || csm;
    const bool key8 = chip.channels[8].key_on || csm;

    uint32_t phase[kOperatorCount];
    uint32_t att[kOperatorCount];
    att[12] = EnvelopeAndPhase(ops[12], key_bass, globals, i, phase[12]);
    att[13] = EnvelopeAndPhase(ops[13], key7 || (drums & kHiHatKey), globals, i, phase[13]);
    att[14] = EnvelopeAndPhase(ops[14], key8 || (drums & kTomTomKey), globals, i, phase[14]);
    att[15] = EnvelopeAndPhase(ops[15], key_bass, globals, i, phase[15]);
    att[16] = EnvelopeAndPhase(ops[16], key7 || (drums & kSnareDrumKey), globals, i, phase[16]);
    att[17] = EnvelopeAndPhase(ops[17], key8 || (drums & kTopCymbalKey), globals, i, phase[17]);

    // Bass drum: an ordinary two-operator voice, except that CON = 1 mutes the modulator.
    const int feedback = FeedbackInput(ops[12], bass.feedback);
    const int bd_modulator =
        Emit(ops[12], wave[12], static_cast<int>(phase[12]) + feedback, att[12], magnitudes);
    const int bd_modulation = bass.additive ? 0 : bd_modulator;
    const int bass_drum =
        Emit(ops[15], wave[15], static_cast<int>(phase[15]) + bd_modulation, att[15], magnitudes);

    // Hi-hat: its own phase bits with the cymbal bits of the previous sample, and noise.
    chip.hihat_bits = CaptureHiHatBits(phase[13]);
    const int select_hh = RhythmPhaseSelect(chip.hihat_bits, chip.cymbal_bits);
    const int hihat =
        Emit(ops[13], wave[13], 512 * select_hh + ((select_hh ^ noise.hihat) ? 0x0D0 : 0x034),
             att[13], magnitudes);

    const int tom = Emit(ops[14], wave[14], static_cast<int>(phase[14]), att[14], magnitudes);

    const int h8 = (chip.hihat_bits >> 3) & 1;
    const int snare =
        Emit(ops[16], wave[16], 512 * h8 + 256 * (h8 ^ noise.snare), att[16], magnitudes);

    // Top cymbal: this sample's hi-hat and cymbal bits.
    chip.cymbal_bits = CaptureCymbalBits(phase[17]);
    const int select_tc = RhythmPhaseSelect(chip.hihat_bits, chip.cymbal_bits);
    const int cymbal = Emit(ops[17], wave[17], 512 * select_tc + 0x080, att[17], magnitudes);

    // The percussion channels' outputs are doubled inside the chip.
    sum[i] += 2 * bass_drum + 2 * (hihat + snare) + 2 * (tom + cymbal);
  }
}

void GenerateBlock(Chip& chip, const Tables& tables, int16_t* out, size_t count) {
  BlockGlobals globals;
  globals.count = count;
  AdvanceGlobals(chip, tables, globals);

  int32_t sum[kBlockSamples] = {};
  if (chip.rhythm_mode) {
    RunMelodicChannels<6>(chip, tables, 0, globals, sum);
    RunRhythmChannels(chip, tables, globals, sum);
  } else {
    RunMelodicChannels<9>(chip, tables, 0, globals, sum);
    for (size_t i = 0; i < count; ++i) ClockNoiseForSample(chip);
  }

  for (size_t i = 0; i < count; ++i) {
    const int16_t sample = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
    out[i] = chip.options.dac_output ? QuantiseForDac(sample) : sample;
  }
}

}  // namespace

void Generate(Chip& chip, int16_t* out, size_t count) {
  const Tables& tables = GetTables();
  while (count > 0) {
    const size_t n = std::min(count, kBlockSamples);
    GenerateBlock(chip, tables, out, n);
    out += n;
    count -= n;
  }
}

}  // namespace opl2
