// The block-level descriptions the sample loops work from, against their per-sample definitions:
// which samples a slow envelope rate steps at, which rates step at all, and the timers, CSM keys
// and tremolo values of a block made in one piece or sample by sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chip_fixture.h"
#include "opl2/block.h"
#include "opl2/envelope.h"

namespace opl2 {
namespace {

BlockGlobals GlobalsFor(Chip& chip, size_t count) {
  BlockGlobals globals;
  globals.count = count;
  AdvanceGlobals(chip, GetTables(), globals);
  return globals;
}

bool StepsAt(uint32_t rate, uint64_t n) {
  return EnvelopeStepForRate(rate, EnvelopeClock::ForSample(n)) != 0;
}

// Block starts around the places where the clock's pattern is irregular: samples 0..3 (tick 0),
// and ticks that are multiples of 8192 (rank 0 again), plus arbitrary ones.
TEST(BlockGlobals, SlowStepSetsMatchThePerSampleClock) {
  const uint64_t starts[] = {0,     1,     2,     3,     4,     5,     61,      63,
                             16381, 16383, 16384, 16387, 32770, 49149, 1000003, 123456789};
  const size_t counts[] = {1, 2, 3, 7, 8, 63, 64, 65, 129, 255, 256};
  for (const uint64_t start : starts) {
    for (const size_t count : counts) {
      Chip chip;
      Reset(chip, testing::kOpl3);
      chip.sample_index = start;
      const BlockGlobals globals = GlobalsFor(chip, count);
      for (uint32_t rate = 0; rate < 64; ++rate) {
        bool steps_somewhere = false;
        for (size_t i = 0; i < count; ++i) steps_somewhere |= StepsAt(rate, start + i);
        EXPECT_EQ(((globals.stepping_rates >> rate) & 1) != 0, steps_somewhere)
            << "rate " << rate << " start " << start << " count " << count;
        if (rate >= kFirstFastRate) continue;
        const SlowStepSet set = SlowStepSet::Of(globals, rate);
        for (size_t i = 0; i < count; ++i) {
          uint32_t expected = 0;
          for (size_t j = 0; j < 8 && i + j < count; ++j) {
            expected |= uint32_t{StepsAt(rate, start + i + j)} << j;
          }
          ASSERT_EQ(set.EightFrom(i), expected)
              << "rate " << rate << " start " << start << " count " << count << " sample " << i;
          size_t next = i;
          while (next < count && !StepsAt(rate, start + next)) ++next;
          ASSERT_EQ(set.Next(i, count), next) << "rate " << rate << " start " << start;
        }
      }
    }
  }
}

// Timer 1 running with a short period and CSM set, timer 2 running, deep tremolo: one block of
// `count` samples must leave the chip as `count` blocks of one sample do, with the same CSM keys
// and tremolo values per sample.
TEST(BlockGlobals, OneBlockEqualsSampleBySample) {
  for (const size_t count : {1u, 3u, 64u, 200u, 256u}) {
    for (const uint8_t preset : {0xFFu, 0xFDu, 0xF0u}) {
      Chip whole;
      Reset(whole, testing::kOpl3);
      WriteRegister(whole, 0x02, preset);
      WriteRegister(whole, 0x03, 0xFE);
      WriteRegister(whole, 0x08, 0x80);  // CSM
      WriteRegister(whole, 0xBD, 0x80);  // DAM
      WriteRegister(whole, 0x04, 0x03);
      // Start away from sample 0 and mid-way through the prescalers.
      std::vector<int16_t> lead_in(1000 + count);
      Generate(whole, lead_in.data(), lead_in.size());
      Chip stepped = whole;

      const BlockGlobals block = GlobalsFor(whole, count);
      for (size_t i = 0; i < count; ++i) {
        const BlockGlobals one = GlobalsFor(stepped, 1);
        EXPECT_EQ(block.csm_key[i], one.csm_key[0]) << "sample " << i << " of " << count;
        EXPECT_EQ(block.tremolo[i], one.tremolo[0]) << "sample " << i << " of " << count;
      }
      EXPECT_EQ(whole.sample_index, stepped.sample_index);
      EXPECT_EQ(whole.csm_key, stepped.csm_key);
      EXPECT_EQ(whole.tremolo, stepped.tremolo);
      for (const auto& [a, b] :
           {std::pair{&whole.timer1, &stepped.timer1}, std::pair{&whole.timer2, &stepped.timer2}}) {
        EXPECT_EQ(a->counter, b->counter);
        EXPECT_EQ(a->prescaler, b->prescaler);
        EXPECT_EQ(a->flag, b->flag);
      }
    }
  }
}

// Both operators of channel 0 silent from the start (TL 63 plus KSL: 444 EG units, past the 384 of
// silence), the modulator with FB 7 and CON 1, so the sum shows each operator's 0 or -1. The
// phase moves 128 steps a sample, landing on the sine's half boundaries every fourth sample, where
// the modulator's own -1s shift it back across. The expected samples follow the datapath's
// formula; the first block holds the key-on, the later ones take the silent paths.
TEST(SilentOperators, FeedbackAtTheSineEdges) {
  Chip chip = testing::ChipAfter({{0x20, 0x22},
                                  {0x23, 0x22},  // EGT, MULT 2
                                  {0x40, 0xFF},
                                  {0x43, 0xFF},  // KSL 3, TL 63
                                  {0x60, 0xF0},
                                  {0x63, 0xF0},  // instant attack
                                  {0xC0, 0x0F},  // FB 7, CON 1
                                  {0xA0, 0x00},
                                  {0xB0, 0x3E}});  // key on, block 7, F = 0x200
  std::vector<int16_t> samples;
  for (const size_t count : {5, 300, 1, 2, 700}) {
    const std::vector<int16_t> part = testing::Render(chip, count);
    samples.insert(samples.end(), part.begin(), part.end());
  }
  int before_previous = 0;
  int previous = 0;
  int edges_shifted = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const uint32_t phase = static_cast<uint32_t>(i * 128) & 1023;  // P = i x 2^16, P >> 9
    const int self_modulation = (before_previous + previous) >> 2;
    const uint32_t input = (phase + static_cast<uint32_t>(self_modulation)) & 1023;
    const int modulator = -static_cast<int>(input >> 9);
    const int carrier = -static_cast<int>(phase >> 9);
    ASSERT_EQ(samples[i], modulator + carrier) << "sample " << i;
    edges_shifted += (input >> 9) != (phase >> 9);
    before_previous = previous;
    previous = modulator;
  }
  EXPECT_GT(edges_shifted, 100);  // the case this is about does occur
}

}  // namespace
}  // namespace opl2
