// Stages 2 and 3 of a slot over a block: the attenuation the waveform stage sees and the phase.
//
// Most slots spend most blocks with a frozen envelope: a held note in sustain, a finished release,
// or a rate whose steps fall outside the block. Then the attenuation only follows tremolo and the
// phase only adds increments, so both are filled in straight loops. Where the envelope moves at a
// slow rate (RH < 12, the usual decays and releases), every step adds one to the level (attack:
// takes 1 + level / 8 off) at samples known in advance (SlowStepSet), so eight
// samples' levels are formed at once until the level reaches a value where the state changes.
// Only fast rates, key changes, CSM pulses and those state changes run the update sample by
// sample. Without a restart the phase is filled in straight loops in every case.
#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "opl2/block.h"
#include "opl2/envelope.h"

namespace opl2 {

namespace {

// True when no sample of the block changes the envelope: the key stays as it is (no CSM pulse can
// key a slot that is not held), the key matches the state (no restart, no release), the level
// calls for no change, and the rate takes no step anywhere in the block.
bool EnvelopeFrozen(const Operator& op, bool held_key, const BlockGlobals& globals) {
  const bool key_constant = held_key || !globals.any_csm_key;
  const bool released = op.state == EnvelopeState::kRelease;
  const uint32_t rate = op.effective_rate[static_cast<int>(op.state)];
  return key_constant && held_key != released && op.envelope_settled &&
         ((globals.stepping_rates >> rate) & 1) == 0;
}

// Fills out[begin .. end) with `value`, in whole groups: up to kSampleGroup - 1 entries past `end`
// are written too, which a later run (or nobody) overwrites.
inline void FillGroups(uint16_t* out, size_t begin, size_t end, uint16_t value) {
  for (size_t group = begin; group < end; group += kSampleGroup) {
    for (size_t j = 0; j < kSampleGroup; ++j) out[group + j] = value;
  }
}

void FillFrozenAttenuation(const Operator& op, const BlockGlobals& globals, uint16_t* out) {
  const uint32_t attenuation = op.envelope + op.base_attenuation;
  if (!op.tremolo_on) {
    FillGroups(out, 0, globals.count, AttenuationLog(attenuation));
    return;
  }
  for (int r = 0; r < globals.tremolo_run_count; ++r) {
    const BlockGlobals::Run& run = globals.tremolo_runs[r];
    FillGroups(out, run.begin, run.end, AttenuationLog(attenuation + run.value));
  }
}

// Writes the waveform phases (P >> 9) of `length` samples (rounded up to whole groups) that start
// at phase P and add `increment` each.
inline void StoreWaveformPhases(uint16_t* out, uint32_t phase, uint32_t increment,
                                uint32_t length) {
#if defined(__SSE2__)
  // The lanes hold P x 2^13 modulo 2^32: P's 19 bits at the top, wrapping around as P does, so
  // the waveform phase is the top ten bits, one shift without a mask.
  constexpr int kToTop = 32 - 19;
  const uint32_t start = phase << kToTop;
  const uint32_t step = increment << kToTop;
  __m128i low =
      _mm_setr_epi32(static_cast<int>(start), static_cast<int>(start + step),
                     static_cast<int>(start + 2 * step), static_cast<int>(start + 3 * step));
  __m128i high = _mm_add_epi32(low, _mm_set1_epi32(static_cast<int>(4 * step)));
  const __m128i group_increment = _mm_set1_epi32(static_cast<int>(kSampleGroup * step));
  uint16_t* const end = out + length;
  for (uint16_t* group = out; group < end; group += kSampleGroup) {
    // The values fit in 10 bits, so the signed saturating pack keeps them as they are.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(group),
                     _mm_packs_epi32(_mm_srli_epi32(low, 32 - 10), _mm_srli_epi32(high, 32 - 10)));
    low = _mm_add_epi32(low, group_increment);
    high = _mm_add_epi32(high, group_increment);
  }
#else
  const uint32_t padded = (length + kSampleGroup - 1) / kSampleGroup * kSampleGroup;
  for (uint32_t j = 0; j < padded; ++j) {
    out[j] = static_cast<uint16_t>(((phase + j * increment) >> 9) & 1023);
  }
#endif
}

// Without a restart the phase adds one increment per sample, constant within a vibrato run. A
// run's last group may spill into the next run's samples, which that run then overwrites.
void AdvancePhaseWithoutRestart(Operator& op, const BlockGlobals& globals, uint16_t* out) {
  uint32_t phase = op.phase;
  for (int r = 0; r < globals.vibrato_run_count; ++r) {
    const BlockGlobals::Run& run = globals.vibrato_runs[r];
    const uint32_t increment = op.phase_increment[run.value];
    const uint32_t length = static_cast<uint32_t>(run.end - run.begin);
    StoreWaveformPhases(out + run.begin, phase, increment, length);
    phase = (phase + length * increment) & 0x7FFFF;
  }
  op.phase = phase;
}

// The phase with restarts: sample restarts[k] (ascending) restarted the note in its envelope
// update, so the next sample starts again from phase 0.
void AdvancePhaseWithRestarts(Operator& op, const BlockGlobals& globals, const uint16_t* restarts,
                              size_t restart_count, uint16_t* out) {
  uint32_t phase = op.phase;
  size_t k = 0;
  for (int r = 0; r < globals.vibrato_run_count; ++r) {
    const BlockGlobals::Run& run = globals.vibrato_runs[r];
    const uint32_t increment = op.phase_increment[run.value];
    for (size_t i = run.begin; i < run.end; ++i) {
      out[i] = static_cast<uint16_t>(phase >> 9);
      if (k < restart_count && restarts[k] == i) {
        phase = 0;
        ++k;
      }
      phase = (phase + increment) & 0x7FFFF;
    }
  }
  op.phase = phase;
}

void FillAttenuation(uint32_t attenuation, uint32_t tremolo_mask, const BlockGlobals& globals,
                     size_t begin, size_t end, uint16_t* out) {
  if (tremolo_mask == 0) {
    FillGroups(out, begin, end, AttenuationLog(attenuation));
    return;
  }
  for (size_t i = begin; i < end; ++i) out[i] = AttenuationLog(attenuation + globals.tremolo[i]);
}

// The level from which a rising envelope (decay, sustain, release) is no longer settled: the
// sustain band of a decay below it, else the snap zone.
uint32_t RiseLimit(const Operator& op) {
  if (op.state == EnvelopeState::kDecay) {
    const uint32_t band_start = 16u * (op.sustain_level == 15 ? 31u : op.sustain_level);
    if (op.envelope < band_start) return std::min(band_start, kSnapLevel);
  }
  return kSnapLevel;
}

using AttenuationLanes = int16_t __attribute__((vector_size(16)));
using TremoloLanes = uint8_t __attribute__((vector_size(8)));
static_assert(kSampleGroup == 8);

// Fills counts[i] with the steps of `rate` at samples before i, for i = 0 .. globals.count and
// up to a group past it, which a fill of whole groups reads.
void CountSlowSteps(const BlockGlobals& globals, uint32_t rate, int16_t* counts) {
  const SlowStepSet step_set = SlowStepSet::Of(globals, rate);
  const auto& steps_before = globals.tables->steps_before;
  const auto& steps_in_group = globals.tables->steps_in_group;
  AttenuationLanes running{};  // the count before the group, in every lane
  for (size_t group = 0; group < globals.count + kSampleGroup; group += kSampleGroup) {
    const uint32_t bits = step_set.EightFrom(group);
    AttenuationLanes lanes;
    std::memcpy(&lanes, steps_before[bits].data(), sizeof lanes);
    lanes += running;
    std::memcpy(counts + group, &lanes, sizeof lanes);
    AttenuationLanes added;
    std::memcpy(&added, steps_in_group[bits].data(), sizeof added);
    running += added;
  }
}

// The step counts of a slow rate over the block, counted once per block for the first few rates
// asked for (`scratch` takes the others).
const int16_t* StepCountsOf(const BlockGlobals& globals, uint32_t rate, int16_t* scratch) {
  for (int r = 0; r < globals.counted_rate_count; ++r) {
    if (globals.counted_rates[r] == rate) return globals.steps_before_sample[r];
  }
  int16_t* counts = scratch;
  if (globals.counted_rate_count < BlockGlobals::kCountedRates) {
    const int r = globals.counted_rate_count++;
    globals.counted_rates[r] = static_cast<uint8_t>(rate);
    counts = globals.steps_before_sample[r];
  }
  CountSlowSteps(globals, rate, counts);
  return counts;
}

// out[i] = AttenuationLog(offset + counts[i] + TREM) for i from `begin` to `end`, in whole groups.
// Every value stays far inside 16 bits, eight times too.
template <bool kTremolo>
void FillRisingAttenuation(const int16_t* counts, int offset, const BlockGlobals& globals,
                           size_t begin, size_t end, uint16_t* out) {
  for (size_t i = begin; i < end; i += kSampleGroup) {
    AttenuationLanes lanes;
    std::memcpy(&lanes, counts + i, sizeof lanes);
    lanes += static_cast<int16_t>(offset);
    if constexpr (kTremolo) {
      TremoloLanes tremolo;
      std::memcpy(&tremolo, globals.tremolo + i, sizeof tremolo);
      lanes += __builtin_convertvector(tremolo, AttenuationLanes);
    }
    lanes *= 8;
#if defined(__SSE2__)
    lanes = reinterpret_cast<AttenuationLanes>(
        _mm_min_epi16(reinterpret_cast<__m128i>(lanes), _mm_set1_epi16(kSilentExponent)));
#else
    lanes = lanes < static_cast<int16_t>(kSilentExponent) ? lanes
                                                          : static_cast<int16_t>(kSilentExponent);
#endif
    std::memcpy(out + i, &lanes, sizeof lanes);
  }
}

// A settled decay, sustain or release at a slow rate from sample `begin` on, with the key held as
// the state wants: each step adds one, until the level reaches RiseLimit. Returns the first
// sample whose update is not done: the block's end, or the sample after the step that reached
// the limit. Without `fill` nobody reads the attenuation, so only the level is kept. The level
// before sample i is the level at `begin` plus the steps between, from the rate's step counts.
template <bool kTremolo>
size_t RunSlowRise(Operator& op, uint32_t rate, const BlockGlobals& globals, size_t begin,
                   bool fill, uint16_t* out) {
  const size_t count = globals.count;
  const uint32_t level = op.envelope;
  if (level == 511) {  // silent: steps change nothing
    if (fill) {
      FillAttenuation(level + op.base_attenuation, kTremolo ? 0xFF : 0, globals, begin, count, out);
    }
    return count;
  }
  const uint32_t limit = RiseLimit(op);
  // A rate with no step in the block needs no counting.
  static constexpr int16_t kNoSteps[kPaddedBlockSamples + 1] = {};
  int16_t scratch[kPaddedBlockSamples + 1];
  const int16_t* counts =
      ((globals.stepping_rates >> rate) & 1) == 0 ? kNoSteps : StepCountsOf(globals, rate, scratch);
  const int at_begin = counts[begin];
  // The sample after the step that reaches the limit: the first i with counts[i] at the target.
  const int target = at_begin + static_cast<int>(limit - level);
  size_t end = count;
  if (counts[count] >= target) {
    end = begin + 1;
    while (counts[end] < target) ++end;
  }
  if (fill) {
    FillRisingAttenuation<kTremolo>(
        counts, static_cast<int>(level + op.base_attenuation) - at_begin, globals, begin, end, out);
  }
  op.envelope = static_cast<uint16_t>(static_cast<int>(level) + counts[end] - at_begin);
  op.envelope_settled = EnvelopeSettled(op);
  return end;
}

// A settled attack at a slow rate from sample `begin` on: each step takes 1 + level / 8 off,
// until the level reaches 0. Returns as RunSlowRise.
size_t RunSlowAttack(Operator& op, uint32_t rate, uint32_t tremolo_mask,
                     const BlockGlobals& globals, size_t begin, uint16_t* out) {
  const size_t count = globals.count;
  uint32_t level = op.envelope;
  const SlowStepSet step_set = SlowStepSet::Of(globals, rate);
  size_t i = begin;
  while (i < count) {
    const size_t step = step_set.Next(i, count);
    const size_t end = std::min(step + 1, count);
    FillAttenuation(level + op.base_attenuation, tremolo_mask, globals, i, end, out);
    i = end;
    if (step >= count) break;
    level = level - 1 - (level >> 3);
    if (level == 0) break;
  }
  op.envelope = static_cast<uint16_t>(level);
  op.envelope_settled = EnvelopeSettled(op);
  return i;
}

// Marks samples begin .. end - 1 as having the envelope off.
void MarkOff(SlotSignals& out, size_t begin, size_t end) {
  for (size_t i = begin; i < end;) {
    const size_t bit = i % 64;
    const size_t length = std::min<size_t>(64 - bit, end - i);
    const uint64_t bits = length == 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
    out.off[i / 64] |= bits << bit;
    i += length;
  }
}

// The envelope generator where it may move. Where the key holds and the level is settled, a
// slow rate follows RunSlowRise or RunSlowAttack; every other sample runs the full update.
void RunMovingEnvelope(Operator& op_in_chip, bool held_key, const BlockGlobals& globals, bool fill,
                       SlotSignals& out) {
  // A local copy, which the stores into `out` cannot alias, keeps the state in registers.
  Operator op = op_in_chip;
  const uint32_t tremolo_mask = op.tremolo_on ? 0xFF : 0;
  const bool key_constant = held_key || !globals.any_csm_key;
  uint16_t restarts[kBlockSamples];
  size_t restart_count = 0;
  size_t i = 0;
  while (i < globals.count) {
    const bool key = held_key || globals.csm_key[i];
    const bool released = op.state == EnvelopeState::kRelease;
    const uint32_t rate = op.effective_rate[static_cast<int>(op.state)];
    if (key_constant && key != released && op.envelope_settled && rate < kFirstFastRate) {
      if (op.state == EnvelopeState::kAttack) {
        i = RunSlowAttack(op, rate, tremolo_mask, globals, i, out.attenuation_log);
        continue;
      }
      // A rise from 511 stays there (RunSlowRise); below the snap zone it stops before it.
      if (op.envelope >= kSnapLevel) MarkOff(out, i, globals.count);
      if (tremolo_mask != 0) {
        i = RunSlowRise<true>(op, rate, globals, i, fill, out.attenuation_log);
      } else {
        i = RunSlowRise<false>(op, rate, globals, i, fill, out.attenuation_log);
      }
      continue;
    }
    out.attenuation_log[i] =
        AttenuationLog(op.envelope + op.base_attenuation + (globals.tremolo[i] & tremolo_mask));
    const bool quiet = op.state != EnvelopeState::kAttack && op.envelope >= kSnapLevel;
    if (UpdateEnvelope(op, key, globals.EnvelopeStepsAt(i))) {
      restarts[restart_count++] = static_cast<uint16_t>(i);
    } else if (quiet) {
      out.off[i / 64] |= uint64_t{1} << (i % 64);
    }
    ++i;
  }
  if (restart_count > 0) {
    AdvancePhaseWithRestarts(op, globals, restarts, restart_count, out.phase);
  } else {
    AdvancePhaseWithoutRestart(op, globals, out.phase);
  }
  // Only the running state changes. Copying the whole operator back would read the copy's fields
  // as wide words right after their narrow stores, which the processor cannot forward.
  op_in_chip.phase = op.phase;
  op_in_chip.envelope = op.envelope;
  op_in_chip.state = op.state;
  op_in_chip.envelope_settled = op.envelope_settled;
}

// True when the attenuation cannot fall below silence within the block: it is silent now and the
// level can only rise (no attack, no restart; tremolo only adds).
bool StaysSilent(const Operator& op, bool held_key, const BlockGlobals& globals) {
  const bool key_constant = held_key || !globals.any_csm_key;
  const bool may_restart = held_key && op.state == EnvelopeState::kRelease;
  return key_constant && !may_restart && op.state != EnvelopeState::kAttack &&
         AttenuationLog(op.envelope + op.base_attenuation) == kSilentExponent;
}

}  // namespace

