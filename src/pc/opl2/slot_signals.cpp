// Stages 2 and 3 of a slot over a block: the attenuation the waveform stage sees and the phase.
//
// Most slots spend most blocks with a frozen envelope: a held note in sustain, a finished release,
// or a rate whose steps fall outside the block. Then the attenuation only follows tremolo and the
// phase only adds increments, so both are filled in straight loops. Where the envelope may move,
// slow rates still hold their level between steps, which fall on known samples (see
// NextSlowStep); only fast rates, key changes, CSM pulses and unsettled levels need the update
// sample by sample. Without a restart the phase is filled in straight loops in every case.
#include <algorithm>
#include <bit>
#include <cstring>

#include "pc/opl2/block.h"
#include "pc/opl2/envelope.h"

namespace opl2 {

namespace {

inline uint16_t AttenuationLog(uint32_t attenuation) {
  return static_cast<uint16_t>(std::min<uint32_t>(8 * attenuation, kSilentExponent));
}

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

// Eight 32-bit phases and their waveform phases; GCC and Clang map these onto the target's vector
// registers (two SSE2 registers for the phases).
using PhaseLanes = uint32_t __attribute__((vector_size(32)));
using WaveformPhaseLanes = uint16_t __attribute__((vector_size(16)));
static_assert(kSampleGroup == 8);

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

// Without a restart the phase adds one increment per sample, constant within a vibrato run, so
// eight samples' phases are formed at once. A run's last group may spill into the next run's
// samples, which that run then overwrites.
void AdvancePhaseWithoutRestart(Operator& op, const BlockGlobals& globals, uint16_t* out) {
  uint32_t phase = op.phase;
  for (int r = 0; r < globals.vibrato_run_count; ++r) {
    const BlockGlobals::Run& run = globals.vibrato_runs[r];
    const uint32_t increment = op.phase_increment[run.value];
    const uint32_t length = static_cast<uint32_t>(run.end - run.begin);
    // P + j I stays below 2^19 + 1024 x 2^20 within a block, so no lane wraps around.
    PhaseLanes lanes = phase + PhaseLanes{0, 1, 2, 3, 4, 5, 6, 7} * increment;
    const uint32_t group_increment = kSampleGroup * increment;
    for (uint32_t group = 0; group < length; group += kSampleGroup) {
      const WaveformPhaseLanes waveform_phase =
          __builtin_convertvector((lanes >> 9) & 1023, WaveformPhaseLanes);
      std::memcpy(out + run.begin + group, &waveform_phase, sizeof waveform_phase);
      lanes += group_increment;
    }
    phase = (phase + length * increment) & 0x7FFFF;
  }
  op.phase = phase;
}

// The phase with restarts: restart[i] set where sample i's envelope update restarted the note.
void AdvancePhaseWithRestarts(Operator& op, const BlockGlobals& globals, const uint8_t* restart,
                              uint16_t* out) {
  uint32_t phase = op.phase;
  for (size_t i = 0; i < globals.count; ++i) {
    out[i] = static_cast<uint16_t>(phase >> 9);
    phase = ((restart[i] ? 0 : phase) + op.phase_increment[globals.vibrato_position[i]]) & 0x7FFFF;
  }
  op.phase = phase;
}

// Effective rates below this (RH < 12) step only on odd samples of a few clock ranks.
constexpr uint32_t kFirstFastRate = 48;

// The first sample from `from` on at which slow effective rate `rate` takes a step, or
// globals.count. Mirrors EnvelopeStep: RH + rank = 12 always steps, 13 and 14 by the RL bits.
size_t NextSlowStep(const BlockGlobals& globals, uint32_t rate, size_t from) {
  if (rate == 0 || from >= globals.count) return globals.count;
  const uint32_t rh = rate >> 2;
  const uint32_t rl = rate & 3;
  const auto& ranks = globals.odd_samples_of_rank;
  for (size_t word = from / 64; word < kBlockSamples / 64; ++word) {
    uint64_t steps = ranks[12 - rh][word];
    if (rl & 2) steps |= ranks[13 - rh][word];
    if (rl & 1) steps |= ranks[14 - rh][word];
    if (word == from / 64) steps &= ~uint64_t{0} << (from % 64);
    if (steps != 0) return std::min(word * 64 + std::countr_zero(steps), globals.count);
  }
  return globals.count;
}

void FillAttenuation(const Operator& op, uint32_t tremolo_mask, const BlockGlobals& globals,
                     size_t begin, size_t end, uint16_t* out) {
  const uint32_t attenuation = op.envelope + op.base_attenuation;
  if (tremolo_mask == 0) {
    FillGroups(out, begin, end, AttenuationLog(attenuation));
    return;
  }
  for (size_t i = begin; i < end; ++i) out[i] = AttenuationLog(attenuation + globals.tremolo[i]);
}

// The envelope generator where it may move. Where the key holds and the level is settled, a
// slow rate's level stays put until its next step, so those stretches are filled at once; every
// other sample runs the full update.
void RunMovingEnvelope(Operator& op_in_chip, bool held_key, const BlockGlobals& globals,
                       SlotSignals& out) {
  // A local copy, which the stores into `out` cannot alias, keeps the state in registers.
  Operator op = op_in_chip;
  const uint32_t tremolo_mask = op.tremolo_on ? 0xFF : 0;
  const bool key_constant = held_key || !globals.any_csm_key;
  uint8_t restart[kBlockSamples];
  uint8_t any_restart = 0;
  size_t i = 0;
  while (i < globals.count) {
    const bool key = held_key || globals.csm_key[i];
    const bool released = op.state == EnvelopeState::kRelease;
    const uint32_t rate = op.effective_rate[static_cast<int>(op.state)];
    if (key_constant && key != released && op.envelope_settled && rate < kFirstFastRate) {
      const size_t step = NextSlowStep(globals, rate, i);
      FillAttenuation(op, tremolo_mask, globals, i, step, out.attenuation_log);
      std::fill(restart + i, restart + step, 0);
      i = step;
      if (i == globals.count) break;
    }
    out.attenuation_log[i] =
        AttenuationLog(op.envelope + op.base_attenuation + (globals.tremolo[i] & tremolo_mask));
    restart[i] = UpdateEnvelope(op, key, globals.envelope_steps[i]);
    any_restart |= restart[i];
    ++i;
  }
  if (any_restart) {
    AdvancePhaseWithRestarts(op, globals, restart, out.phase);
  } else {
    AdvancePhaseWithoutRestart(op, globals, out.phase);
  }
  op_in_chip = op;
}

}  // namespace

void RunSlotSignals(Operator& op, bool held_key, const BlockGlobals& globals, SlotSignals& out) {
  if (EnvelopeFrozen(op, held_key, globals)) {
    FillFrozenAttenuation(op, globals, out.attenuation_log);
    AdvancePhaseWithoutRestart(op, globals, out.phase);
    return;
  }
  RunMovingEnvelope(op, held_key, globals, out);
}

}  // namespace opl2
