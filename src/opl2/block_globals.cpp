// The per-sample values shared by all slots, and the timers, for one block.
//
// None of them needs a pass over every sample: tremolo moves every 64 samples and vibrato every
// 1024, the timers tick every 4 and 16, and the samples at which a slow envelope rate steps form
// arithmetic progressions of the sample number (see MarkOddSamplesOfRank). So the block is
// described run by run and tick by tick.
#include <algorithm>
#include <bit>
#include <cstring>

#include "opl2/block.h"
#include "opl2/envelope.h"

namespace opl2 {

namespace {

// Clock ranks 1..13 are the ones slow rates step at (RH + rank = 12, 13 or 14 with RH 0..11).
constexpr uint32_t kLastSlowRank = 13;

// Appends [begin, end) with `value` to the runs, merging it into the last run if equal.
void AppendRun(BlockGlobals::Run* runs, int& run_count, size_t begin, size_t end, uint8_t value) {
  if (run_count > 0 && runs[run_count - 1].value == value) {
    runs[run_count - 1].end = end;
    return;
  }
  runs[run_count++] = {begin, end, value};
}

// Sample i carries the TREM computed at the end of sample i - 1: the first sample the one the
// chip holds (which DAM may since have changed), then TremoloFor(n) for every later sample n.
void DescribeTremolo(Chip& chip, BlockGlobals& globals) {
  const bool deep = chip.deep_tremolo != 0;
  const uint64_t n0 = globals.first_sample;
  const size_t count = globals.count;
  globals.tremolo_run_count = 0;
  AppendRun(globals.tremolo_runs, globals.tremolo_run_count, 0, 1, chip.tremolo);
  size_t begin = 1;
  while (begin < count) {
    const uint64_t n = n0 + begin;
    const size_t end = std::min<uint64_t>(count, begin + (64 - (n & 63)));
    AppendRun(globals.tremolo_runs, globals.tremolo_run_count, begin, end, TremoloFor(n, deep));
    begin = end;
  }
  for (int r = 0; r < globals.tremolo_run_count; ++r) {
    const BlockGlobals::Run& run = globals.tremolo_runs[r];
    std::memset(globals.tremolo + run.begin, run.value, run.end - run.begin);
  }
  std::memset(globals.tremolo + count, 0, kSampleGroup);
  chip.tremolo = TremoloFor(n0 + count, deep);
}

void DescribeVibrato(BlockGlobals& globals) {
  const uint64_t n0 = globals.first_sample;
  const auto position = [](uint64_t n) { return static_cast<uint8_t>((n >> 10) & 7); };
  const size_t to_next = 1024 - (n0 & 1023);
  if (to_next >= globals.count) {
    globals.vibrato_runs[0] = {0, globals.count, position(n0)};
    globals.vibrato_run_count = 1;
    return;
  }
  globals.vibrato_runs[0] = {0, to_next, position(n0)};
  globals.vibrato_runs[1] = {to_next, globals.count, position(n0 + to_next)};
  globals.vibrato_run_count = 2;
}

// Odd sample n from 3 on has clock rank r (1..13) exactly when n = 3 + 2^r modulo 2^(r+1): its
// tick (n - 3) / 2 then has r - 1 trailing zeros. Sample 1 fits the pattern of rank 1 but shares
// tick 0 (rank 0) with samples 0, 2 and 3. Marks the samples of the block of rank r in the
// block's first `used_words` words, which start out empty; returns whether any is marked.
bool MarkOddSamplesOfRank(uint32_t rank, uint64_t n0, size_t count, size_t used_words,
                          uint64_t* words) {
  const uint64_t period = uint64_t{2} << rank;
  const uint64_t residue = 3 + (uint64_t{1} << rank);
  const size_t first = static_cast<size_t>((residue + period - (n0 & (period - 1))) & (period - 1));
  if (first >= count) return false;
  if (period <= 64) {
    // 64 is a multiple of the period, so every word sees the same pattern.
    uint64_t pattern = 0;
    for (uint32_t bit = 0; bit < 64; bit += static_cast<uint32_t>(period)) {
      pattern |= uint64_t{1} << bit;
    }
    for (size_t word = 0; word < used_words; ++word) words[word] = pattern << first;
  } else {
    for (size_t i = first; i < count; i += period) words[i / 64] |= uint64_t{1} << (i % 64);
  }
  if (rank == 1 && n0 <= 1 && n0 + count > 1) words[0] &= ~(uint64_t{1} << (1 - n0));
  // Nothing past the block.
  if (count % 64 != 0) words[used_words - 1] &= (uint64_t{1} << (count % 64)) - 1;
  uint64_t any = 0;
  for (size_t word = 0; word < used_words; ++word) any |= words[word];
  return any != 0;
}

// The odd samples of each rank, and which rates step somewhere in the block.
void DescribeSlowSteps(BlockGlobals& globals) {
  globals.counted_rate_count = 0;
  const size_t used_words = (globals.count + 63) / 64;
  uint32_t ranks_present = 0;
  std::memset(globals.odd_samples_of_rank, 0, sizeof globals.odd_samples_of_rank);
  for (uint32_t rank = 1; rank <= kLastSlowRank; ++rank) {
    if (MarkOddSamplesOfRank(rank, globals.envelope_first_sample, globals.count, used_words,
                             globals.odd_samples_of_rank[rank])) {
      ranks_present |= 1u << rank;
    }
  }
  // Two consecutive samples include an odd one, at which every fast rate steps; a lone sample
  // is looked up.
  uint64_t stepping_rates = 0;
  if (globals.count >= 2) {
    stepping_rates = ~uint64_t{0} << kFirstFastRate;
  } else {
    const uint32_t row = EnvelopeClock::ForSample(globals.envelope_first_sample).Row();
    stepping_rates = globals.tables->stepping_rates[row] & (~uint64_t{0} << kFirstFastRate);
  }
  // As in SlowStepSet::Of: rate 4 RH + RL steps at rank 12 - RH, and for RL bit 1 (bit 0) at
  // rank 13 - RH (14 - RH) too. Rate 0 never steps.
  for (uint32_t rh = 0; rh < kFirstFastRate / 4; ++rh) {
    const uint64_t at_12 = (ranks_present >> (12 - rh)) & 1;
    const uint64_t at_13 = (ranks_present >> (13 - rh)) & 1;
    const uint64_t at_14 = (ranks_present >> (14 - rh)) & 1;
    const uint64_t by_rl =
        at_12 | (at_12 | at_14) << 1 | (at_12 | at_13) << 2 | (at_12 | at_13 | at_14) << 3;
    stepping_rates |= by_rl << (4 * rh);
  }
  globals.stepping_rates = stepping_rates & ~uint64_t{1};
}

// Timer 1 ticks at the end of every fourth sample while it runs (its prescaler counts the samples
// since the last tick), timer 2 at the end of every sample n with n mod 16 = 15. An overflow of
// timer 1 in CSM keys all channels for the following sample.
void RunTimers(Chip& chip, BlockGlobals& globals) {
  const size_t count = globals.count;
  std::memset(globals.csm_key, 0, count);
  globals.csm_key[0] = chip.csm_key;
  bool any_csm_key = chip.csm_key != 0;
  chip.csm_key = 0;
  Timer& timer1 = chip.timer1;
  if (timer1.running) {
    // The YM3812's /4 prescaler runs freely, at the end of samples n = 3 mod 4; the OPL3
    // profile's restarts with the timer.
    const size_t first_tick =
        chip.options.ym3812() ? 3 - (globals.first_sample & 3) : 3u - timer1.prescaler;
    for (size_t i = first_tick; i < count; i += 4) {
      if (TickTimer(timer1) && chip.composite_sine_mode) {
        if (i + 1 < count) {
          globals.csm_key[i + 1] = 1;
          any_csm_key = true;
        } else {
          chip.csm_key = 1;
        }
      }
    }
    timer1.prescaler = static_cast<uint8_t>((timer1.prescaler + count) % 4);
  }
  // Timer 2's /16 prescaler runs freely, so its first period after a start may be short.
  if (chip.timer2.running) {
    for (size_t i = (15 - (globals.first_sample & 15)); i < count; i += 16) {
      TickTimer(chip.timer2);
    }
  }
  globals.any_csm_key = any_csm_key;
}

}  // namespace

void AdvanceGlobals(Chip& chip, const Tables& tables, BlockGlobals& globals) {
  globals.tables = &tables;
  globals.first_sample = chip.sample_index;
  globals.envelope_first_sample = EnvelopeSampleOf(chip.options, chip.sample_index);
  DescribeTremolo(chip, globals);
  DescribeVibrato(globals);
  DescribeSlowSteps(globals);
  RunTimers(chip, globals);
  chip.sample_index += globals.count;
}

}  // namespace opl2