void RunSlotSignals(Operator& op, bool held_key, bool attenuation_read_when_silent,
                    const BlockGlobals& globals, SlotSignals& out) {
  out.silent = StaysSilent(op, held_key, globals);
  const bool fill = !out.silent || attenuation_read_when_silent;
  std::memset(out.off, 0, sizeof out.off);
  if (EnvelopeFrozen(op, held_key, globals)) {
    if (fill) FillFrozenAttenuation(op, globals, out.attenuation_log);
    AdvancePhaseWithoutRestart(op, globals, out.phase);
    // A frozen envelope sees no restart.
    const bool off = op.state != EnvelopeState::kAttack && op.envelope >= kSnapLevel;
    out.any_off = out.all_off = off;
    if (off) MarkOff(out, 0, globals.count);
    return;
  }
  RunMovingEnvelope(op, held_key, globals, fill, out);
  uint64_t any = 0;
  bool all = true;
  for (size_t word = 0; word * 64 < globals.count; ++word) {
    const size_t left = globals.count - word * 64;
    const uint64_t every = left >= 64 ? ~uint64_t{0} : (uint64_t{1} << left) - 1;
    any |= out.off[word];
    all = all && out.off[word] == every;
  }
  out.any_off = any != 0;
  out.all_off = all;
}

}  // namespace opl2
