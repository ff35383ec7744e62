// Short calls, one sample at a time. The block passes pay a set-up per block (the globals' sets
// and runs, every slot's signals, the voice lanes) that only pays off over many samples; a caller
// that places a write before every sample or two would pay it for each. Here every slot runs its
// four stages once per sample, in the order of the chip's own visit, and what stays constant over
// the call (keys, waveforms, the voices' routing) is looked up once.
#include "opl2/sample_by_sample.h"

#include <algorithm>

#include "opl2/dac.h"
#include "opl2/layout.h"
#include "opl2/noise.h"
#include "opl2/rhythm.h"
#include "opl2/two_operator.h"

namespace opl2 {

namespace {

struct SlotStages {
  uint32_t attenuation_log;
  uint32_t phase;  // waveform phase before this sample's increment
  // YM3812: the envelope is off (not attacking, not restarting now, level at 504 or more), so the
  // operator adds nothing to the mix.
  bool off;
};

// Stages 2 and 3 of one slot for sample n: its envelope clock row `steps`, vibrato position
// `vibrato`, tremolo value `tremolo`, and the key the envelope generator sees.
[[gnu::always_inline]] inline SlotStages RunSlot(Operator& op, bool key, const uint8_t* steps,
                                                 uint32_t vibrato, uint32_t tremolo) {
  const uint32_t attenuation_log =
      AttenuationLog(op.envelope + op.base_attenuation + (op.tremolo_on ? tremolo : 0));
  const bool quiet = op.state != EnvelopeState::kAttack && op.envelope >= kSnapLevel;
  const bool restart = UpdateEnvelope(op, key, steps);
  const uint32_t phase = op.phase;
  op.phase = ((restart ? 0 : phase) + op.phase_increment[vibrato]) & 0x7FFFF;
  return {attenuation_log, phase >> 9, quiet && !restart};
}

inline void PushOutput(Operator& op, int output) {
  op.output_2 = op.output_1;
  op.output_1 = static_cast<int16_t>(output);
}

// One tick of each running timer at the end of sample n; returns true when timer 1 overflowed.
// The YM3812's /4 prescaler of timer 1 runs freely; the OPL3 profile's restarts with the timer.
template <bool kYm3812>
inline bool TickTimersAfter(Chip& chip, uint64_t n) {
  bool overflow = false;
  Timer& timer1 = chip.timer1;
  if (timer1.running) {
    const bool tick = kYm3812 ? (n & 3) == 3 : timer1.prescaler == 3;
    if (tick) overflow = TickTimer(timer1);
    timer1.prescaler = static_cast<uint8_t>((timer1.prescaler + 1) & 3);
  }
  if (chip.timer2.running && (n & 15) == 15) TickTimer(chip.timer2);
  return overflow;
}

template <bool kYm3812>
void GenerateSamples(Chip& chip, const Tables& tables, int16_t* out, size_t count) {
  const bool rhythm = chip.rhythm_mode != 0;
  const int voice_count = rhythm ? kRhythmModeVoices : kChannelCount;
  const uint32_t waveform_mask = kYm3812 || chip.waveform_select_enable ? 3 : 0;
  const auto waveform_of = [&](const Operator& op) {
    return tables.waveform[op.waveform & waveform_mask].data();
  };
  const bool deep_tremolo = chip.deep_tremolo != 0;
  const int noise_clocks = kYm3812 ? kYm3812NoiseClocksPerSample : kNoiseClocksPerSample;
  const int cymbal_phase = kYm3812 ? 0x100 : 0x080;
  const uint8_t rhythm_keys = chip.rhythm_keys;  // 0 outside rhythm mode
  const int rhythm_weight = rhythm ? 2 : 1;      // rhythm mode doubles slots 15..17 (and 13, 14)
  const bool dac = chip.options.dac_output();
  auto& ops = chip.operators;
  // What an operator puts into the mix: on the YM3812 nothing while its envelope is off.
  const auto heard_of = [](int output, bool off) { return kYm3812 && off ? 0 : output; };

  for (size_t i = 0; i < count; ++i) {
    const uint64_t n = chip.sample_index;
    const uint32_t tremolo = chip.tremolo;
    const bool csm_key = chip.csm_key != 0;
    const uint64_t envelope_sample = kYm3812 ? Ym3812EnvelopeSample(n) : n;
    const uint8_t* steps =
        tables.envelope_step[EnvelopeClock::ForSample(envelope_sample).Row()].data();
    const uint32_t vibrato = static_cast<uint32_t>((n >> 10) & 7);
    const bool held_writes = kYm3812 && chip.frequency_writes_held != 0;

    int32_t sum = 0;
    int32_t late = 0;          // YM3812: slots 15..17's part, which the next sample's mix takes
    uint32_t hihat_phase = 0;  // the hi-hat slot's, captured every sample
#pragma GCC unroll 9
    for (int c = 0; c < voice_count; ++c) {
      const Channel& channel = chip.channels[c];
      // Channel 6 is the bass drum in rhythm mode, keyed by its rhythm bit too.
      const bool bass_drum = rhythm && c == 6;
      const bool key =
          channel.key_on || csm_key || (bass_drum && (rhythm_keys & kBassDrumKey) != 0);
      const int m = ModulatorSlotOfChannel(c);
      Operator& modulator = ops[m];
      Operator& carrier = ops[m + 3];

      const SlotStages mod = RunSlot(modulator, key, steps, vibrato, tremolo);
      const int feedback = channel.feedback;
      const int self_modulation =
          feedback == 0 ? 0 : (modulator.output_2 + modulator.output_1) >> (9 - feedback);
      const int mod_out =
          OperatorOutput(tables, waveform_of(modulator),
                         static_cast<int>(mod.phase) + self_modulation, mod.attenuation_log);
      PushOutput(modulator, mod_out);
      if (m == kHiHatSlot) hihat_phase = mod.phase;

      // YM3812: a held frequency write to channels 0..2 reaches the channel once its modulator
      // (slot c) has run, so the carrier already sees it.
      bool carrier_key = key;
      if (kYm3812 && c < 3 && held_writes) {
        ApplyHeldFrequencyWrites(chip, c);
        carrier_key = channel.key_on || csm_key;
      }
      const SlotStages car = RunSlot(carrier, carrier_key, steps, vibrato, tremolo);
      const bool modulated = channel.additive == 0;
      const int car_out = OperatorOutput(tables, waveform_of(carrier),
                                         static_cast<int>(car.phase) + (modulated ? mod_out : 0),
                                         car.attenuation_log);
      PushOutput(carrier, car_out);
      const int car_heard = heard_of(car_out, car.off);
      const int mod_heard = modulated || bass_drum ? 0 : heard_of(mod_out, mod.off);
      sum += mod_heard;  // CON = 1 mutes the bass drum's modulator
      if (kYm3812 && c >= 6) {
        late += car_heard;
      } else {
        sum += (bass_drum ? 2 : 1) * car_heard;
      }
    }

    if (rhythm) {
      const bool key7 = chip.channels[7].key_on || csm_key;
      const bool key8 = chip.channels[8].key_on || csm_key;
      const SlotStages hihat_in =
          RunSlot(ops[kHiHatSlot], key7 || (rhythm_keys & kHiHatKey), steps, vibrato, tremolo);
      const SlotStages tom_in =
          RunSlot(ops[kTomTomSlot], key8 || (rhythm_keys & kTomTomKey), steps, vibrato, tremolo);
      const SlotStages snare_in = RunSlot(
          ops[kSnareDrumSlot], key7 || (rhythm_keys & kSnareDrumKey), steps, vibrato, tremolo);
      const SlotStages cymbal_in = RunSlot(
          ops[kTopCymbalSlot], key8 || (rhythm_keys & kTopCymbalKey), steps, vibrato, tremolo);
      const NoiseReads noise_bits = ClockNoiseForSample(chip.noise, noise_clocks);

      // As in RunNoisePercussion.
      chip.hihat_bits = CaptureHiHatBits(hihat_in.phase);
      const int select_hh = RhythmPhaseSelect(chip.hihat_bits, chip.cymbal_bits);
      const int hihat =
          OperatorOutput(tables, waveform_of(ops[kHiHatSlot]),
                         512 * select_hh + ((select_hh ^ noise_bits.hihat) ? 0x0D0 : 0x034),
                         hihat_in.attenuation_log);
      const int tom = OperatorOutput(tables, waveform_of(ops[kTomTomSlot]),
                                     static_cast<int>(tom_in.phase), tom_in.attenuation_log);
      const int h8 = (chip.hihat_bits >> 3) & 1;
      const int snare =
          OperatorOutput(tables, waveform_of(ops[kSnareDrumSlot]),
                         512 * h8 + 256 * (h8 ^ noise_bits.snare), snare_in.attenuation_log);
      chip.cymbal_bits = CaptureCymbalBits(cymbal_in.phase);
      const int select_tc = RhythmPhaseSelect(chip.hihat_bits, chip.cymbal_bits);
      const int cymbal = OperatorOutput(tables, waveform_of(ops[kTopCymbalSlot]),
                                        512 * select_tc + cymbal_phase, cymbal_in.attenuation_log);
      PushOutput(ops[kHiHatSlot], hihat);
      PushOutput(ops[kTomTomSlot], tom);
      PushOutput(ops[kSnareDrumSlot], snare);
      PushOutput(ops[kTopCymbalSlot], cymbal);
      sum += 2 * (heard_of(hihat, hihat_in.off) + heard_of(tom, tom_in.off));
      const int late_drums = heard_of(snare, snare_in.off) + heard_of(cymbal, cymbal_in.off);
      if (kYm3812) {
        late += late_drums;
      } else {
        sum += 2 * late_drums;
      }
    } else {
      chip.hihat_bits = CaptureHiHatBits(hihat_phase);
      chip.noise = ClockNoise(chip.noise, noise_clocks);
    }
    if (kYm3812) {
      // The writes through the aliases, after slots 9..11: channels 0..2 see them from the next
      // sample on.
      if (held_writes) {
        for (int slot = 9; slot <= 11; ++slot) ApplyHeldFrequencyWrites(chip, slot);
      }
      sum += rhythm_weight * chip.late_slots_output;
      chip.late_slots_output = late;
    }

    // End of the sample: tremolo for the next one, timers, a CSM pulse for the next one.
    chip.tremolo = TremoloFor(n + 1, deep_tremolo);
    chip.csm_key = 0;
    if (TickTimersAfter<kYm3812>(chip, n) && chip.composite_sine_mode) chip.csm_key = 1;
    chip.sample_index = n + 1;

    const int16_t sample = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
    out[i] = dac ? QuantiseForDac(sample) : sample;
  }
}

}  // namespace

void GenerateSampleBySample(Chip& chip, const Tables& tables, int16_t* out, size_t count) {
  if (chip.options.ym3812()) {
    GenerateSamples<true>(chip, tables, out, count);
  } else {
    GenerateSamples<false>(chip, tables, out, count);
  }
}

}  // namespace opl2
