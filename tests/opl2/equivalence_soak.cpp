// The long equivalence check, run by hand after a change to the core (it is not part of CTest):
// random register traffic for seeds first..last (or, with --edge, the traffic aimed at the
// YM3812's timing edges, EdgeTraffic, over SAMPLES_PER_SEED samples), or a VGM chip log (the
// show's, say), rendered by the plain model (reference_model.h) in one call per gap and by the
// core in calls of random sizes, compared sample for sample, each seed in both OPL2 profiles;
// with --ymf262, the YMF262's traffic (Ymf262Traffic) on all four outputs of that profile.
//
//   opl2_equivalence_soak FIRST_SEED LAST_SEED [EVENTS_PER_SEED]
//   opl2_equivalence_soak --edge FIRST_SEED LAST_SEED [SAMPLES_PER_SEED]
//   opl2_equivalence_soak --ymf262 FIRST_SEED LAST_SEED [EVENTS_PER_SEED]
//   opl2_equivalence_soak --vgm FILE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/chiplog/render.h"
#include "formats/chiplog/vgm_file.h"

#include "opl2/opl2.h"
#include "random_traffic.h"
#include "reference_model.h"

namespace {

using opl2::testing::EdgeTraffic;
using opl2::testing::RandomTraffic;
using opl2::testing::RenderTraffic;
using opl2::testing::TrafficEvent;
using opl2::testing::Ymf262Traffic;

const char* NameOf(opl2::Profile profile) {
  switch (profile) {
    case opl2::Profile::kYm3812:
      return "ym3812";
    case opl2::Profile::kOpl3:
      return "opl3";
    default:
      return "ymf262";
  }
}

constexpr opl2::Profile kProfiles[] = {opl2::Profile::kYm3812, opl2::Profile::kOpl3};

struct Render {
  std::vector<int16_t> samples;
  std::vector<uint8_t> status;
};

// A chip log's writes as traffic: each write after the samples up to the one it reaches.
std::vector<TrafficEvent> TrafficOfLog(const formats::chiplog::ChipLog& log) {
  std::vector<TrafficEvent> events;
  uint64_t at = 0;
  for (const formats::chiplog::LogWrite& write : log.writes) {
    const uint64_t sample = formats::chiplog::ChipSampleAtVgmTime(write.vgm_time);
    events.push_back({static_cast<uint32_t>(sample - at), write.reg, write.value});
    at = sample;
  }
  return events;
}

// Returns true when the core and the model agree on every sample and status read of `events` in
// `profile`, the output stage and call sizes chosen by `seed`.
bool Check(uint32_t seed, opl2::Profile profile, const std::vector<TrafficEvent>& events,
           uint64_t& samples_checked) {
  std::mt19937 rng(seed * 7919u + 1);
  opl2::Options options{.profile = profile};
  if (rng() % 2 == 0) options.output = opl2::OutputStage::kDigitalSum;
  const size_t frame_values = options.ymf262() ? 4 : 1;
  // Call sizes: mostly short, some long, so both kinds of call meet every kind of gap.
  std::vector<uint32_t> call_sizes(257);
  for (uint32_t& size : call_sizes) size = rng() % 3 == 0 ? 1 + rng() % 1500 : 1 + rng() % 24;

  Render expected;
  opl2::model::Chip model(options);
  RenderTraffic(
      model, events, {1u << 20}, [](opl2::model::Chip& c, uint16_t r, uint8_t v) { c.Write(r, v); },
      [](const opl2::model::Chip& c) { return c.Status(); },
      [&](opl2::model::Chip& c, int16_t* out, size_t n) {
        c.GenerateFrames(out, n, static_cast<int>(frame_values));
      },
      expected.samples, expected.status, frame_values);

  Render actual;
  opl2::Chip chip;
  opl2::Reset(chip, options);
  RenderTraffic(
      chip, events, call_sizes,
      [](opl2::Chip& c, uint16_t r, uint8_t v) { WriteRegister(c, r, v); },
      [](const opl2::Chip& c) { return ReadStatus(c); },
      [&](opl2::Chip& c, int16_t* out, size_t n) {
        if (frame_values == 4) {
          GenerateFourOutputs(c, out, n);
        } else {
          Generate(c, out, n);
        }
      },
      actual.samples, actual.status, frame_values);

  samples_checked += expected.samples.size() / frame_values;
  for (size_t i = 0; i < expected.samples.size(); ++i) {
    if (actual.samples[i] != expected.samples[i]) {
      std::printf("seed %u (%s): sample %zu (output %zu) is %d, model %d\n", seed, NameOf(profile),
                  i / frame_values, i % frame_values, actual.samples[i], expected.samples[i]);
      return false;
    }
  }
  if (actual.status != expected.status) {
    std::printf("seed %u (%s): status reads differ\n", seed, NameOf(profile));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--vgm") == 0) {
    formats::chiplog::ChipLog log;
    if (const auto problem = formats::chiplog::LoadVgmFile(argv[2], log)) {
      std::fprintf(stderr, "%s\n", problem::Describe(*problem).c_str());
      return 2;
    }
    const std::vector<TrafficEvent> events = TrafficOfLog(log);
    uint64_t samples = 0;
    int failures = 0;
    for (uint32_t seed = 1; seed <= 4; ++seed) {  // each seed picks an output stage and call sizes
      for (opl2::Profile profile : kProfiles) {
        if (!Check(seed, profile, events, samples)) ++failures;
      }
    }
    std::printf("%s: 8 renders, %llu samples, %d failing\n", argv[2],
                static_cast<unsigned long long>(samples), failures);
    return failures == 0 ? 0 : 1;
  }
  const bool edge = argc > 1 && std::strcmp(argv[1], "--edge") == 0;
  const bool ymf262 = argc > 1 && std::strcmp(argv[1], "--ymf262") == 0;
  if (edge || ymf262) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s FIRST_SEED LAST_SEED [EVENTS_PER_SEED] | --edge FIRST_SEED LAST_SEED "
                 "[SAMPLES_PER_SEED] | --ymf262 FIRST_SEED LAST_SEED [EVENTS_PER_SEED] | --vgm "
                 "FILE\n",
                 argv[0]);
    return 2;
  }
  const uint32_t first = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const uint32_t last = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const size_t length = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : edge ? 1100000 : 20000;
  uint64_t samples = 0;
  int failures = 0;
  for (uint32_t seed = first; seed <= last; ++seed) {
    if (ymf262) {
      if (!Check(seed, opl2::Profile::kYmf262, Ymf262Traffic(seed, length), samples)) ++failures;
      continue;
    }
    const std::vector<TrafficEvent> traffic =
        edge ? EdgeTraffic(seed, length) : RandomTraffic(seed, length);
    for (opl2::Profile profile : kProfiles) {
      if (!Check(seed, profile, traffic, samples)) ++failures;
    }
  }
  std::printf("%u seeds in %s, %llu samples, %d failing\n", last - first + 1,
              ymf262 ? "the ymf262 profile" : "both OPL2 profiles",
              static_cast<unsigned long long>(samples), failures);
  return failures == 0 ? 0 : 1;
}
