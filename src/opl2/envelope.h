// The envelope generator: one update per operator per sample, paced by the chip's global counter.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "opl2/opl2.h"

namespace opl2 {

// The global envelope sequences for one sample n, shared by every operator.
struct EnvelopeClock {
  uint32_t parity;    // n mod 2: slow rates may only step on odd samples
  uint32_t rank;      // 1 + trailing zeros of the tick T, or 0 when T mod 8192 = 0 (at most 13)
  uint32_t low_bits;  // T mod 4, which selects the column of the fast-rate pattern

  static constexpr EnvelopeClock ForSample(uint64_t n) {
    const uint64_t half = n >> 1;
    const uint64_t tick = half == 0 ? 0 : half - 1;
    const uint32_t rank =
        (tick & 8191) == 0 ? 0 : 1 + static_cast<uint32_t>(std::countr_zero(tick));
    return {static_cast<uint32_t>(n & 1), rank, static_cast<uint32_t>(tick & 3)};
  }

  // Index of this clock's row in Tables::envelope_step.
  constexpr uint32_t Row() const { return (parity * 16 + rank) * 4 + low_bits; }
  static constexpr uint32_t kRows = 2 * 16 * 4;
};

// The YM3812's envelope tick counter has 18 bits: after 2^18 - 1 it becomes 0, and the tick
// after that adds 2, skipping 1. So from sample 524,290 (10.55 s) on, its clock is that of an
// earlier sample of the OPL3's counter, which never wraps in practice. Returns that sample: the
// one with the same parity and tick.
inline constexpr uint64_t kYm3812TickPeriod = (uint64_t{1} << 18) - 1;
inline constexpr uint64_t kYm3812FirstWrapTick = uint64_t{1} << 18;
constexpr uint64_t Ym3812EnvelopeSample(uint64_t n) {
  const uint64_t half = n >> 1;
  const uint64_t tick = half == 0 ? 0 : half - 1;
  if (tick < kYm3812FirstWrapTick) return n;
  const uint64_t k = (tick - kYm3812FirstWrapTick) % kYm3812TickPeriod;
  return 2 * ((k == 0 ? 0 : k + 1) + 1) + (n & 1);
}

// The samples from n on (at least 1) over which Ym3812EnvelopeSample(n + i) - n stays the same:
// up to the two samples of a wrapped tick 0, or past them.
constexpr uint64_t Ym3812SteadyEnvelopeSamples(uint64_t n) {
  const uint64_t first_wrap = 2 * (kYm3812FirstWrapTick + 1);
  if (n < first_wrap) return first_wrap - n;
  const uint64_t wrap =
      first_wrap + (n - first_wrap) / (2 * kYm3812TickPeriod) * 2 * kYm3812TickPeriod;
  return n < wrap + 2 ? wrap + 2 - n : wrap + 2 * kYm3812TickPeriod - n;
}

inline constexpr uint64_t EnvelopeSampleOf(const Options& options, uint64_t n) {
  return options.ym3812() ? Ym3812EnvelopeSample(n) : n;
}

// Step code S (0 = no step, else 1..3) for a rate split into RH (0..15) and RL (0..3).
constexpr uint32_t EnvelopeStep(uint32_t rh, uint32_t rl, const EnvelopeClock& clock) {
  if (rh < 12) {
    if (!clock.parity) return 0;
    switch (rh + clock.rank) {
      case 12:
        return 1;
      case 13:
        return (rl >> 1) & 1;
      case 14:
        return rl & 1;
      default:
        return 0;
    }
  }
  // Extra step for RL at each of the four tick phases, making 8-sample patterns.
  constexpr uint8_t kFastExtra[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};
  uint32_t step = std::min<uint32_t>(rh - 12 + kFastExtra[rl][clock.low_bits], 3);
  if (step == 0) step = clock.parity;
  return step;
}

// Step code for an effective rate as stored in Operator::effective_rate (0 = rate 0).
constexpr uint32_t EnvelopeStepForRate(uint32_t effective_rate, const EnvelopeClock& clock) {
  if (effective_rate == 0) return 0;
  return EnvelopeStep(std::min<uint32_t>(effective_rate >> 2, 15), effective_rate & 3, clock);
}

inline constexpr uint32_t kInstantAttackRate = 60;  // RH = 15
inline constexpr uint32_t kSnapLevel = 504;         // 0x1F8: from here a rising level snaps to 511

// True when the level alone calls for no change: the update can only move the operator through a
// step, a restart or a key-off. False when an attack has reached 0 (decay starts next), a decay
// sits in its sustain band (sustain starts), or a non-attack level is in 504..510 (snaps to 511).
constexpr bool EnvelopeSettled(const Operator& op) {
  const uint32_t level = op.envelope;
  switch (op.state) {
    case EnvelopeState::kAttack:
      return level != 0;
    case EnvelopeState::kDecay:
      if ((level >> 4) == (op.sustain_level == 15 ? 31u : op.sustain_level)) return false;
      break;
    default:
      break;
  }
  return level < kSnapLevel || level == 511;
}

// Runs one sample's update of the level, given the operator's key as the chip reads it this
// sample and this sample's row of step codes (indexed by effective rate). Returns true on a
// restart (key-on seen in RELEASE), which also resets the phase.
[[gnu::always_inline]] inline bool UpdateEnvelope(Operator& op, bool key, const uint8_t* steps) {
  const EnvelopeState state = op.state;
  const bool released = state == EnvelopeState::kRelease;
  // Most updates of a held or silent note change nothing: no step due, key as before.
  if (key != released && op.envelope_settled &&
      steps[op.effective_rate[static_cast<int>(state)]] == 0) {
    return false;
  }
  const bool restart = key && released;
  const uint32_t rate =
      op.effective_rate[static_cast<int>(restart ? EnvelopeState::kAttack : state)];
  const uint32_t step = steps[rate];
  const bool top_rate = rate >= kInstantAttackRate;

  const uint32_t level = op.envelope;
  const bool high = level >= kSnapLevel;
  uint32_t start = level;
  if (restart && top_rate) {
    start = 0;  // instant attack
  } else if (state != EnvelopeState::kAttack && !restart && high) {
    start = 511;
  }
  const bool may_rise = !high && !restart && step > 0;

  uint32_t next = start;
  EnvelopeState next_state = state;
  switch (state) {
    case EnvelopeState::kAttack:
      if (level == 0) {
        next_state = EnvelopeState::kDecay;
      } else if (key && step > 0 && !top_rate) {
        next = level - 1 - (level >> (4 - step));
      }
      break;
    case EnvelopeState::kDecay: {
      const uint32_t sustain_band = op.sustain_level == 15 ? 31 : op.sustain_level;
      if ((level >> 4) == sustain_band) {
        next_state = EnvelopeState::kSustain;
      } else if (may_rise) {
        next = start + (1u << (step - 1));
      }
      break;
    }
    default:
      if (may_rise) next = start + (1u << (step - 1));
      break;
  }
  if (restart) next_state = EnvelopeState::kAttack;
  if (!key) next_state = EnvelopeState::kRelease;
  op.envelope = static_cast<uint16_t>(next);
  op.state = next_state;
  op.envelope_settled = EnvelopeSettled(op);
  return restart;
}

}  // namespace opl2
