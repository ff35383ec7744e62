#include "formats/chiplog/render.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace formats::chiplog {
namespace {

// Records what reaches the chip: "W reg value @sample" for writes, and makes each sample its own
// running number so the output shows gaps and repeats.
class RecordingChip final : public ChipTarget {
 public:
  void Write(uint16_t reg, uint8_t value) override {
    // std::string first: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + a temporary.
    events.push_back(std::string("W") + std::to_string(reg) + "=" + std::to_string(value) + "@" +
                     std::to_string(generated));
  }
  void Generate(int16_t* out, size_t count) override {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(generated++);
    events.push_back(std::string("G") + std::to_string(count));
  }
  // Writes to `unchanging_reg` say they change nothing.
  bool WriteChangesNothing(uint8_t, uint16_t reg, uint8_t) const override {
    return reg == unchanging_reg;
  }
  uint64_t generated = 0;
  uint16_t unchanging_reg = 0xFFFF;
  std::vector<std::string> events;
};

TEST(ChipSampleAtVgmTime, FloorOfTimesChipRateOverVgmRate) {
  struct Case {
    uint64_t vgm_time;
    uint64_t sample;
  };
  const Case cases[] = {
      {0, 0},
      {1, 1},              // 1.127
      {7, 7},              // 7.891
      {8, 9},              // 9.018
      {735, 828},          // one 60 Hz frame: 828.6
      {44100, 49715},      // one second: 49,715.9
      {3175199, 3579543},  // just short of 3,175,200: 3,579,543.9
      {3175200, 3579545},  // exactly 44,100 × 72: a whole number of chip clocks
      {0xFFFFFFFF, 4841908763},
  };
  for (const Case& c : cases) EXPECT_EQ(ChipSampleAtVgmTime(c.vgm_time), c.sample) << c.vgm_time;

  // Against 128-bit arithmetic, across the range where a 64-bit product would overflow.
  std::mt19937_64 random(12345);
  for (int i = 0; i < 100000; ++i) {
    const uint64_t t = random() >> (random() % 64);
    const auto exact = static_cast<uint64_t>(static_cast<unsigned __int128>(t) * 3579545 / 3175200);
    ASSERT_EQ(ChipSampleAtVgmTime(t), exact) << t;
  }
}

TEST(RenderChipLog, WritesReachTheChipJustBeforeTheirSample) {
  ChipLog log;
  log.writes = {
      {0, 0x01, 0x20},    {0, 0x02, 0x30},  // before sample 0, in file order
      {1, 0x03, 0x01},                      // sample 1
      {8, 0x04, 0x01},                      // sample 9
      {8, 0x05, 0x01},                      // same time: no sample between them
      {1000, 0x06, 0x01},                   // sample 1127, across a block boundary
      {1100, 0x07, 0x01},                   // the last sample is 1239 - 1 = 1238: sample 1240 > end
  };
  log.total_vgm_time = 1099;  // floor(1099 × 1.1273...) = 1238 samples
  // The write at 1100 lies past the end of the waits, as a damaged-but-parsed file might have it;
  // it must still reach the chip, after the last sample.
  RecordingChip chip;
  std::vector<int16_t> out;
  ASSERT_TRUE(RenderChipLog(log, chip, [&](std::span<const int16_t> s) {
    out.insert(out.end(), s.begin(), s.end());
    return true;
  }));
  EXPECT_EQ(RenderSampleCount(log), 1238u);
  ASSERT_EQ(out.size(), 1238u);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], static_cast<int16_t>(i));

  std::vector<std::string> writes;
  for (const std::string& e : chip.events)
    if (e[0] == 'W') writes.push_back(e);
  const std::vector<std::string> expected = {"W1=32@0", "W2=48@0",   "W3=1@1",   "W4=1@9",
                                             "W5=1@9",  "W6=1@1127", "W7=1@1238"};
  EXPECT_EQ(writes, expected);
  // The two writes at sample 9 sit next to each other in the chip's event stream.
  const auto w4 = std::find(chip.events.begin(), chip.events.end(), "W4=1@9");
  ASSERT_NE(w4, chip.events.end());
  EXPECT_EQ(*(w4 + 1), "W5=1@9");
}

// Writes that change nothing do not split the samples and never reach the chip, unless a write
// that changes something follows them before the same sample: then they come first, in order.
TEST(RenderChipLog, WritesThatChangeNothingAreDropped) {
  ChipLog log;
  log.writes = {
      {0, 0x10, 1}, {1, 0xAA, 1},   // sample 1: dropped
      {2, 0xAA, 2},                 // sample 2: dropped
      {8, 0xAA, 3},                 // sample 9, before a write that changes something
      {8, 0x11, 1}, {20, 0xAA, 4},  // sample 22: dropped
  };
  for (int i = 0; i < 100; ++i) log.writes.push_back({25, 0xAA, 5});  // sample 28
  log.writes.push_back({25, 0x12, 1});
  log.total_vgm_time = 30;  // 33 samples
  RecordingChip chip;
  chip.unchanging_reg = 0xAA;
  ASSERT_TRUE(RenderChipLog(log, chip, [](std::span<const int16_t>) { return true; }));
  std::vector<std::string> expected = {"W16=1@0", "G9", "W170=3@9", "W17=1@9", "G19"};
  for (int i = 0; i < 100; ++i) expected.push_back("W170=5@28");
  expected.insert(expected.end(), {"W18=1@28", "G5"});
  EXPECT_EQ(chip.events, expected);
}

// A stream of such writes that never ends still gives the samples asked for.
TEST(RenderChipLog, EndlessWritesThatChangeNothingStillRender) {
  class Endless final : public WriteStream {
   public:
    bool Next(LogWrite& write) override {
      write = {time_++, 0xAA, 0};
      return true;
    }
    uint64_t EndVgmTime() const override { return ~uint64_t{0} >> 16; }

   private:
    uint64_t time_ = 0;
  } writes;
  RecordingChip chip;
  chip.unchanging_reg = 0xAA;
  LogRenderer renderer(writes, chip);
  std::vector<int16_t> out(5000);
  EXPECT_EQ(renderer.Fill(out.data(), out.size()), out.size());
  EXPECT_EQ(chip.generated, out.size());
}

TEST(RenderChipLog, LengthComesFromTheWaitsAlone) {
  for (const uint64_t total : {0ull, 1ull, 44100ull, 3175200ull}) {
    ChipLog log;
    log.total_vgm_time = total;
    RecordingChip chip;
    uint64_t samples = 0;
    ASSERT_TRUE(RenderChipLog(log, chip, [&](std::span<const int16_t> s) {
      samples += s.size();
      return true;
    }));
    EXPECT_EQ(samples, ChipSampleAtVgmTime(total)) << total;
    EXPECT_EQ(chip.generated, samples);
  }
}

TEST(RenderChipLog, StopsWhenTheSinkSaysSo) {
  ChipLog log;
  log.total_vgm_time = 44100;
  RecordingChip chip;
  int blocks = 0;
  EXPECT_FALSE(RenderChipLog(log, chip, [&](std::span<const int16_t>) { return ++blocks < 3; }));
  EXPECT_EQ(blocks, 3);
}

}  // namespace
}  // namespace formats::chiplog
