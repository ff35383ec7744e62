/*
 * Computes, by formula and by running the envelope and noise step functions, the constant data the
 * sample loops look up. The flow is one way: the sine and exponent ROMs come first, operator
 * outputs and waveforms are derived from them, and the wrapped and silent tables from those.
 * Envelope and noise tables depend on none of that. A single instance is filled on first request
 * and is constant from then on.
 */
#include "opl2/tables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "opl2/envelope.h"
#include "opl2/noise.h"

namespace opl2 {

namespace {

void BuildRoms(Tables& tables) {
  for (int i = 0; i < 256; ++i) {
    // The half-step offset keeps the sine above zero, so the logarithm stays finite: entry 0 is
    // 2137, entry 255 is 0.
    const double angle = (2.0 * i + 1.0) * std::numbers::pi / 1024.0;
    tables.log_sine[i] = static_cast<uint16_t>(std::lround(-256.0 * std::log2(std::sin(angle))));
    tables.exponent[i] = static_cast<uint16_t>(std::lround(1024.0 * std::exp2(i / 256.0)));
  }
}

void BuildOperatorLookups(Tables& tables) {
  for (uint32_t e = 0; e < kNegativeOutputs; ++e) {
    const uint32_t fraction = e & 255;
    const uint32_t octave = e >> 8;
    // Attenuation grows with e while the ROM rises, hence the reversed index. Across an octave
    // edge the output keeps falling: e = 255 gives 2 x 1024 = 2048, e = 256 gives 4084 >> 1 =
    // 2042. From e = 3072 the shift is at least 12 and the result 0.
    const uint32_t magnitude = 2u * tables.exponent[255 - fraction];
    const int16_t output = static_cast<int16_t>(octave < 16 ? magnitude >> octave : 0);
    tables.operator_output[e] = output;
    // The complement makes a negative zero -1, not 0, which the silent outputs below depend on.
    tables.operator_output[kNegativeOutputs + e] = static_cast<int16_t>(~output);
  }
  for (size_t e = 0; e < tables.operator_output.size(); ++e) {
    tables.biased_output[e] = static_cast<uint16_t>(tables.operator_output[e] + kOutputBias);
  }
  for (int phase = 0; phase < 1024; ++phase) {
    const int quarter = phase >> 8;
    const int q = phase & 255;
    const uint16_t rising = tables.log_sine[q];
    const uint16_t mirrored = (quarter & 1) ? tables.log_sine[255 - q] : rising;
    const uint16_t negative_half = quarter >= 2 ? kNegativeOutputs : 0;
    tables.waveform[0][phase] = static_cast<uint16_t>(mirrored + negative_half);  // sine
    // The silent entry stays in the non-negative range, so it yields 0 rather than -1.
    tables.waveform[1][phase] = quarter >= 2 ? kWaveformSilent : mirrored;        // half-sine
    tables.waveform[2][phase] = mirrored;                                         // |sine|
    tables.waveform[3][phase] = (quarter & 1) ? kWaveformSilent : rising;         // pulses
    // The YMF262's: 4 and 5 a whole sine in the first half from every second entry (5 folded
    // positive), silent in the second; 6 full level, negative in the second half; 7 falls by
    // half every 32 steps, and mirrored, negative, in the second half.
    const int eighth = phase >> 7;
    const int u = phase & 127;
    // Both directions use even entries only: u = 127 reads 254 going up, and the next phase, u = 0
    // going down, reads 254 again.
    const uint16_t doubled = tables.log_sine[(eighth & 1) ? 254 - 2 * u : 2 * u];
    const uint16_t second_quarter_negative = (eighth == 2 || eighth == 3) ? kNegativeOutputs : 0;
    const bool second_half = phase >= 512;
    tables.waveform[4][phase] =
        second_half ? kWaveformSilent : static_cast<uint16_t>(doubled + second_quarter_negative);
    tables.waveform[5][phase] = second_half ? kWaveformSilent : doubled;
    tables.waveform[6][phase] = second_half ? kNegativeOutputs : 0;
    const auto saw = static_cast<uint16_t>(
        std::min<int>(8 * (second_half ? 1023 - phase : phase), kSilentExponent));
    tables.waveform[7][phase] = static_cast<uint16_t>(saw + (second_half ? kNegativeOutputs : 0));
  }
  for (int waveform = 0; waveform < kWaveformCount; ++waveform) {
    for (int p = -kWrappedBefore; p < 1024 + kWrappedAfter; ++p) {
      // Masking a negative p wraps it in two's complement, so -1 reads phase 1023. The largest
      // entry, 9217, doubles to 18434 and still fits 16 bits.
      tables.waveform_wrapped[waveform][p + kWrappedBefore] =
          static_cast<uint16_t>(tables.waveform[waveform][p & 1023] * sizeof(uint16_t));
    }
  }
  // Needs both the waveforms and the operator outputs finished.
  for (int waveform = 0; waveform < kWaveformCount; ++waveform) {
    for (int phase = 0; phase < 1024; ++phase) {
      tables.silent_output[waveform][phase] =
          tables.operator_output[tables.waveform[waveform][phase] + kSilentExponent];
    }
  }
}

void BuildEnvelopeSteps(Tables& tables) {
  for (uint32_t parity = 0; parity < 2; ++parity) {
    for (uint32_t rank = 0; rank < 16; ++rank) {
      for (uint32_t low_bits = 0; low_bits < 4; ++low_bits) {
        const EnvelopeClock clock{parity, rank, low_bits};
        uint64_t stepping = 0;
        for (uint32_t rate = 0; rate < 64; ++rate) {
          const uint32_t step = EnvelopeStepForRate(rate, clock);
          tables.envelope_step[clock.Row()][rate] = static_cast<uint8_t>(step);
          if (step != 0) stepping |= uint64_t{1} << rate;
        }
        tables.stepping_rates[clock.Row()] = stepping;
      }
    }
  }
  for (uint32_t bits = 0; bits < 256; ++bits) {
    for (uint32_t j = 0; j < 8; ++j) {
      // For bits = 5 (steps at samples 0 and 2) the counts before each sample run 0, 1, 1, 2, 2
      // and so on, and the group total is 2.
      tables.steps_before[bits][j] = static_cast<int16_t>(std::popcount(bits & ((1u << j) - 1)));
      tables.steps_in_group[bits][j] = static_cast<int16_t>(std::popcount(bits));
    }
  }
}

void BuildNoiseJumps(Tables& tables) {
  const int clocks_per_sample[2] = {kNoiseClocksPerSample, kYm3812NoiseClocksPerSample};
  for (int mode = 0; mode < 2; ++mode) {
    for (int level = 0; level < 9; ++level) {
      uint32_t bit_images[23];
      for (int bit = 0; bit < 23; ++bit) {
        // Follows each register bit alone; by linearity, the XOR of the images of the set bits is
        // the image of any state.
        uint32_t noise = 1u << bit;
        for (int sample = 0; sample < (1 << level); ++sample) {
          noise = ClockNoise(noise, clocks_per_sample[mode]);
        }
        bit_images[bit] = noise;
      }
      for (int nibble = 0; nibble < 6; ++nibble) {
        for (uint32_t value = 0; value < 16; ++value) {
          uint32_t image = 0;
          for (int b = 0; b < 4; ++b) {
            const int bit = 4 * nibble + b;
            // Six nibbles span 24 bits but the register has 23, so the top bit of the last nibble
            // adds nothing.
            if (bit < 23 && ((value >> b) & 1)) image ^= bit_images[bit];
          }
          tables.noise_jump[mode][level][nibble][value] = image;
        }
      }
    }
  }
}

Tables BuildTables() {
  Tables tables{};
  // Must run before the operator lookups, which read both ROMs.
  BuildRoms(tables);
  BuildOperatorLookups(tables);
  BuildEnvelopeSteps(tables);
  BuildNoiseJumps(tables);
  return tables;
}

}  // namespace

const Tables& GetTables() {
  static const Tables tables = BuildTables();
  return tables;
}

}  // namespace opl2
