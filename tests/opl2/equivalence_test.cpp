// The core's samples do not depend on how a caller splits its Generate calls, and they match the
// plain model (reference_model.h) on random register traffic, for every profile (the YMF262's on
// all four outputs). The long version
// of the second check is opl2_equivalence_soak, run by hand after changes to the core.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "opl2/opl2.h"
#include "random_traffic.h"
#include "reference_model.h"

namespace opl2 {
namespace {

using testing::RandomTraffic;
using testing::RenderTraffic;
using testing::TrafficEvent;

struct Render {
  std::vector<int16_t> samples;
  std::vector<uint8_t> status;
};

Render RenderWithCore(const std::vector<TrafficEvent>& events, const Options& options,
                      const std::vector<uint32_t>& call_sizes) {
  Chip chip;
  Reset(chip, options);
  Render render;
  RenderTraffic(
      chip, events, call_sizes, [](Chip& c, uint16_t r, uint8_t v) { WriteRegister(c, r, v); },
      [](const Chip& c) { return ReadStatus(c); },
      [](Chip& c, int16_t* out, size_t n) { Generate(c, out, n); }, render.samples, render.status);
  return render;
}

Render RenderWithModel(const std::vector<TrafficEvent>& events, const Options& options) {
  model::Chip chip(options);
  Render render;
  RenderTraffic(
      chip, events, {1u << 20}, [](model::Chip& c, uint16_t r, uint8_t v) { c.Write(r, v); },
      [](const model::Chip& c) { return c.Status(); },
      [](model::Chip& c, int16_t* out, size_t n) { c.Generate(out, n); }, render.samples,
      render.status);
  return render;
}

// The first sample that differs, or -1.
long FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

struct OptionsCase {
  const char* name;
  Options options;
};

const OptionsCase kOptionsCases[] = {
    {"YM3812", {.profile = Profile::kYm3812, .output = OutputStage::kDigitalSum}},
    {"YM3812 through the DAC", {.profile = Profile::kYm3812}},
    {"OPL3", {.profile = Profile::kOpl3}},
};

constexpr size_t kEventsPerSeed = 3000;  // about 750,000 samples

TEST(Equivalence, RandomTrafficMatchesThePlainModel) {
  for (const OptionsCase& c : kOptionsCases) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      const std::vector<TrafficEvent> events = RandomTraffic(seed, kEventsPerSeed);
      const Render expected = RenderWithModel(events, c.options);
      const Render actual = RenderWithCore(events, c.options, {1u << 20});
      EXPECT_EQ(FirstDifference(actual.samples, expected.samples), -1)
          << c.name << ", seed " << seed << " of " << expected.samples.size() << " samples";
      EXPECT_EQ(actual.status, expected.status) << c.name << ", seed " << seed;
    }
  }
}

// The edges of the YM3812's timing (frequency writes at every sample and in bursts, aliases, WSE
// switched mid-note, rhythm mode switched, CSM, the envelope counter's wraps), against the model,
// with the core called once per gap and in calls that end inside gaps.
TEST(Equivalence, EdgeTrafficMatchesThePlainModel) {
  struct Run {
    uint32_t seed;
    uint64_t samples;
  };
  const Run runs[] = {{1, 200000}, {2, 200000}, {3, 1100000}};
  for (const OptionsCase& c : kOptionsCases) {
    for (const Run& run : runs) {
      const std::vector<TrafficEvent> events = testing::EdgeTraffic(run.seed, run.samples);
      const Render expected = RenderWithModel(events, c.options);
      for (const auto& sizes :
           {std::vector<uint32_t>{1u << 20}, std::vector<uint32_t>{5, 300, 1, 64}}) {
        const Render actual = RenderWithCore(events, c.options, sizes);
        EXPECT_EQ(FirstDifference(actual.samples, expected.samples), -1)
            << c.name << ", seed " << run.seed << ", calls of " << sizes.front() << ".. over "
            << expected.samples.size() << " samples";
        EXPECT_EQ(actual.status, expected.status) << c.name << ", seed " << run.seed;
      }
    }
  }
}

