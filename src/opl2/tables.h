// The chip's fixed tables: the two ROMs of the log-domain datapath, regenerated from their closed
// formulas, the lookups built from them for the sample loops, and the small multiplier and key
// scale level tables.
#pragma once

#include <array>
#include <cstdint>

namespace opl2 {

// From this exponent (attenuation in 1/256 octave) on an operator outputs 0: the 12-bit magnitude
// is shifted right by 12 or more octaves. Both parts of the exponent, the waveform's log value and
// 8 x the envelope's attenuation, are capped here, so their sum indexes a short table.
inline constexpr uint32_t kSilentExponent = 3072;
inline constexpr uint32_t kNegativeOutputs = 2 * kSilentExponent + 1;

inline constexpr int kWrappedBefore = 2048;
// Added to every output in Tables::biased_output: more than the largest magnitude (4,086), and a
// multiple of every feedback shift's 2^(9 - FB), so a sum of two biased outputs shifted down is
// the self-modulation plus (2 x kOutputBias) >> (9 - FB) exactly, and at most kWrappedBefore.
inline constexpr uint32_t kOutputBias = 4096;
inline constexpr int kWrappedAfter = 2048;
// 0..3 on every profile; 4..7 (alternating sine, camel sine, square, log saw) on the YMF262.
inline constexpr int kWaveformCount = 8;

struct Tables {
  // Attenuation of a quarter sine in 1/256-octave units, sampled at the middle of 256 steps.
  std::array<uint16_t, 256> log_sine;
  // 1024 * 2^(k/256): the exponent ROM (leading 1 and a 10-bit fraction).
  std::array<uint16_t, 256> exponent;
  // Per waveform and 10-bit phase: log attenuation (capped at kSilentExponent), plus
  // kNegativeOutputs in the negative half.
  std::array<std::array<uint16_t, 1024>, kWaveformCount> waveform;
  // The waveform entries again for phase inputs from -kWrappedBefore on, unmasked, as byte
  // offsets into biased_output: entry [w][kWrappedBefore + p] is 2 x waveform[w][p mod 1024]. A
  // modulator's phase plus its self-modulation (at most 2 x 4,085 >> 2 either way) always lands
  // inside, so the feedback chain needs no mask, and its second lookup no scaled index.
  std::array<std::array<uint16_t, kWrappedBefore + 1024 + kWrappedAfter>, kWaveformCount>
      waveform_wrapped;
  // Operator output for e = waveform entry + 8 x attenuation. For e < kNegativeOutputs: the
  // exponent ROM's entry for the fraction of e, doubled, shifted right by the octave e >> 8.
  // From kNegativeOutputs on: the same magnitudes complemented (-M - 1), as the chip outputs
  // negative halves. One lookup so gives the signed output with no branch.
  std::array<int16_t, 2 * kNegativeOutputs> operator_output;
  // operator_output + kOutputBias: never negative, so a feedback chain indexes with it unsigned,
  // with no sign extension (see RunFeedbackModulators).
  std::array<uint16_t, 2 * kNegativeOutputs> biased_output;
  // Per waveform and 10-bit phase: the output at full attenuation (kSilentExponent), 0 or -1 (a
  // negative half's complemented zero). operator_output's entry for waveform entry + 3072.
  std::array<std::array<int16_t, 1024>, kWaveformCount> silent_output;
  // Envelope step code S for each global clock state (EnvelopeClock::Row) and effective rate.
  std::array<std::array<uint8_t, 64>, 128> envelope_step;
  // For a byte of envelope step bits (bit j: a step at the j-th sample of a group), the number of
  // steps before each of the group's eight samples.
  std::array<std::array<int16_t, 8>, 256> steps_before;
  // The same byte's number of steps in all eight entries: what a group adds to a running count.
  std::array<std::array<int16_t, 8>, 256> steps_in_group;
  // Per clock state, bit r set when effective rate r takes a step (S > 0) in it.
  std::array<uint64_t, 128> stepping_rates;
  // The noise register's clocks are linear over GF(2): entry [m][j][k][v] is what the register's
  // k-th four bits, holding v, become after 2^j samples of noise clocks (m = 0: 36 per sample,
  // m = 1: 18), so a run of samples becomes a few lookups per power of two instead of thousands
  // of clocks (ApplyNoiseJump).
  std::array<std::array<std::array<std::array<uint32_t, 16>, 6>, 9>, 2> noise_jump;
};

inline constexpr uint16_t kWaveformSilent = kSilentExponent;

// Built once, on first use; safe to call from any thread.
const Tables& GetTables();

// Twice the frequency multiplier for each MULT code (MULT 0 is x1/2; 11, 13, 15 repeat 10, 12, 14).
inline constexpr std::array<uint8_t, 16> kMultiplierTimesTwo = {1,  2,  4,  6,  8,  10, 12, 14,
                                                                16, 18, 20, 20, 24, 24, 30, 30};

// Key scale level ROM, indexed by the top four F-number bits.
inline constexpr std::array<uint8_t, 16> kKeyScaleLevelRom = {0,  32, 40, 45, 48, 51, 53, 55,
                                                              56, 58, 59, 60, 61, 62, 63, 64};

}  // namespace opl2
