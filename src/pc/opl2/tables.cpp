/*
 * Computes the chip's lookup tables from formulas and hands out one shared constant copy. Sine and
 * exponent entries come first, because the waveform and magnitude tables are derived from them;
 * the envelope codes come from EnvelopeStepForRate instead. GetTables builds on its first call and
 * returns the same object afterwards.
 */
#include "pc/opl2/tables.h"

#include <cmath>
#include <numbers>

#include "pc/opl2/envelope.h"

namespace opl2 {

namespace {
Tables BuildTables() {
  Tables tables{};
  for (int i = 0; i < 256; ++i) {
    const double angle = (2.0 * i + 1.0) * std::numbers::pi / 1024.0;
    // The half-step offset keeps the sine above zero, so the logarithm stays finite: entry 0 is
    // 2137, entry 255 is 0.
    tables.log_sine[i] = static_cast<uint16_t>(std::lround(-256.0 * std::log2(std::sin(angle))));
    tables.exponent[i] = static_cast<uint16_t>(std::lround(1024.0 * std::exp2(i / 256.0)));
  }
  for (int f = 0; f < 256; ++f) {
    tables.magnitude[f] = static_cast<uint16_t>(2 * tables.exponent[255 - f]);
  }
  for (int phase = 0; phase < 1024; ++phase) {
    const int quarter = phase >> 8;
    const int q = phase & 255;
    const uint16_t rising = tables.log_sine[q];
    // Odd quarters read the table backwards: phase 300 has q = 44 and takes log_sine[211].
    const uint16_t mirrored = (quarter & 1) ? tables.log_sine[255 - q] : rising;
    const uint16_t negative_half = quarter >= 2 ? kWaveformNegative : 0;
    tables.waveform[0][phase] = static_cast<uint16_t>(mirrored | negative_half);  // sine
    tables.waveform[1][phase] = quarter >= 2 ? kWaveformSilent : mirrored;        // half-sine
    tables.waveform[2][phase] = mirrored;                                         // |sine|
    tables.waveform[3][phase] = (quarter & 1) ? kWaveformSilent : rising;         // pulses
  }
  // The 2 x 16 x 4 clock states match the table's 128 rows.
  for (uint32_t parity = 0; parity < 2; ++parity) {
    for (uint32_t rank = 0; rank < 16; ++rank) {
      for (uint32_t low_bits = 0; low_bits < 4; ++low_bits) {
        const EnvelopeClock clock{parity, rank, low_bits};
        for (uint32_t rate = 0; rate < 64; ++rate) {
          tables.envelope_step[clock.Row()][rate] =
              static_cast<uint8_t>(EnvelopeStepForRate(rate, clock));
        }
      }
    }
  }
  return tables;
}
}  // namespace

const Tables& GetTables() {
  static const Tables tables = BuildTables();
  return tables;
}

}  // namespace opl2
