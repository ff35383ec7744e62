// WriteChangesNothing: random traffic rich in repeated writes, rendered with the writes it names
// dropped (and the samples made in one call up to the next write, as the chip-log renderer does)
// against every write applied at its sample, bit for bit in every profile; and the writes that
// look like repeats but are not.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "opl2/opl2.h"
#include "random_traffic.h"

namespace opl2 {
namespace {

using testing::TrafficEvent;

// `events` with repeats: after most writes the last value written to that register (or to one
// written earlier) again, in the same gap, a sample or a few later, or once before every sample
// for a stretch; now and then a frequency write of channels 0..2 again through an alias index.
std::vector<TrafficEvent> WithRepeats(const std::vector<TrafficEvent>& events, uint32_t seed) {
  std::mt19937 rng(seed);
  const auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::array<int, 512> last;
  last.fill(-1);
  std::vector<uint16_t> written;
  std::vector<TrafficEvent> out;
  const auto gap = [&]() -> uint32_t {
    const uint32_t pick = below(100);
    return pick < 30 ? 0 : pick < 70 ? 1 : pick < 90 ? 2 + below(15) : 17 + below(300);
  };
  for (const TrafficEvent& event : events) {
    out.push_back(event);
    const uint16_t reg = event.reg & 0x1FF;
    if (last[reg] < 0) written.push_back(reg);
    last[reg] = event.value;
    const uint32_t pick = below(100);
    if (pick < 30) continue;
    const uint16_t again = pick < 65 ? reg : written[below(static_cast<uint32_t>(written.size()))];
    const auto value = static_cast<uint8_t>(last[again]);
    const bool stretch = pick >= 97;
    for (uint32_t i = stretch ? 20 + below(300) : 1 + below(3); i > 0; --i)
      out.push_back({stretch ? 1 : gap(), again, value});
    const int group = again & 0x1F0, c = again & 0x0F;
    if ((group == 0xA0 || group == 0xB0) && c < 3 && below(3) == 0) {
      const int alias = below(2) || c == 2 ? 9 + c : 14 + c;
      out.push_back({gap(), static_cast<uint16_t>(group + alias), value});
    }
  }
  out.push_back({2000, 0x00, 0x00});  // a tail after the last write
  return out;
}

struct Render {
  std::vector<int16_t> samples;
  uint8_t status = 0;
  size_t dropped = 0;
};

// Each gap in one call and every write at its sample, or, with `drop`, as the chip-log renderer
// plays them: the writes that change nothing left out (unless one that does follows them in their
// gap) and each call running up to the next write that is kept.
Render RenderEvents(const std::vector<TrafficEvent>& events, const Options& options, bool drop) {
  const size_t frame = options.ymf262() ? 4 : 1;
  Chip chip;
  Reset(chip, options);
  std::vector<uint64_t> due;
  uint64_t total = 0;
  for (const TrafficEvent& event : events) due.push_back(total += event.gap_samples);
  Render render;
  render.samples.resize(total * frame);
  uint64_t at = 0;
  size_t i = 0;
  std::vector<size_t> dropped_in_gap;  // all due before one sample
  for (;;) {
    for (; i < events.size() && due[i] <= at; ++i) {
      // A write that changes something after dropped ones of its gap: they are applied first.
      if (!dropped_in_gap.empty() && due[dropped_in_gap.front()] == due[i]) {
        for (const size_t k : dropped_in_gap) WriteRegister(chip, events[k].reg, events[k].value);
        render.dropped -= dropped_in_gap.size();
      }
      dropped_in_gap.clear();
      WriteRegister(chip, events[i].reg, events[i].value);
    }
    for (; drop && i < events.size() && WriteChangesNothing(chip, events[i].reg, events[i].value);
         ++i) {
      if (!dropped_in_gap.empty() && due[dropped_in_gap.front()] != due[i]) dropped_in_gap.clear();
      dropped_in_gap.push_back(i);
      ++render.dropped;
    }
    const uint64_t stop = i < events.size() ? due[i] : total;
    if (stop > at) {
      int16_t* out = render.samples.data() + at * frame;
      if (options.ymf262()) {
        GenerateFourOutputs(chip, out, stop - at);
      } else {
        Generate(chip, out, stop - at);
      }
    }
    at = stop;
    if (i == events.size()) break;
  }
  render.status = ReadStatus(chip);
  return render;
}

long FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

TEST(UnchangingWrites, DroppingThemKeepsEverySample) {
  struct Case {
    const char* name;
    Options options;
    std::vector<TrafficEvent> events;
  };
  const Options ym3812{.profile = Profile::kYm3812, .output = OutputStage::kDigitalSum};
  const Options opl3{.profile = Profile::kOpl3};
  const Options ymf262{.profile = Profile::kYmf262};
  const Case cases[] = {
      {"YM3812 random", ym3812, WithRepeats(testing::RandomTraffic(21, 2000), 1)},
      {"YM3812 edges", ym3812, WithRepeats(testing::EdgeTraffic(22, 300000), 2)},
      {"YM3812 DAC edges",
       {.profile = Profile::kYm3812},
       WithRepeats(testing::EdgeTraffic(23, 200000), 3)},
      {"OPL3 random", opl3, WithRepeats(testing::RandomTraffic(24, 2000), 4)},
      {"OPL3 edges", opl3, WithRepeats(testing::EdgeTraffic(25, 200000), 5)},
      {"YMF262", ymf262, WithRepeats(testing::Ymf262Traffic(26, 2000), 6)},
      {"YMF262 again", ymf262, WithRepeats(testing::Ymf262Traffic(27, 2000), 7)},
  };
  for (const Case& c : cases) {
    const Render every = RenderEvents(c.events, c.options, false);
    const Render dropping = RenderEvents(c.events, c.options, true);
    EXPECT_EQ(FirstDifference(dropping.samples, every.samples), -1)
        << c.name << " of " << every.samples.size() << " values";
    EXPECT_EQ(dropping.status, every.status) << c.name;
    // The traffic must give the rules work: a good share of its writes are dropped.
    EXPECT_GT(dropping.dropped, c.events.size() / 5) << c.name << " of " << c.events.size();
  }
}

// Writes that look like repeats, and whether they are when made a sample or more later; each one
// named unchanging is also shown to leave the samples as they are.
TEST(UnchangingWrites, WhatLooksLikeARepeat) {
  struct Write {
    uint16_t reg;
    uint8_t value;
  };
  constexpr Write kSample{0xFFFF, 0};  // a sample between the writes
  struct Case {
    const char* name;
    Profile profile;
    std::vector<Write> before;
    Write write;
    bool changes_nothing;
  };
  const Case cases[] = {
      {"a level again", Profile::kYm3812, {{0x40, 0x15}, kSample}, {0x40, 0x15}, true},
      {"a level's other value", Profile::kYm3812, {{0x40, 0x15}, kSample}, {0x40, 0x16}, false},
      {"a timer's preset again", Profile::kOpl3, {{0x02, 0x80}}, {0x02, 0x80}, true},
      {"timer control, flags already clear", Profile::kYm3812, {{0x04, 0x80}}, {0x04, 0x80}, false},
      {"timer control again", Profile::kYmf262, {{0x04, 0x01}}, {0x04, 0x01}, false},
      {"a waveform, WSE clear (YM3812)", Profile::kYm3812, {}, {0xE0, 0x03}, true},
      {"a waveform, WSE clear (OPL3)", Profile::kOpl3, {}, {0xE0, 0x03}, false},
      {"WSE's neighbours in 0x01", Profile::kYm3812, {{0x01, 0x20}}, {0x01, 0x3F}, true},
      {"drum keys, rhythm mode off", Profile::kYm3812, {}, {0xBD, 0x1F}, true},
      {"drum keys, rhythm mode on", Profile::kYm3812, {{0xBD, 0x20}}, {0xBD, 0x21}, false},
      {"a key-on again", Profile::kYm3812, {{0xB4, 0x30}, kSample}, {0xB4, 0x30}, true},
      {"a held key-on again", Profile::kYm3812, {{0xB0, 0x31}}, {0xB0, 0x31}, true},
      {"a held key-on again through the alias",
       Profile::kYm3812,
       {{0xB0, 0x31}},
       {0xB9, 0x31},
       true},
      {"a held key-off, then the channel's key-on",
       Profile::kYm3812,
       {{0xB0, 0x31}, kSample, {0xB0, 0x11}},
       {0xB9, 0x31},
       false},
      {"the channel's value under a held alias write",
       Profile::kYm3812,
       {{0xB0, 0x31}, kSample, {0xB9, 0x11}},
       {0xB0, 0x31},
       false},
      {"0xBE as 0xB0", Profile::kYm3812, {{0xB0, 0x31}, kSample}, {0xBE, 0x31}, true},
      {"0xBE is a hole of the OPL3 profile", Profile::kOpl3, {}, {0xBE, 0x31}, true},
      // F-number bit 8 set, bit 9 clear: the key code depends on NTS.
      {"a frequency again after NTS changed",
       Profile::kYm3812,
       {{0xB4, 0x21}, kSample, {0x08, 0x40}},
       {0xB4, 0x21},
       false},
      {"a frequency again before the sample that applies it",
       Profile::kYm3812,
       {{0xB4, 0x21}},
       {0xB4, 0x21},
       true},
      {"a frequency again, NTS changed, the key code the same either way",
       Profile::kYm3812,
       {{0xB4, 0x23}, kSample, {0x08, 0x40}},
       {0xB4, 0x23},
       true},
      {"a connection again after NEW was set",
       Profile::kYmf262,
       {{0xC0, 0x11}, {0x105, 0x01}},
       {0xC0, 0x11},
       false},
      {"a connection again", Profile::kYmf262, {{0x105, 0x01}, {0xC0, 0x31}}, {0xC0, 0x31}, true},
      {"waveform bit 2 after NEW was cleared",
       Profile::kYmf262,
       {{0x105, 0x01}, {0xE0, 0x05}, {0x105, 0x00}},
       {0xE0, 0x05},
       false},
      {"a pair's second channel, NEW set",
       Profile::kYmf262,
       {{0x105, 0x01}, {0x104, 0x01}},
       {0xA3, 0x55},
       true},
      {"a pair's first channel again after the pair was enabled",
       Profile::kYmf262,
       {{0xA0, 0x55}, {0x105, 0x01}, {0x104, 0x01}},
       {0xA0, 0x55},
       false},
      {"rhythm mode again after 0xC6 was written",
       Profile::kYmf262,
       {{0xBD, 0x20}, {0x105, 0x01}, {0xC6, 0x01}},
       {0xBD, 0x20},
       true},
      {"bank 1 on an OPL2", Profile::kYm3812, {}, {0x1B0, 0x31}, true},
      {"NEW again", Profile::kYmf262, {{0x105, 0x01}}, {0x105, 0xFF}, true},
  };
  for (const Case& c : cases) {
    Chip chip;
    Reset(chip, {.profile = c.profile});
    WriteRegister(chip, 0x01, 0x00);
    for (const Write& w : c.before) {
      int16_t sample[4];
      if (w.reg == kSample.reg) {
        GenerateFourOutputs(chip, sample, 1);
      } else {
        WriteRegister(chip, w.reg, w.value);
      }
    }
    EXPECT_EQ(WriteChangesNothing(chip, c.write.reg, c.write.value), c.changes_nothing) << c.name;
    if (!c.changes_nothing) continue;
    std::vector<int16_t> kept(4 * 2000), left(4 * 2000);
    GenerateFourOutputs(chip, left.data(), 1);
    Chip written = chip;
    WriteRegister(written, c.write.reg, c.write.value);
    GenerateFourOutputs(written, kept.data() + 4, 1999);
    GenerateFourOutputs(chip, left.data() + 4, 1999);
    kept[0] = left[0];
    EXPECT_EQ(FirstDifference(kept, left), -1) << c.name;
  }
}

}  // namespace
}  // namespace opl2
