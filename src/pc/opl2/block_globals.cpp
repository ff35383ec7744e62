// The per-sample values shared by all slots, and the timers, for one block.
#include <algorithm>
#include <cstring>

#include "pc/opl2/block.h"
#include "pc/opl2/envelope.h"

namespace opl2 {

namespace {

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

// Splits values[0 .. count) into runs of equal values; returns the number of runs.
int SplitIntoRuns(const uint8_t* values, size_t count, BlockGlobals::Run* runs) {
  int run_count = 0;
  size_t begin = 0;
  for (size_t i = 1; i <= count; ++i) {
    if (i == count || values[i] != values[begin]) {
      runs[run_count++] = {begin, i, values[begin]};
      begin = i;
    }
  }
  return run_count;
}

}  // namespace

void AdvanceGlobals(Chip& chip, const Tables& tables, BlockGlobals& globals) {
  const bool deep_tremolo = chip.deep_tremolo != 0;
  uint64_t stepping_rates = 0;
  uint8_t any_csm_key = 0;
  std::memset(globals.odd_samples_of_rank, 0, sizeof globals.odd_samples_of_rank);
  for (size_t i = 0; i < globals.count; ++i) {
    const uint64_t n = chip.sample_index;
    const EnvelopeClock clock = EnvelopeClock::ForSample(n);
    const uint32_t row = clock.Row();
    globals.odd_samples_of_rank[clock.rank][i / 64] |= uint64_t{clock.parity} << (i % 64);
    globals.envelope_steps[i] = tables.envelope_step[row].data();
    stepping_rates |= tables.stepping_rates[row];
    globals.vibrato_position[i] = static_cast<uint8_t>((n >> 10) & 7);
    globals.tremolo[i] = chip.tremolo;
    globals.csm_key[i] = chip.csm_key;
    any_csm_key |= chip.csm_key;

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
  globals.stepping_rates = stepping_rates;
  globals.any_csm_key = any_csm_key != 0;
  globals.vibrato_run_count =
      SplitIntoRuns(globals.vibrato_position, globals.count, globals.vibrato_runs);
  globals.tremolo_run_count = SplitIntoRuns(globals.tremolo, globals.count, globals.tremolo_runs);
}

}  // namespace opl2