// Each gap in calls of the given sizes, against each gap in one call.
TEST(Equivalence, CallSizesDoNotChangeTheSamples) {
  const std::vector<std::vector<uint32_t>> call_patterns = {
      {1},
      {2},
      {3},
      {7},
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
      {255, 1, 257, 3, 64, 9, 513}};
  for (const OptionsCase& c : kOptionsCases) {
    const std::vector<TrafficEvent> events = RandomTraffic(100, kEventsPerSeed / 3);
    const Render whole = RenderWithCore(events, c.options, {1u << 20});
    for (const auto& sizes : call_patterns) {
      const Render split = RenderWithCore(events, c.options, sizes);
      EXPECT_EQ(FirstDifference(split.samples, whole.samples), -1)
          << c.name << ", calls of " << sizes.front() << "..";
      EXPECT_EQ(split.status, whole.status) << c.name << ", calls of " << sizes.front() << "..";
    }
  }
}

Render RenderYmf262(const std::vector<TrafficEvent>& events,
                    const std::vector<uint32_t>& call_sizes, bool with_model) {
  const Options options{.profile = Profile::kYmf262};
  Render render;
  if (with_model) {
    model::Chip chip(options);
    RenderTraffic(
        chip, events, call_sizes, [](model::Chip& c, uint16_t r, uint8_t v) { c.Write(r, v); },
        [](const model::Chip& c) { return c.Status(); },
        [](model::Chip& c, int16_t* out, size_t n) { c.GenerateFrames(out, n, 4); }, render.samples,
        render.status, 4);
    return render;
  }
  Chip chip;
  Reset(chip, options);
  RenderTraffic(
      chip, events, call_sizes, [](Chip& c, uint16_t r, uint8_t v) { WriteRegister(c, r, v); },
      [](const Chip& c) { return ReadStatus(c); },
      [](Chip& c, int16_t* out, size_t n) { GenerateFourOutputs(c, out, n); }, render.samples,
      render.status, 4);
  return render;
}

// Both banks, NEW, pairs, pans and rhythm under random traffic, against the model, in one call per
// gap and in calls that end inside gaps.
TEST(Equivalence, Ymf262TrafficMatchesThePlainModel) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    const std::vector<TrafficEvent> events = testing::Ymf262Traffic(seed, kEventsPerSeed);
    const Render expected = RenderYmf262(events, {1u << 20}, true);
    for (const auto& sizes :
         {std::vector<uint32_t>{1u << 20}, std::vector<uint32_t>{5, 300, 1, 64, 2, 17}}) {
      const Render actual = RenderYmf262(events, sizes, false);
      const long first = FirstDifference(actual.samples, expected.samples);
      EXPECT_EQ(first, -1) << "seed " << seed << ", calls of " << sizes.front() << "..: frame "
                           << first / 4 << ", output " << first % 4 << " of "
                           << expected.samples.size() / 4 << " frames";
      EXPECT_EQ(actual.status, expected.status) << "seed " << seed;
    }
  }
}

// A mono or stereo caller gets the four-output frames' first values, and a chip called for one,
// two or four outputs in turn carries its latched outputs across the calls.
TEST(Equivalence, Ymf262OutputCountsAgree) {
  const std::vector<TrafficEvent> events = testing::Ymf262Traffic(9, kEventsPerSeed);
  const Render four = RenderYmf262(events, {1u << 20}, false);
  Chip chip;
  Reset(chip, {.profile = Profile::kYmf262});
  std::vector<int16_t> mixed;
  std::vector<uint8_t> status;
  std::vector<int> outputs_of_frame;
  RenderTraffic(
      chip, events, {7, 300, 64}, [](Chip& c, uint16_t r, uint8_t v) { WriteRegister(c, r, v); },
      [](const Chip& c) { return ReadStatus(c); },
      [&](Chip& c, int16_t* out, size_t n) {
        const int outputs = 1 << (outputs_of_frame.size() % 3);
        std::vector<int16_t> part(static_cast<size_t>(outputs) * n);
        if (outputs == 1) Generate(c, part.data(), n);
        if (outputs == 2) GenerateStereo(c, part.data(), n);
        if (outputs == 4) GenerateFourOutputs(c, part.data(), n);
        for (size_t i = 0; i < n; ++i) {
          for (int k = 0; k < outputs; ++k) out[4 * i + k] = part[outputs * i + k];
          outputs_of_frame.push_back(outputs);
        }
      },
      mixed, status, 4);
  ASSERT_EQ(mixed.size(), four.samples.size());
  for (size_t frame = 0; frame < outputs_of_frame.size(); ++frame) {
    for (int k = 0; k < outputs_of_frame[frame]; ++k) {
      ASSERT_EQ(mixed[4 * frame + k], four.samples[4 * frame + k])
          << "frame " << frame << ", output " << k << " of " << outputs_of_frame[frame];
    }
  }
}

}  // namespace
}  // namespace opl2
